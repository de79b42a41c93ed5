#include "editor/json_pane/json_locator.h"

#include "card/json.h"

#include <charconv>
#include <system_error>

#include <functional>

namespace jsonpane {

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isDelimiter(char c) {
    return isSpace(c) || c == ',' || c == ':' || c == '{' || c == '}' || c == '[' || c == ']' ||
           c == '"';
}

std::string unescape(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\\' && i + 1 < raw.size()) {
            ++i;
            switch (raw[i]) {
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            default:
                out += raw[i];
            }
        } else {
            out += raw[i];
        }
    }
    return out;
}

bool samePath(const Path& a, const Path& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].index != b[i].index || (a[i].index < 0 && a[i].key != b[i].key)) {
            return false;
        }
    }
    return true;
}

// One tolerant pass over JSON text: containers on a stack, each value reported with its
// path. Nothing is ever refused; a stray character is stepped over. Containers deeper than
// any card may nest are stepped through without frames or values: every frame holds its
// path, so tracking them all would make a walk quadratic in the depth, and text nested
// thousands deep (a pasted bot answer, a hostile data file) would stall the pane on every
// hover and key.
class Walker {
public:
    struct Open {
        Frame frame;
        std::string key; // the member being read (objects)
        std::optional<Span> keySpan;
        bool expectKey = true;
        long index = 0;             // the element being read (arrays)
        std::optional<Span> ownKey; // this container's own member name in its parent
    };

    explicit Walker(std::string_view text) : m_text(text) {}

    // Called for every value once it is complete; return false to stop.
    std::function<bool(const Path&, const std::optional<Span>& key, Span value)> onValue;
    // Called before each token; return false to stop.
    std::function<bool(Span token, bool isString, bool isKey, bool terminated)> onToken;
    // Called when a container closes, with its final contents.
    std::function<void(const Frame&)> onClose;

    const std::vector<Open>& stack() const { return m_stack; }

    void run() {
        const std::size_t n = m_text.size();
        std::size_t i = 0;
        while (i < n) {
            const char c = m_text[i];
            if (isSpace(c)) {
                ++i;
                continue;
            }
            if (c == '"') {
                std::size_t j = i + 1;
                bool terminated = false;
                while (j < n && m_text[j] != '\n') {
                    if (m_text[j] == '\\') {
                        j += 2;
                        continue;
                    }
                    if (m_text[j] == '"') {
                        terminated = true;
                        break;
                    }
                    ++j;
                }
                j = std::min(j, n);
                const Span token{i, terminated ? j + 1 : j};
                const bool isKey = m_untracked == 0 && !m_stack.empty() &&
                                   m_stack.back().frame.object && m_stack.back().expectKey;
                if (onToken && !onToken(token, true, isKey, terminated)) {
                    return;
                }
                if (m_untracked > 0) {
                    i = token.end;
                    continue;
                }
                const std::string content = unescape(m_text.substr(i + 1, j - i - 1));
                if (isKey) {
                    Open& top = m_stack.back();
                    top.key = content;
                    top.keySpan = token;
                    top.expectKey = false;
                    top.frame.keys.push_back(content);
                } else if (!scalar(token, &content)) {
                    return;
                }
                i = token.end;
                continue;
            }
            if (c == '{' || c == '[') {
                if (onToken && !onToken(Span{i, i + 1}, false, false, true)) {
                    return;
                }
                if (m_untracked > 0 || m_stack.size() >= kTrackedDepth) {
                    ++m_untracked;
                    ++i;
                    continue;
                }
                Open open;
                open.frame.object = c == '{';
                open.frame.begin = i;
                Path path;
                std::optional<Span> key;
                valuePath(path, key);
                open.frame.path = std::move(path);
                open.ownKey = key;
                m_stack.push_back(std::move(open));
                ++i;
                continue;
            }
            if (c == '}' || c == ']') {
                if (onToken && !onToken(Span{i, i + 1}, false, false, true)) {
                    return;
                }
                if (m_untracked > 0) {
                    --m_untracked;
                    ++i;
                    continue;
                }
                if (!m_stack.empty()) {
                    Open closed = std::move(m_stack.back());
                    m_stack.pop_back();
                    closed.frame.end = i + 1;
                    if (onClose) {
                        onClose(closed.frame);
                    }
                    if (onValue && !onValue(closed.frame.path, closed.ownKey,
                                            Span{closed.frame.begin, i + 1})) {
                        return;
                    }
                }
                ++i;
                continue;
            }
            if (c == ':') {
                if (m_untracked == 0 && !m_stack.empty() && m_stack.back().frame.object) {
                    m_stack.back().expectKey = false;
                }
                ++i;
                continue;
            }
            if (c == ',') {
                if (m_untracked == 0 && !m_stack.empty()) {
                    Open& top = m_stack.back();
                    if (top.frame.object) {
                        top.expectKey = true;
                        top.key.clear();
                        top.keySpan.reset();
                    } else {
                        ++top.index;
                    }
                }
                ++i;
                continue;
            }
            std::size_t j = i;
            while (j < n && !isDelimiter(m_text[j])) {
                ++j;
            }
            const Span token{i, j};
            if (onToken && !onToken(token, false, false, true)) {
                return;
            }
            if (m_untracked == 0 && !scalar(token, nullptr)) {
                return;
            }
            i = j;
        }
    }

private:
    // The path of a value starting now; false when it belongs nowhere (no member name).
    bool valuePath(Path& path, std::optional<Span>& key) const {
        if (m_stack.empty()) {
            return true;
        }
        const Open& top = m_stack.back();
        path = top.frame.path;
        if (top.frame.object) {
            if (!top.keySpan) {
                return false;
            }
            path.push_back(Segment{top.key, -1});
            key = top.keySpan;
        } else {
            path.push_back(Segment{{}, top.index});
        }
        return true;
    }

