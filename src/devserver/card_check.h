#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace hv::devserver {

// Reads a card the way the chat client does (with a form-state controller, as a whole
// card) and says what is wrong with it: "PATH: MESSAGE" naming the offending JSON value,
// or nothing when the card reads.
std::optional<std::string> cardProblem(const nlohmann::ordered_json& card);

// Whether JSON text nests arrays and objects deeper than limit. Decoded JSON is copied,
// written and destroyed recursively, so a body of a few megabytes of "[[[[..." would
// exhaust a server thread's stack; such text is refused before it is decoded.
bool nestsDeeperThan(std::string_view text, std::size_t limit);

} // namespace hv::devserver
