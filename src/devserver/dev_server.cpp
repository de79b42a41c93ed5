#include "dev_server.h"

#include "card/json.h"
#include "card_check.h"
#include "platform.h"
#include "random_text.h"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <variant>

namespace hv::devserver {

namespace {

using Json = nlohmann::ordered_json;

// Room for the multipart envelope around a maximal object; anything larger is refused
// by the HTTP layer with 413 before it is read into memory.
constexpr std::size_t kMaxRequestBytes = ObjectStore::kMaxObjectBytes + 1024 * 1024;

// The longest a list of messages waits for a new one.
constexpr std::int64_t kMaxWaitSeconds = 30;

std::int64_t nowMillis() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void logLine(std::string line) {
    // Paths and keys come from the network: a control character in them must not start
    // a forged line of its own.
    for (char& c : line) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            c = '?';
        }
    }
    static std::mutex mutex;
    const std::lock_guard lock(mutex);
    std::fprintf(stderr, "hv-devserver: %s\n", line.c_str());
    std::fflush(stderr);
}

void sendJson(httplib::Response& res, const Json& body) {
    res.status = 200;
    res.set_content(body.dump(), "application/json; charset=utf-8");
}

// Refusals travel inside a 200 answer, as the platform does: the editor reads the code
// from the envelope, and a bad HTTP status would hide it behind a generic message.
void refuseApi(const httplib::Request& req, httplib::Response& res, const Refusal& refusal) {
    logLine("refused " + req.method + " " + req.path + ": " + std::to_string(refusal.code) + " " +
            refusal.desc);
    sendJson(res, Json{{"status", false}, {"code", refusal.code}, {"desc", refusal.desc}});
}

void refuseBot(const httplib::Request& req, httplib::Response& res, const Refusal& refusal) {
    logLine("refused " + req.method + " " + req.path + ": " + std::to_string(refusal.code) + " " +
            refusal.desc);
    sendJson(res, Json{{"ok", false}, {"code", refusal.code}, {"desc", refusal.desc}});
}

void plainStatus(httplib::Response& res, int status, const std::string& text) {
    res.status = status;
    res.set_content(text + "\n", "text/plain; charset=utf-8");
}

std::optional<std::string> header(const httplib::Request& req, const char* name) {
    if (!req.has_header(name)) {
        return std::nullopt;
    }
    return req.get_header_value(name);
}

// The one multipart field of that name, or nothing when it is absent or repeated (a
// repeated field would leave it open which value was checked and which was used).
const httplib::MultipartFormData* singleField(const httplib::Request& req, const char* name) {
    if (req.files.count(name) != 1) {
        return nullptr;
    }
    return &req.files.find(name)->second;
}

// Reads the query parameter name as a whole number from min to max into value; false
// when it is there and is not one. An absent parameter leaves value as it is.
bool integerParam(const httplib::Request& req, const char* name, std::int64_t min, std::int64_t max,
                  std::int64_t& value) {
    if (!req.has_param(name)) {
        return true;
    }
    const std::string text = req.get_param_value(name);
    std::int64_t number = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (ec != std::errc() || end != text.data() + text.size() || number < min || number > max) {
        return false;
    }
    value = number;
    return true;
}