    bool scalar(Span token, const std::string* text) {
        Path path;
        std::optional<Span> key;
        if (!valuePath(path, key)) {
            return true;
        }
        if (text && !m_stack.empty() && m_stack.back().frame.object) {
            m_stack.back().frame.texts[m_stack.back().key] = *text;
        }
        return !onValue || onValue(path, key, token);
    }

    // A little beyond what the card reader accepts, so its "too deep" error still has a
    // place to point at.
    static constexpr std::size_t kTrackedDepth = kMaxNestingDepth + 8;

    std::string_view m_text;
    std::vector<Open> m_stack;
    std::size_t m_untracked = 0; // containers open beyond kTrackedDepth
};

Context capture(const Walker& walker, std::string_view text, std::size_t position,
                std::optional<Span> token, bool isString, bool isKey) {
    Context context;
    for (const auto& open : walker.stack()) {
        Frame frame = open.frame;
        frame.end = text.size();
        context.frames.push_back(std::move(frame));
    }
    if (walker.stack().empty()) {
        return context;
    }
    const auto& top = walker.stack().back();
    context.token = token;
    if (token) {
        context.tokenIsKey = isKey;
        if (isKey) {
            context.place = Context::Place::key;
            const std::size_t from = token->begin + 1;
            context.typed = std::string(text.substr(from, position > from ? position - from : 0));
        } else {
            context.place = Context::Place::value;
            context.key = top.frame.object ? top.key : std::string();
        }
        context.tokenIsKey = isKey && isString;
        return context;
    }
    if (top.frame.object) {
        context.place = top.expectKey ? Context::Place::key : Context::Place::value;
        context.key = top.expectKey ? std::string() : top.key;
    } else {
        context.place = Context::Place::value;
    }
    return context;
}

