/*
 * Converts the upload-credentials JSON object to and from CosAuth and tells whether its texts are
 * usable. fromJson reads each member through one of three readers. They turn an absent or null
 * member into nullopt, an empty text or zero, and throw std::runtime_error naming the member when
 * it has the wrong type. toJson writes every member back, nulls included, so a CosAuth survives a
 * round trip unchanged.
 */
#include "net/cos_auth.h"

#include <stdexcept>

namespace {

// Absent and null are treated alike; any other non-text, such as a number or an array, throws
// rather than being converted.
std::optional<QString> optionalText(const Json& map, const char* key) {
    const auto it = map.find(key);
    if (it == map.end() || it->is_null()) {
        return std::nullopt;
    }
    if (!it->is_string()) {
        throw std::runtime_error(std::string("upload credentials: \"") + key + "\" is not a text");
    }
    return QString::fromStdString(it->get<std::string>());
}

// Shares optionalText's type check, so a wrong-typed member still throws; only absence and null
// collapse to an empty text.
QString textOrEmpty(const Json& map, const char* key) {
    return optionalText(map, key).value_or(QString());
}

qint64 integerOrZero(const Json& map, const char* key) {
    const auto it = map.find(key);
    if (it == map.end() || it->is_null()) {
        return 0;
    }
    // A fractional number such as 1.5 fails is_number_integer and throws instead of being
    // truncated.
    if (!it->is_number_integer()) {
        throw std::runtime_error(std::string("upload credentials: \"") + key +
                                 "\" is not an integer");
    }
    return it->get<qint64>();
}

// An absent value becomes JSON null rather than a missing key, and optionalText reads that null
// back as nullopt.
Json optionalJson(const std::optional<QString>& text) {
    return text ? Json(text->toStdString()) : Json();
}

// Present but empty counts as unfilled, so {"token": ""} fails the availability check just as a
// missing token does.
bool filled(const std::optional<QString>& text) {
    return text && !text->isEmpty();
}

} // namespace

CosAuth CosAuth::fromJson(const Json& map) {
    if (!map.is_object()) {
        throw std::runtime_error("upload credentials: not a JSON object");
    }
    CosAuth auth;
    auth.token = optionalText(map, "token");
    auth.host = optionalText(map, "host");
    auth.authorization = optionalText(map, "authorization");
    auth.uploadPath = optionalText(map, "upload_path");
    auth.uploadPathService = optionalText(map, "upload_path_service");
    auth.url = optionalText(map, "url");
    auth.auditUrl = optionalText(map, "audit_url");
    auth.auditToken = optionalText(map, "audit_token");
    auth.auditHost = optionalText(map, "audit_host");
    auth.auditAuthorization = optionalText(map, "audit_authorization");
    auth.auditType = optionalText(map, "audit_type");
    auth.secretId = textOrEmpty(map, "secretId");
    auth.secretKey = textOrEmpty(map, "secretKey");
    auth.auditSecretId = textOrEmpty(map, "audit_secretId");
    auth.auditSecretKey = textOrEmpty(map, "audit_secretKey");
    auth.startTime = integerOrZero(map, "start_time");
    auth.expiredTime = integerOrZero(map, "expired_time");
    auth.bucket = textOrEmpty(map, "bucket");
    auth.auditBucket = textOrEmpty(map, "audit_bucket");
    return auth;
}

Json CosAuth::toJson() const {
    Json map = Json::object();
    map["token"] = optionalJson(token);
    map["host"] = optionalJson(host);
    map["authorization"] = optionalJson(authorization);
    map["upload_path"] = optionalJson(uploadPath);
    map["upload_path_service"] = optionalJson(uploadPathService);
    map["url"] = optionalJson(url);
    map["audit_url"] = optionalJson(auditUrl);
    map["audit_token"] = optionalJson(auditToken);
    map["audit_host"] = optionalJson(auditHost);
    map["audit_authorization"] = optionalJson(auditAuthorization);
    map["audit_type"] = optionalJson(auditType);
    map["secretId"] = secretId.toStdString();
    map["secretKey"] = secretKey.toStdString();
    map["audit_secretId"] = auditSecretId.toStdString();
    map["audit_secretKey"] = auditSecretKey.toStdString();
    map["start_time"] = startTime;
    map["expired_time"] = expiredTime;
    map["bucket"] = bucket.toStdString();
    map["audit_bucket"] = auditBucket.toStdString();
    return map;
}

// Looks only at the eleven optional texts; the secret pairs, the bucket names and the two times
// play no part, so an expired_time of 0 still passes.
bool CosAuth::checkAuthIsAvailable() const {
    return filled(token) && filled(host) && filled(authorization) && filled(uploadPath) &&
           filled(uploadPathService) && filled(url) && filled(auditUrl) && filled(auditToken) &&
           filled(auditHost) && filled(auditAuthorization) && filled(auditType);
}
