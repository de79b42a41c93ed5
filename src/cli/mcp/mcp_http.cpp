/*
 * Serves the MCP session protocol over HTTP on the loopback address. httplib listens on its own
 * thread while Qt's event loop runs on the calling thread. Each POST to /mcp has its headers
 * checked, is parsed, is matched to an HttpSession by its Mcp-Session-Id header, and is passed to
 * Session::receive. The Outcome then decides whether the client gets 202, a JSON body, or an event
 * stream fed by a Stream that the Server's work writes into. Sessions live in a map capped at
 * kMaxSessions and are stored only after a successful initialize, and requests the session makes
 * of the client wait in its outbox until the next event stream carries them.
 */
#include "cli/mcp/mcp_http.h"

#include <QCoreApplication>
#include <QTimer>

#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <iostream>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include "card/json_text.h"
#include "cli/mcp/mcp_server.h"

namespace mcp {

namespace {

constexpr const char* kEndpoint = "/mcp";
// Sessions kept at once; past it the one used longest ago is dropped.
constexpr std::size_t kMaxSessions = 64;
// How often an open event stream looks whether its client is still there.
constexpr auto kStreamPoll = std::chrono::milliseconds(200);

// Set only by the signal handlers and polled every 100 ms by serveHttp's timer, which ends the Qt
// loop once it reads true.
std::atomic<bool> g_stop{false};

// The one place that knows how a process is asked to stop.
void stopOnSignals() {
    // Captureless lambdas convert to the plain function pointers std::signal expects, and both
    // signals only raise the flag, leaving the shutdown itself to the main thread.
    std::signal(SIGINT, [](int) { g_stop.store(true); });
    std::signal(SIGTERM, [](int) { g_stop.store(true); });
}

// Returns 32 lowercase hex characters from two 64-bit draws, each giving 16 nibbles taken from its
// low end, so an id carries 128 bits from the generator.
std::string newSessionId() {
    // Handlers run on httplib's worker threads at the same time, so the shared generator is only
    // advanced under this mutex; the statics are built once, on the first call.
    static std::mutex mutex;
    static std::random_device device;
    // The seed mixes two random_device draws, the first shifted into the high half, with the
    // steady clock's tick count.
    static std::mt19937_64 generator(
        (std::uint64_t(device()) << 32) ^ device() ^
        std::uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::lock_guard lock(mutex);
    static const char* const hex = "0123456789abcdef";
    std::string id;
    for (int part = 0; part < 2; ++part) {
        std::uint64_t bits = generator();
        for (int i = 0; i < 16; ++i, bits >>= 4)
            id += hex[bits & 15];
    }
    return id;
}

// The event stream of one tool call or resource read: what the work sends, then its answer.
class Stream final : public Channel {
public:
    // Progress and other messages from the running work are queued, and the stream stays open.
    void send(const Json& message) override { push(message, false); }
    // Marks the stream done; a missing answer ends it with nothing more written.
    void finish(const std::optional<Json>& answer) override {
        if (answer)
            push(*answer, true);
        else
            push(std::nullopt, true);
    }
    // Waits a short while for what to write next; done once the answer went out.
    std::vector<Json> take(bool* done) {
        // Waits at most kStreamPoll, so the content provider comes back regularly to check whether
        // the client is still writable even while the work is silent; everything queued is drained
        // in one go.
        std::unique_lock lock(m_mutex);
        m_ready.wait_for(lock, kStreamPoll, [this] { return !m_pending.empty() || m_done; });
        std::vector<Json> out(m_pending.begin(), m_pending.end());
        m_pending.clear();
        *done = m_done;
        return out;
    }

private:
    void push(const std::optional<Json>& message, bool last) {
        {
            std::lock_guard lock(m_mutex);
            if (message)
                m_pending.push_back(*message);
            // Done is sticky: once the last message has been pushed, later pushes cannot reopen
            // the stream.
            m_done = m_done || last;
        }
        // Notifying after the lock is released lets the woken take() acquire the mutex at once.
        m_ready.notify_all();
    }
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<Json> m_pending;
    bool m_done = false;
};

// Per-client state shared between POST handlers and any event streams still holding it; mutex
// guards only the outbox, while used is written under the transport's map mutex.
struct HttpSession {
    std::shared_ptr<Session> session;
    std::mutex mutex;
    std::deque<Json> outbox; // the server's requests, sent on the next event stream
    std::chrono::steady_clock::time_point used;
};

// Maps session ids to HttpSession and turns each POST's Outcome into an HTTP reply; m_mutex guards
// the map and every used stamp.
class HttpTransport {
public:
    explicit HttpTransport(Server& server) : m_server(server) {}

    void handlePost(const httplib::Request& request, httplib::Response& response);
    void handleDelete(const httplib::Request& request, httplib::Response& response);

private:
    std::shared_ptr<HttpSession> find(const std::string& id);
    void keep(const std::string& id, std::shared_ptr<HttpSession> session);
    static void stream(const std::shared_ptr<HttpSession>& owner, std::shared_ptr<Stream> events,
                       httplib::Response& response);

    Server& m_server;
    std::mutex m_mutex;
    std::map<std::string, std::shared_ptr<HttpSession>> m_sessions;
};

// Sets the status and a compact JSON body; handlePost also uses it to return early.
void reply(httplib::Response& response, int status, const Json& body) {
    response.status = status;
    response.set_content(dumpCompact(body), "application/json");
}

// A hit refreshes used, so a session in active use is not the one evicted; an unknown id yields
// nullptr, which handlePost answers with 404.
std::shared_ptr<HttpSession> HttpTransport::find(const std::string& id) {
    std::lock_guard lock(m_mutex);
    const auto found = m_sessions.find(id);
    if (found == m_sessions.end())
        return nullptr;
    found->second->used = std::chrono::steady_clock::now();
    return found->second;
}

// At the cap the least recently used entry is erased first, so the map never exceeds kMaxSessions:
// with 64 stored, the 65th session displaces the stalest. A stream still running for the evicted
// session keeps its HttpSession alive through its own shared_ptr.
void HttpTransport::keep(const std::string& id, std::shared_ptr<HttpSession> session) {
    std::lock_guard lock(m_mutex);
    if (m_sessions.size() >= kMaxSessions) {
        const auto oldest = std::min_element(
            m_sessions.begin(), m_sessions.end(),
            [](const auto& a, const auto& b) { return a.second->used < b.second->used; });
        m_sessions.erase(oldest);
    }
    session->used = std::chrono::steady_clock::now();
    m_sessions.emplace(id, std::move(session));
}

// Turns the response into a chunked event stream; httplib calls the provider repeatedly until it
// returns false or calls sink.done().
void HttpTransport::stream(const std::shared_ptr<HttpSession>& owner,
                           std::shared_ptr<Stream> events, httplib::Response& response) {
    response.status = 200;
    response.set_header("Cache-Control", "no-cache");
    response.set_chunked_content_provider(
        "text/event-stream", [owner, events](std::size_t, httplib::DataSink& sink) {
            bool done = false;
            std::vector<Json> messages = events->take(&done);
            {
                std::lock_guard lock(owner->mutex);
                while (!owner->outbox.empty()) {
                    messages.insert(messages.begin(), owner->outbox.front());
                    owner->outbox.pop_front();
                }
            }
            for (const auto& message : messages) {
                // Each message is one server-sent event: an event line, a data line holding
                // compact JSON, and a blank line that closes the event.
                const std::string event = "event: message\ndata: " + dumpCompact(message) + "\n\n";
                // A failed write means the client went away; returning false makes httplib close
                // the connection.
                if (!sink.write(event.data(), event.size()))
                    return false;
            }
            if (done) {
                // The answer has been written, so the stream is ended properly rather than left
                // open.
                sink.done();
                return true;
            }
            // Until the work finishes, keep being called while the connection is writable; a
            // vanished client ends the loop within about one poll.
            return sink.is_writable();
        });
}

// Header checks come before parsing, so a client that cannot accept both reply forms is refused
// with 406 before any work is done.
void HttpTransport::handlePost(const httplib::Request& request, httplib::Response& response) {
    const std::string accept = request.get_header_value("Accept");
    if (accept.find("application/json") == std::string::npos ||
        accept.find("text/event-stream") == std::string::npos) {
        reply(response, 406,
              errorReply(nullptr, kInvalidRequest,
                         "Accept must list both application/json and text/event-stream"));
        return;
    }
    if (request.get_header_value("Content-Type").find("application/json") == std::string::npos) {
        reply(response, 415,
              errorReply(nullptr, kInvalidRequest, "Content-Type must be application/json"));
        return;
    }
    Json message;
    try {
        // The depth allowance is the card limit plus eight envelope levels, the same as
        // Session::receiveText uses.
        message = parseCardText(request.body, kMaxNestingDepth + 8);
    } catch (const JsonSyntaxError& error) {
        reply(response, 400, errorReply(nullptr, kParseError, "parse error: " + error.message()));
        return;
    }
    // Only an initialize request may arrive without a session id.
    const bool initialize = message.is_object() && message.value("method", Json()) == "initialize";
    std::shared_ptr<HttpSession> owner;
    const std::string sessionId = request.get_header_value("Mcp-Session-Id");
    if (!sessionId.empty()) {
        owner = find(sessionId);
        if (!owner) {
            reply(response, 404,
                  errorReply(nullptr, kInvalidRequest, "no such session: initialize anew"));
            return;
        }
    } else if (initialize) {
        // The new session is not stored yet: keep() runs only once initialize succeeds, so a
        // refused initialize leaves nothing behind.
        owner = std::make_shared<HttpSession>();
        owner->session = std::make_shared<Session>(m_server.catalogue());
    } else {
        reply(response, 400,
              errorReply(nullptr, kInvalidRequest, "Mcp-Session-Id is missing: initialize first"));
        return;
    }
    const std::string version = request.get_header_value("MCP-Protocol-Version");
    // The version header is checked on every later message and an absent header is let through;
    // initialize is exempt because its version is negotiated in the body.
    if (!initialize && !version.empty() && !supportedVersion(version)) {
        reply(response, 400,
              errorReply(nullptr, kInvalidRequest, "unsupported MCP-Protocol-Version: " + version));
        return;
    }
    Outcome outcome = owner->session->receive(message);
    // An answer to roots/list changed which folders this session may read, so the server is woken.
    if (outcome.rootsChanged)
        m_server.wake();
    // A request is a message with both method and id; anything else gets 202 or an error, never a
    // result body.
    const bool isRequest =
        message.is_object() && message.contains("method") && message.contains("id");
    if (!isRequest) {
        // Notifications and answers: their replies are the server's own requests (roots/list),
        // or errors about a message that was neither.
        std::lock_guard lock(owner->mutex);
        // Messages carrying a method are queued for the next event stream; the first one without a
        // method is sent back at once with status 400.
        for (auto& out : outcome.replies) {
            if (out.contains("method"))
                owner->outbox.push_back(std::move(out));
            else
                return reply(response, 400, out);
        }
        response.status = 202;
        return;
    }
    // The id is made only after the session accepted initialize, and is returned in the header the
    // client must repeat on later requests.
    if (outcome.initialized) {
        const std::string id = newSessionId();
        keep(id, owner);
        response.set_header("Mcp-Session-Id", id);
    }
    // Tool calls and resource reads run on the server; the response stays open as an event stream
    // carrying their progress and, last, the answer.
    if (outcome.work) {
        auto events = std::make_shared<Stream>();
        m_server.submit(owner->session, std::move(*outcome.work), events);
        stream(owner, events, response);
        return;
    }
    // Plain requests get their single reply as a JSON body.
    if (!outcome.replies.empty())
        reply(response, 200, outcome.replies.front());
}

// A missing header gives 400 and an unknown id 404; erasing drops only the map's reference, so a
// stream still open keeps its session until it ends.
void HttpTransport::handleDelete(const httplib::Request& request, httplib::Response& response) {
    const std::string id = request.get_header_value("Mcp-Session-Id");
    std::lock_guard lock(m_mutex);
    if (id.empty() || !m_sessions.erase(id)) {
        response.status = id.empty() ? 400 : 404;
        return;
    }
    response.status = 200;
}

} // namespace

int serveHttp(Server& server, int port) {
    stopOnSignals();
    HttpTransport transport(server);
    httplib::Server http;
    // Bodies larger than kMaxMessageBytes are refused by httplib before any handler runs.
    http.set_payload_max_length(kMaxMessageBytes);
    // Every request passes the DNS-rebinding check first: a browser names the page's origin.
    http.set_pre_routing_handler([](const httplib::Request& request, httplib::Response& response) {
        // A request without Origin, as from a non-browser client, passes on Host alone; Host must
        // always name this machine.
        const bool originOk =
            !request.has_header("Origin") || localOrigin(request.get_header_value("Origin"));
        if (originOk && localHost(request.get_header_value("Host")))
            return httplib::Server::HandlerResponse::Unhandled;
        reply(response, 403,
              errorReply(nullptr, kInvalidRequest, "requests from other origins are refused"));
        return httplib::Server::HandlerResponse::Handled;
    });
    // The handlers capture transport by reference; it outlives them because http.stop() and join()
    // run before serveHttp returns.
    http.Post(kEndpoint, [&](const httplib::Request& request, httplib::Response& response) {
        transport.handlePost(request, response);
    });
    http.Delete(kEndpoint, [&](const httplib::Request& request, httplib::Response& response) {
        transport.handleDelete(request, response);
    });
    http.Get(kEndpoint, [](const httplib::Request&, httplib::Response& response) {
        // The server speaks only in answer to a request: no stream of its own.
        response.status = 405;
        response.set_header("Allow", "POST, DELETE");
    });
    // Port 0 asks httplib for any free port and uses the one it returns; a fixed port that cannot
    // be bound maps to -1.
    const int bound = port == 0 ? http.bind_to_any_port("127.0.0.1")
                                : (http.bind_to_port("127.0.0.1", port) ? port : -1);
    if (bound < 0) {
        std::cerr << "hv-card mcp: cannot listen on 127.0.0.1:" << port << '\n';
        return 2;
    }
    std::cerr << "hv-card mcp: serving http://127.0.0.1:" << bound << kEndpoint << std::endl;
    // listen_after_bind blocks, so it runs on its own thread while the Qt event loop owns this
    // one.
    std::thread listener([&] { http.listen_after_bind(); });
    QTimer stopper;
    // Polling turns the flag set by the signal handlers into an orderly exit from the Qt loop.
    QObject::connect(&stopper, &QTimer::timeout, [] {
        if (g_stop.load())
            QCoreApplication::exit(0);
    });
    stopper.start(100);
    const int status = QCoreApplication::exec();
    // stop() must come before join(), since the listener thread returns only once the server stops
    // listening.
    http.stop();
    listener.join();
    return status;
}

} // namespace mcp