// What is wrong with a send-message body, or nothing; fills chatId, text and content.
std::optional<Refusal> readSendMessage(const std::string& body, const std::string& channelId,
                                       std::string& chatId, std::string& text, Json& content) {
    // The card itself may nest kMaxNestingDepth deep; the message wraps it twice.
    if (nestsDeeperThan(body, kMaxNestingDepth + 2)) {
        return Refusal{kParameterError, "the body nests deeper than cards may"};
    }
    const Json message = Json::parse(body, nullptr, false);
    if (message.is_discarded() || !message.is_object()) {
        return Refusal{kParameterError, "the body must be a JSON object"};
    }
    const auto chat = message.find("chat_id");
    if (chat == message.end() || !chat->is_string()) {
        return Refusal{kParameterError, "\"chat_id\" must be a text"};
    }
    if (chat->get<std::string>() != channelId) {
        return Refusal{kChannelMissing, "no channel with this \"chat_id\""};
    }
    const auto type = message.find("type");
    if (type == message.end() || *type != "task") {
        return Refusal{kParameterError, "\"type\" must be \"task\""};
    }
    const auto mode = message.find("parse_mode");
    if (mode == message.end() || *mode != "Hivora") {
        return Refusal{kParameterError, "\"parse_mode\" must be \"Hivora\""};
    }
    const auto textIt = message.find("text");
    if (textIt == message.end() || !textIt->is_string()) {
        return Refusal{kParameterError, "\"text\" must be a text"};
    }
    if (nestsDeeperThan(textIt->get<std::string>(), kMaxNestingDepth + 1)) {
        return Refusal{kParameterError, "content: the card nests deeper than cards may"};
    }
    const Json inner = Json::parse(textIt->get<std::string>(), nullptr, false);
    if (inner.is_discarded() || !inner.is_object()) {
        return Refusal{kParameterError, "\"text\" must hold a JSON object"};
    }
    const auto innerType = inner.find("type");
    if (innerType == inner.end() || *innerType != "task") {
        return Refusal{kParameterError, "text: \"type\" must be \"task\""};
    }
    const auto card = inner.find("content");
    if (card == inner.end() || !card->is_object()) {
        return Refusal{kParameterError, "content: a card must be a JSON object"};
    }
    const auto root = card->find("type");
    if (root == card->end() || *root != "column") {
        return Refusal{kParameterError, "content.type: the root of a card must be a \"column\""};
    }
    if (const auto problem = cardProblem(*card)) {
        return Refusal{kParameterError, "content." + *problem};
    }
    chatId = chat->get<std::string>();
    text = textIt->get<std::string>();
    content = *card;
    return std::nullopt;
}

} // namespace

DataFolderLock::DataFolderLock(const std::filesystem::path& dataDir) {
    std::filesystem::create_directories(dataDir);
    // Two servers on one folder would hand out the same message ids.
    try {
        m_file = std::make_unique<platform::LockedFile>(dataDir / "hv-devserver.lock");
    } catch (const platform::LockedFile::InUse&) {
        throw std::runtime_error("the data folder " + dataDir.string() +
                                 " is in use by another hv-devserver");
    }
}

DataFolderLock::~DataFolderLock() = default;

DevServer::DevServer(ServerOptions options)
    : m_options(std::move(options)), m_lock(m_options.dataDir),
      m_guard(m_options.config.appKey, m_options.config.signingSecret),
      m_messages(m_options.dataDir / "messages.jsonl"),
      m_presses(m_options.config, m_messages, m_options.dataDir / "presses.jsonl"),
      m_objects(m_options.dataDir), m_credentials(m_options.credentialsTtl) {
    // Each open connection holds a thread while it is kept alive, and a waiting list of
    // messages or a press waiting for the bot holds one until it is answered; the editor's
    // client keeps up to six connections per host, and tests and scripts add their own.
    // A few editors that wait for messages must leave room for the sends that end the wait.
    m_server.new_task_queue = [] { return new httplib::ThreadPool(64); };
    // Small JSON answers would otherwise wait for the peer's delayed acknowledgement.
    m_server.set_tcp_nodelay(true);
    // Clients reuse connections for bursts of requests; closing every fifth request
    // makes them fail or reconnect in mid-burst.
    m_server.set_keep_alive_max_count(10000);
    // Instead of the library's default, which also shares the port with any other process.
    m_server.set_socket_options([this](socket_t sock) {
        platform::configureListenSocket(sock);
        m_listenSocket = sock;
    });
    m_server.set_payload_max_length(kMaxRequestBytes);
    m_server.set_logger([](const httplib::Request& req, const httplib::Response& res) {
        logLine(req.method + " " + req.path + " " + std::to_string(res.status));
    });
    m_server.set_exception_handler(
        [](const httplib::Request& req, httplib::Response& res, std::exception_ptr error) {
            std::string what = "unknown failure";
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                what = e.what();
            } catch (...) {
            }
            logLine("failure in " + req.method + " " + req.path + ": " + what);
            res.status = 500;
            res.set_content(
                Json{{"status", false}, {"code", kServiceError}, {"desc", "internal error"}}.dump(),
                "application/json; charset=utf-8");
        });
    installRoutes();
}

