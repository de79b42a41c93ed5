#pragma once

#include <QHash>
#include <QSet>
#include <QString>

#include <stdexcept>

// The failure of a refused answer: the answer's code (0 when none could be read) and the
// path or address the request was sent to.
class RequestArgumentError : public std::runtime_error {
public:
    RequestArgumentError(int code, const QString& path);
    int code() const { return m_code; }
    const QString& path() const { return m_path; }

private:
    int m_code;
    QString m_path;
};

// Refusal code (decimal text) -> user message, translated when first used and fixed from
// then on.
const QHash<QString, QString>& errorCode2Message();

// "网络质量不佳，请稍后重试", translated when first used.
const QString& networkErrorText();

// Refusal codes that sign the user out.
const QSet<int>& quitCodeSet();
