#pragma once

#include <nlohmann/json.hpp>

// Same alias as the card layer's: member order is kept and integers stay apart from
// decimals, so bodies are signed and sent exactly as they were built.
using Json = nlohmann::ordered_json;

// Compact JSON text (no white space), the form every body is signed and sent in.
inline std::string jsonText(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}
