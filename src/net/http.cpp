/*
 * Sends signed JSON requests to the API and turns their answers into values or exceptions.
 * Http::request builds headers through getHeader, which adds a transaction member to the body and
 * signs headers and body. It then posts through MobileHttpStrategy on the shared client and
 * unwraps the answer envelope; on any failure it shows toasts and may sign the user out before
 * rethrowing. Http::init configures the shared client once, while device information is gathered
 * alongside to set the user agent and reinitialize the environment.
 */
#include "net/http.h"

#include "base/config.h"
#include "base/config_file.h"
#include "base/logger.h"
#include "base/message_keys.h"
#include "base/navigation.h"
#include "base/package_info.h"
#include "base/sp_service.h"
#include "base/toast.h"
#include "base/utils.h"
#include "net/error_codes.h"
#include "net/global.h"
#include "net/interceptors.h"
#include "net/random_string.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QPointer>
#include <QUrl>
#include <QUuid>

#include <map>

namespace {

// Config's token setter hands every change to the token manager, which persists it.
const bool kTokenBridge = [] {
    // Registered during this file's static initialisation; the token manager itself is only built
    // on the first call of tokenManger.
    Config::setTokenObserver(
        [](const std::optional<QString>& token) { Http::tokenManger().setToken(token); });
    return true;
}();

bool& useProxyFlag() {
    static bool flag = false;
    return flag;
}

HttpClient* makeClient() {
    auto* client = new HttpClient;
    return client;
}

const char* const kSignedNames[] = {"Nonce", "AppKey", "Timestamp", "Authorization"};

// The value's text form as the envelope rules read it: a text as is, null as "null",
// numbers and booleans as written.
QString textForm(const Json& value) {
    if (value.is_string()) {
        return QString::fromStdString(value.get<std::string>());
    }
    return QString::fromStdString(jsonText(value));
}

std::optional<int> readInt(const QString& text) {
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// Steps 5 to 11 of the pipeline: the unwrapped value, or a RequestArgumentError after the
// refusal's toast.
Json unwrap(const QString& path, const Response& response, bool showToast) {
    // A body that arrived as a string is parsed again, so an answer sent as JSON text inside a
    // string is treated like an object.
    Json body = response.data;
    if (body.is_string()) {
        body = Json::parse(body.get<std::string>());
    }
    if (!body.is_object()) {
        throw std::runtime_error("the answer is not a JSON object: " + path.toStdString());
    }
    const auto status = body.find("status");
    // A status of true wins even when ok is also present; a success without data or result yields
    // JSON null, not an empty object.
    if (status != body.end() && status->is_boolean() && status->get<bool>()) {
        const auto data = body.find("data");
        return data == body.end() ? Json() : *data;
    }
    const auto ok = body.find("ok");
    if (ok != body.end() && ok->is_boolean() && ok->get<bool>()) {
        const auto result = body.find("result");
        return result == body.end() ? Json() : *result;
    }

    const auto code = body.find("code");
    const auto message = body.find("message");
    const bool hasCode = code != body.end() && !code->is_null();
    const bool hasMessage = message != body.end() && !message->is_null();
    // The table key prefers code over message and falls back to the text "null", which matches no
    // row.
    const QString key = hasCode      ? textForm(*code)
                        : hasMessage ? textForm(*message)
                                     : QStringLiteral("null");

    QString text;
    QString serverText;
    const auto desc = body.find("desc");
    const auto& table = errorCode2Message();
    const auto row = table.constFind(key);
    // A known code shows the table's translated message, and desc only travels in the exception.
    // For an unknown code desc becomes both the toast and the exception text, and must then be a
    // string.
    if (row != table.constEnd()) {
        text = *row;
        if (desc != body.end() && desc->is_string()) {
            serverText = QString::fromStdString(desc->get<std::string>());
        }
    } else if (desc != body.end() && !desc->is_null()) {
        if (!desc->is_string()) {
            throw std::runtime_error("the answer's \"desc\" is not a text: " + path.toStdString());
        }
        text = QString::fromStdString(desc->get<std::string>());
        serverText = text;
    }

    // The number is read separately from the key. With code "abc" and message "1001" the key is
    // "abc", found in no row, yet the exception carries 1001; with neither readable it carries 0.
    std::optional<int> number = hasCode ? readInt(textForm(*code)) : std::nullopt;
    if (!number && hasMessage) {
        number = readInt(textForm(*message));
    }
    if (showToast && !text.isEmpty()) {
        Toast::instance().information(text);
    }
    throw RequestArgumentError(number.value_or(0), path, serverText);
}

bool signsOut(const RequestArgumentError& error) {
    static const QStringList exempt{QStringLiteral("/api/user/ct"),
                                    QStringLiteral("/api/user/login"),
                                    QStringLiteral("/api/common/verification")};
    // Both must hold: code 1042 on "/api/user/login" does not sign out, while 1042 on any other
    // path does. Paths are compared exactly as passed to request.
    return quitCodeSet().contains(error.code()) && !exempt.contains(error.path());
}

// Step 12: toasts and sign-out for a failure, before it is passed on.
QCoro::Task<void> handleFailure(std::exception_ptr failure, bool showToast) {
    bool logout = false;
    try {
        // Rethrowing is how the failure's type is recovered. The refusal's toast was already shown
        // in unwrap, so a RequestArgumentError only decides sign-out here.
        std::rethrow_exception(failure);
    } catch (const RequestArgumentError& error) {
        logout = signsOut(error);
    } catch (const HttpError& error) {
        if (showToast) {
            if (error.kind() == HttpError::Kind::badResponse) {
                Http::_showError(translate(QStringLiteral("服务器开小差了，请稍后重试")));
            } else if (error.kind() != HttpError::Kind::cancelled) {
                Http::_showError(networkErrorText());
            }
        }
    } catch (const ConfigError& error) {
        // Nothing was sent; the user must learn why.
        if (showToast) {
            Http::_showError(QString::fromUtf8(error.what()));
        }
    } catch (...) {
    }
    // Sign-out runs after the toast decision and is awaited, so request rethrows only once the
    // user has been signed out.
    if (logout) {
        co_await Http::_logout();
    }
}

QCoro::Task<void> gatherDeviceInfoThenReinitialize() {
    try {
        co_await Global::getDeviceInfo();
    } catch (const std::exception& error) {
        logSevere(logger(), QStringLiteral("device information not gathered: %1")
                                .arg(QString::fromUtf8(error.what())));
        co_return;
    }
    printConsole(QStringLiteral("reinitialize "));
    Http::reinitialize(HttpEnv::newTest);
}

QCoro::Task<void> setUserAgentWhenKnown(QPointer<HttpClient> client) {
    try {
        co_await Global::getDeviceInfo();
    } catch (const std::exception&) {
        // Without device information the client keeps no user agent.
        co_return;
    }
    // The QPointer guards against a client destroyed while device information was awaited. The
    // assignment replaces the client's headers with a set holding only the user agent.
    if (client) {
        Headers headers;
        headers.set(QStringLiteral("user-agent"), MobileHttpStrategy::userAgent());
        client->options.headers = headers;
    }
}

} // namespace

// ---- MobileHttpStrategy ----

QString MobileHttpStrategy::userAgent() {
    const DeviceInfo& device = Global::deviceInfo();
    const auto& package = PackageInfo::current();
    // With systemName "Web", channel "linux" and version 1.2.3 this gives
    // "platform:web;channel:linux;version:1.2.3;"; without package information the version part is
    // empty.
    return QStringLiteral("platform:") + device.systemName.toLower() + QStringLiteral(";channel:") +
           device.channel + QStringLiteral(";version:") + (package ? package->version : QString()) +
           QStringLiteral(";");
}

void MobileHttpStrategy::init(HttpClient& client) {
    // The chain keeps the order of these pushes; the request logger is added last and only in the
    // newtest and dev environments.
    client.interceptors.push_back(std::make_shared<TokenInterceptor>());
    client.interceptors.push_back(std::make_shared<MutexInterceptor>());
    client.interceptors.push_back(std::make_shared<LoggingInterceptor>());
    client.interceptors.push_back(std::make_shared<HeaderInterceptor>());
    if (Config::env() == Env::newtest || Config::env() == Env::dev) {
        client.interceptors.push_back(std::make_shared<RequestLogInterceptor>());
    }
    client.options.baseUrl = Config::host();
    client.options.responseType = ResponseType::json;
    client.options.connectTimeout = Http::kTimeout;
    client.options.sendTimeout = Http::kTimeout;
    client.options.receiveTimeout = Http::kTimeout;
    // Started without being awaited: init returns at once, and the user agent is set once device
    // information arrives.
    setUserAgentWhenKnown(QPointer<HttpClient>(&client));
}

QCoro::Task<Response> MobileHttpStrategy::post(QString path, RequestData data, HttpClient& client,
                                               RequestOptions options) {
    logInfo(lcHttp(), QStringLiteral("post http path. ") + path);
    co_return co_await client.post(path, std::move(data), std::move(options));
}

// ---- Http ----

void Http::init() {
    // The client is built once; a second chain would run every interceptor twice.
    static bool initialized = false;
    if (initialized) {
        return;
    }
    initialized = true;
    SpService& store = SpService::instance();
    useProxyFlag() = store.getBool(SP::useProxy).value_or(false);
    const std::optional<QString> address = store.getString(SP::proxySharedKey);
    printConsole(QStringLiteral("init... "));
    // Not awaited, so the reinitialisation it ends with may happen after the client below has been
    // configured.
    gatherDeviceInfoThenReinitialize();
    MobileHttpStrategy().init(client());
    if (useProxyFlag() && isNotNullAndEmpty(address)) {
        setProxy(client(), *address);
    }
}

bool Http::useProxy() {
    return useProxyFlag();
}

void Http::setProxy(HttpClient& client, const QString& address) {
    try {
        // The address is expected as host:port. An address that setProxyRule rejects with
        // std::invalid_argument is logged, and the client stays without a proxy.
        client.setProxyRule(QStringLiteral("PROXY ") + address);
    } catch (const std::invalid_argument&) {
        logSevere(logger(),
                  QStringLiteral("proxy address not usable (expected host:port): %1").arg(address));
    }
}

void Http::reinitialize(HttpEnv env) {
    HttpConfig::setEnv(env);
    tokenManger().retrieveTokenFromLocal();
}

TokenManager& Http::tokenManger() {
    (void)kTokenBridge;
    static TokenManager manager;
    return manager;
}

HttpClient& Http::client() {
    static HttpClient* client = [] {
        HttpClient* created = makeClient();
        // Deleted by a post routine when the application object is destroyed; the routine reaches
        // the pointer through client() again, which returns the object already created.
        qAddPostRoutine([] { delete &Http::client(); });
        return created;
    }();
    return *client;
}

HttpClient& Http::uploadClient() {
    static HttpClient* client = [] {
        HttpClient* created = makeClient();
        // A stalled storage service must not leave an upload hanging for ever; the limits
        // apply between bytes, so large files still go through.
        created->options.connectTimeout = kTimeout;
        created->options.sendTimeout = kTimeout;
        created->options.receiveTimeout = kTimeout;
        qAddPostRoutine([] { delete &Http::uploadClient(); });
        return created;
    }();
    return *client;
}

QString Http::signingText(const Headers& headers, const std::optional<QString>& requestBody,
                          const QString& secret) {
    // std::map orders names by QString comparison, so the parts always come as AppKey,
    // Authorization, Nonce, RequestBody, Timestamp, whatever the header order. An absent signed
    // header is left out.
    std::map<QString, QString> values;
    for (const char* name : kSignedNames) {
        if (const auto value = headers.value(QString::fromLatin1(name))) {
            values[QString::fromLatin1(name)] = *value;
        }
    }
    values[QStringLiteral("RequestBody")] = requestBody.value_or(QString());
    QStringList parts;
    for (const auto& [name, value] : values) {
        parts << name + QLatin1Char('=') + value;
    }
    // For example, Nonce n, AppKey k, Timestamp t, Authorization a, body {"x":1} and secret s give
    // AppKey=k&Authorization=a&Nonce=n&RequestBody={"x":1}&Timestamp=t&s.
    return parts.join(QLatin1Char('&')) + QLatin1Char('&') + secret;
}

QString Http::sign(const Headers& headers, const std::optional<QString>& requestBody,
                   const QString& secret) {
    // The whole signing text is percent-encoded before hashing, and the MD5 digest comes back as
    // 32 lowercase hex characters.
    const QByteArray encoded = QUrl::toPercentEncoding(signingText(headers, requestBody, secret));
    return QString::fromLatin1(QCryptographicHash::hash(encoded, QCryptographicHash::Md5).toHex());
}

Headers Http::getHeader(Json* body, std::optional<Headers> headers) {
    const ConfigFile& config = ConfigFile::current();
    config.requireSigningValues();
    Headers result = headers.value_or(Headers{});
    const std::pair<QString, QString> base[] = {
        {QStringLiteral("Nonce"), QUuid::createUuid().toString(QUuid::WithoutBraces)},
        {QStringLiteral("Timestamp"), QString::number(QDateTime::currentMSecsSinceEpoch())},
        {QStringLiteral("Authorization"), Config::token().value_or(QString())},
        {QStringLiteral("AppKey"), config.appKey},
    };
    for (const auto& [name, value] : base) {
        // Caller-supplied values win, so a header passed in under one of these names is signed and
        // sent as given.
        if (!result.contains(name)) {
            result.set(name, value);
        }
    }
    std::optional<QString> requestBody;
    // The transaction member is added to the caller's body in place before serialising. Both the
    // signed text and the body that request sends, which points at the same object, carry it.
    if (body) {
        (*body)["transaction"] = RandomString::generate(12).toStdString();
        requestBody = QString::fromStdString(jsonText(*body));
    }
    result.set(QStringLiteral("signature"), sign(result, requestBody, config.signingSecret));
    return result;
}

bool Http::isNetworkError(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const HttpError& httpError) {
        // Every HTTP failure except a bad response counts, cancelled ones included; any other
        // exception does not.
        return httpError.kind() != HttpError::Kind::badResponse;
    } catch (...) {
        return false;
    }
}

