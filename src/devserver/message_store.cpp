/*
 * Keeps the messages the bot endpoint accepted in an append-only JSON lines file guarded by one
 * mutex, with a condition variable that lets list() long-poll for new ones. append() numbers each
 * message as one past the file's last id while holding the lock and notifies waiters after
 * releasing it. list() and contains() rescan the whole file on every call. close() sets a flag
 * that ends waits in progress and makes later waits return at once.
 */
#include "message_store.h"

namespace hv::devserver {

MessageStore::MessageStore(std::filesystem::path file) : m_file(std::move(file), "message_id") {}

MessageStore::Stored MessageStore::append(const std::string& chatId,
                                          const nlohmann::ordered_json& content,
                                          const std::string& text) {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const std::int64_t date = std::chrono::duration_cast<std::chrono::seconds>(now).count();

    std::int64_t id = 0;
    {
        const std::lock_guard lock(m_mutex);
        // If the append throws, lastId() is unchanged, so the next send receives this same id.
        id = m_file.lastId() + 1;
        m_file.append({{"message_id", id},
                       {"chat_id", chatId},
                       {"date", date},
                       {"type", "task"},
                       {"parse_mode", "Hivora"},
                       {"text", text},
                       {"content", content}});
    }
    // Notified after the lock is released, so woken list() calls do not immediately block on it.
    m_appended.notify_all();
    return {id, date};
}

std::vector<nlohmann::ordered_json> MessageStore::list(std::int64_t afterId,
                                                       std::chrono::milliseconds wait) {
    std::vector<nlohmann::ordered_json> messages;
    std::unique_lock lock(m_mutex);
    // The predicate is rechecked on each wakeup: with afterId 5 and lastId 5 the call waits, and
    // an append making lastId 6 releases it. A zero wait returns at once, and a timeout still
    // scans, yielding an empty list.
    m_appended.wait_for(lock, wait, [&] { return m_closed || m_file.lastId() > afterId; });
    m_file.forEach([&](const nlohmann::ordered_json& message, std::int64_t id) {
        if (id > afterId) {
            messages.push_back(message);
        }
    });
    return messages;
}

bool MessageStore::contains(const std::string& chatId, std::int64_t messageId) const {
    bool found = false;
    const std::lock_guard lock(m_mutex);
    m_file.forEach([&](const nlohmann::ordered_json& message, std::int64_t id) {
        const auto chat = message.find("chat_id");
        // A matching id under a different chat_id does not count as found.
        if (id == messageId && chat != message.end() && *chat == chatId) {
            found = true;
        }
    });
    return found;
}

void MessageStore::close() {
    {
        const std::lock_guard lock(m_mutex);
        m_closed = true;
    }
    m_appended.notify_all();
}

} // namespace hv::devserver
