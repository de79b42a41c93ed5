#pragma once

#include "net/cos_auth.h"
#include "net/http_client.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>
#include <stdexcept>

// An upload the storage service did not take (a success status other than 200).
class UploadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class UploadApi {
public:
    // The credentials request: a signed POST without body to HttpConfig::host() +
    // "/api/file/token", without toast.
    static QCoro::Task<Json> uploadToken();
};

// The memory cache of the upload credentials (the store's copy is SP.cosAuth).
class CosAuthCache {
public:
    static std::optional<CosAuth>& memory();
};

// Valid credentials from memory, the store or the server, in that order; nothing when
// none can be had (a toast has then said why).
QCoro::Task<std::optional<CosAuth>> getCosAuth();

// Asks the server for new credentials and keeps them in memory and in the store. A failure
// shows a plain toast and leaves the memory cache as it was.
QCoro::Task<void> fetchCosAuthFromServer();

// The public address of the file's object, uploading it when the storage does not have it
// yet. Nothing when no credentials can be had. A 403 to the upload renews the credentials
// and starts over, at most kMaxRenewals times.
QCoro::Task<std::optional<QString>>
uploadFileIfNotExist(QByteArray bytes, QString name, std::optional<QString> hash = std::nullopt);
inline constexpr int kMaxRenewals = 2;

// The upload form: "key", "success_action_status", "Signature", "x-cos-security-token",
// "file".
FormData formData(const QString& key, const CosAuth& record, const QByteArray& bytes,
                  const QString& name);

// ".png" for "Photo.PNG"; "" for "README" and ".bashrc".
QString fileExtension(const QString& name);
// upload_path_service + "headImage/" + digest + extension.
QString objectKey(const CosAuth& record, const QString& digest, const QString& extension);
// base + "/" + key, with the key's characters made safe for an address.
QString objectAddress(const QString& base, const QString& key);
