/*
 * Gets short-lived storage credentials and uses them to place a file in object storage under a key
 * derived from its content, skipping the upload when the object is already there. Credentials come
 * from a process-wide memory slot first, then from the persistent store, then from the server; a
 * server fetch refills both the memory slot and the store. The upload loop makes the digest and
 * key, probes the object with HEAD, and then posts a form. A 403 to the post fetches new
 * credentials and goes round the loop again.
 */
#include "net/upload.h"

#include "base/logger.h"
#include "base/message_keys.h"
#include "base/sp_service.h"
#include "base/toast.h"
#include "net/error_codes.h"
#include "net/http.h"
#include "net/http_config.h"

#include <QCryptographicHash>
#include <QMimeDatabase>
#include <QUrl>

QCoro::Task<Json> UploadApi::uploadToken() {
    co_return co_await Http::request(HttpConfig::host() + QStringLiteral("/api/file/token"));
}

std::optional<CosAuth>& CosAuthCache::memory() {
    // A function-local static, so there is one slot shared by every caller for the life of the
    // process. It is empty until a fetch or a stored record fills it.
    static std::optional<CosAuth> record;
    return record;
}

QCoro::Task<void> fetchCosAuthFromServer() {
    // Any failure from the request, the decoding or the store write is kept here and reported as a
    // toast after the try block. Nothing is rethrown, so callers always see a normal completion
    // and must look at the memory slot to learn the outcome.
    std::exception_ptr failure;
    try {
        const Json result = co_await UploadApi::uploadToken();
        CosAuth record = CosAuth::fromJson(result);
        // Memory is updated before the store write is awaited. The new credentials are usable at
        // once, and they stay in memory even if the store write then fails.
        CosAuthCache::memory() = record;
        SpService& store = SpService::instance();
        // The store must finish initializing before it can be written to. The same wait is needed
        // before reading it in getCosAuth.
        co_await store._initializedFuture();
        co_await store.setString(SP::cosAuth, QString::fromStdString(jsonText(record.toJson())));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Network errors get the shared network message. Every other failure, including a bad
        // response body, gets the upload-failure text.
        Toast::instance().plain(Http::isNetworkError(failure)
                                    ? networkErrorText()
                                    : translate(QStringLiteral("文件上传失败")));
    }
}

QCoro::Task<std::optional<CosAuth>> getCosAuth() {
    auto& memory = CosAuthCache::memory();
    // Only a record that passes checkAuthIsAvailable is served from memory. A record that fails
    // the check falls through to the store and then the server.
    if (memory && memory->checkAuthIsAvailable()) {
        co_return memory;
    }
    SpService& store = SpService::instance();
    co_await store._initializedFuture();
    if (const auto stored = store.getString(SP::cosAuth)) {
        // A stored record that cannot be decoded fails the upload with that error.
        memory = CosAuth::fromJson(Json::parse(stored->toStdString()));
        if (memory->checkAuthIsAvailable()) {
            co_return memory;
        }
    }
    co_await fetchCosAuthFromServer();
    // The result is whatever the memory slot holds after the fetch attempt. It is empty only if no
    // record, fetched or stored, ever reached the slot.
    co_return CosAuthCache::memory();
}

QString fileExtension(const QString& name) {
    // lastIndexOf gives -1 when there is no separator, so slash + 1 is 0 and the whole name is
    // used. For "a\\b.c/x.tar.GZ", the last separator is "/", the last segment is "x.tar.GZ", and
    // the result is ".gz": only the final extension, with the dots in directory names ignored.
    const qsizetype slash =
        std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    const QString last = name.mid(slash + 1);
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    // A dot index of -1 means there is no dot. An index of 0 means a leading dot, as in a hidden
    // file. Both give no extension.
    if (dot <= 0) {
        return QString();
    }
    return last.mid(dot).toLower();
}

QString objectKey(const CosAuth& record, const QString& digest, const QString& extension) {
    // uploadPathService is put in front exactly as it is, with no separator added. For example,
    // "u/" + "headImage/" + "abc" + ".png" gives "u/headImage/abc.png".
    return record.uploadPathService.value_or(QString()) + QStringLiteral("headImage") +
           QLatin1Char('/') + digest + extension;
}

