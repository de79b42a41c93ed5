/*
 * Builds CardError values whose path grows outward as a failure passes up through enclosing
 * readers. prefixed puts a key or "[i]" in front of the stored path, with '.' between segments
 * except before an index. An empty stored path stands for the object being read and appears as "$"
 * in what() and path(). describeJson gives a found value's compact JSON, cut to 60 bytes plus
 * "..." for messages.
 */
#include "card/card_error.h"

#include <string>

namespace {

constexpr std::size_t kDescribeLimit = 60;

// Examples: ("param", "line") gives "param.line"; ("children", "[2].param") gives
// "children[2].param"; ("id", "") gives "id".
std::string joinPath(std::string_view segment, const std::string& rest) {
    std::string path(segment);
    if (!rest.empty()) {
        if (rest.front() != '[') {
            path += '.';
        }
        path += rest;
    }
    return path;
}

} // namespace

// what() is fixed at construction with "$" for an empty path, but m_path stays empty. Later joins
// therefore never carry a "$" segment.
CardError::CardError(std::string path, std::string message)
    : std::runtime_error((path.empty() ? std::string("$") : path) + ": " + message),
      m_path(std::move(path)), m_message(std::move(message)) {}

std::string CardError::path() const {
    return m_path.empty() ? std::string("$") : m_path;
}

CardError CardError::prefixed(std::string_view segment) const {
    // Only the path changes; the message is reused, and a new what() is built by the constructor.
    return CardError(joinPath(segment, m_path), m_message);
}

CardError CardError::prefixed(std::size_t index) const {
    // Built step by step: GCC 12 misreads "[" + to_string(i) + "]" as overlapping copies.
    std::string segment(1, '[');
    segment += std::to_string(index);
    segment += ']';
    // prefixed(3) on path "param" gives "[3].param"; prefixing "list" to that then gives
    // "list[3].param".
    return prefixed(segment);
}

CardError CardError::expected(std::string path, std::string_view what, const Json& got) {
    return CardError(std::move(path),
                     "expected " + std::string(what) + ", got " + describeJson(got));
}

std::string describeJson(const Json& value) {
    std::string text = dumpCompact(value);
    if (text.size() <= kDescribeLimit) {
        return text;
    }
    std::size_t cut = kDescribeLimit;
    // Never split a UTF-8 sequence.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    text.resize(cut);
    return text + "...";
}
