#pragma once
// Text from outside (a bot's answer, a data file's value, a press event, a message of the
// local channel) laid out for a person to read, within bounds: however deep, wide or long
// the input, the result is small enough to lay out within a frame, and it says what it
// left out. Nothing here recurses, so depth costs no stack; the time is linear in the
// input. No Qt: the sentences are the catalogue's, translated where the catalogue is.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "card/json.h"
#include "card/syntax_words.h"

namespace boundedtext {

struct Limits {
    // Spaces per level; 0 lays JSON out on one line, without white space.
    int indent = 2;
    // Containers nested deeper are shown as […] or {…}.
    std::size_t depth = 16;
    // Lines shown at most (plain text and laid-out JSON).
    std::size_t lines = 150;
    // Bytes shown at most, cut at the end of a line (or, on one line, between characters).
    std::size_t bytes = 12 * 1024;
    // Characters of one string, number or line of plain text shown at most.
    std::size_t tokenChars = 300;
};

struct Shown {
    std::string text;
    // What was left out, one sentence each; empty when the text is shown whole.
    std::vector<CatalogueSentence> omitted;
    bool whole() const { return omitted.empty(); }
};

// JSON text laid out as the canonical card layout does (members in their order, numbers
// as written, empty containers as [] and {}). Text that is not JSON is shown as plain.
Shown json(std::string_view text, const Limits& limits = {});
// A value laid out the same way.
Shown value(const Json& value, const Limits& limits = {});
// Any text, line by line.
Shown plain(std::string_view text, const Limits& limits = {});

// The catalogue's sentences for what was left out.
inline constexpr const char* kDeeperLeftOut = "嵌套超过 %s 层的部分显示为 …";
inline constexpr const char* kLongValueLeftOut = "超过 %s 个字符的值只显示了开头";
inline constexpr const char* kLongLineLeftOut = "超过 %s 个字符的行只显示了开头";
inline constexpr const char* kMoreLinesLeftOut = "只显示了前 %s 行，后面还有 %s 行";
inline constexpr const char* kMoreTextLeftOut = "只显示了前 %s 个字节，共 %s 个字节";

} // namespace boundedtext
