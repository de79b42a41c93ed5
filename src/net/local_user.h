#pragma once

#include "net/net_json.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

// The signed-in Hivora user as cached in the settings store. An empty record (all texts
// "", gender absent) stands for no signed-in user. Observers connect to `changed`.
class LocalUser final : public QObject {
    Q_OBJECT
public:
    struct Fields {
        QString userId;
        QString nickname;
        QString username;
        QString avatar;
        QString sign;
        QString mobile; // plain text in memory only; stored Base64-encoded
        std::optional<int> gender;
        bool operator==(const Fields&) const = default;
    };

    using QObject::QObject;

    const Fields& fields() const { return m_fields; }
    bool isEmpty() const { return m_fields == Fields{}; }
    // Replaces every field and notifies observers.
    void replaceWith(const Fields& fields);

    // The record of a stored user object. Throws std::runtime_error when a member has the
    // wrong type, "sign" is missing, or "encryption_mobile" is not Base64 of ASCII.
    static Fields fromUserInfo(const Json& map);

    // Reads SP.userInfoSharedKey into Global::user(). An absent or empty entry leaves the
    // user as it is; an unreadable one keeps the empty user and is logged.
    static QCoro::Task<void> read();

signals:
    void changed();

private:
    Fields m_fields;
};
