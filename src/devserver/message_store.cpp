#include "message_store.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

namespace hv::devserver {

namespace {

// One write() per line on an O_APPEND descriptor: a reader never sees two lines
// interleaved, and a crash leaves at most one torn last line, which reading skips.
void appendAll(const std::filesystem::path& file, const std::string& bytes) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        throw std::runtime_error("cannot open " + file.string() + ": " + std::strerror(errno));
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            const int error = errno;
            ::close(fd);
            throw std::runtime_error("cannot write " + file.string() + ": " + std::strerror(error));
        }
        done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0) {
        throw std::runtime_error("cannot write " + file.string() + ": " + std::strerror(errno));
    }
}

template <typename Visit> void forEachLine(const std::filesystem::path& file, Visit visit) {
    std::ifstream in(file, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) {
            continue;
        }
        const auto message = nlohmann::ordered_json::parse(line, nullptr, false);
        if (message.is_discarded() || !message.is_object()) {
            continue; // a torn line from an interrupted run
        }
        const auto id = message.find("message_id");
        if (id == message.end() || !id->is_number_integer()) {
            continue;
        }
        visit(message, id->get<std::int64_t>());
    }
}

} // namespace

MessageStore::MessageStore(std::filesystem::path file) : m_file(std::move(file)) {
    forEachLine(m_file, [this](const nlohmann::ordered_json&, std::int64_t id) {
        m_lastId = std::max(m_lastId, id);
    });
    std::ifstream in(m_file, std::ios::binary | std::ios::ate);
    if (in && in.tellg() > 0) {
        in.seekg(-1, std::ios::end);
        m_needsNewline = in.get() != '\n';
    }
}

MessageStore::Stored MessageStore::append(const std::string& chatId,
                                          const nlohmann::ordered_json& content,
                                          const std::string& text) {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const std::int64_t date = std::chrono::duration_cast<std::chrono::seconds>(now).count();

    const std::lock_guard lock(m_mutex);
    const std::int64_t id = m_lastId + 1;
    nlohmann::ordered_json line = {{"message_id", id},  {"chat_id", chatId},      {"date", date},
                                   {"type", "task"},    {"parse_mode", "Hivora"}, {"text", text},
                                   {"content", content}};
    std::string bytes = m_needsNewline ? "\n" : "";
    bytes += line.dump();
    bytes.push_back('\n');
    try {
        appendAll(m_file, bytes);
    } catch (...) {
        m_needsNewline = true; // a partial line may be left: start the next one afresh
        throw;
    }
    m_needsNewline = false;
    m_lastId = id;
    return {id, date};
}

std::vector<nlohmann::ordered_json> MessageStore::list(std::int64_t afterId) const {
    std::vector<nlohmann::ordered_json> messages;
    const std::lock_guard lock(m_mutex);
    forEachLine(m_file, [&](const nlohmann::ordered_json& message, std::int64_t id) {
        if (id > afterId) {
            messages.push_back(message);
        }
    });
    return messages;
}

} // namespace hv::devserver
