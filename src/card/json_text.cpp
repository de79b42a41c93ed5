#include "card/json_text.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

// Builds the document like nlohmann's own DOM parser (which is not recursive) and stops
// at the first container deeper than the limit, before anything recursive (copy, dump,
// compare) can see the result.
class DepthLimitedSax {
public:
    DepthLimitedSax(Json& result, std::size_t maxDepth) : m_dom(result, false), m_max(maxDepth) {}

    bool null() { return m_dom.null(); }
    bool boolean(bool value) { return m_dom.boolean(value); }
    bool number_integer(Json::number_integer_t value) { return m_dom.number_integer(value); }
    bool number_unsigned(Json::number_unsigned_t value) { return m_dom.number_unsigned(value); }
    bool number_float(Json::number_float_t value, const std::string& text) {
        return m_dom.number_float(value, text);
    }
    bool string(std::string& value) { return m_dom.string(value); }
    bool binary(Json::binary_t& value) { return m_dom.binary(value); }
    bool key(std::string& value) { return m_dom.key(value); }
    bool start_object(std::size_t size) { return enter() && m_dom.start_object(size); }
    bool end_object() {
        --m_depth;
        return m_dom.end_object();
    }
    bool start_array(std::size_t size) { return enter() && m_dom.start_array(size); }
    bool end_array() {
        --m_depth;
        return m_dom.end_array();
    }
    bool parse_error(std::size_t position, const std::string& token,
                     const nlohmann::detail::exception& error) {
        m_error = error.what();
        // Where the offending token starts, for errors whose text carries no location.
        m_errorOffset = position >= token.size() ? position - token.size() : 0;
        return false;
    }

    bool tooDeep() const { return m_tooDeep; }
    const std::string& error() const { return m_error; }
    std::size_t errorOffset() const { return m_errorOffset; }

private:
    bool enter() {
        if (++m_depth > m_max) {
            m_tooDeep = true;
            return false;
        }
        return true;
    }

    nlohmann::detail::json_sax_dom_parser<Json> m_dom;
    std::size_t m_max;
    std::size_t m_depth = 0;
    bool m_tooDeep = false;
    std::string m_error;
    std::size_t m_errorOffset = 0;
};

struct Location {
    std::size_t line = 1;
    std::size_t column = 1;
};

Location locate(std::string_view text, std::size_t offset) {
    Location location;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++location.line;
            location.column = 1;
        } else {
            ++location.column;
        }
    }
    return location;
}

// Walks the brackets of text outside strings; open(offset, depth, object) returns false to
// stop, the walk then gives that offset (else the text's size).
template <typename Open, typename Close>
std::size_t walkBrackets(std::string_view text, Open open, Close close) {
    std::size_t depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (!open(i, ++depth, c == '{')) {
                return i;
            }
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
            close();
        }
    }
    return text.size();
}

// Offset of the first bracket that opens a container deeper than maxDepth. Only called
// after the parser stopped there, so everything before it is valid JSON.
std::size_t firstTooDeep(std::string_view text, std::size_t maxDepth) {
    return walkBrackets(
        text, [maxDepth](std::size_t, std::size_t depth, bool) { return depth <= maxDepth; },
        [] {});
}

// nlohmann's syntax errors read "[json.exception.parse_error.101] parse error at line L,
// column C: MESSAGE"; others (number overflow) carry no location, the fallback gives it.
JsonSyntaxError fromNlohmann(const std::string& what, Location fallback) {
    std::size_t line = fallback.line;
    std::size_t column = fallback.column;
    std::string message = what;
    const std::string marker = "at line ";
    const auto at = what.find(marker);
    if (at != std::string::npos) {
        const char* cursor = what.c_str() + at + marker.size();
        char* end = nullptr;
        line = std::strtoul(cursor, &end, 10);
        const std::string columnMarker = ", column ";
        if (end && std::string_view(end).substr(0, columnMarker.size()) == columnMarker) {
            column = std::strtoul(end + columnMarker.size(), &end, 10);
            if (end && *end == ':') {
                ++end;
            }
            while (end && *end == ' ') {
                ++end;
            }
            message = end ? std::string(end) : what;
        }
    } else {
        const auto bracket = what.find("] ");
        if (bracket != std::string::npos) {
            message = what.substr(bracket + 2);
        }
    }
    return JsonSyntaxError(std::max<std::size_t>(line, 1), std::max<std::size_t>(column, 1),
                           message);
}

} // namespace

JsonSyntaxError::JsonSyntaxError(std::size_t line, std::size_t column, std::string message)
    : std::runtime_error(std::to_string(line) + ":" + std::to_string(column) + ": " + message),
      m_line(line), m_column(column), m_message(std::move(message)) {}

Json parseCardText(std::string_view text, std::size_t maxDepth) {
    Json result;
    DepthLimitedSax sax(result, maxDepth);
    const bool ok = Json::sax_parse(text.begin(), text.end(), &sax);
    if (ok) {
        return result;
    }
    if (sax.tooDeep()) {
        const Location where = locate(text, firstTooDeep(text, maxDepth));
        throw JsonSyntaxError(where.line, where.column,
                              "nesting deeper than " + std::to_string(maxDepth) + " levels");
    }
    throw fromNlohmann(sax.error(), locate(text, sax.errorOffset()));
}

std::vector<OpenBracket> openBrackets(std::string_view text) {
    std::vector<OpenBracket> open;
    walkBrackets(
        text,
        [&open](std::size_t offset, std::size_t, bool object) {
            open.push_back(OpenBracket{object, offset});
            return true;
        },
        [&open] { open.pop_back(); });
    return open;
}

std::string formatCardText(const Json& card) {
    return card.dump(2, ' ', false, Json::error_handler_t::replace);
}