QString objectAddress(const QString& base, const QString& key) {
    // A file name may bring "#", "?" or spaces into the extension; they must not change
    // which object the address names.
    return base + QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(key, "/"));
}

FormData formData(const QString& key, const CosAuth& record, const QByteArray& bytes,
                  const QString& name) {
    // The MIME type is chosen from the file name's extension only, never from the bytes. An
    // unknown extension gets QMimeDatabase's default type.
    const QString mime =
        QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension).name();
    // success_action_status "200" asks the storage service to answer a successful post with 200,
    // which is the only status the upload loop accepts.
    return FormData{
        FormPart{QStringLiteral("key"), key.toUtf8(), std::nullopt, QString()},
        FormPart{QStringLiteral("success_action_status"), QByteArrayLiteral("200"), std::nullopt,
                 QString()},
        FormPart{QStringLiteral("Signature"), record.authorization.value_or(QString()).toUtf8(),
                 std::nullopt, QString()},
        FormPart{QStringLiteral("x-cos-security-token"), record.token.value_or(QString()).toUtf8(),
                 std::nullopt, QString()},
        FormPart{QStringLiteral("file"), bytes, name, mime},
    };
}

QCoro::Task<std::optional<QString>> uploadFileIfNotExist(QByteArray bytes, QString name,
                                                         std::optional<QString> hash) {
    // A given hash is used as it is. Otherwise the digest is the lowercase hex MD5 of the bytes,
    // so identical content always maps to the same key and the probe can find an earlier upload.
    const QString digest =
        hash
            ? *hash
            : QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
    const QString extension = fileExtension(name);
    int renewals = 0;
    // The loop is left only by a co_return or an exception. Each pass after a renewal starts again
    // from getCosAuth.
    while (true) {
        const std::optional<CosAuth> record = co_await getCosAuth();
        if (!record) {
            co_return std::nullopt;
        }
        const QString key = objectKey(*record, digest, extension);
        // host is the base used for the probe and the post. url is the base of the public address
        // that is returned.
        const QString host = record->host.value_or(QString());
        const QString result = objectAddress(record->url.value_or(QString()), key);

        // Probe: an object that is already there is not uploaded again.
        try {
            // A response without an exception but with a status other than 200 falls through to
            // the upload.
            const Response probe = co_await Http::uploadClient().head(objectAddress(host, key));
            if (probe.statusCode == 200) {
                co_return result;
            }
        } catch (const HttpError& error) {
            // A 403 to the probe is taken as the object being present, and the address is returned
            // without uploading. Any other HTTP error falls through to the upload.
            if (error.response() && error.response()->statusCode == 403) {
                co_return result;
            }
        }

        bool renew = false;
        try {
            RequestOptions options;
            options.responseType = ResponseType::bytes;
            const Response upload = co_await Http::uploadClient().post(
                host, formData(key, *record, bytes, name), std::move(options));
            if (upload.statusCode == 200) {
                co_return result;
            }
            logInfo(lcUpload(), QStringLiteral("uploadFileIfNotExist ") + upload.statusMessage);
            // UploadError derives only from std::runtime_error, so the HttpError handler below
            // does not catch it and it leaves the function.
            throw UploadError(
                translateWithArgs(QStringLiteral("上传文件失败%s-%s"),
                                  {QString::number(upload.statusCode), upload.statusMessage})
                    .toStdString());
        } catch (const HttpError& error) {
            const bool refused = error.response() && error.response()->statusCode == 403;
            // With kMaxRenewals at 2, the third 403 finds renewals == 2 and rethrows. That means
            // at most three posts are made. Errors other than 403 are rethrown at once.
            if (!refused || renewals >= kMaxRenewals) {
                throw;
            }
            renew = true;
        }
        // The renewal is done outside the handler because C++ does not allow co_await inside a
        // catch block. fetchCosAuthFromServer swallows its own failures, so the loop continues
        // with whatever getCosAuth then yields.
        if (renew) {
            // The credentials are no longer accepted: renew them and start over.
            ++renewals;
            co_await fetchCosAuthFromServer();
        }
    }
}
