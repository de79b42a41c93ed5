/*
 * Turns the stored user JSON into LocalUser::Fields and installs them in the global user.
 * fromUserInfo checks member by member and throws on the first bad one, while read() catches any
 * failure so start-up goes on with Global::user() untouched.
 */
#include "net/local_user.h"

#include "base/logger.h"
#include "base/sp_service.h"
#include "net/global.h"

#include <stdexcept>

namespace {

QString optionalText(const Json& map, const char* key) {
    const auto it = map.find(key);
    // Absent and null both give an empty text; any other non-string type throws.
    if (it == map.end() || it->is_null()) {
        return QString();
    }
    if (!it->is_string()) {
        throw std::runtime_error(std::string("user record: \"") + key + "\" is not a text");
    }
    return QString::fromStdString(it->get<std::string>());
}

} // namespace

void LocalUser::replaceWith(const Fields& fields) {
    m_fields = fields;
    emit changed();
}

LocalUser::Fields LocalUser::fromUserInfo(const Json& map) {
    if (!map.is_object()) {
        throw std::runtime_error("user record: not a JSON object");
    }
    Fields fields;
    fields.userId = optionalText(map, "user_id");
    fields.nickname = optionalText(map, "nickname");
    fields.username = optionalText(map, "username");
    fields.avatar = optionalText(map, "avatar");
    const auto sign = map.find("sign");
    // Unlike the other texts, sign is required: null counts as missing and throws.
    if (sign == map.end() || !sign->is_string()) {
        throw std::runtime_error("user record: \"sign\" is missing or not a text");
    }
    fields.sign = QString::fromStdString(sign->get<std::string>());

    const QString encoded = optionalText(map, "encryption_mobile");
    if (!encoded.isEmpty()) {
        // AbortOnBase64DecodingErrors makes a malformed value fail the optional instead of
        // decoding what it can.
        const auto decoded = QByteArray::fromBase64Encoding(
            encoded.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) {
            throw std::runtime_error("user record: \"encryption_mobile\" is not Base64");
        }
        for (const char c : *decoded) {
            // Only 7-bit bytes pass, so reading them as Latin-1 maps each byte to the same
            // character.
            if (static_cast<unsigned char>(c) > 0x7F) {
                throw std::runtime_error("user record: the mobile number is not ASCII");
            }
        }
        fields.mobile = QString::fromLatin1(*decoded);
    }
    const auto gender = map.find("gender");
    // A null gender leaves the optional empty, the same as an absent one; 1.5 or "1" throws.
    if (gender != map.end() && !gender->is_null()) {
        if (!gender->is_number_integer()) {
            throw std::runtime_error("user record: \"gender\" is not an integer");
        }
        fields.gender = gender->get<int>();
    }
    return fields;
}

QCoro::Task<void> LocalUser::read() {
    SpService& store = SpService::instance();
    co_await store._initializedFuture();
    const std::optional<QString> text = store.getString(SP::userInfoSharedKey);
    // Nothing stored, or an empty text, returns early without logging.
    if (!text || text->isEmpty()) {
        co_return;
    }
    try {
        const Json map = Json::parse(text->toStdString(), nullptr, false);
        if (map.is_discarded()) {
            // The parser's message would quote part of the record.
            throw std::runtime_error("not valid JSON");
        }
        // replaceWith runs only after the whole record has been read, so a failure never leaves a
        // half-filled user.
        Global::user().replaceWith(fromUserInfo(map));
    } catch (const std::exception& error) {
        // Start-up must go on: keep the empty user.
        logSevere(logger(),
                  QStringLiteral("stored user not read: %1").arg(QString::fromUtf8(error.what())));
    }
}
