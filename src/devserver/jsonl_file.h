#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace hv::devserver {

// A file of one JSON object per line that only ever grows, each line numbered by an
// integer member (the received messages, the relayed presses). Numbers continue from
// the file's highest one after a restart. Not locked: its owner serialises the calls.
class JsonLinesFile {
public:
    JsonLinesFile(std::filesystem::path file, std::string idKey);

    // The highest number written so far (0 for a new file).
    std::int64_t lastId() const { return m_lastId; }

    // Appends line, whose idKey member is its number, in one write. Throws
    // std::runtime_error when it cannot be written; lastId() then stays as it was.
    void append(const nlohmann::ordered_json& line);

    // visit(line, number) for every whole line, in file order.
    template <typename Visit> void forEach(Visit visit) const {
        std::ifstream in(m_file, std::ios::binary);
        std::string text;
        while (std::getline(in, text)) {
            if (text.empty()) {
                continue;
            }
            const auto line = nlohmann::ordered_json::parse(text, nullptr, false);
            if (line.is_discarded() || !line.is_object()) {
                continue; // a torn line from an interrupted run
            }
            const auto id = line.find(m_idKey);
            if (id == line.end() || !id->is_number_integer()) {
                continue;
            }
            visit(line, id->get<std::int64_t>());
        }
    }

private:
    std::filesystem::path m_file;
    std::string m_idKey;
    std::int64_t m_lastId = 0;
    bool m_needsNewline = false;
};

} // namespace hv::devserver
