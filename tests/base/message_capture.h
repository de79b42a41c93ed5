/*
 * Every capture shares one static list of records: constructing a capture empties it, turns on the
 * hv.* logging categories and installs its handler, and destroying it puts back the handler that
 * was there before. all() and count() read that shared list, so two captures alive at once see the
 * same records.
 */
#pragma once

#include <QList>
#include <QLoggingCategory>
#include <QString>

// Collects every Qt log record while it lives, so tests can check what reached the log.
class MessageCapture {
public:
    struct Record {
        QtMsgType type;
        QString category;
        QString text;
    };

    MessageCapture() {
        records().clear();
        QLoggingCategory::setFilterRules(QStringLiteral("hv.*=true"));
        m_previous = qInstallMessageHandler(&MessageCapture::handler);
    }
    ~MessageCapture() { qInstallMessageHandler(m_previous); }

    static QList<Record>& records() {
        static QList<Record> list;
        return list;
    }

    QString all() const {
        QString text;
        for (const Record& r : records()) {
            text += r.category + QLatin1Char(' ') + r.text + QLatin1Char('\n');
        }
        return text;
    }

    int count(QtMsgType type, const QString& category) const {
        int n = 0;
        for (const Record& r : records()) {
            n += r.type == type && r.category == category ? 1 : 0;
        }
        return n;
    }

private:
    // It appends each message and never calls the previous handler, so nothing is printed while a
    // capture lives.
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        records().append(Record{type, QString::fromLatin1(context.category), text});
    }
    QtMessageHandler m_previous = nullptr;
};
