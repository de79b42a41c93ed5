#pragma once
// The card layer's JSON type: member order is kept and integers stay apart from
// decimals, both of which the card format depends on.

#include <cstddef>
#include <string>

#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;

// How deep cards may nest: JSON containers in card text, and node objects inside
// columns. Deeper input is rejected with a clear error instead of exhausting the stack
// of the recursive readers and writers.
inline constexpr std::size_t kMaxNestingDepth = 256;

// Cards are always written compactly (no white space).
inline std::string dumpCompact(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}
