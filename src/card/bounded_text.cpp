#include "card/bounded_text.h"

#include <algorithm>
#include <string>

namespace boundedtext {

namespace {

// Length of the character that starts with byte c (a broken lead byte counts as one).
std::size_t charLength(unsigned char c) {
    if (c >= 0xF0)
        return 4;
    if (c >= 0xE0)
        return 3;
    if (c >= 0xC0)
        return 2;
    return 1;
}

// The byte offset after `count` characters of text, or npos when it has no more. An
// escape sequence of JSON (\n, \u00e9) counts as one character when `escapes` is set, so
// a cut never falls inside one.
std::size_t afterChars(std::string_view text, std::size_t count, bool escapes) {
    std::size_t i = 0;
    for (std::size_t n = 0; n < count; ++n) {
        if (i >= text.size())
            return std::string_view::npos;
        if (escapes && text[i] == '\\' && i + 1 < text.size())
            i += text[i + 1] == 'u' ? 6 : 2;
        else
            i += charLength(static_cast<unsigned char>(text[i]));
    }
    return std::min(i, text.size());
}

std::string number(std::size_t n) {
    return std::to_string(n);
}

const std::string kEllipsis = "\xE2\x80\xA6"; // …

// Lays out a stream of JSON tokens. Counts on past its bounds, so it can say how much more
// there was.
class Printer {
public:
    explicit Printer(const Limits& limits) : m_limits(limits) {}

    void open(bool object) {
        if (m_skip > 0) {
            ++m_skip;
            return;
        }
        beginItem();
        if (m_levels.size() >= m_limits.depth) {
            put(object ? "{" + kEllipsis + "}" : "[" + kEllipsis + "]");
            m_skip = 1;
            m_deeper = true;
            return;
        }
        put(object ? "{" : "[");
        m_levels.push_back({object, true});
    }

    void close() {
        if (m_skip > 0) {
            --m_skip;
            return;
        }
        const Level level = m_levels.back();
        m_levels.pop_back();
        if (!level.empty)
            newline();
        put(level.object ? "}" : "]");
    }

    void key(std::string_view quoted) {
        if (m_skip > 0)
            return;
        beginItem();
        put(cut(quoted));
        put(m_limits.indent > 0 ? ": " : ":");
        m_afterKey = true;
    }

    void scalar(std::string_view token) {
        if (m_skip > 0)
            return;
        beginItem();
        put(cut(token));
    }

    Shown finish() {
        Shown shown;
        if (m_deeper)
            shown.omitted.push_back({kDeeperLeftOut, {number(m_limits.depth)}});
        if (m_longValue)
            shown.omitted.push_back({kLongValueLeftOut, {number(m_limits.tokenChars)}});
        if (m_full) {
            if (m_limits.indent > 0) {
                m_text += "\n" + kEllipsis;
                shown.omitted.push_back(
                    {kMoreLinesLeftOut, {number(m_shownLines), number(m_lines - m_shownLines)}});
            } else {
                m_text += kEllipsis;
                shown.omitted.push_back(
                    {kMoreTextLeftOut, {number(m_shownBytes), number(m_totalBytes)}});
            }
        }
        shown.text = std::move(m_text);
        return shown;
    }

private:
    struct Level {
        bool object;
        bool empty;
    };

    // Separator and line of an item of the open container; a member's value follows its
    // name on the same line.
    void beginItem() {
        if (m_afterKey) {
            m_afterKey = false;
            return;
        }
        if (m_levels.empty())
            return;
        Level& level = m_levels.back();
        if (!level.empty)
            put(",");
        level.empty = false;
        newline();
    }

    void newline() {
        if (m_limits.indent <= 0)
            return;
        ++m_lines;
        if (m_full)
            return;
        if (m_lines > m_limits.lines || m_text.size() >= m_limits.bytes) {
            m_full = true;
            m_shownLines = m_lines - 1;
            return;
        }
        m_text += '\n';
        m_text.append(m_levels.size() * std::size_t(m_limits.indent), ' ');
    }

    void put(std::string_view text) {
        m_totalBytes += text.size();
        if (m_full)
            return;
        if (m_limits.indent <= 0 && m_text.size() + text.size() > m_limits.bytes) {
            // On one line the cut falls between characters.
            std::size_t end = m_limits.bytes - std::min(m_limits.bytes, m_text.size());
            while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
                --end;
            m_text.append(text.substr(0, end));
            m_shownBytes = m_text.size();
            m_full = true;
            return;
        }
        m_text.append(text);
    }

