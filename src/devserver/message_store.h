#pragma once

#include "jsonl_file.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace hv::devserver {

// The messages the bot endpoint accepted, one JSON object per line in
// DATA/messages.jsonl. Every accepted message is appended exactly once, under one lock,
// so message ids are unique and increasing even when many sends overlap; ids continue
// from the file's last one after a restart.
class MessageStore {
public:
    explicit MessageStore(std::filesystem::path file);

    struct Stored {
        std::int64_t messageId;
        std::int64_t date; // seconds since the epoch
    };

    // Appends the message, wakes every list() that waits for it and returns its id;
    // throws std::runtime_error when the line cannot be written (nothing is then stored
    // and the id is not used).
    Stored append(const std::string& chatId, const nlohmann::ordered_json& content,
                  const std::string& text);

    // The stored messages with an id greater than afterId, in order. When there are none
    // yet, waits up to `wait` for one to be appended (or for close()).
    std::vector<nlohmann::ordered_json>
    list(std::int64_t afterId, std::chrono::milliseconds wait = std::chrono::milliseconds::zero());

    // Whether the message messageId of chatId is stored.
    bool contains(const std::string& chatId, std::int64_t messageId) const;

    // Ends every wait at once, and every later one before it starts: a server that
    // stops must not sit out its clients' waits.
    void close();

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_appended;
    JsonLinesFile m_file;
    bool m_closed = false;
};

} // namespace hv::devserver
