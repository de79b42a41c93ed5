#pragma once

#include <nlohmann/json.hpp>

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

    // Appends the message and returns its id; throws std::runtime_error when the line
    // cannot be written (nothing is then stored and the id is not used).
    Stored append(const std::string& chatId, const nlohmann::ordered_json& content,
                  const std::string& text);

    // The stored messages with an id greater than afterId, in order.
    std::vector<nlohmann::ordered_json> list(std::int64_t afterId) const;

private:
    std::filesystem::path m_file;
    mutable std::mutex m_mutex;
    std::int64_t m_lastId = 0;
    bool m_needsNewline = false;
};

} // namespace hv::devserver