    std::string cut(std::string_view token) {
        const bool quoted = !token.empty() && token.front() == '"';
        // The quotes are no characters of the value.
        const std::string_view inner = quoted ? token.substr(1, token.size() - 2) : token;
        const std::size_t end = afterChars(inner, m_limits.tokenChars, quoted);
        if (end == std::string_view::npos || end >= inner.size())
            return std::string(token);
        m_longValue = true;
        std::string out = quoted ? "\"" : "";
        out.append(inner.substr(0, end));
        out += kEllipsis;
        if (quoted)
            out += '"';
        return out;
    }

    const Limits& m_limits;
    std::string m_text;
    std::vector<Level> m_levels;
    // Inside a container too deep to show: its nesting below the one shown as […].
    std::size_t m_skip = 0;
    bool m_afterKey = false;
    bool m_deeper = false;
    bool m_longValue = false;
    bool m_full = false;
    std::size_t m_lines = 1;
    std::size_t m_shownLines = 0;
    std::size_t m_totalBytes = 0;
    std::size_t m_shownBytes = 0;
};

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// A string's token: its text, escaped, with quotes; of a long one a little more than can
// be shown, so the printer still sees that it is cut.
std::string quotedPrefix(const std::string& text, std::size_t chars) {
    const std::size_t end = afterChars(text, chars + 1, false);
    return dumpCompact(Json(end == std::string_view::npos ? text : text.substr(0, end)));
}

std::string scalarText(const Json& value, std::size_t chars) {
    if (value.is_string())
        return quotedPrefix(value.get_ref<const std::string&>(), chars);
    return dumpCompact(value);
}

} // namespace

Shown json(std::string_view text, const Limits& limits) {
    // The library's acceptor keeps its own stack of containers: any depth is safe here.
    if (!Json::accept(text))
        return plain(text, limits);
    Printer printer(limits);
    // Only whether each open container is an object matters: it says what follows ",".
    std::vector<bool> objects;
    bool expectKey = false;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (isSpace(c)) {
            ++i;
        } else if (c == '{' || c == '[') {
            printer.open(c == '{');
            objects.push_back(c == '{');
            expectKey = c == '{';
            ++i;
        } else if (c == '}' || c == ']') {
            printer.close();
            objects.pop_back();
            ++i;
        } else if (c == ',') {
            expectKey = !objects.empty() && objects.back();
            ++i;
        } else if (c == ':') {
            expectKey = false;
            ++i;
        } else if (c == '"') {
            std::size_t end = i + 1;
            while (end < text.size() && text[end] != '"')
                end += text[end] == '\\' ? 2 : 1;
            const std::string_view token = text.substr(i, end + 1 - i);
            if (expectKey)
                printer.key(token);
            else
                printer.scalar(token);
            i = end + 1;
        } else {
            std::size_t end = i;
            while (end < text.size() && !isSpace(text[end]) && text[end] != ',' &&
                   text[end] != ']' && text[end] != '}')
                ++end;
            printer.scalar(text.substr(i, end - i));
            i = end;
        }
    }
    return printer.finish();
}

Shown value(const Json& root, const Limits& limits) {
    Printer printer(limits);
    struct Frame {
        const Json* node;
        Json::const_iterator next;
    };
    std::vector<Frame> open;
    const auto start = [&](const Json& item) {
        if (item.is_object() || item.is_array()) {
            printer.open(item.is_object());
            open.push_back({&item, item.cbegin()});
        } else {
            printer.scalar(scalarText(item, limits.tokenChars));
        }
    };
    start(root);
    while (!open.empty()) {
        Frame& frame = open.back();
        if (frame.next == frame.node->cend()) {
            printer.close();
            open.pop_back();
            continue;
        }
        const Json& item = *frame.next;
        if (frame.node->is_object())
            printer.key(quotedPrefix(frame.next.key(), limits.tokenChars));
        // Before start(), which may grow the stack under the frame.
        ++frame.next;
        start(item);
    }
    return printer.finish();
}

Shown plain(std::string_view text, const Limits& limits) {
    Shown shown;
    std::size_t lines = 0;
    std::size_t shownLines = 0;
    bool full = false;
    bool longLine = false;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        ++lines;
        start = next;
        if (full)
            continue;
        if (shownLines >= limits.lines || shown.text.size() >= limits.bytes) {
            full = true;
            continue;
        }
        if (shownLines > 0)
            shown.text += '\n';
        const std::size_t cut = afterChars(line, limits.tokenChars, false);
        if (cut != std::string_view::npos && cut < line.size()) {
            shown.text.append(line.substr(0, cut));
            shown.text += kEllipsis;
            longLine = true;
        } else {
            shown.text.append(line);
        }
        ++shownLines;
    }
    if (longLine)
        shown.omitted.push_back({kLongLineLeftOut, {number(limits.tokenChars)}});
    if (full) {
        shown.text += "\n" + kEllipsis;
        shown.omitted.push_back(
            {kMoreLinesLeftOut, {number(shownLines), number(lines - shownLines)}});
    }
    return shown;
}

} // namespace boundedtext
