#pragma once

#include "jsonl_file.h"
#include "message_store.h"
#include "request_guard.h"
#include "server_config.h"

#include <nlohmann/json.hpp>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <variant>

namespace hv::devserver {

// Presses of buttons in the local channel's cards, delivered to the bot under
// development: the editor posts a press, the relay turns it into the interaction event,
// posts that to the bot's callback address signed as the platform signs a bot's
// requests, and records what came back in DATA/presses.jsonl. One attempt per press:
// a bot that fails is reported, never retried. Thread-safe.
class PressRelay {
public:
    // At most this much of a bot's answer is read; the rest is not waited for.
    static constexpr std::size_t kMaxAnswerBytes = 1024 * 1024;
    // At most this much of it is kept in the record.
    static constexpr std::size_t kMaxRecordedBytes = 64 * 1024;

    PressRelay(const ServerConfig& config, const MessageStore& messages,
               std::filesystem::path logFile);

    // The interaction event of a press body (already checked as a signed request), or
    // why it is refused. nowMs: the event's time.
    std::variant<Refusal, nlohmann::ordered_json> eventFor(const std::string& body,
                                                           std::int64_t nowMs) const;

    // Posts the event to the bot, appends the record to the log and returns it. Throws
    // std::runtime_error when the record cannot be written.
    nlohmann::ordered_json deliver(const nlohmann::ordered_json& event);

    // Ends the deliveries under way (they are recorded as not answered) and every later
    // one before it starts: a stopping server does not wait for slow bots.
    void stop();

private:
    struct Answer;
    Answer post(const std::string& body, const std::string& timestamp);

    const ServerConfig& m_config;
    const MessageStore& m_messages;
    std::mutex m_logMutex;
    JsonLinesFile m_log;
    std::mutex m_stopMutex;
    std::condition_variable m_stopChanged;
    bool m_stopping = false;
};

} // namespace hv::devserver
