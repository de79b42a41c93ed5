#pragma once
// Turning card text into Json without letting hostile input exhaust the stack.

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "card/json.h"

// Text that is not JSON, or nests deeper than allowed. line and column are 1-based;
// column counts bytes.
class JsonSyntaxError : public std::runtime_error {
public:
    JsonSyntaxError(std::size_t line, std::size_t column, std::string message);
    std::size_t line() const { return m_line; }
    std::size_t column() const { return m_column; }
    const std::string& message() const { return m_message; }

private:
    std::size_t m_line;
    std::size_t m_column;
    std::string m_message;
};

// Parses JSON text (UTF-8). Containers nested deeper than maxDepth are rejected before
// anything recursive touches them. Throws JsonSyntaxError.
Json parseCardText(std::string_view text, std::size_t maxDepth = kMaxNestingDepth);

// A container still open at the end of a text: where its bracket is.
struct OpenBracket {
    bool object = true; // "{", else "["
    std::size_t offset = 0;
};
// The containers open at the end of text, outermost first. Exact for text that is JSON as
// far as it goes (a text that ends too early); brackets inside strings do not count.
std::vector<OpenBracket> openBrackets(std::string_view text);

// The canonical layout of a card's text: two-space indentation, members in their order,
// numbers as read (1.0 stays 1.0). The editor's JSON pane shows exactly this; card files
// hold it followed by one newline.
std::string formatCardText(const Json& card);
