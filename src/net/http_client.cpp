/*
 * Carries an HTTP request from the caller to a parsed response or a typed error. `post` and `head`
 * fill in method, path and body, then call `fetch`. `fetch` merges the client's base options into
 * the request and runs each interceptor's `onRequest`. `send` builds the Qt request and starts the
 * transfer, where a `TransferWatch` parented to the reply aborts it on a phase time-out or
 * cancellation. After the reply finishes, the outcome is either a `Response` passed through
 * `onResponse`, or an `HttpError` passed through every `onError` by `fail` and then thrown. The
 * proxy set by `setProxyRule` is held by the shared network manager and so applies to every later
 * request.
 */
#include "net/http_client.h"

#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QTimer>

#include <qcoro/qcorosignal.h>

// ---- Headers ----

void Headers::set(const QString& name, const QString& value) {
    // Linear scan; the first case-insensitive match keeps its position and its original spelling
    // of the name, so setting "content-type" after "Content-Type" changes only the value.
    for (Entry& entry : m_entries) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0) {
            entry.second = value;
            return;
        }
    }
    m_entries.append({name, value});
}

// Returns the first case-insensitive match; a field with an empty value still counts as present,
// so `contains` is true for it.
std::optional<QString> Headers::value(const QString& name) const {
    for (const Entry& entry : m_entries) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0) {
            return entry.second;
        }
    }
    return std::nullopt;
}

bool Headers::contains(const QString& name) const {
    return value(name).has_value();
}

void Headers::remove(const QString& name) {
    // Removes every entry whose name matches, not only the first.
    m_entries.removeIf([&name](const Entry& entry) {
        return entry.first.compare(name, Qt::CaseInsensitive) == 0;
    });
}

// ---- CancelToken ----

void CancelToken::cancel() {
    // Makes `cancelled` fire at most once; later calls change nothing.
    if (!m_cancelled) {
        m_cancelled = true;
        emit cancelled();
    }
}

// ---- RequestOptions / HttpError ----

namespace {

bool isAbsolute(const QString& path) {
    return path.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
           path.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

} // namespace

QUrl RequestOptions::uri() const {
    // With no base address the path is used as it stands, and a relative path then has no scheme,
    // so `send` rejects it.
    if (isAbsolute(path) || baseUrl.isEmpty()) {
        return QUrl(path);
    }
    QString base = baseUrl;
    while (base.endsWith(QLatin1Char('/'))) {
        base.chop(1);
    }
    return QUrl(path.startsWith(QLatin1Char('/')) ? base + path : base + QLatin1Char('/') + path);
}

HttpError::HttpError(Kind kind, RequestOptions request, std::optional<Response> response,
                     const QString& message)
    : std::runtime_error(message.toStdString()), m_kind(kind), m_request(std::move(request)),
      m_response(std::move(response)) {}

QString HttpError::kindName(Kind kind) {
    switch (kind) {
    case Kind::cancelled:
        return QStringLiteral("cancelled");
    case Kind::connectTimeout:
        return QStringLiteral("connect time-out");
    case Kind::sendTimeout:
        return QStringLiteral("send time-out");
    case Kind::receiveTimeout:
        return QStringLiteral("receive time-out");
    case Kind::badResponse:
        return QStringLiteral("bad response");
    case Kind::other:
        return QStringLiteral("other");
    }
    // Reached only for a value outside the enumeration; it yields an empty name.
    return {};
}

// ---- transfer watch ----

namespace {

// Follows one reply through its phases (waiting for a connection, sending, receiving) and
// aborts it when the phase's time-out passes without progress, or when it is cancelled.
// Qt tells when the body's bytes leave (uploadProgress) but not when a connection is
// established; for a request without body the connect time-out therefore covers the wait
// up to the first sign of the answer.
class TransferWatch final : public QObject {
public:
    enum class Phase { connecting, sending, receiving };

