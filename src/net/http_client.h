#pragma once

#include "net/net_json.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <variant>
#include <vector>

class QNetworkAccessManager;

// Header fields in the order they were added; names compare without regard to case.
class Headers {
public:
    using Entry = QPair<QString, QString>;

    // Replaces the value of a field of that name (keeping its place), or appends it.
    void set(const QString& name, const QString& value);
    std::optional<QString> value(const QString& name) const;
    bool contains(const QString& name) const;
    void remove(const QString& name);
    const QList<Entry>& entries() const { return m_entries; }
    bool isEmpty() const { return m_entries.isEmpty(); }

private:
    QList<Entry> m_entries;
};

// One field of a multipart form; a file field carries a file name.
struct FormPart {
    QString name;
    QByteArray value;
    std::optional<QString> fileName;
    QString contentType;
};
using FormData = std::vector<FormPart>;

// Lets the caller abandon a request; the request then fails with the kind `cancelled`.
class CancelToken final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void cancel();
    bool isCancelled() const { return m_cancelled; }
signals:
    void cancelled();

private:
    bool m_cancelled = false;
};

enum class ResponseType { json, bytes };

// The body of a request: nothing, a JSON value the client encodes, text already encoded
// by the caller, or a multipart form.
using RequestData = std::variant<std::monostate, Json, QByteArray, FormData>;

struct RequestOptions {
    QString method = QStringLiteral("POST");
    // A path below the base address, or an absolute address that replaces it.
    QString path;
    QString baseUrl;
    Headers headers;
    QString contentType;
    // Values for the interceptors ("channel_mutex_options", ...).
    QVariantMap extra;
    RequestData data;
    ResponseType responseType = ResponseType::json;
    // Zero means no limit.
    std::chrono::milliseconds connectTimeout{0};
    std::chrono::milliseconds sendTimeout{0};
    std::chrono::milliseconds receiveTimeout{0};
    QPointer<CancelToken> cancelToken;

    // The address the request goes to.
    QUrl uri() const;
};

struct Response {
    RequestOptions request;
    int statusCode = 0;
    QString statusMessage;
    Headers headers;
    // The decoded JSON answer, or the answer as a JSON text value when it was not JSON.
    Json data;
    QByteArray bytes;
};

// A failure of the client. The kinds tell a caller whether anything came back: only
// `badResponse` carries a response (a status outside 200-299).
class HttpError : public std::runtime_error {
public:
    enum class Kind { cancelled, connectTimeout, sendTimeout, receiveTimeout, badResponse, other };

    HttpError(Kind kind, RequestOptions request, std::optional<Response> response,
              const QString& message);

    Kind kind() const { return m_kind; }
    const RequestOptions& request() const { return m_request; }
    const std::optional<Response>& response() const { return m_response; }
    QString message() const { return QString::fromStdString(what()); }

    static QString kindName(Kind kind);

private:
    Kind m_kind;
    RequestOptions m_request;
    std::optional<Response> m_response;
};

// Hooks run by the client for every request, response and error, in the order the
// interceptors were added. Each passes its object on by returning.
class Interceptor {
public:
    virtual ~Interceptor() = default;
    virtual void onRequest(RequestOptions&) {}
    virtual void onResponse(Response&) {}
    virtual void onError(HttpError&) {}
};

struct BaseOptions {
    QString baseUrl;
    ResponseType responseType = ResponseType::json;
    std::chrono::milliseconds connectTimeout{0};
    std::chrono::milliseconds sendTimeout{0};
    std::chrono::milliseconds receiveTimeout{0};
    Headers headers;
};

// A small HTTP client over QNetworkAccessManager: base options, an interceptor chain,
// POST / HEAD / multipart form upload, time-outs per phase and a proxy rule.
class HttpClient final : public QObject {
    Q_OBJECT
public:
    explicit HttpClient(QObject* parent = nullptr);
    ~HttpClient() override;

    BaseOptions options;
    std::vector<std::shared_ptr<Interceptor>> interceptors;

    // Sends the request after merging the base options into it and running the chain.
    QCoro::Task<Response> fetch(RequestOptions request);
    QCoro::Task<Response> post(QString path, RequestData data, RequestOptions request = {});
    QCoro::Task<Response> head(QString path, RequestOptions request = {});

    // "PROXY host:port" sends every connection through that HTTP proxy; "" or "DIRECT"
    // connects directly. Certificate checks stay as they are.
    void setProxyRule(const QString& rule);
    QString proxyRule() const { return m_proxyRule; }

private:
    QCoro::Task<Response> send(RequestOptions request);
    [[noreturn]] void fail(HttpError error);

    QNetworkAccessManager* m_manager;
    QString m_proxyRule;
};