void Http::_showError(const std::optional<QString>& text) {
    if (isNotNullAndEmpty(text)) {
        Toast::instance().information(*text);
    }
}

QCoro::Task<void> Http::_logout() {
    // Already on /home means sign-out is skipped entirely: the user record, token and stored
    // values are left as they are.
    if (Navigation::instance().currentRouteName() == QLatin1String("/home")) {
        co_return;
    }
    Global::user().replaceWith(LocalUser::Fields{});
    Config::setToken(QString());
    SpService& store = SpService::instance();
    co_await store.setString(SP::token, QString());
    co_await store.setString(SP::userInfoSharedKey, QString());
    Navigation::instance().replaceCurrentRoute(QStringLiteral("/home"));
}

QCoro::Task<Json> Http::request(QString path, RequestArgs args) {
    std::exception_ptr failure;
    try {
        RequestOptions options = args.options.value_or(RequestOptions{});
        Json* body = args.data ? &*args.data : nullptr;
        options.headers = getHeader(body, options.headers);
        RequestData data;
        if (args.data) {
            // isBody sends the serialised JSON as bytes; otherwise the JSON value itself is handed
            // to the client.
            if (args.isBody) {
                data = QByteArray::fromStdString(jsonText(*args.data));
            } else {
                data = *args.data;
            }
        }
        MobileHttpStrategy strategy;
        const Response response =
            co_await strategy.post(path, std::move(data), client(), std::move(options));
        // A 204 answer has no envelope and yields an empty object instead of being unwrapped.
        if (response.statusCode == 204) {
            co_return Json::object();
        }
        co_return unwrap(path, response, args.showDefaultErrorToast);
    } catch (...) {
        failure = std::current_exception();
    }
    co_await handleFailure(failure, args.showDefaultErrorToast);
    std::rethrow_exception(failure);
}