    // Parented to the reply, so it is deleted together with the reply; it starts in the connecting
    // phase with the connect limit armed.
    TransferWatch(QNetworkReply* reply, const RequestOptions& request, bool hasBody)
        : QObject(reply), m_reply(reply), m_connect(request.connectTimeout),
          m_send(request.sendTimeout), m_receive(request.receiveTimeout) {
        m_timer.setSingleShot(true);
        // Records which phase ran out before aborting; `send` reads this after `finished` to
        // choose the time-out kind.
        connect(&m_timer, &QTimer::timeout, this, [this] {
            m_timedOut = m_phase;
            m_reply->abort();
        });
        arm(m_connect);
        // Each new socket attempt restarts the connect limit, but only while nothing has been sent
        // yet.
        connect(reply, &QNetworkReply::socketStartedConnecting, this, [this] {
            if (m_phase == Phase::connecting) {
                arm(m_connect);
            }
        });
        connect(reply, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64 total) {
            // Progress never moves the phase back from receiving, and a zero-byte report is not
            // progress.
            if (m_phase == Phase::receiving || sent <= 0) {
                return;
            }
            // Every report restarts the countdown, so the limit measures a stall and not the whole
            // upload: with total 1000, sent 400 re-arms the send limit and sent 1000 moves to
            // receiving.
            enter(sent >= total ? Phase::receiving : Phase::sending);
        });
        // A request with a body reaches the receiving phase through `uploadProgress`; without a
        // body, `requestSent` is the only sign that the wait for an answer has begun.
        if (!hasBody) {
            connect(reply, &QNetworkReply::requestSent, this, [this] { enter(Phase::receiving); });
        }
        // Headers or any downloaded bytes mean the answer is arriving, and each event re-arms the
        // receive limit.
        connect(reply, &QNetworkReply::metaDataChanged, this, [this] { enter(Phase::receiving); });
        connect(reply, &QNetworkReply::downloadProgress, this,
                [this](qint64, qint64) { enter(Phase::receiving); });
        if (request.cancelToken) {
            if (request.cancelToken->isCancelled()) {
                // A token that was cancelled beforehand is acted on in the next event-loop turn,
                // after `send` has begun waiting for `finished`.
                QTimer::singleShot(0, this, [this] { cancel(); });
            }
            connect(request.cancelToken.data(), &CancelToken::cancelled, this,
                    [this] { cancel(); });
        }
    }

    std::optional<Phase> timedOut() const { return m_timedOut; }
    bool cancelled() const { return m_cancelled; }

private:
    void enter(Phase phase) {
        m_phase = phase;
        arm(phase == Phase::receiving ? m_receive : m_send);
    }
    void arm(std::chrono::milliseconds limit) {
        // A zero or negative limit stops the timer, so that phase has no time-out.
        if (limit.count() > 0) {
            m_timer.start(limit);
        } else {
            m_timer.stop();
        }
    }
    void cancel() {
        // A cancel that arrives after the reply has finished is ignored, so a completed request is
        // not reported as cancelled.
        if (!m_reply->isFinished()) {
            m_cancelled = true;
            m_timer.stop();
            m_reply->abort();
        }
    }

    QNetworkReply* m_reply;
    std::chrono::milliseconds m_connect;
    std::chrono::milliseconds m_send;
    std::chrono::milliseconds m_receive;
    QTimer m_timer;
    Phase m_phase = Phase::connecting;
    std::optional<Phase> m_timedOut;
    bool m_cancelled = false;
};

// A quote becomes "%22" and CR and LF are removed, so the value cannot close the quoted parameter
// or start a new header line: a"b becomes a%22b.
QByteArray quotedFormValue(QString text) {
    // The name travels inside a quoted header parameter.
    text.replace(QLatin1Char('"'), QLatin1String("%22"));
    text.remove(QLatin1Char('\r'));
    text.remove(QLatin1Char('\n'));
    return text.toUtf8();
}

Headers replyHeaders(const QNetworkReply* reply) {
    Headers headers;
    // `set` folds repeated header names case-insensitively, so only the last value of a repeated
    // header is kept.
    for (const auto& [name, value] : reply->rawHeaderPairs()) {
        headers.set(QString::fromLatin1(name), QString::fromUtf8(value));
    }
    return headers;
}

Json decodeBody(const QByteArray& bytes, const QString& contentType, ResponseType type) {
    // An empty body decodes to a null Json.
    if (bytes.isEmpty()) {
        return Json();
    }
    if (type == ResponseType::json &&
        contentType.contains(QLatin1String("json"), Qt::CaseInsensitive)) {
        // Parsing runs with exceptions turned off; invalid JSON, a non-JSON content type or the
        // bytes response type all end in the raw text stored as a JSON string.
        Json parsed = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
        if (!parsed.is_discarded()) {
            return parsed;
        }
    }
    return Json(bytes.toStdString());
}

} // namespace

// ---- HttpClient ----

HttpClient::HttpClient(QObject* parent)
    : QObject(parent), m_manager(new QNetworkAccessManager(this)) {}

HttpClient::~HttpClient() = default;

