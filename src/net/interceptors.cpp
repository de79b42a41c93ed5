/*
 * Implements the HTTP client's interceptors: one keeps the access token from a specific answer,
 * one times requests by nonce, one stamps device and language headers, and one writes a verbose
 * log with credentials masked. Masking always runs through isCredentialName, for header names,
 * JSON members at any depth and form field names. LoggingInterceptor's map of start times is the
 * state kept across calls: onRequest adds an entry, and the first response or error for that nonce
 * removes it.
 */
#include "net/interceptors.h"

#include "base/config.h"
#include "base/config_file.h"
#include "base/logger.h"
#include "base/message_keys.h"
#include "base/package_info.h"
#include "base/sp_service.h"
#include "base/universal_platform.h"
#include "net/global.h"

#include <QDateTime>
#include <QSet>

// ---- TokenInterceptor ----

void TokenInterceptor::onResponse(Response& response) {
    // Only the answer to this exact path carries a token to keep; every other response passes
    // untouched.
    if (response.request.path != QLatin1String("/api/common/ctk")) {
        return;
    }
    const std::optional<QString> header = response.headers.value(QStringLiteral("authorization"));
    if (!header) {
        return;
    }
    // Several header lines arrive joined with ", "; the first one counts.
    const QString token = header->section(QStringLiteral(", "), 0, 0).trimmed();
    // A header of only whitespace, or one whose first entry is empty, yields an empty token, which
    // is ignored rather than clearing the current one.
    if (token.isEmpty()) {
        return;
    }
    // The in-memory token is set even when the store is not open; the persisted copy and its
    // millisecond timestamp follow only when it is.
    Config::setToken(token);
    SpService& store = SpService::instance();
    if (store.isOpen()) {
        store.setString(SP::token, token);
        store.setInt(SP::tokenUpdateTime, QDateTime::currentMSecsSinceEpoch());
    }
}

// ---- MutexInterceptor ----

void MutexInterceptor::onRequest(RequestOptions&) {}

void MutexInterceptor::onResponse(Response&) {}

// ---- LoggingInterceptor ----

void LoggingInterceptor::onRequest(RequestOptions& request) {
    // Requests without a Nonce header are logged but never timed, and their done or error line
    // carries no duration.
    if (const auto nonce = request.headers.value(QStringLiteral("Nonce"))) {
        // A second request with the same nonce replaces the start time; whichever finishes first
        // erases it, and the other then reports no duration.
        m_starts.insert(*nonce, QDateTime::currentMSecsSinceEpoch());
    }
    logFine(lcHttp(), QStringLiteral("[HTTP] ") + request.path + QStringLiteral(" start"));
}

QString LoggingInterceptor::elapsed(const RequestOptions& request) {
    const auto nonce = request.headers.value(QStringLiteral("Nonce"));
    if (!nonce) {
        return QString();
    }
    const auto start = m_starts.constFind(*nonce);
    if (start == m_starts.constEnd()) {
        return QString();
    }
    // E.g. a start of 1000 and a now of 1250 give "in 250ms".
    const qint64 ms = QDateTime::currentMSecsSinceEpoch() - *start;
    // Erasing here keeps the map from growing and makes a later done or error for the same nonce
    // print no duration.
    m_starts.erase(start);
    return QStringLiteral("in ") + QString::number(ms) + QStringLiteral("ms");
}

void LoggingInterceptor::onResponse(Response& response) {
    logFine(lcHttp(), QStringLiteral("[HTTP] ") + response.request.path + QStringLiteral(" done ") +
                          elapsed(response.request));
}

void LoggingInterceptor::onError(HttpError& error) {
    logFine(lcHttp(), QStringLiteral("[HTTP] ") + error.request().path + QStringLiteral(" error ") +
                          elapsed(error.request()));
}

// ---- HeaderInterceptor ----

namespace {

struct PlatformCodes {
    QString platform;
    QString channel;
};

PlatformCodes platformCodes() {
    using Os = UniversalPlatform::Os;
    // Only iOS, Android and an unrecognised OS report Global::channel(); each desktop OS reports
    // its own name as the channel.
    switch (UniversalPlatform::current()) {
    case Os::IOS:
        return {QStringLiteral("0"), Global::channel()};
    case Os::Android:
        return {QStringLiteral("1"), Global::channel()};
    case Os::Windows:
        return {QStringLiteral("3"), QStringLiteral("windows")};
    case Os::MacOS:
        return {QStringLiteral("4"), QStringLiteral("mac")};
    case Os::Linux:
        return {QStringLiteral("5"), QStringLiteral("linux")};
    case Os::Fuchsia:
        return {QStringLiteral("6"), QStringLiteral("fuchsia")};
    case Os::Other:
        break;
    }
    // Os::Other falls through to an empty platform code rather than guessing one.
    return {QString(), Global::channel()};
}

} // namespace

