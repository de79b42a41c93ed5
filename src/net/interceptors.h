#pragma once

#include "net/http_client.h"

#include <QHash>
#include <QString>

// Takes a new access token from the answer to "/api/common/ctk".
class TokenInterceptor final : public Interceptor {
public:
    void onResponse(Response& response) override;
};

// Per-request extra "channel_mutex_options". No request of the editor sets one; the
// interceptor keeps the extra's name and passes everything on unchanged.
struct MutexOption {
    QString channelId;
};

class MutexInterceptor final : public Interceptor {
public:
    static constexpr const char* kExtraName = "channel_mutex_options";
    void onRequest(RequestOptions& request) override;
    void onResponse(Response& response) override;
};

// Timing lines in the application log: "[HTTP] <path> start", then " done in <n>ms" or
// " error in <n>ms", keyed by the request's nonce so overlapping requests keep apart.
class LoggingInterceptor final : public Interceptor {
public:
    void onRequest(RequestOptions& request) override;
    void onResponse(Response& response) override;
    void onError(HttpError& error) override;

    int pendingCount() const { return static_cast<int>(m_starts.size()); }

private:
    QString elapsed(const RequestOptions& request);
    QHash<QString, qint64> m_starts;
};

// Adds "x-super-properties" (the Base64 device description) and "language".
class HeaderInterceptor final : public Interceptor {
public:
    void onRequest(RequestOptions& request) override;

    // The device description as JSON text, before Base64.
    static QByteArray deviceDescription();
    static QString languageText();
};

// The client's verbose request log (newtest and dev): address, method, options, headers and
// body of every request, status, headers and body of every answer, and every error.
// Credentials never appear: "Authorization", "AppKey" and the other credential headers are
// masked, and so is every credential member of a JSON body at any depth.
class RequestLogInterceptor final : public Interceptor {
public:
    void onRequest(RequestOptions& request) override;
    void onResponse(Response& response) override;
    void onError(HttpError& error) override;

    static QString maskedHeaderValue(const QString& name, const QString& value);
    static Json maskedJson(const Json& value);
    static QString bodyText(const RequestData& data);
    static QString bodyText(const QByteArray& bytes);
    static constexpr const char* kMask = "***";
};