void HttpClient::setProxyRule(const QString& rule) {
    // The rule text is stored before it is checked, so `proxyRule` holds it even when this call
    // throws.
    m_proxyRule = rule;
    const QString trimmed = rule.trimmed();
    // Blank or "DIRECT", in any case, turns proxying off explicitly rather than leaving the system
    // default.
    if (trimmed.isEmpty() || trimmed.compare(QLatin1String("DIRECT"), Qt::CaseInsensitive) == 0) {
        m_manager->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        return;
    }
    const QString address = trimmed.startsWith(QLatin1String("PROXY "), Qt::CaseInsensitive)
                                ? trimmed.mid(6).trimmed()
                                : trimmed;
    // The last colon is taken as the port separator, so "PROXY [::1]:8080" gives host "::1" and
    // port 8080. Requiring `colon > 0` rejects an empty host such as ":80".
    const qsizetype colon = address.lastIndexOf(QLatin1Char(':'));
    bool ok = false;
    const int port = colon > 0 ? address.mid(colon + 1).toInt(&ok) : 0;
    if (!ok || port <= 0 || port > 65535) {
        // An address the proxy rule cannot use would silently send requests elsewhere.
        throw std::invalid_argument("proxy address must be host:port");
    }
    QString host = address.left(colon);
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']'))) {
        host = host.mid(1, host.size() - 2);
    }
    m_manager->setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, host, static_cast<quint16>(port)));
}

QCoro::Task<Response> HttpClient::post(QString path, RequestData data, RequestOptions request) {
    // These overwrite whatever the caller put in `request`, so its other fields (headers,
    // time-outs, token) are the only ones that matter.
    request.method = QStringLiteral("POST");
    request.path = std::move(path);
    request.data = std::move(data);
    co_return co_await fetch(std::move(request));
}

QCoro::Task<Response> HttpClient::head(QString path, RequestOptions request) {
    request.method = QStringLiteral("HEAD");
    request.path = std::move(path);
    request.data = std::monostate{};
    co_return co_await fetch(std::move(request));
}

void HttpClient::fail(HttpError error) {
    // Interceptors can alter the error before it is thrown; this never returns normally.
    for (const auto& interceptor : interceptors) {
        interceptor->onError(error);
    }
    throw error;
}

QCoro::Task<Response> HttpClient::fetch(RequestOptions request) {
    // Base options first; what the request sets itself wins.
    if (request.baseUrl.isEmpty()) {
        request.baseUrl = options.baseUrl;
    }
    // Base headers keep their order, and a request header of the same name, compared
    // case-insensitively, replaces the base value.
    Headers merged = options.headers;
    for (const auto& [name, value] : request.headers.entries()) {
        merged.set(name, value);
    }
    request.headers = merged;
    // A zero time-out on the request means inherit the base value; a request cannot turn off a
    // limit the base sets.
    if (request.connectTimeout.count() == 0) {
        request.connectTimeout = options.connectTimeout;
    }
    if (request.sendTimeout.count() == 0) {
        request.sendTimeout = options.sendTimeout;
    }
    if (request.receiveTimeout.count() == 0) {
        request.receiveTimeout = options.receiveTimeout;
    }
    // A bytes response type in the base options forces bytes; a json base leaves the request's
    // choice.
    if (options.responseType == ResponseType::bytes) {
        request.responseType = ResponseType::bytes;
    }

    // The chain runs after merging, so interceptors see and may change the final headers, address
    // and limits.
    for (const auto& interceptor : interceptors) {
        interceptor->onRequest(request);
    }
    co_return co_await send(std::move(request));
}