QByteArray HeaderInterceptor::deviceDescription() {
    const PlatformCodes codes = platformCodes();
    const DeviceInfo& device = Global::deviceInfo();
    const auto& package = PackageInfo::current();
    // Json is ordered_json, so members keep this insertion order and the encoded header is the
    // same for the same inputs.
    Json description = Json::object();
    description["platform"] = codes.platform.toStdString();
    // Without package information, version and build_number become empty strings, not null.
    description["version"] = package ? package->version.toStdString() : std::string();
    description["channel"] = codes.channel.toStdString();
    description["systemName"] = device.systemName.toLower().toStdString();
    description["device_id"] = device.deviceId.toStdString();
    description["build_number"] = package ? package->buildNumber.toStdString() : std::string();
    description["uuid"] = ConfigFile::current().installationId.toStdString();
    // The compact text from jsonText is what onRequest Base64-encodes into x-super-properties.
    return QByteArray::fromStdString(jsonText(description));
}

QString HeaderInterceptor::languageText() {
    const auto& locale = currentLocale();
    return (locale ? *locale : fallbackLocale()).languageHeader();
}

void HeaderInterceptor::onRequest(RequestOptions& request) {
    request.headers.set(QStringLiteral("x-super-properties"),
                        QString::fromLatin1(deviceDescription().toBase64()));
    request.headers.set(QStringLiteral("language"), languageText());
}

// ---- RequestLogInterceptor ----

namespace {

bool isCredentialName(const QString& name) {
    static const QSet<QString> names{
        QStringLiteral("authorization"),
        QStringLiteral("appkey"),
        QStringLiteral("token"),
        QStringLiteral("secretid"),
        QStringLiteral("secretkey"),
        QStringLiteral("audit_token"),
        QStringLiteral("audit_authorization"),
        QStringLiteral("audit_secretid"),
        QStringLiteral("audit_secretkey"),
        QStringLiteral("signingsecret"),
        QStringLiteral("x-cos-security-token"),
        QStringLiteral("signature"),
        QStringLiteral("cookie"),
        QStringLiteral("set-cookie"),
        QStringLiteral("password"),
        QStringLiteral("device_id"),
        QStringLiteral("encryption_mobile"),
        QStringLiteral("mobile"),
    };
    // The name is lower-cased first, so "Authorization" and "AUTHORIZATION" both match; the
    // entries in the set must stay lower case.
    return names.contains(name.toLower());
}

void logVerbose(const QString& text) {
    qCDebug(lcHttpVerbose).noquote() << text;
}

QString optionsText(const RequestOptions& request) {
    QStringList extras = request.extra.keys();
    return QStringLiteral("options: baseUrl=%1 contentType=%2 connectTimeout=%3ms sendTimeout=%4ms "
                          "receiveTimeout=%5ms extra=[%6]")
        .arg(request.baseUrl, request.contentType)
        .arg(request.connectTimeout.count())
        .arg(request.sendTimeout.count())
        .arg(request.receiveTimeout.count())
        .arg(extras.join(QLatin1Char(',')));
}

void logHeaders(const Headers& headers) {
    // Each header goes through maskedHeaderValue; e.g. Authorization is logged as "
    // Authorization: ***".
    for (const auto& [name, value] : headers.entries()) {
        logVerbose(QStringLiteral("  ") + name + QStringLiteral(": ") +
                   RequestLogInterceptor::maskedHeaderValue(name, value));
    }
}

} // namespace

