#pragma once
// The Model Context Protocol as hv-card mcp speaks it, without Qt and without tools: reading
// JSON-RPC 2.0 messages, the session's life (initialize, version, ping), the lists of tools
// and resources, the requests in flight and their cancellation, and the client's roots.
// Transports (standard input and output, HTTP) hand every message to a Session and write
// what it answers; the work a message asks for (a tool call, a resource read) comes back as
// a Work item that the caller runs and ends with Session::finish. Any bytes may arrive: the
// fuzzer feeds them straight to Session::receiveText.

#include <atomic>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "card/json.h"

namespace mcp {

// The revisions this server speaks, newest first; a client asking for another gets the
// newest.
inline constexpr std::string_view kProtocolVersions[] = {"2025-11-25", "2025-06-18", "2025-03-26"};
bool supportedVersion(std::string_view version);

// One message at most this long (a line on standard input, a body over HTTP): a card is a
// few kilobytes, a card with a long list a few hundred.
inline constexpr std::size_t kMaxMessageBytes = 8u << 20;

// JSON-RPC error codes.
inline constexpr int kParseError = -32700;
inline constexpr int kInvalidRequest = -32600;
inline constexpr int kMethodNotFound = -32601;
inline constexpr int kInvalidParams = -32602;
inline constexpr int kInternalError = -32603;
inline constexpr int kResourceNotFound = -32002;

Json errorReply(const Json& id, int code, const std::string& message);
Json resultReply(const Json& id, Json result);
Json notification(const std::string& method, Json params);

// What a server offers, fixed when it starts.
struct Catalogue {
    Json serverInfo; // {"name", "version", ...}
    std::string instructions;
    Json tools;             // the tools/list array: name, description, inputSchema, ...
    Json resources;         // the resources/list array
    Json resourceTemplates; // the resources/templates/list array
};

// A tool call or resource read for the caller to run.
struct Work {
    enum class Kind { tool, resource };
    Kind kind = Kind::tool;
    Json id;          // the request's id
    std::string name; // the tool, or the resource's URI
    Json arguments;   // an object (tools only)
    std::optional<Json> progressToken;
    std::shared_ptr<std::atomic<bool>> cancelled;
};

// What one incoming message comes to.
struct Outcome {
    std::vector<Json> replies; // answers and requests to write now, in order
    std::optional<Work> work;  // to run; its answer comes from Session::finish
    bool rootsChanged = false; // the client's roots were answered or changed
    bool initialized = false;  // this message was a successful initialize
};

// One client's session.
class Session {
public:
    explicit Session(std::shared_ptr<const Catalogue> catalogue);

    // One message as text: JSON-RPC 2.0, one object (no batches).
    Outcome receiveText(std::string_view text);
    Outcome receive(const Json& message);

    // The answer to finished work: its result (for a tool, a CallToolResult) or, when
    // error is set, a JSON-RPC error with that code. Nothing when the request was
    // cancelled: a cancelled request gets no answer.
    std::optional<Json> finish(const Work& work, Json result);
    std::optional<Json> fail(const Work& work, int code, const std::string& message);

    // The revision agreed in initialize ("" before).
    std::string protocolVersion() const;
    bool isInitialized() const;

    // The folders the client named as its roots, as local paths. rootsPending() while the
    // client said it has roots and has not answered roots/list yet.
    std::vector<std::string> roots() const;
    bool rootsPending() const;

private:
    Outcome handleRequest(const Json& id, const std::string& method, const Json& params);
    void handleNotification(const std::string& method, const Json& params, Outcome& out);
    void handleResponse(const Json& message, Outcome& out);
    Json rootsRequest();

    std::shared_ptr<const Catalogue> m_catalogue;
    mutable std::mutex m_mutex;
    std::string m_version;
    bool m_clientHasRoots = false;
    bool m_rootsPending = false;
    std::vector<std::string> m_roots;
    std::optional<Json> m_rootsRequestId;
    long long m_nextRequest = 1;
    // The requests in flight by their id's compact text.
    std::map<std::string, std::shared_ptr<std::atomic<bool>>> m_inFlight;
};

// A root's URI as a local path: "file:///home/a/b%20c" → "/home/a/b c",
// "file:///C:/work" → "C:/work". Nothing for other schemes and hosts other than localhost.
std::optional<std::string> pathOfFileUri(std::string_view uri);

// True for an Origin or Host header value that names this machine: localhost, 127.0.0.1 or
// [::1], with or without a port; an Origin with its http or https scheme. The HTTP
// transport refuses others, so a web page cannot reach it through DNS rebinding.
bool localOrigin(std::string_view origin);
bool localHost(std::string_view host);

} // namespace mcp
