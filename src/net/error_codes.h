#pragma once

#include <QHash>
#include <QSet>
#include <QString>

#include <stdexcept>

// The failure of a refused answer: the answer's code (0 when none could be read) and the
// path or address the request was sent to.
class RequestArgumentError : public std::runtime_error {
public:
    RequestArgumentError(int code, const QString& path, const QString& desc = QString());
    int code() const { return m_code; }
    const QString& path() const { return m_path; }
    // The server's own "desc" when it sent one (for diagnostics; the user sees the table's
    // message).
    const QString& desc() const { return m_desc; }

private:
    int m_code;
    QString m_path;
    QString m_desc;
};

// Refusal code (decimal text) -> user message, translated when first used and fixed from
// then on.
const QHash<QString, QString>& errorCode2Message();

// "网络质量不佳，请稍后重试", translated when first used.
const QString& networkErrorText();

// Refusal codes that sign the user out.
const QSet<int>& quitCodeSet();
