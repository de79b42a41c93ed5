#pragma once
// How the card data language is written into a card: placeholders in strings, "$data" and
// "$when" on elements of arrays. The fill engine and the bot code generator read a card's
// template through these, so both find the same placeholders, the same errors and say them
// in the same words.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "card/fill/fill_expression.h"
#include "card/json.h"

namespace cardfill {

inline constexpr std::string_view kDataMember = "$data";
inline constexpr std::string_view kWhenMember = "$when";

// An element of an array that repeats or has a condition.
inline bool isControlled(const Json& element) {
    return element.is_object() && (element.contains(kDataMember) || element.contains(kWhenMember));
}

// The error of a "$data" or "$when" that is not on an element of an array.
std::string misplacedControl(std::string_view member);

// 1-based column in characters of a byte offset into a UTF-8 string; a stray byte that
// is no character counts as one.
std::size_t characterColumn(std::string_view text, std::size_t offset);

// A template path as diagnostics write it ("children[2].param.text"), one step longer for as
// long as it lives.
class PathTrail {
public:
    PathTrail(std::string& path, std::string_view key) : m_path(path), m_size(path.size()) {
        if (!path.empty()) {
            path += '.';
        }
        path += key;
    }
    PathTrail(std::string& path, std::size_t index) : m_path(path), m_size(path.size()) {
        path += '[';
        path += std::to_string(index);
        path += ']';
    }
    ~PathTrail() { m_path.resize(m_size); }
    PathTrail(const PathTrail&) = delete;
    PathTrail& operator=(const PathTrail&) = delete;

private:
    std::string& m_path;
    std::size_t m_size;
};

// Where the reading of a string stopped: a placeholder that is not closed, from begin (its
// "$") to the end of the string.
struct UnclosedPlaceholder {
    std::size_t begin;
    SyntaxError error; // offset into the string
};

// Reads a string in order: literal(run) for the text between placeholders ("$${" gives the
// run "${", a "$" that starts no placeholder stays), placeholder(begin, end) for each
// "${...}" (bytes [begin, end), end just after its "}"). Stops at a placeholder that is not
// closed.
template <class Literal, class Placeholder>
std::optional<UnclosedPlaceholder> readTemplateText(const std::string& text, Literal&& literal,
                                                    Placeholder&& placeholder) {
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t dollar = text.find('$', i);
        if (dollar == std::string::npos) {
            literal(std::string_view(text).substr(i));
            break;
        }
        literal(std::string_view(text).substr(i, dollar - i));
        if (text.compare(dollar, 3, "$${") == 0) {
            literal(std::string_view("${"));
            i = dollar + 3;
            continue;
        }
        if (text.compare(dollar, 2, "${") != 0) {
            literal(std::string_view("$"));
            i = dollar + 1;
            continue;
        }
        std::size_t end = 0;
        try {
            end = placeholderEnd(text, dollar + 2, dollar);
        } catch (const SyntaxError& error) {
            return UnclosedPlaceholder{dollar, error};
        }
        placeholder(dollar, end);
        i = end;
    }
    return std::nullopt;
}

// The expression of a "$data" or "$when" member, whose value must be exactly one
// placeholder: its source (the text between "${" and "}"), or why not: a syntax error in the
// string (offset into it) or a sentence.
struct ControlSource {
    std::optional<std::string_view> source;
    std::optional<SyntaxError> syntax;
    std::string problem;
};
ControlSource controlSource(const Json& value, std::string_view member);

} // namespace cardfill