int DevServer::bind() {
    const int port =
        m_options.port == 0
            ? m_server.bind_to_any_port("127.0.0.1")
            : (m_server.bind_to_port("127.0.0.1", m_options.port) ? m_options.port : -1);
    if (port <= 0) {
        throw std::runtime_error("cannot listen on 127.0.0.1 port " +
                                 std::to_string(m_options.port));
    }
    // The library listens with a backlog of 5; a burst of clients (the editor's parallel
    // sends, the load test) overflows it and connections stall or break. Listening again
    // on a listening socket only enlarges the queue.
    if (m_listenSocket != INVALID_SOCKET) {
        ::listen(m_listenSocket, SOMAXCONN);
    }
    m_port = port;
    return port;
}

bool DevServer::listen() {
    return m_server.listen_after_bind();
}

void DevServer::stop() {
    // The threads that wait for messages or for a bot are let go first: the server's
    // stop waits for every thread to end.
    m_messages.close();
    m_presses.stop();
    m_server.stop();
}

std::string DevServer::storageBase() const {
    return "http://127.0.0.1:" + std::to_string(m_port.load()) + "/storage";
}

void DevServer::installRoutes() {
    m_server.Post("/api/file/token", [this](const httplib::Request& req, httplib::Response& res) {
        handleCredentials(req, res);
    });
    m_server.Post("/api/common/ctk", [this](const httplib::Request& req, httplib::Response& res) {
        handleCtk(req, res);
    });
    m_server.Post("/webapi/bot/sendmessage",
                  [this](const httplib::Request& req, httplib::Response& res) {
                      handleSendMessage(req, res);
                  });
    m_server.Get("/webapi/bot/messages",
                 [this](const httplib::Request& req, httplib::Response& res) {
                     handleListMessages(req, res);
                 });
    m_server.Post("/webapi/bot/press", [this](const httplib::Request& req, httplib::Response& res) {
        handlePress(req, res);
    });
    // GET routes answer HEAD as well; the body is then left out.
    m_server.Get("/storage/(.*)", [this](const httplib::Request& req, httplib::Response& res) {
        handleObjectRead(req, res);
    });
    m_server.Post("/storage/?", [this](const httplib::Request& req, httplib::Response& res) {
        handleUpload(req, res);
    });
}

std::optional<Refusal> DevServer::checkSigned(const httplib::Request& req) {
    const SignedRequest request{header(req, "AppKey"),    header(req, "Authorization"),
                                header(req, "Nonce"),     header(req, "Timestamp"),
                                header(req, "signature"), req.body};
    return m_guard.check(request, nowMillis());
}

void DevServer::handleCredentials(const httplib::Request& req, httplib::Response& res) {
    if (const auto refusal = checkSigned(req)) {
        refuseApi(req, res, *refusal);
        return;
    }
    sendJson(res, Json{{"status", true}, {"data", m_credentials.issue(storageBase())}});
}

void DevServer::handleCtk(const httplib::Request& req, httplib::Response& res) {
    if (const auto refusal = checkSigned(req)) {
        refuseApi(req, res, *refusal);
        return;
    }
    res.set_header("authorization", randomText(48));
    sendJson(res, Json{{"status", true}, {"data", Json::object()}});
}

void DevServer::handleSendMessage(const httplib::Request& req, httplib::Response& res) {
    if (const auto refusal = checkSigned(req)) {
        refuseBot(req, res, *refusal);
        return;
    }
    std::string chatId;
    std::string text;
    Json content;
    if (const auto refusal =
            readSendMessage(req.body, m_options.config.channelId, chatId, text, content)) {
        refuseBot(req, res, *refusal);
        return;
    }
    MessageStore::Stored stored{};
    try {
        stored = m_messages.append(chatId, content, text);
    } catch (const std::exception& e) {
        logLine(std::string("cannot store a message: ") + e.what());
        refuseBot(req, res, Refusal{kServiceError, "the message could not be stored"});
        return;
    }
    sendJson(
        res,
        Json{{"ok", true},
             {"result",
              {{"message_id", stored.messageId}, {"chat_id", chatId}, {"date", stored.date}}}});
}

