#pragma once

#include "net/net_json.h"

#include <QString>

#include <optional>

// Upload credentials as the API gives them ("/api/file/token").
struct CosAuth {
    std::optional<QString> token;             // sent as "x-cos-security-token"
    std::optional<QString> host;              // the bucket's base address
    std::optional<QString> authorization;     // sent as the form field "Signature"
    std::optional<QString> uploadPath;        // "upload_path"
    std::optional<QString> uploadPathService; // "upload_path_service": prefix of the pictures
    std::optional<QString> url;               // public base address of uploaded objects
    std::optional<QString> auditUrl;
    std::optional<QString> auditToken;
    std::optional<QString> auditHost;
    std::optional<QString> auditAuthorization;
    std::optional<QString> auditType;
    QString secretId;
    QString secretKey;
    QString auditSecretId;
    QString auditSecretKey;
    qint64 startTime = 0;
    qint64 expiredTime = 0;
    QString bucket;
    QString auditBucket;

    // Throws std::runtime_error naming the member when one has the wrong type.
    static CosAuth fromJson(const Json& map);
    Json toJson() const;
    // The eleven texts are all present and not empty.
    bool checkAuthIsAvailable() const;
};
