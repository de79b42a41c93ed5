#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace hv::devserver {

// Reads a card the way the chat client does (with a form-state controller, as a whole
// card) and says what is wrong with it: "PATH: MESSAGE" naming the offending JSON value,
// or nothing when the card reads.
std::optional<std::string> cardProblem(const nlohmann::ordered_json& card);

} // namespace hv::devserver
