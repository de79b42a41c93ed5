#pragma once
// The local platform server's channel as the editor sees it: the messages that reached the
// server, waited for with one request at a time, and presses handed to the server, which
// delivers them to the bot and answers with what the bot did.

#include "net/net_json.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>

class CancelToken;
class HttpClient;

class LocalChannelClient final : public QObject {
    Q_OBJECT
public:
    // `endpoint`: the server's address as the configuration names it.
    explicit LocalChannelClient(const QString& endpoint, QObject* parent = nullptr);
    ~LocalChannelClient() override;

    // True when the address names this machine (127.0.0.1, localhost, ::1): only the local
    // server keeps a channel to list and delivers presses.
    static bool isLocalServer(const QString& endpoint);

    // Starts waiting for the messages after `after` (0: all of them); nothing when running.
    void start(qint64 after = 0);
    // Abandons the outstanding request; nothing arrives after this returns.
    void stop();
    bool running() const { return m_running; }
    // The newest message id seen.
    qint64 lastId() const { return m_lastId; }
    // Whether the last request reached the server (true until one did not).
    bool reachable() const { return m_reachable; }
    QString base() const { return m_base; }

    // Hands a press (chat_id, message_id, user, method, param, form) to the server: its
    // record of the delivery ("press_id", "event", "outcome", "status", "body",
    // "elapsed_ms", ...). Fails with RequestArgumentError when the server refuses the press,
    // with HttpError when the server cannot be reached, without blocking the loop.
    static QCoro::Task<Json> press(QString endpoint, Json body);

    // How long the server may hold a request for new messages.
    static constexpr int kWaitSeconds = 25;
    // The pause after a failure doubles from the first to the last value.
    static constexpr std::chrono::milliseconds kFirstRetry{500};
    static constexpr std::chrono::milliseconds kLastRetry{8000};
    // An empty answer that came back at once (a server that does not hold requests) is
    // followed by this pause, so such a server is asked once a second, not in a loop.
    static constexpr std::chrono::milliseconds kEarlyAnswerPause{700};

signals:
    // New messages, oldest first (a JSON array of the server's message objects).
    void messagesArrived(const Json& messages);
    void reachableChanged(bool reachable);

private:
    void poll();
    QCoro::Task<void> pollOnce(std::shared_ptr<bool> alive, QPointer<CancelToken> cancel);
    void scheduleNext(std::chrono::milliseconds delay);
    void setReachable(bool reachable);

    QString m_base;
    HttpClient* m_client;
    QPointer<CancelToken> m_cancel;
    bool m_running = false;
    bool m_inFlight = false;
    bool m_reachable = true;
    qint64 m_lastId = 0;
    std::chrono::milliseconds m_retry = kFirstRetry;
    // Each start gets a new token: a request of an earlier run ends quietly.
    std::shared_ptr<bool> m_alive;
};