Context contextNear(std::string_view text, std::size_t position, bool hover) {
    Walker walker(text);
    std::optional<Context> captured;
    walker.onToken = [&](Span token, bool isString, bool isKey, bool terminated) {
        if (hover) {
            if (position < token.begin) {
                captured = capture(walker, text, position, std::nullopt, false, false);
                return true;
            }
            if (position < token.end) {
                captured = capture(walker, text, position, token, isString, isKey);
            }
        } else {
            if (position <= token.begin) {
                captured = capture(walker, text, position, std::nullopt, false, false);
                return true;
            }
            const bool openEnded = !isString || !terminated;
            const bool bracket =
                token.end == token.begin + 1 &&
                std::string_view("{}[]").find(text[token.begin]) != std::string_view::npos;
            if (!bracket && (position < token.end || (position == token.end && openEnded))) {
                captured = capture(walker, text, position, token, isString, isKey);
            }
        }
        return true;
    };
    walker.onClose = [&](const Frame& frame) {
        if (!captured) {
            return;
        }
        for (auto& known : captured->frames) {
            if (known.begin == frame.begin) {
                known.keys = frame.keys;
                known.texts = frame.texts;
                known.end = frame.end;
            }
        }
    };
    // Stop looking once the position is behind us, but keep walking for the contents of
    // the containers around it (a node's "type" may come after its "param").
    auto onToken = walker.onToken;
    walker.onToken = [&, onToken](Span token, bool isString, bool isKey, bool terminated) {
        return captured ? true : onToken(token, isString, isKey, terminated);
    };
    walker.run();
    if (!captured) {
        captured = capture(walker, text, position, std::nullopt, false, false);
    } else {
        for (auto& known : captured->frames) {
            for (const auto& open : walker.stack()) {
                if (open.frame.begin == known.begin) {
                    known.keys = open.frame.keys;
                    known.texts = open.frame.texts;
                }
            }
        }
    }
    return *captured;
}

} // namespace

namespace {

// The index of an element written "[digits]" at i, with next set after its "]"; nothing
// when there is none there (a "[" inside a member name, or a number no index can be).
std::optional<long> indexAt(std::string_view text, std::size_t i, std::size_t& next) {
    if (i >= text.size() || text[i] != '[') {
        return std::nullopt;
    }
    const std::size_t close = text.find(']', i);
    if (close == std::string_view::npos || close == i + 1) {
        return std::nullopt;
    }
    long index = 0;
    const char* first = text.data() + i + 1;
    const char* last = text.data() + close;
    const auto [end, error] = std::from_chars(first, last, index);
    if (error != std::errc() || end != last || *first == '-' || *first == '+') {
        return std::nullopt;
    }
    next = close + 1;
    return index;
}

} // namespace

// Member names may hold any character, "." and "[" too: such a name cannot be told from a
// path of several parts, but it never stops the reading of the path.
Path parsePath(std::string_view text) {
    Path path;
    if (text == "$") {
        return path;
    }
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '.') {
            ++i;
            continue;
        }
        std::size_t next = i;
        if (const auto index = indexAt(text, i, next)) {
            path.push_back(Segment{{}, *index});
            i = next;
            continue;
        }
        std::size_t end = i + 1;
        while (end < text.size() && text[end] != '.' && !indexAt(text, end, next)) {
            ++end;
        }
        path.push_back(Segment{std::string(text.substr(i, end - i)), -1});
        i = end;
    }
    return path;
}

std::string pathText(const Path& path) {
    std::string text;
    for (const auto& segment : path) {
        if (segment.index >= 0) {
            text += "[" + std::to_string(segment.index) + "]";
        } else {
            if (!text.empty()) {
                text += '.';
            }
            text += segment.key;
        }
    }
    return text.empty() ? std::string("$") : text;
}

