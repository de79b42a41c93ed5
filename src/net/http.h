#pragma once

#include "net/http_client.h"
#include "net/http_config.h"
#include "net/net_json.h"
#include "net/token_manager.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>

// Builds the API client and posts on it.
class HttpStrategy {
public:
    virtual ~HttpStrategy() = default;
    virtual void init(HttpClient& client) = 0;
    virtual QCoro::Task<Response> post(QString path, RequestData data, HttpClient& client,
                                       RequestOptions options) = 0;
};

class MobileHttpStrategy final : public HttpStrategy {
public:
    // Interceptor chain (token, mutex, logging, header, and the verbose request log in
    // newtest and dev), base address Config::host(), JSON answers, 15000 ms time-outs; the
    // user agent follows once the device information is known.
    void init(HttpClient& client) override;
    QCoro::Task<Response> post(QString path, RequestData data, HttpClient& client,
                               RequestOptions options) override;

    static QString userAgent();
};

// The named arguments of Http::request.
struct RequestArgs {
    // The body as a key-value map; signing adds "transaction" to it.
    std::optional<Json> data;
    // True: the body is encoded to JSON text here; false: the client encodes the map.
    bool isBody = false;
    std::optional<RequestOptions> options;
    bool showDefaultErrorToast = false;
};

// The one entry to the Hivora API and the bot service: signs, posts, unwraps the envelope,
// maps refusal codes to messages, shows toasts and signs the user out when the code says so.
class Http {
public:
    // Called once at start, after the settings store is open and Config is set.
    static void init();

    // Waits for the unwrapped result: "data" when "status" is true, "result" when "ok" is
    // true, an empty object for 204. A refusal fails with RequestArgumentError; client
    // failures fail with HttpError; missing signing values with ConfigError (nothing sent).
    static QCoro::Task<Json> request(QString path, RequestArgs args = {});

    // Fills `headers` with nonce, time stamp, token, application key and signature; adds a
    // random "transaction" to `body` (when there is one). Throws ConfigError without an
    // application key or signing secret.
    static Headers getHeader(Json* body, std::optional<Headers> headers = std::nullopt);

    // The text that is digested, before percent-encoding (for tests of the rule).
    static QString signingText(const Headers& headers, const std::optional<QString>& requestBody,
                               const QString& secret);
    static QString sign(const Headers& headers, const std::optional<QString>& requestBody,
                        const QString& secret);

    // True for failures below HTTP (cancelled, time-outs, connection errors).
    static bool isNetworkError(const std::exception_ptr& error);
    static void _showError(const std::optional<QString>& text);
    static QCoro::Task<void> _logout();

    // Every connection of `client` goes through the HTTP proxy at host:port.
    static void setProxy(HttpClient& client, const QString& address);
    static bool useProxy();

    // Sets HttpConfig's environment and reloads the token from the store.
    static void reinitialize(HttpEnv env);

    static TokenManager& tokenManger();
    // The API client, built on first use and never rebuilt.
    static HttpClient& client();
    // The plain client of the object storage: no base address, no interceptors.
    static HttpClient& uploadClient();

    static constexpr std::chrono::milliseconds kTimeout{15000};
};
