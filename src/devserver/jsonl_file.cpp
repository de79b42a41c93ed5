#include "jsonl_file.h"

#include "platform.h"

#include <stdexcept>

namespace hv::devserver {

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
        // One write per line: a crash leaves at most one torn last line, which reading skips.
        platform::appendToFile(m_file, bytes);
    } catch (...) {
        m_needsNewline = true; // a partial line may be left: start the next one afresh
        throw;
    }
    m_needsNewline = false;
    m_lastId = std::max(m_lastId, line.at(m_idKey).get<std::int64_t>());
}

} // namespace hv::devserver