QString RequestLogInterceptor::maskedHeaderValue(const QString& name, const QString& value) {
    if (name.compare(QLatin1String("x-super-properties"), Qt::CaseInsensitive) == 0) {
        // Readable for debugging, without the device identifier.
        const QByteArray decoded = QByteArray::fromBase64(value.toLatin1());
        // Parsing with exceptions off: text that is not JSON after decoding comes back discarded,
        // and the whole header is then masked.
        const Json parsed = Json::parse(decoded.constBegin(), decoded.constEnd(), nullptr, false);
        // Within the device description, device_id is the only member in the credential set, so it
        // alone shows as ***.
        return parsed.is_discarded() ? QString::fromLatin1(kMask)
                                     : QString::fromStdString(jsonText(maskedJson(parsed)));
    }
    // "signature" is in the credential set, so it must be handled before the final check or it
    // would be masked.
    if (name.compare(QLatin1String("signature"), Qt::CaseInsensitive) == 0) {
        return value; // a digest of the request, not a credential
    }
    return isCredentialName(name) ? QString::fromLatin1(kMask) : value;
}

Json RequestLogInterceptor::maskedJson(const Json& value) {
    if (value.is_object()) {
        Json masked = Json::object();
        for (auto it = value.begin(); it != value.end(); ++it) {
            // A credential member is replaced whole, even when its value is an object or array;
            // other members recurse.
            masked[it.key()] = isCredentialName(QString::fromStdString(it.key()))
                                   ? Json(kMask)
                                   : maskedJson(it.value());
        }
        return masked;
    }
    if (value.is_array()) {
        Json masked = Json::array();
        for (const Json& item : value) {
            // Array elements have no names, so each is only searched for credential members inside
            // it; a plain string in an array is kept.
            masked.push_back(maskedJson(item));
        }
        return masked;
    }
    // Scalars pass unchanged here; they are masked only by the name of the member holding them.
    return value;
}

QString RequestLogInterceptor::bodyText(const QByteArray& bytes) {
    if (bytes.isEmpty()) {
        return QString();
    }
    const Json parsed = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (parsed.is_discarded()) {
        // Text we cannot look into might hold anything: only its size is logged.
        return QStringLiteral("<%1 bytes>").arg(bytes.size());
    }
    return QString::fromStdString(jsonText(maskedJson(parsed)));
}

QString RequestLogInterceptor::bodyText(const RequestData& data) {
    // JSON bodies are masked directly; raw bytes go through the parsing overload, so JSON sent as
    // text is masked too.
    if (const auto* json = std::get_if<Json>(&data)) {
        return QString::fromStdString(jsonText(maskedJson(*json)));
    }
    if (const auto* text = std::get_if<QByteArray>(&data)) {
        return bodyText(*text);
    }
    if (const auto* form = std::get_if<FormData>(&data)) {
        QStringList fields;
        for (const FormPart& part : *form) {
            // File parts show only their size; text fields are masked by their field name, e.g.
            // "password=***".
            const QString value = part.fileName
                                      ? QStringLiteral("<%1 bytes>").arg(part.value.size())
                                  : isCredentialName(part.name) ? QString::fromLatin1(kMask)
                                                                : QString::fromUtf8(part.value);
            fields << part.name + QLatin1Char('=') + value;
        }
        return QStringLiteral("form{") + fields.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    return QString();
}

void RequestLogInterceptor::onRequest(RequestOptions& request) {
    logVerbose(QStringLiteral("*** Request *** ") + request.method + QLatin1Char(' ') +
               request.uri().toString());
    logVerbose(optionsText(request));
    logVerbose(QStringLiteral("headers:"));
    logHeaders(request.headers);
    logVerbose(QStringLiteral("body: ") + bodyText(request.data));
}

void RequestLogInterceptor::onResponse(Response& response) {
    logVerbose(QStringLiteral("*** Response *** ") + response.request.uri().toString());
    logVerbose(QStringLiteral("statusCode: ") + QString::number(response.statusCode));
    logVerbose(QStringLiteral("headers:"));
    logHeaders(response.headers);
    logVerbose(QStringLiteral("body: ") + bodyText(response.bytes));
}

void RequestLogInterceptor::onError(HttpError& error) {
    logVerbose(QStringLiteral("*** Error *** ") + error.request().uri().toString() +
               QStringLiteral(" (") + HttpError::kindName(error.kind()) + QStringLiteral("): ") +
               error.message());
    // An error without a response logs only its summary line.
    if (const auto& response = error.response()) {
        logVerbose(QStringLiteral("statusCode: ") + QString::number(response->statusCode));
        logHeaders(response->headers);
        logVerbose(QStringLiteral("body: ") + bodyText(response->bytes));
    }
}
