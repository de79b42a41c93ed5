#pragma once
// hv-card mcp's engine: the tools and resources behind the protocol sessions. Transports
// (mcp_stdio, mcp_http) read messages on threads of their own and give each to its
// Session; the work that comes out runs here, one item at a time, on the main thread,
// where Qt draws. Progress and answers go back through the Channel the work came with.

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "card/json.h"
#include "cli/mcp/mcp_protocol.h"
#include "cli/mcp/mcp_tool.h"

namespace mcp {

// Where the messages for one piece of work go.
class Channel {
public:
    virtual ~Channel() = default;
    // A notification (progress) or a request of the server for the client.
    virtual void send(const Json& message) = 0;
    // The work is done: its answer, or nothing for a cancelled request.
    virtual void finish(const std::optional<Json>& answer) = 0;
};

class Server {
public:
    // Builds the tools (send_card only with options.config); needs the Qt application.
    explicit Server(ServerOptions options);

    std::shared_ptr<const Catalogue> catalogue() const { return m_catalogue; }

    // From any thread: queues the work and runs it on the main thread when its turn comes.
    // Work of a session still waiting for its client's roots waits a short while for them.
    void submit(std::shared_ptr<Session> session, Work work, std::shared_ptr<Channel> channel);
    // From any thread: a session's roots arrived; its waiting work may run.
    void wake();
    // From any thread: calls done on the main thread once nothing is queued or running.
    void whenIdle(std::function<void()> done);

    // Runs one piece of work now, on the calling (main) thread: the result for
    // Session::finish; throws ToolFailure for a protocol error.
    Json run(const Work& work, const std::vector<std::string>& roots, Channel& channel);

    struct ToolFailure {
        int code;
        std::string message;
    };

private:
    struct Item {
        std::shared_ptr<Session> session;
        Work work;
        std::shared_ptr<Channel> channel;
        std::chrono::steady_clock::time_point queued;
    };
    void pump();
    void runItem(Item& item);
    Json callTool(const Tool& tool, const Work& work, const std::vector<std::string>& roots,
                  Channel& channel);

    ServerOptions m_options;
    std::vector<Tool> m_tools;
    std::shared_ptr<const Catalogue> m_catalogue;
    std::mutex m_mutex;
    std::deque<Item> m_queue;
    std::vector<std::function<void()>> m_idle;
    bool m_busy = false;      // main thread only
    bool m_pumpTimer = false; // main thread only
};

// What the server says of itself in initialize.
Json serverInfo();

} // namespace mcp