std::optional<Located> locate(std::string_view text, const Path& path) {
    Walker walker(text);
    std::optional<Located> found;
    walker.onValue = [&](const Path& at, const std::optional<Span>& key, Span value) {
        if (samePath(at, path)) {
            found = Located{key, value};
            return false;
        }
        return true;
    };
    walker.run();
    if (!found) {
        // An unclosed container still has a place to point at.
        for (const auto& open : walker.stack()) {
            if (samePath(open.frame.path, path)) {
                found = Located{open.ownKey, Span{open.frame.begin, open.frame.begin + 1}};
            }
        }
    }
    return found;
}

Context contextAt(std::string_view text, std::size_t position) {
    return contextNear(text, position, false);
}

Context tokenAt(std::string_view text, std::size_t position) {
    return contextNear(text, position, true);
}

namespace {

// A scan over text that parsed: strings skipped whole, brackets counted.
struct RootScan {
    std::string_view text;
    std::size_t at = 0;

    void blank() {
        while (at < text.size() &&
               (text[at] == ' ' || text[at] == '\n' || text[at] == '\r' || text[at] == '\t'))
            ++at;
    }
    // Past a string starting at a quote; false when it does not end.
    bool string() {
        for (++at; at < text.size(); ++at) {
            if (text[at] == '\\')
                ++at;
            else if (text[at] == '"')
                return ++at, true;
        }
        return false;
    }
    // Past one value; false when the text ends inside it.
    bool value() {
        if (at >= text.size())
            return false;
        if (text[at] == '"')
            return string();
        if (text[at] != '{' && text[at] != '[') {
            const std::size_t from = at;
            while (at < text.size() && text[at] != ',' && text[at] != '}' && text[at] != ']' &&
                   text[at] != ' ' && text[at] != '\n' && text[at] != '\r' && text[at] != '\t')
                ++at;
            // A stray closing bracket is no value: the scan would stand still on it.
            return at > from;
        }
        std::size_t depth = 0;
        while (at < text.size()) {
            const char c = text[at];
            if (c == '"') {
                if (!string())
                    return false;
                continue;
            }
            if (c == '{' || c == '[')
                ++depth;
            else if ((c == '}' || c == ']') && --depth == 0)
                return ++at, true;
            ++at;
        }
        return false;
    }
};

} // namespace

std::optional<std::vector<Span>> rootChildren(std::string_view text) {
    RootScan scan{text};
    scan.blank();
    if (scan.at >= text.size() || text[scan.at] != '{')
        return std::nullopt;
    ++scan.at;
    std::optional<std::vector<Span>> found;
    bool seen = false;
    for (;;) {
        scan.blank();
        if (scan.at >= text.size())
            return std::nullopt;
        if (text[scan.at] == '}')
            return found;
        if (text[scan.at] == ',') {
            ++scan.at;
            continue;
        }
        if (text[scan.at] != '"')
            return std::nullopt;
        const std::size_t keyBegin = scan.at;
        if (!scan.string())
            return std::nullopt;
        const std::string_view key = text.substr(keyBegin, scan.at - keyBegin);
        // A name written with escapes may be "children" too: such text is left to the reader.
        if (key.find('\\') != std::string_view::npos)
            return std::nullopt;
        const bool children = key == "\"children\"";
        scan.blank();
        if (scan.at >= text.size() || text[scan.at] != ':')
            return std::nullopt;
        ++scan.at;
        scan.blank();
        if (children) {
            // Named twice, the last one counts: such text is left to the reader.
            if (seen)
                return std::nullopt;
            seen = true;
        }
        if (!children || scan.at >= text.size() || text[scan.at] != '[') {
            if (!scan.value())
                return std::nullopt;
            continue;
        }
        found.emplace();
        ++scan.at;
        for (;;) {
            scan.blank();
            if (scan.at >= text.size())
                return std::nullopt;
            if (text[scan.at] == ']') {
                ++scan.at;
                break;
            }
            if (text[scan.at] == ',') {
                ++scan.at;
                continue;
            }
            const std::size_t begin = scan.at;
            if (!scan.value())
                return std::nullopt;
            found->push_back(Span{begin, scan.at});
        }
    }
}

} // namespace jsonpane
