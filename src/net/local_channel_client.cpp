#include "net/local_channel_client.h"

#include "base/config_file.h"
#include "base/logger.h"
#include "net/http.h"
#include "net/http_client.h"

#include <QHostAddress>
#include <QTimer>
#include <QUrl>

#include <algorithm>

using namespace std::chrono_literals;

namespace {

// The server answers a held request after kWaitSeconds at the latest; a request still open
// well after that is lost.
constexpr auto kPollLimit = std::chrono::seconds(LocalChannelClient::kWaitSeconds + 15);
constexpr auto kConnectLimit = 5s;
// The server waits for the bot a few seconds (its own setting); this only guards against
// a server that never answers.
constexpr auto kPressLimit = 90s;

Json answerBody(const Response& response) {
    Json body = response.data;
    if (body.is_string())
        body = Json::parse(body.get<std::string>(), nullptr, false);
    return body;
}

} // namespace

LocalChannelClient::LocalChannelClient(const QString& endpoint, QObject* parent)
    : QObject(parent), m_base(ConfigFile::baseAddress(endpoint)), m_client(new HttpClient(this)) {
    // A request without a body shows no progress until the answer starts, so the connect
    // limit covers the whole time the server holds it: it must be the poll's limit too.
    // A server that is not running still fails at once (the connection is refused).
    m_client->options.connectTimeout = kPollLimit;
    m_client->options.receiveTimeout = kPollLimit;
}

LocalChannelClient::~LocalChannelClient() {
    stop();
}

bool LocalChannelClient::isLocalServer(const QString& endpoint) {
    const QUrl url(ConfigFile::baseAddress(endpoint));
    const QString host = url.host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return address == QHostAddress(QHostAddress::LocalHost) ||
           address == QHostAddress(QHostAddress::LocalHostIPv6);
}

void LocalChannelClient::start(qint64 after) {
    if (m_running)
        return;
    m_running = true;
    m_lastId = after;
    m_retry = kFirstRetry;
    m_alive = std::make_shared<bool>(true);
    poll();
}

void LocalChannelClient::stop() {
    if (!m_running)
        return;
    m_running = false;
    // The request's own ending must find nobody to tell.
    if (m_alive)
        *m_alive = false;
    m_alive.reset();
    m_inFlight = false;
    if (m_cancel)
        m_cancel->cancel();
}

void LocalChannelClient::poll() {
    if (!m_running || m_inFlight)
        return;
    m_inFlight = true;
    if (m_cancel)
        m_cancel->deleteLater();
    m_cancel = new CancelToken(this);
    pollOnce(m_alive, m_cancel);
}

void LocalChannelClient::scheduleNext(std::chrono::milliseconds delay) {
    std::weak_ptr<bool> alive = m_alive;
    QTimer::singleShot(delay, this, [this, alive] {
        const auto token = alive.lock();
        if (token && *token)
            poll();
    });
}

void LocalChannelClient::setReachable(bool reachable) {
    if (reachable == m_reachable)
        return;
    m_reachable = reachable;
    emit reachableChanged(reachable);
}

QCoro::Task<void> LocalChannelClient::pollOnce(std::shared_ptr<bool> alive,
                                               QPointer<CancelToken> cancel) {
    RequestOptions request;
    request.method = QStringLiteral("GET");
    request.path =
        m_base +
        QStringLiteral("/webapi/bot/messages?after=%1&wait=%2").arg(m_lastId).arg(kWaitSeconds);
    request.cancelToken = cancel;
    const auto started = std::chrono::steady_clock::now();
    Json messages;
    QString failure;
    try {
        const Response response = co_await m_client->fetch(std::move(request));
        const Json body = answerBody(response);
        const auto ok = body.is_object() ? body.find("ok") : body.end();
        if (!body.is_object() || ok == body.end() || *ok != true || !body.contains("result") ||
            !body["result"].is_array()) {
            failure = QStringLiteral("the server's list of messages is not readable");
        } else {
            messages = body["result"];
        }
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    // Stopped (or started again) meanwhile: this run is over.
    if (!*alive)
        co_return;
    m_inFlight = false;
    if (!failure.isEmpty()) {
        logFine(lcHttp(), QStringLiteral("local channel: %1").arg(failure));
        setReachable(false);
        const auto delay = m_retry;
        m_retry = std::min(m_retry * 2, kLastRetry);
        scheduleNext(delay);
        co_return;
    }
    m_retry = kFirstRetry;
    setReachable(true);
    Json fresh = Json::array();
    for (const Json& message : messages) {
        const auto id = message.is_object() ? message.find("message_id") : message.end();
        if (id == message.end() || !id->is_number_integer() || id->get<qint64>() <= m_lastId)
            continue;
        m_lastId = id->get<qint64>();
        fresh.push_back(message);
    }
    if (!fresh.empty())
        emit messagesArrived(fresh);
    if (!*alive)
        co_return;
    const bool early = std::chrono::steady_clock::now() - started < std::chrono::seconds(1);
    scheduleNext(fresh.empty() && early ? kEarlyAnswerPause : 0ms);
}

QCoro::Task<Json> LocalChannelClient::press(QString endpoint, Json body) {
    RequestOptions options;
    options.contentType = QStringLiteral("application/json; charset=utf-8");
    // A press is signed as the platform's bot requests are, not with the user's token.
    options.headers.set(QStringLiteral("Authorization"), QString());
    options.connectTimeout = kConnectLimit;
    options.receiveTimeout = kPressLimit;
    RequestArgs args;
    args.data = std::move(body);
    args.isBody = true;
    args.options = std::move(options);
    const QString address = ConfigFile::baseAddress(endpoint) + QStringLiteral("/webapi/bot/press");
    co_return co_await Http::request(address, std::move(args));
}
