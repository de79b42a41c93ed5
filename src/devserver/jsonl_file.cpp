#include "jsonl_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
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

} // namespace

JsonLinesFile::JsonLinesFile(std::filesystem::path file, std::string idKey)
    : m_file(std::move(file)), m_idKey(std::move(idKey)) {
    forEach([this](const nlohmann::ordered_json&, std::int64_t id) {
        m_lastId = std::max(m_lastId, id);
    });
    std::ifstream in(m_file, std::ios::binary | std::ios::ate);
    if (in && in.tellg() > 0) {
        in.seekg(-1, std::ios::end);
        m_needsNewline = in.get() != '\n';
    }
}

void JsonLinesFile::append(const nlohmann::ordered_json& line) {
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
    m_lastId = std::max(m_lastId, line.at(m_idKey).get<std::int64_t>());
}

} // namespace hv::devserver