QCoro::Task<Response> HttpClient::send(RequestOptions request) {
    const QUrl url = request.uri();
    // A malformed address, or one without an http or https scheme, fails here before anything goes
    // on the wire.
    if (!url.isValid() ||
        (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))) {
        fail(HttpError(HttpError::Kind::other, request, std::nullopt,
                       QStringLiteral("not an http(s) address: %1").arg(url.toDisplayString())));
    }
    QNetworkRequest networkRequest(url);
    for (const auto& [name, value] : request.headers.entries()) {
        // Qt drops a header whose value is a null byte array; an empty value (no token
        // yet) must still reach the wire, because it is signed and servers require it.
        QByteArray bytes = value.toUtf8();
        if (bytes.isNull()) {
            bytes = QByteArray("");
        }
        networkRequest.setRawHeader(name.toLatin1(), bytes);
    }

    QNetworkReply* reply = nullptr;
    bool hasBody = false;
    if (request.method == QLatin1String("HEAD")) {
        reply = m_manager->head(networkRequest);
    } else if (const auto* form = std::get_if<FormData>(&request.data)) {
        // The multipart object is reparented to the reply below, so it lives exactly as long as
        // the transfer.
        auto* multiPart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        for (const FormPart& field : *form) {
            QHttpPart part;
            QByteArray disposition = "form-data; name=\"" + quotedFormValue(field.name) + '"';
            if (field.fileName) {
                disposition += "; filename=\"" + quotedFormValue(*field.fileName) + '"';
            }
            part.setRawHeader("Content-Disposition", disposition);
            if (!field.contentType.isEmpty()) {
                part.setRawHeader("Content-Type", field.contentType.toLatin1());
            }
            part.setBody(field.value);
            multiPart->append(part);
        }
        hasBody = true;
        reply = m_manager->post(networkRequest, multiPart);
        multiPart->setParent(reply);
    } else {
        QByteArray body;
        if (const auto* json = std::get_if<Json>(&request.data)) {
            body = QByteArray::fromStdString(jsonText(*json));
        } else if (const auto* text = std::get_if<QByteArray>(&request.data)) {
            body = *text;
        }
        // Any body variant gets a Content-Type, even an empty byte array; the default is JSON in
        // UTF-8, and no body sends none.
        if (!std::holds_alternative<std::monostate>(request.data)) {
            const QString type = request.contentType.isEmpty()
                                     ? QStringLiteral("application/json; charset=utf-8")
                                     : request.contentType;
            networkRequest.setRawHeader("Content-Type", type.toLatin1());
        }
        // An empty encoded body counts as no body, so the watch waits for `requestSent` instead of
        // upload progress.
        hasBody = !body.isEmpty();
        reply = m_manager->sendCustomRequest(networkRequest, request.method.toLatin1(), body);
    }

    auto* watch = new TransferWatch(reply, request, hasBody);
    // A reply can be finished already, for example by an immediate error; waiting for `finished`
    // then would never return.
    if (!reply->isFinished()) {
        co_await qCoro(reply, &QNetworkReply::finished);
    }
    // Deletion is deferred to the event loop, so the reply and its watch can still be read below.
    reply->deleteLater();

    // Cancellation is checked first; `cancel` stops the timer, so a cancelled request is not also
    // reported as a time-out.
    if (watch->cancelled()) {
        fail(HttpError(HttpError::Kind::cancelled, request, std::nullopt,
                       QStringLiteral("request cancelled: %1").arg(request.path)));
    }
    if (const auto phase = watch->timedOut()) {
        const auto kind =
            *phase == TransferWatch::Phase::connecting ? HttpError::Kind::connectTimeout
            : *phase == TransferWatch::Phase::sending  ? HttpError::Kind::sendTimeout
                                                       : HttpError::Kind::receiveTimeout;
        fail(HttpError(kind, request, std::nullopt,
                       QStringLiteral("%1: %2").arg(HttpError::kindName(kind), request.path)));
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No status code means no HTTP answer arrived at all (refused connection, name lookup or TLS
    // failure), and Qt's error text becomes the message.
    if (!status.isValid()) {
        fail(HttpError(HttpError::Kind::other, request, std::nullopt,
                       QStringLiteral("%1: %2").arg(request.path, reply->errorString())));
    }

    Response response;
    response.statusCode = status.toInt();
    response.statusMessage =
        reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    response.headers = replyHeaders(reply);
    response.bytes = reply->readAll();
    response.data = decodeBody(
        response.bytes, response.headers.value(QStringLiteral("Content-Type")).value_or(QString()),
        request.responseType);
    // The request moves into the response, so the error below needs its own copy because the
    // response itself moves into the error as well.
    response.request = std::move(request);

    // Any status outside 200–299 fails as `badResponse` carrying the full response; `onResponse`
    // is not run for it.
    if (response.statusCode < 200 || response.statusCode > 299) {
        const QString message = QStringLiteral("%1: status %2 %3")
                                    .arg(response.request.path)
                                    .arg(response.statusCode)
                                    .arg(response.statusMessage);
        RequestOptions failed = response.request;
        fail(HttpError(HttpError::Kind::badResponse, std::move(failed), std::move(response),
                       message));
    }
    // Only successful responses pass through the chain, in the order the interceptors were added.
    for (const auto& interceptor : interceptors) {
        interceptor->onResponse(response);
    }
    co_return response;
}
