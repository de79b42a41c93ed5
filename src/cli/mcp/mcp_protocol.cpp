/*
 * Implements the JSON-RPC side of MCP for one client. Session turns each incoming message into an
 * Outcome holding replies to send, work to run, and flags for the transport, while free functions
 * build reply envelopes and judge host names, origins and file URIs. receive() validates the
 * envelope and routes to handleRequest, handleNotification or handleResponse, each of which holds
 * the session mutex. Initialize must come first: it fixes the protocol version and whether the
 * client offers roots, and the session then asks for roots/list and keeps the answer as local
 * paths. Tool calls and resource reads stay in m_inFlight by id until finish() or fail() removes
 * them.
 */
#include "cli/mcp/mcp_protocol.h"

#include <algorithm>
#include <cctype>

#include "card/json_text.h"

namespace mcp {

namespace {

// A message may nest this deep: a card's own limit and the few levels of the envelope
// around it (params.arguments.card).
constexpr std::size_t kMaxMessageDepth = kMaxNestingDepth + 8;

// Null and fractional ids are refused; only these two kinds are echoed back or tracked.
bool validId(const Json& id) {
    return id.is_string() || id.is_number_integer();
}

// Keys keep the JSON type, so the string id "1" and the integer id 1 are tracked separately.
std::string idKey(const Json& id) {
    return dumpCompact(id);
}

// Returns -1 for a non-hex character, which makes pathOfFileUri keep a malformed escape as literal
// text.
int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

// True only for an exact match with one entry of kProtocolVersions.
bool supportedVersion(std::string_view version) {
    return std::find(std::begin(kProtocolVersions), std::end(kProtocolVersions), version) !=
           std::end(kProtocolVersions);
}

Json errorReply(const Json& id, int code, const std::string& message) {
    return Json{{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}};
}

Json resultReply(const Json& id, Json result) {
    return Json{{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}};
}

Json notification(const std::string& method, Json params) {
    return Json{{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}};
}

std::optional<std::string> pathOfFileUri(std::string_view uri) {
    constexpr std::string_view scheme = "file://";
    if (uri.size() < scheme.size() ||
        !std::equal(scheme.begin(), scheme.end(), uri.begin(), [](char a, char b) {
            return a == std::tolower(static_cast<unsigned char>(b));
        }))
        return std::nullopt;
    uri.remove_prefix(scheme.size());
    // Without a slash after the authority there is no path.
    const std::size_t slash = uri.find('/');
    if (slash == std::string_view::npos)
        return std::nullopt;
    const std::string_view host = uri.substr(0, slash);
    if (!host.empty() && host != "localhost")
        return std::nullopt;
    std::string path;
    for (std::size_t i = slash; i < uri.size(); ++i) {
        // Only a % followed by two hex digits is decoded; a % at the end, such as "%4", is kept as
        // it is.
        if (uri[i] == '%' && i + 2 < uri.size() && hexValue(uri[i + 1]) >= 0 &&
            hexValue(uri[i + 2]) >= 0) {
            path += char(hexValue(uri[i + 1]) * 16 + hexValue(uri[i + 2]));
            i += 2;
        } else if (uri[i] == '?' || uri[i] == '#') {
            break;
        } else {
            path += uri[i];
        }
    }
    // A path holding NUL, as from %00, is refused.
    if (path.find('\0') != std::string::npos)
        return std::nullopt;
    // "/C:/work" names a drive on Windows.
    if (path.size() >= 3 && path[0] == '/' && std::isalpha(static_cast<unsigned char>(path[1])) &&
        path[2] == ':')
        path.erase(0, 1);
    return path;
}

bool localHost(std::string_view host) {
    std::string_view name = host;
    if (!name.empty() && name.front() == '[') {
        const std::size_t close = name.find(']');
        if (close == std::string_view::npos)
            return false;
        const std::string_view rest = name.substr(close + 1);
        // The brackets stay in name, so the IPv6 loopback is compared as [::1].
        name = name.substr(0, close + 1);
        // After the closing bracket only nothing, or a colon followed by one or more digits, may
        // come.
        if (!rest.empty() &&
            (rest.front() != ':' || rest.size() == 1 ||
             rest.substr(1).find_first_not_of("0123456789") != std::string_view::npos))
            return false;
    } else if (const std::size_t colon = name.find(':'); colon != std::string_view::npos) {
        const std::string_view port = name.substr(colon + 1);
        if (port.empty() || port.find_first_not_of("0123456789") != std::string_view::npos)
            return false;
        name = name.substr(0, colon);
    }
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return lower == "localhost" || lower == "127.0.0.1" || lower == "[::1]";
}

// Accepts an http or https origin whose remainder is a local host, allowing one trailing slash but
// no path; any other scheme, including an origin of null, is refused.
bool localOrigin(std::string_view origin) {
    for (const std::string_view scheme : {"http://", "https://"}) {
        if (origin.substr(0, scheme.size()) == scheme) {
            std::string_view host = origin.substr(scheme.size());
            if (!host.empty() && host.back() == '/')
                host.remove_suffix(1);
            return host.find('/') == std::string_view::npos && localHost(host);
        }
    }
    return false;
}

Session::Session(std::shared_ptr<const Catalogue> catalogue) : m_catalogue(std::move(catalogue)) {}

// The accessors lock like the handlers do, so they return consistent copies from any thread.
std::string Session::protocolVersion() const {
    std::lock_guard lock(m_mutex);
    return m_version;
}

bool Session::isInitialized() const {
    std::lock_guard lock(m_mutex);
    // A session counts as initialized once initialize has stored a version.
    return !m_version.empty();
}

std::vector<std::string> Session::roots() const {
    std::lock_guard lock(m_mutex);
    return m_roots;
}

bool Session::rootsPending() const {
    std::lock_guard lock(m_mutex);
    return m_rootsPending;
}

// Size is checked before parsing, so an oversized text is never parsed; parse errors report line
// and column with a null id, as no id could be read.
Outcome Session::receiveText(std::string_view text) {
    Outcome out;
    if (text.size() > kMaxMessageBytes) {
        out.replies.push_back(errorReply(nullptr, kInvalidRequest,
                                         "message too large: at most " +
                                             std::to_string(kMaxMessageBytes) + " bytes"));
        return out;
    }
    Json message;
    try {
        message = parseCardText(text, kMaxMessageDepth);
    } catch (const JsonSyntaxError& error) {
        out.replies.push_back(errorReply(nullptr, kParseError,
                                         "parse error at line " + std::to_string(error.line()) +
                                             ", column " + std::to_string(error.column()) + ": " +
                                             error.message()));
        return out;
    }
    return receive(message);
}

// Envelope checks run in order (arrays, the jsonrpc field, then method, params and id), and the
// first failure becomes the only reply.
Outcome Session::receive(const Json& message) {
    Outcome out;
    if (message.is_array()) {
        out.replies.push_back(
            errorReply(nullptr, kInvalidRequest, "batches are not part of this protocol revision"));
        return out;
    }
    if (!message.is_object() || message.value("jsonrpc", Json()) != "2.0") {
        out.replies.push_back(errorReply(
            nullptr, kInvalidRequest, "not a JSON-RPC 2.0 message: {\"jsonrpc\": \"2.0\", ...}"));
        return out;
    }
    const auto method = message.find("method");
    const auto id = message.find("id");
    if (method == message.end()) {
        // An id plus result or error with no method is the client's answer to a request this
        // session sent.
        if (id != message.end() && (message.contains("result") || message.contains("error"))) {
            handleResponse(message, out);
            return out;
        }
        // The offending id is echoed only when it is a valid kind; otherwise the reply carries
        // null.
        out.replies.push_back(errorReply(id != message.end() && validId(*id) ? *id : Json(nullptr),
                                         kInvalidRequest, "a message needs a \"method\""));
        return out;
    }
    if (!method->is_string()) {
        out.replies.push_back(errorReply(id != message.end() && validId(*id) ? *id : Json(nullptr),
                                         kInvalidRequest, "\"method\" must be a string"));
        return out;
    }
    const auto params = message.find("params");
    static const Json noParams = Json::object();
    if (params != message.end() && !params->is_object()) {
        // A malformed notification gets no reply, since there is no id to answer.
        if (id == message.end())
            return out;
        out.replies.push_back(errorReply(validId(*id) ? *id : Json(nullptr), kInvalidParams,
                                         "\"params\" must be an object"));
        return out;
    }
    // Missing params read as an empty object, so the handlers can look keys up without further
    // checks.
    const Json& p = params != message.end() ? *params : noParams;
    if (id == message.end()) {
        handleNotification(method->get<std::string>(), p, out);
        return out;
    }
    if (!validId(*id)) {
        out.replies.push_back(
            errorReply(nullptr, kInvalidRequest, "\"id\" must be a string or an integer"));
        return out;
    }
    return handleRequest(*id, method->get<std::string>(), p);
}

// Holds the mutex throughout, so initialize and the in-flight map change without interleaving with
// other messages; ping is answered before the initialization check and works at any time.
Outcome Session::handleRequest(const Json& id, const std::string& method, const Json& params) {
    Outcome out;
    std::unique_lock lock(m_mutex);
    if (method == "ping") {
        out.replies.push_back(resultReply(id, Json::object()));
        return out;
    }
    if (method == "initialize") {
        if (!m_version.empty()) {
            out.replies.push_back(
                errorReply(id, kInvalidRequest, "the session is initialized already"));
            return out;
        }
        const auto asked = params.find("protocolVersion");
        if (asked == params.end() || !asked->is_string()) {
            out.replies.push_back(
                errorReply(id, kInvalidParams, "initialize needs \"protocolVersion\" (a string)"));
            return out;
        }
        const std::string wanted = asked->get<std::string>();
        // An unsupported requested version is not an error: the session falls back to
        // kProtocolVersions[0] and reports that in the result.
        m_version = supportedVersion(wanted) ? wanted : std::string(kProtocolVersions[0]);
        const auto capabilities = params.find("capabilities");
        m_clientHasRoots = capabilities != params.end() && capabilities->is_object() &&
                           capabilities->contains("roots");
        // A client that offers roots must be asked for them, and the question goes out after
        // notifications/initialized.
        m_rootsPending = m_clientHasRoots;
        Json result{{"protocolVersion", m_version},
                    {"capabilities",
                     {{"tools", {{"listChanged", false}}},
                      {"resources", {{"subscribe", false}, {"listChanged", false}}}}},
                    {"serverInfo", m_catalogue->serverInfo}};
        if (!m_catalogue->instructions.empty())
            result["instructions"] = m_catalogue->instructions;
        out.replies.push_back(resultReply(id, std::move(result)));
        // handlePost stores the session under a new id only when this is set.
        out.initialized = true;
        return out;
    }
    // Every method below requires initialize first.
    if (m_version.empty()) {
        out.replies.push_back(errorReply(id, kInvalidRequest,
                                         "the session is not initialized: send initialize first"));
        return out;
    }
    if (method == "tools/list") {
        out.replies.push_back(resultReply(id, {{"tools", m_catalogue->tools}}));
        return out;
    }
    if (method == "resources/list") {
        out.replies.push_back(resultReply(id, {{"resources", m_catalogue->resources}}));
        return out;
    }
    if (method == "resources/templates/list") {
        out.replies.push_back(
            resultReply(id, {{"resourceTemplates", m_catalogue->resourceTemplates}}));
        return out;
    }
    if (method != "tools/call" && method != "resources/read") {
        out.replies.push_back(errorReply(id, kMethodNotFound, "no such method: " + method));
        return out;
    }
    // One id may not run twice at once; after finish() or fail() erases it, the id may be reused.
    const std::string key = idKey(id);
    if (m_inFlight.count(key)) {
        out.replies.push_back(
            errorReply(id, kInvalidRequest, "a request with this id is still running"));
        return out;
    }
    Work work;
    work.id = id;
    if (method == "tools/call") {
        const auto name = params.find("name");
        if (name == params.end() || !name->is_string()) {
            out.replies.push_back(
                errorReply(id, kInvalidParams, "tools/call needs \"name\" (a string)"));
            return out;
        }
        const auto& tools = m_catalogue->tools;
        // The name must equal, as a JSON value, the name of a tool in the catalogue.
        if (std::none_of(tools.begin(), tools.end(),
                         [&](const Json& tool) { return tool.value("name", "") == *name; })) {
            out.replies.push_back(
                errorReply(id, kInvalidParams, "no such tool: " + name->get<std::string>()));
            return out;
        }
        const auto arguments = params.find("arguments");
        // A null arguments value is treated like a missing one and becomes an empty object.
        if (arguments != params.end() && !arguments->is_object() && !arguments->is_null()) {
            out.replies.push_back(
                errorReply(id, kInvalidParams, "\"arguments\" must be an object"));
            return out;
        }
        work.kind = Work::Kind::tool;
        work.name = name->get<std::string>();
        work.arguments =
            arguments != params.end() && arguments->is_object() ? *arguments : Json::object();
    } else {
        const auto uri = params.find("uri");
        if (uri == params.end() || !uri->is_string()) {
            out.replies.push_back(
                errorReply(id, kInvalidParams, "resources/read needs \"uri\" (a string)"));
            return out;
        }
        work.kind = Work::Kind::resource;
        // For a resource read the URI travels in work.name.
        work.name = uri->get<std::string>();
        work.arguments = Json::object();
    }
    // A progress token is kept only if it is a string or an integer; anything else is silently
    // ignored.
    if (const auto meta = params.find("_meta"); meta != params.end() && meta->is_object()) {
        if (const auto token = meta->find("progressToken");
            token != meta->end() && (token->is_string() || token->is_number_integer()))
            work.progressToken = *token;
    }
    // The flag is shared by the Work and m_inFlight, so a later cancellation notice reaches the
    // running work through it.
    work.cancelled = std::make_shared<std::atomic<bool>>(false);
    m_inFlight.emplace(key, work.cancelled);
    out.work = std::move(work);
    return out;
}

// Produces at most one reply, and that reply is always a roots/list request, never an answer.
void Session::handleNotification(const std::string& method, const Json& params, Outcome& out) {
    std::unique_lock lock(m_mutex);
    if (method == "notifications/cancelled") {
        const auto requestId = params.find("requestId");
        if (requestId == params.end() || !validId(*requestId))
            return;
        // Unknown and finished requests are no error: the answer may have crossed the notice.
        if (const auto found = m_inFlight.find(idKey(*requestId)); found != m_inFlight.end())
            found->second->store(true);
        return;
    }
    if (method == "notifications/initialized") {
        // After initialization only one roots request is sent; if one is already outstanding, none
        // is added.
        if (m_rootsPending && !m_rootsRequestId)
            out.replies.push_back(rootsRequest());
        return;
    }
    if (method == "notifications/roots/list_changed") {
        // A change notice before initialize, or from a client that never offered roots, is
        // ignored; otherwise a fresh request replaces any outstanding one, whose late answer
        // handleResponse then drops because its id no longer matches.
        if (m_clientHasRoots && !m_version.empty()) {
            m_rootsPending = true;
            out.replies.push_back(rootsRequest());
        }
        return;
    }
    // Other notifications (progress of requests we never sent, unknown ones) need nothing.
}

// Called with m_mutex held; ids run roots-0, roots-1 and so on, and only the newest is remembered.
Json Session::rootsRequest() {
    const Json id = "roots-" + std::to_string(m_nextRequest++);
    m_rootsRequestId = id;
    return Json{{"jsonrpc", "2.0"}, {"id", id}, {"method", "roots/list"}};
}

void Session::handleResponse(const Json& message, Outcome& out) {
    std::unique_lock lock(m_mutex);
    // Answers to anything but the outstanding roots request are silently dropped.
    if (!m_rootsRequestId || message["id"] != *m_rootsRequestId)
        return;
    m_rootsRequestId.reset();
    m_rootsPending = false;
    // The old list is cleared even when the answer is an error.
    m_roots.clear();
    // A client that cannot list its roots has named none: the working folder stands in.
    const auto result = message.find("result");
    if (result != message.end() && result->is_object()) {
        const auto roots = result->find("roots");
        if (roots != result->end() && roots->is_array()) {
            for (const auto& root : *roots) {
                if (!root.is_object() || !root.contains("uri") || !root["uri"].is_string())
                    continue;
                // Roots that are not file URIs for this machine are skipped.
                if (auto path = pathOfFileUri(root["uri"].get<std::string>()))
                    m_roots.push_back(std::move(*path));
            }
        }
    }
    // Set for error answers too, so handlePost wakes the server whenever the roots request is
    // settled.
    out.rootsChanged = true;
}

// Removes the id from m_inFlight first so it can be reused; a cancelled request yields nullopt
// instead of a result.
std::optional<Json> Session::finish(const Work& work, Json result) {
    std::unique_lock lock(m_mutex);
    m_inFlight.erase(idKey(work.id));
    if (work.cancelled && work.cancelled->load())
        return std::nullopt;
    return resultReply(work.id, std::move(result));
}

// The error counterpart of finish(), with the same removal and the same rule for cancelled work.
std::optional<Json> Session::fail(const Work& work, int code, const std::string& message) {
    std::unique_lock lock(m_mutex);
    m_inFlight.erase(idKey(work.id));
    if (work.cancelled && work.cancelled->load())
        return std::nullopt;
    return errorReply(work.id, code, message);
}

} // namespace mcp
