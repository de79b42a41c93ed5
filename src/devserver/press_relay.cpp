/*
 * Turns a press posted by the editor into a signed card_press event for the bot, posts it once to
 * the bot's callback, and records what happened. eventFor checks the press and builds the event.
 * deliver times a call to post, then builds the record and appends it to the log under m_logMutex.
 * post refuses early when nothing is configured, the address does not parse or stop() has already
 * run. Otherwise it races a watchdog thread against the HTTP send, and the flags that thread and
 * the client's callbacks set choose the outcome. m_stopMutex, m_stopChanged and m_stopping are
 * shared between every running post and stop().
 */
#include "press_relay.h"

#include "card/json.h"
#include "card_check.h"
#include "random_text.h"
#include "request_signer.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <optional>
#include <regex>
#include <thread>

namespace hv::devserver {

namespace {

using Json = nlohmann::ordered_json;

// A callback address as the HTTP client takes it.
struct Target {
    std::string origin; // scheme://host:port
    std::string path;   // from the first "/" on, query included
};

std::optional<Target> parseTarget(const std::string& url) {
    static const std::regex pattern(
        R"(^(https?)://(\[[0-9A-Fa-f:.]+\]|[A-Za-z0-9._~-]+)(:[0-9]{1,5})?(/[^#\s]*)?$)",
        std::regex::icase);
    std::smatch match;
    if (!std::regex_match(url, match, pattern)) {
        return std::nullopt;
    }
    std::string scheme = match[1].str();
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const std::string port =
        match[3].matched ? match[3].str().substr(1) : (scheme == "https" ? "443" : "80");
    // stoi cannot fail here because the pattern allows one to five digits only; the range check
    // still turns away "0" and values such as "99999".
    const int number = std::stoi(port);
    if (number < 1 || number > 65535) {
        return std::nullopt;
    }
    return Target{scheme + "://" + match[2].str() + ":" + port,
                  match[4].matched ? match[4].str() : "/"};
}

// The headers of a bot request, computed the same way over the event the server sends.
httplib::Headers signedHeaders(const ServerConfig& config, const std::string& body,
                               const std::string& timestamp) {
    // The Authorization part is signed as an empty text, and each post gets a fresh nonce.
    const SignedParts parts{config.appKey, "", randomUuid(), timestamp, body};
    return {{"Content-Type", "application/json; charset=utf-8"},
            {"Nonce", parts.nonce},
            {"Timestamp", parts.timestamp},
            {"Authorization", parts.authorization},
            {"AppKey", parts.appKey},
            {"signature", signature(parts, config.signingSecret)}};
}

// Gives nullopt when the header is missing or is not an unsigned decimal number filling the whole
// value, such as "12abc"; the response handler then counts it as 0 and leaves the limit to the
// content receiver.
std::optional<std::uint64_t> contentLength(const httplib::Response& response) {
    if (!response.has_header("Content-Length")) {
        return std::nullopt;
    }
    const std::string text = response.get_header_value("Content-Length");
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// The part of an answer that goes into the record: cut between characters, and bytes
// that are not UTF-8 replaced, since the record is JSON text the editor must read.
std::string recordedText(const std::string& answer) {
    // Walks the cut back while the byte at it is a UTF-8 continuation byte (10xxxxxx), so no
    // character is split. Example: if the limit falls on the second byte of a three-byte
    // character, end moves back to that character's first byte and the whole character is dropped.
    // When the answer fits, end equals its size and nothing moves.
    std::size_t end = std::min(answer.size(), PressRelay::kMaxRecordedBytes);
    while (end > 0 && end < answer.size() &&
           (static_cast<unsigned char>(answer[end]) & 0xC0) == 0x80) {
        --end;
    }
    // Dumping with the replace handler turns invalid bytes into U+FFFD; parsing the quoted text
    // back yields that repaired text as a plain string.
    const std::string quoted =
        Json(answer.substr(0, end)).dump(-1, ' ', false, Json::error_handler_t::replace);
    return Json::parse(quoted).get<std::string>();
}

} // namespace

// What one post produced: status is set only when an HTTP response arrived, and location only for
// a redirect.
struct PressRelay::Answer {
    std::string outcome;
    std::optional<int> status;
    std::string body;
    // English for the server's log and older editors.
    std::string error;
    // Codes and values the editor words in its own language.
    std::string reason;
    std::string location;
};

namespace {

// Why a bot could not be reached, as a code: the HTTP client's errors say little to a
// person ("Read" is a bot that closed the connection without answering).
std::string reasonOf(httplib::Error error) {
    // Any error not listed here, such as a read time-out, becomes "other".
    switch (error) {
    case httplib::Error::Connection:
    case httplib::Error::BindIPAddress:
        return "connect_failed";
    case httplib::Error::Read:
        return "closed";
    case httplib::Error::Write:
        return "send_failed";
    case httplib::Error::SSLConnection:
    case httplib::Error::SSLLoadingCerts:
    case httplib::Error::SSLServerVerification:
        return "tls";
    default:
        return "other";
    }
}

} // namespace

PressRelay::PressRelay(const ServerConfig& config, const MessageStore& messages,
                       std::filesystem::path logFile)
    : m_config(config), m_messages(messages), m_log(std::move(logFile), "press_id") {}

// The checks run in a fixed order and the first failure is returned. The nesting depth is measured
// on the raw text before parsing, so an over-deep body is refused without being built.
std::variant<Refusal, Json> PressRelay::eventFor(const std::string& body,
                                                 std::int64_t nowMs) const {
    // The form carries a card's records, wrapped in the press and the form's own levels.
    if (nestsDeeperThan(body, kMaxNestingDepth + 4)) {
        return Refusal{kParameterError, "the body nests deeper than cards may"};
    }
    // With exceptions turned off, bad JSON comes back as a discarded value instead of throwing.
    const Json press = Json::parse(body, nullptr, false);
    if (press.is_discarded() || !press.is_object()) {
        return Refusal{kParameterError, "the body must be a JSON object"};
    }
    const auto chat = press.find("chat_id");
    if (chat == press.end() || !chat->is_string()) {
        return Refusal{kParameterError, "\"chat_id\" must be a text"};
    }
    // Only the configured channel exists, so any other chat_id is refused with the channel code,
    // not as a parameter error.
    if (*chat != m_config.channelId) {
        return Refusal{kChannelMissing, "no channel with this \"chat_id\""};
    }
    const auto message = press.find("message_id");
    if (message == press.end() || !message->is_number_integer()) {
        return Refusal{kParameterError,
                       "\"message_id\" must be an integer (0 for a press in the preview)"};
    }
    const auto messageId = message->get<std::int64_t>();
    // Id 0 stands for a press in the preview and skips the store; any other id must be a message
    // of this channel.
    if (messageId != 0 && !m_messages.contains(m_config.channelId, messageId)) {
        return Refusal{kParameterError,
                       "no message " + std::to_string(messageId) + " in this channel"};
    }
    const auto user = press.find("user");
    if (user == press.end() || !user->is_object() || !user->contains("id") ||
        !user->at("id").is_string() || !user->contains("name") || !user->at("name").is_string()) {
        return Refusal{kParameterError, "\"user\" must be an object with the texts \"id\" and "
                                        "\"name\""};
    }
    const auto method = press.find("method");
    if (method == press.end() || !method->is_string()) {
        return Refusal{kParameterError, "\"method\" must be a text"};
    }
    const auto param = press.find("param");
    if (param == press.end()) {
        return Refusal{kParameterError, "\"param\" is missing"};
    }
    const auto form = press.find("form");
    if (form != press.end() && !form->is_object()) {
        return Refusal{kParameterError, "\"form\" must be an object"};
    }
    // Only id and name are copied from the user, and only these fields from the press. param is
    // passed on whatever JSON type it has, null included.
    Json event{
        {"type", "card_press"},    {"chat_id", *chat},
        {"message_id", messageId}, {"user", {{"id", user->at("id")}, {"name", user->at("name")}}},
        {"time", nowMs},           {"method", *method},
        {"param", *param}};
    if (form != press.end()) {
        event["form"] = *form;
    }
    return event;
}

// post runs outside m_logMutex, so slow bots do not hold up other deliveries. elapsed covers the
// whole post, including the wait for the watchdog to end.
Json PressRelay::deliver(const Json& event) {
    const auto started = std::chrono::steady_clock::now();
    // The Timestamp header is the event's own time, so the signature covers the same moment as the
    // event's "time".
    const Answer answer = post(event.dump(), std::to_string(event.at("time").get<std::int64_t>()));
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - started)
                             .count();