void DevServer::handleListMessages(const httplib::Request& req, httplib::Response& res) {
    std::int64_t after = 0;
    if (!integerParam(req, "after", std::numeric_limits<std::int64_t>::min(),
                      std::numeric_limits<std::int64_t>::max(), after)) {
        refuseBot(req, res, Refusal{kParameterError, "\"after\" must be a message id"});
        return;
    }
    std::int64_t wait = 0;
    if (!integerParam(req, "wait", 0, kMaxWaitSeconds, wait)) {
        refuseBot(req, res,
                  Refusal{kParameterError, "\"wait\" must be a number of seconds from 0 to " +
                                               std::to_string(kMaxWaitSeconds)});
        return;
    }
    Json result = Json::array();
    for (auto& message : m_messages.list(after, std::chrono::seconds(wait))) {
        result.push_back(std::move(message));
    }
    sendJson(res, Json{{"ok", true}, {"result", std::move(result)}});
}

void DevServer::handlePress(const httplib::Request& req, httplib::Response& res) {
    if (const auto refusal = checkSigned(req)) {
        refuseBot(req, res, *refusal);
        return;
    }
    const auto event = m_presses.eventFor(req.body, nowMillis());
    if (const auto* refusal = std::get_if<Refusal>(&event)) {
        refuseBot(req, res, *refusal);
        return;
    }
    Json record;
    try {
        record = m_presses.deliver(std::get<Json>(event));
    } catch (const std::exception& e) {
        logLine(std::string("cannot record a press: ") + e.what());
        refuseBot(req, res, Refusal{kServiceError, "the press could not be recorded"});
        return;
    }
    logLine("press " + record["press_id"].dump() + ": " + record["outcome"].get<std::string>() +
            (record.contains("status") ? " " + record["status"].dump() : std::string()) + " in " +
            record["elapsed_ms"].dump() + " ms" +
            (record.contains("error") ? ": " + record["error"].get<std::string>() : std::string()));
    sendJson(res, Json{{"ok", true}, {"result", std::move(record)}});
}

void DevServer::handleObjectRead(const httplib::Request& req, httplib::Response& res) {
    const std::string key = req.matches[1].str();
    if (!ObjectStore::isValidKey(key)) {
        plainStatus(res, 400, "invalid object key");
        return;
    }
    const auto opened = m_objects.open(key);
    if (!opened) {
        plainStatus(res, 404, "no such object");
        return;
    }
    res.status = 200;
    res.set_header("X-Content-Type-Options", "nosniff");
    auto stream = opened->stream;
    res.set_content_provider(
        static_cast<std::size_t>(opened->size), ObjectStore::contentTypeFor(key),
        [stream](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            char buffer[64 * 1024];
            stream->seekg(static_cast<std::streamoff>(offset));
            const auto n = static_cast<std::size_t>(
                stream->read(buffer, static_cast<std::streamsize>(std::min(length, sizeof buffer)))
                    .gcount());
            if (n == 0) {
                return false;
            }
            return sink.write(buffer, n);
        });
}

void DevServer::handleUpload(const httplib::Request& req, httplib::Response& res) {
    if (!req.is_multipart_form_data()) {
        plainStatus(res, 400, "a multipart form is expected");
        return;
    }
    const auto* key = singleField(req, "key");
    const auto* signature = singleField(req, "Signature");
    const auto* token = singleField(req, "x-cos-security-token");
    const auto* file = singleField(req, "file");
    if (!key || !signature || !token || !file) {
        plainStatus(
            res, 400,
            "the fields key, Signature, x-cos-security-token and file are required once each");
        return;
    }
    switch (m_credentials.check(token->content, signature->content)) {
    case CredentialIssuer::Verdict::Accepted:
        break;
    case CredentialIssuer::Verdict::Unknown:
        plainStatus(res, 403, "AccessDenied: unknown credentials");
        return;
    case CredentialIssuer::Verdict::Expired:
        plainStatus(res, 403, "AccessDenied: the credentials have expired");
        return;
    }
    if (file->content.size() > ObjectStore::kMaxObjectBytes) {
        plainStatus(res, 413, "EntityTooLarge: objects are limited to 10 MiB");
        return;
    }
    if (!ObjectStore::isValidKey(key->content)) {
        plainStatus(res, 400, "InvalidObjectName");
        return;
    }
    if (m_objects.write(key->content, file->content) == ObjectStore::WriteResult::Conflict) {
        plainStatus(res, 409, "the key is taken by a folder or passes through an object");
        return;
    }
    const auto* status = singleField(req, "success_action_status");
    const std::string wanted = status ? status->content : "";
    // As the storage service does: 204 unless the form asks for 200 or 201.
    res.status = wanted == "200" ? 200 : wanted == "201" ? 201 : 204;
}

} // namespace hv::devserver