    // Holding the lock from reading lastId() to the append keeps any other delivery from appending
    // in between.
    const std::lock_guard lock(m_logMutex);
    Json record{{"press_id", m_log.lastId() + 1}, {"event", event}, {"outcome", answer.outcome}};
    if (answer.status) {
        record["status"] = *answer.status;
    }
    record["body"] = recordedText(answer.body);
    // Judged on the whole answer, while body holds at most the first 64 KiB, so a large JSON
    // answer is marked true even though its recorded body is cut.
    record["body_is_json"] = Json::accept(answer.body);
    record["elapsed_ms"] = elapsed;
    if (!answer.error.empty()) {
        record["error"] = answer.error;
    }
    if (!answer.reason.empty()) {
        record["reason"] = answer.reason;
    }
    // The address goes into the record only for the outcomes that the address itself can cause.
    if (m_config.botCallbackUrl &&
        (answer.outcome == "unreachable" || answer.outcome == "bad_url")) {
        record["callback"] = *m_config.botCallbackUrl;
    }
    if (!answer.location.empty()) {
        record["location"] = answer.location;
    }
    // limit_ms is added only for a deadline time-out, not when the server stopped.
    if (answer.outcome == "timeout" && answer.reason == "deadline") {
        record["limit_ms"] = static_cast<std::int64_t>(m_config.botCallbackTimeout.count());
    }
    if (answer.outcome == "too_large") {
        record["limit_bytes"] = kMaxAnswerBytes;
    }
    m_log.append(record);
    return record;
}

// Returns by aggregate in the field order of Answer: outcome, status, body, error, reason,
// location.
PressRelay::Answer PressRelay::post(const std::string& body, const std::string& timestamp) {
    if (!m_config.botCallbackUrl) {
        return {"not_configured",
                std::nullopt,
                {},
                "no bot callback is configured: set \"botCallbackUrl\" in the configuration "
                "file or start hv-devserver with --bot-callback URL",
                {},
                {}};
    }
    const std::string& url = *m_config.botCallbackUrl;
    const auto target = parseTarget(url);
    if (!target) {
        return {"bad_url", std::nullopt,
                {},        "the bot callback \"" + url + "\" is not an http:// or https:// address",
                {},        {}};
    }
    {
        // Checked under m_stopMutex: a stop() after this point is seen instead by the watchdog's
        // predicate, so no post can miss it.
        const std::lock_guard lock(m_stopMutex);
        if (m_stopping) {
            return {"timeout",
                    std::nullopt,
                    {},
                    "the server stopped before the bot answered",
                    "server_stopped",
                    {}};
        }
    }
    const auto timeout = m_config.botCallbackTimeout;
    httplib::Client client(target->origin);
    client.set_connection_timeout(timeout);
    client.set_read_timeout(timeout);
    client.set_write_timeout(timeout);
    // Without following, a 3xx comes back as it is and is reported as redirected.
    client.set_follow_location(false);

    httplib::Request request;
    request.method = "POST";
    request.path = target->path;
    request.headers = signedHeaders(m_config, body, timestamp);
    request.body = body;
    std::string received;
    bool tooLarge = false;
    // Runs once the headers are in, before the body. A declared length above the limit aborts the
    // exchange, so send returns false. Example: Content-Length 2000000 is more than 1048576, so
    // the outcome is too_large.
    request.response_handler = [&](const httplib::Response& response) {
        tooLarge = contentLength(response).value_or(0) > kMaxAnswerBytes;
        return !tooLarge;
    };
    // Refuses a chunk that would take the total past the limit, so received keeps what came before
    // it and never holds more than kMaxAnswerBytes.
    request.content_receiver = [&](const char* data, std::size_t length, std::uint64_t,
                                   std::uint64_t) {
        if (received.size() + length > kMaxAnswerBytes) {
            tooLarge = true;
            return false;
        }
        received.append(data, length);
        return true;
    };

    // The client's time-outs bound each read and write, not the whole exchange: a bot
    // that trickles its answer would hold the press for ever. Shutting the client's
    // socket down at the deadline (or when the server stops) ends any wait on it.
    bool done = false;
    bool expired = false;
    bool stopped = false;
    // wait_for with a predicate returns false only when the time ran out with neither flag set,
    // which marks expiry. A true result without done means stop() woke it. If the send has already
    // finished, the client is left alone.
    std::thread watchdog([&] {
        std::unique_lock lock(m_stopMutex);
        if (!m_stopChanged.wait_for(lock, timeout, [&] { return done || m_stopping; })) {
            expired = true;
        } else if (!done) {
            stopped = true;
        }
        if (!done) {
            lock.unlock();
            client.stop();
        }
    });
    httplib::Response response;
    httplib::Error error = httplib::Error::Success;
    const auto started = std::chrono::steady_clock::now();
    const bool sent = client.send(request, response, error);
    // The client's own time-outs end at about the deadline too, and may win the race.
    const bool late = std::chrono::steady_clock::now() - started >= timeout;
    {
        const std::lock_guard lock(m_stopMutex);
        // done is set under the mutex so the watchdog's predicate sees it. join must come before
        // expired and stopped are read, and before client and request, which the thread captures
        // by reference, go out of scope.
        done = true;
    }
    m_stopChanged.notify_all();
    watchdog.join();

    // Redirects are checked first: a 3xx that arrived is reported with its Location, whatever the
    // body.
    if (sent && response.status >= 300 && response.status < 400) {
        const std::string location = response.get_header_value("Location");
        return {"redirected",
                response.status,
                received,
                "the bot answered " + std::to_string(response.status) + " with a redirect" +
                    (location.empty() ? std::string() : " to " + location) +
                    ", which is not followed",
                {},
                location};
    }
    if (sent) {
        // Any other status that arrived, 4xx and 5xx included, counts as answered.
        return {"answered", response.status, received, {}, {}, {}};
    }
    // Checked before the time-out cases because an aborted oversize answer also leaves sent false.
    if (tooLarge) {
        return {"too_large", std::nullopt,
                received,    "the bot's answer is larger than 1 MiB; reading stopped there",
                {},          {}};
    }
    // A stop that happens right at the deadline is reported as a deadline, because this branch
    // comes before the stopped one.
    if (expired || late || error == httplib::Error::ConnectionTimeout) {
        return {
            "timeout",  std::nullopt,
            received,   "the bot did not answer within " + std::to_string(timeout.count()) + " ms",
            "deadline", {}};
    }
    if (stopped) {
        return {"timeout",        std::nullopt,
                received,         "the server stopped before the bot answered",
                "server_stopped", {}};
    }
    // Whatever failed otherwise is unreachable, with the reason code taken from the client's
    // error.
    return {"unreachable",   std::nullopt,
            received,        "cannot reach the bot at " + url + ": " + httplib::to_string(error),
            reasonOf(error), {}};
}

// Sets a flag that is never cleared and wakes every watchdog: each post still sending is shut down
// and reported with server_stopped, and later posts return at their m_stopping check before
// connecting.
void PressRelay::stop() {
    {
        const std::lock_guard lock(m_stopMutex);
        m_stopping = true;
    }
    m_stopChanged.notify_all();
}

} // namespace hv::devserver
