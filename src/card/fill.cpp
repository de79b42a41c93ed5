/*
 * Fills a card template with data. Strings holding "${...}" placeholders get the values those
 * placeholders evaluate to, and array elements carrying "$data" or "$when" are repeated over data
 * or kept only when a condition holds. fill creates a Filler, which walks the card recursively
 * through fillValue, fillString and expandElement. Each placeholder is read and evaluated in one
 * pass by Expression, which looks names up through a chain of Scope records down to the whole data
 * set. The Filler keeps a running path for messages, a shared work counter and a set of messages
 * already given. Local problems become diagnostics and leave the text as written; passing the work
 * or nesting limit throws FillStopped, and fill then returns the card unfilled.
 */
#include "card/fill.h"

#include <charconv>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "card/card_error.h"

namespace cardfill {

namespace {

// These two member names mark an array element as a repetition or a condition. On any other object
// they are reported and dropped from the output.
constexpr std::string_view kDataMember = "$data";
constexpr std::string_view kWhenMember = "$when";

// Where a placeholder looks names up: the copy a repetition is making, the copies around
// it, and at the bottom the whole data set.
struct Scope {
    // Names are looked up in this value only when it is an object; a scope over a number or an
    // array contributes nothing to lookUp.
    const Json* value = nullptr;
    std::optional<std::size_t> index; // "$index"; none outside repetitions
    // The enclosing scope. The bottom scope built by fill has none, so the lookUp loop ends after
    // it.
    const Scope* parent = nullptr;
};

// Any problem that stops the whole fill; the card is then given back unfilled.
struct FillStopped {
    // Becomes the last diagnostic, an error at path "$", added by fill.
    std::string message;
};

// A syntax error inside "${...}": offset in bytes from the start of the expression.
struct SyntaxError {
    // Relative to the expression inside "${...}". Callers add the placeholder's start plus 2 to
    // get an offset into the whole string before converting it to a column.
    std::size_t offset;
    std::string message;
};

bool isNameStart(unsigned char c) {
    // Every byte from 0x80 up counts, so UTF-8 names such as Chinese member names can be written
    // without quotes. Digits may follow a name's start but never begin it.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80;
}

bool isNameChar(unsigned char c) {
    return isNameStart(c) || (c >= '0' && c <= '9');
}

bool isSpace(char c) {
    // Vertical tab and form feed are not spaces here, so they show up as unexpected tokens.
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// 1-based column in characters of a byte offset into a UTF-8 string; a stray byte that
// is no character counts as one.
std::size_t characterColumn(std::string_view text, std::size_t offset) {
    std::size_t column = 1;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        // Bytes of the form 10xxxxxx continue a UTF-8 character, so only lead bytes and ASCII
        // advance the column. For "下x", "下" takes bytes 0–2, so offset 3 (the "x") gives column 2.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            ++column;
        }
    }
    return column;
}

// Adds a member to an object being built from one whose names are unique already: appended
// in order, without the ordered map's linear search for an existing name, so an object of
// many members fills in linear time.
void appendMember(Json& object, const std::string& name, Json value) {
    // Callers must keep names unique. The source object's names already are, and fillValue and
    // expandElement only skip members of it, never add new ones.
    object.get_ref<Json::object_t&>().push_back({name, std::move(value)});
}

// A value that is not there is false. So are null, false, numeric zero, an empty text and an empty
// array or object. Any other value is true, including the text "0" or "false", because it is not
// empty.
bool truthy(const Json* value) {
    if (!value) {
        return false;
    }
    switch (value->type()) {
    case Json::value_t::null:
        return false;
    case Json::value_t::boolean:
        return value->get<bool>();
    case Json::value_t::number_integer:
        return value->get<std::int64_t>() != 0;
    case Json::value_t::number_unsigned:
        return value->get<std::uint64_t>() != 0;
    case Json::value_t::number_float:
        return value->get<double>() != 0.0;
    case Json::value_t::string:
        return !value->get_ref<const std::string&>().empty();
    case Json::value_t::array:
    case Json::value_t::object:
        return !value->empty();
    default:
        return true;
    }
}

// A value met while evaluating: one found in the data (ref), or one made by the
// expression (a literal, a comparison). Neither: the path found nothing.
struct Value {
    // Points into the data set, so it is valid only as long as that data is alive.
    const Json* ref = nullptr;
    std::optional<Json> made;

    static Value of(Json json) {
        Value v;
        v.made = std::move(json);
        return v;
    }
    // A made value takes precedence. A Value with neither a ref nor a made value counts as
    // missing.
    const Json* get() const { return made ? &*made : ref; }
    bool missing() const { return !get(); }
};

// Reads one expression and evaluates it as it goes (there is no tree to keep, and nothing
// to recurse over but parentheses, whose depth is bounded).
class Expression {
public:
    Expression(std::string_view source, const Scope& scope, const Json& root)
        : m_src(source), m_scope(scope), m_root(root) {}

    // The whole source must be one expression: "a b" fails at "b" with "unexpected", and a
    // placeholder holding only spaces is reported as empty.
    Value evaluate() {
        skipSpace();
        if (atEnd()) {
            throw SyntaxError{m_pos, "the placeholder is empty"};
        }
        Value value = parseOr(0);
        skipSpace();
        if (!atEnd()) {
            throw SyntaxError{m_pos, "unexpected " + describeToken() + " after the expression"};
        }
        return value;
    }

    // The first path that found nothing, as written; empty when all were found.
    const std::string& firstMissing() const { return m_missing; }

private:
    bool atEnd() const { return m_pos >= m_src.size(); }
    char peek(std::size_t ahead = 0) const {
        // Past the end this yields '\0', so the character tests that call it simply fail at the
        // end instead of reading out of range.
        return m_pos + ahead < m_src.size() ? m_src[m_pos + ahead] : '\0';
    }
    void skipSpace() {
        while (!atEnd() && isSpace(m_src[m_pos])) {
            ++m_pos;
        }
    }
    // Skips space and then matches the token literally. A single "|" is therefore no operator; it
    // is left unread, and evaluate rejects it as an unexpected token.
    bool take(std::string_view token) {
        skipSpace();
        if (m_src.substr(m_pos, token.size()) == token) {
            m_pos += token.size();
            return true;
        }
        return false;
    }

    std::string describeToken() const {
        if (atEnd()) {
            return "the end";
        }
        std::size_t end = m_pos + 1;
        // Extends over continuation bytes, so a multi-byte character is quoted whole in the
        // message rather than cut in the middle.
        while (end < m_src.size() && (static_cast<unsigned char>(m_src[end]) & 0xC0) == 0x80) {
            ++end;
        }
        return "\"" + std::string(m_src.substr(m_pos, end - m_pos)) + "\"";
    }

    // Precedence runs from || (lowest) through && and comparisons to unary "!". Both sides are
    // always evaluated, so a missing path on the right still sets firstMissing when the left is
    // already true. The result is a boolean, not an operand: "a || 'x'" gives true, not a's value.
    Value parseOr(std::size_t depth) {
        Value left = parseAnd(depth);
        while (take("||")) {
            const bool l = truthy(left.get());
            const bool r = truthy(parseAnd(depth).get());
            left = Value::of(Json(l || r));
        }
        return left;
    }

    // Same shape as parseOr, one level tighter: "a || b && c" groups as a || (b && c).
    Value parseAnd(std::size_t depth) {
        Value left = parseComparison(depth);
        while (take("&&")) {
            const bool l = truthy(left.get());
            const bool r = truthy(parseComparison(depth).get());
            left = Value::of(Json(l && r));
        }
        return left;
    }

    // The comparison at the cursor, or "".
    std::string_view comparisonOperator() {
        skipSpace();
        // The two-character operators are tried first, so "<=" is not read as "<" followed by a
        // stray "=". The cursor is not moved; the caller advances it past the operator.
        for (std::string_view op : {"==", "!=", "<=", ">=", "<", ">"}) {
            if (m_src.substr(m_pos, op.size()) == op) {
                return op;
            }
        }
        return {};
    }

    // A single comparison at most, giving a boolean. Without an operator, the operand passes
    // through unchanged, keeping its type.
    Value parseComparison(std::size_t depth) {
        Value left = parseUnary(depth);
        const std::string_view op = comparisonOperator();
        if (op.empty()) {
            return left;
        }
        m_pos += op.size();
        Value right = parseUnary(depth);
        if (!comparisonOperator().empty()) {
            throw SyntaxError{m_pos, "comparisons do not chain; use parentheses"};
        }
        return Value::of(Json(compare(op, left.get(), right.get())));
    }

    static bool compare(std::string_view op, const Json* a, const Json* b) {
        // A value that is not there compares as null.
        static const Json null;
        // A missing operand compares as null, so "x == null" is true when x is absent.
        const Json& l = a ? *a : null;
        const Json& r = b ? *b : null;
        if (op == "==") {
            return l == r;
        }
        if (op == "!=") {
            return l != r;
        }
        // Order only between two numbers or two texts; anything else is simply false.
        const bool numbers = l.is_number() && r.is_number();
        const bool texts = l.is_string() && r.is_string();
        if (!numbers && !texts) {
            return false;
        }
        if (op == "<") {
            return l < r;
        }
        if (op == "<=") {
            return l <= r;
        }
        if (op == ">") {
            return l > r;
        }
        return l >= r;
    }

    // Any number of "!" collapse by parity: "!!x" gives truthy(x) as a boolean. With none, the
    // operand is returned as it is, not converted to a boolean.
    Value parseUnary(std::size_t depth) {
        bool negate = false;
        bool any = false;
        while (true) {
            skipSpace();
            // The check for a following "=" keeps "!=" from being taken as negation. A leading
            // "!=" then reaches parsePrimary and fails as "expected a value".
            if (peek() == '!' && peek(1) != '=') {
                ++m_pos;
                negate = !negate;
                any = true;
            } else {
                break;
            }
        }
        Value value = parsePrimary(depth);
        if (!any) {
            return value;
        }
        const bool t = truthy(value.get());
        return Value::of(Json(negate ? !t : t));
    }

    Value parsePrimary(std::size_t depth) {
        skipSpace();
        const char c = peek();
        if (c == '(') {
            // Only parentheses increase depth, so the recursion parseOr → parsePrimary → parseOr
            // stays bounded however long the expression is.
            if (depth + 1 > kMaxExpressionDepth) {
                throw SyntaxError{m_pos, "parentheses nest deeper than " +
                                             std::to_string(kMaxExpressionDepth) + " levels"};
            }
            const std::size_t open = m_pos++;
            Value inner = parseOr(depth + 1);
            if (!take(")")) {
                // At the end the error points back at the unmatched "(" itself; otherwise it
                // points at the token found where ")" was due.
                throw SyntaxError{atEnd() ? open : m_pos,
                                  atEnd() ? "\"(\" without its \")\""
                                          : "expected \")\", got " + describeToken()};
            }
            return inner;
        }
        if (c == '\'' || c == '"') {
            return Value::of(Json(parseText()));
        }
        // A leading "-" always starts a number here, so "-x" fails with "\"-\" is no number"
        // rather than negating a path.
        if (c == '-' || (c >= '0' && c <= '9')) {
            return Value::of(parseNumber());
        }
        if (c == '$' || isNameStart(static_cast<unsigned char>(c))) {
            return parsePath();
        }
        throw SyntaxError{m_pos, atEnd() ? "expected a value, got the end"
                                         : "expected a value, got " + describeToken()};
    }

    // 'text' or "text"; a backslash takes the next character as it is.
    std::string parseText() {
        // The opening character decides the closing one: 'a"b' is a text holding a double quote. A
        // backslash takes the next byte literally, so 'it\'s' gives it's, and "\n" gives just n,
        // with no escape codes. Bytes are copied one by one, so UTF-8 passes through.
        const char quote = m_src[m_pos];
        const std::size_t open = m_pos++;
        std::string text;
        while (!atEnd() && m_src[m_pos] != quote) {
            if (m_src[m_pos] == '\\' && m_pos + 1 < m_src.size()) {
                ++m_pos;
            }
            text += m_src[m_pos++];
        }
        if (atEnd()) {
            throw SyntaxError{open, "text without its closing quote"};
        }
        ++m_pos;
        return text;
    }

    // Scans greedily over digits, ".", "e"/"E", and a sign directly after an exponent mark; any of
    // these makes the number decimal. "12" becomes an integer. "99999999999999999999" overflows
    // the 64-bit integer and falls through to a double. A scan like "1.2.3" or "1e" cannot be read
    // fully and is a syntax error.
    Json parseNumber() {
        const std::size_t start = m_pos;
        if (peek() == '-') {
            ++m_pos;
        }
        bool decimal = false;
        while (!atEnd()) {
            const char d = m_src[m_pos];
            if (d >= '0' && d <= '9') {
                ++m_pos;
            } else if (d == '.' || d == 'e' || d == 'E' ||
                       ((d == '+' || d == '-') &&
                        (m_src[m_pos - 1] == 'e' || m_src[m_pos - 1] == 'E'))) {
                decimal = true;
                ++m_pos;
            } else {
                break;
            }
        }
        const std::string_view text = m_src.substr(start, m_pos - start);
        const char* first = text.data();
        const char* last = text.data() + text.size();
        if (!decimal) {
            std::int64_t value = 0;
            const auto [end, error] = std::from_chars(first, last, value);
            if (error == std::errc() && end == last) {
                return Json(value);
            }
        }
        double value = 0;
        const auto [end, error] = std::from_chars(first, last, value);
        if (error != std::errc() || end != last) {
            throw SyntaxError{start, "\"" + std::string(text) + "\" is no number"};
        }
        return Json(value);
    }

    // May return an empty name, as for a bare "$"; parsePath then reports it as an unknown name.
    std::string_view parseName() {
        const std::size_t start = m_pos;
        while (!atEnd() && isNameChar(static_cast<unsigned char>(m_src[m_pos]))) {
            ++m_pos;
        }
        return m_src.substr(start, m_pos - start);
    }

    // The scope chain, innermost first, then the whole data set.
    const Json* lookUp(const std::string& name) const {
        // Innermost first, so a member of the current copy shadows a member of the same name in an
        // enclosing copy or in the data set.
        for (const Scope* scope = &m_scope; scope; scope = scope->parent) {
            if (scope->value && scope->value->is_object()) {
                const auto found = scope->value->find(name);
                if (found != scope->value->end()) {
                    return &*found;
                }
            }
        }
        return nullptr;
    }

    // "$root" is the whole data set, "$data" the current scope's value, and "$index" the index of
    // the current copy, which is missing outside repetitions. Bare true, false and null are
    // literals, so data members with those names can be reached only by a step such as $data.true
    // or $root['null'].
    Value parsePath() {
        const std::size_t start = m_pos;
        const Json* value = nullptr;
        std::optional<Json> made;
        bool found = true;
        if (peek() == '$') {
            ++m_pos;
            const std::string_view name = parseName();
            if (name == "root") {
                value = &m_root;
            } else if (name == "data") {
                value = m_scope.value;
            } else if (name == "index") {
                if (m_scope.index) {
                    // The index is built here, and made keeps it alive while value points at it; a
                    // step after "$index" finds nothing, because a number has no members.
                    made = Json(*m_scope.index);
                    value = &*made;
                }
            } else {
                throw SyntaxError{start, "unknown name \"$" + std::string(name) +
                                             "\"; the names are $root, $data and $index"};
            }
            found = value != nullptr;
        } else {
            const std::string_view name = parseName();
            if (name == "true" || name == "false") {
                return Value::of(Json(name == "true"));
            }
            if (name == "null") {
                return Value::of(Json());
            }
            value = lookUp(std::string(name));
            found = value != nullptr;
        }
        while (true) {
            if (peek() == '.') {
                ++m_pos;
                // A member name must start like a name, so "a.1" is an error; array elements are
                // written "a[1]".
                if (!isNameStart(static_cast<unsigned char>(peek()))) {
                    throw SyntaxError{m_pos,
                                      "expected a member name after \".\", got " + describeToken()};
                }
                const std::string name(parseName());
                value = step(value, name);
            } else if (peek() == '[') {
                ++m_pos;
                skipSpace();
                const char c = peek();
                if (c == '\'' || c == '"') {
                    value = step(value, parseText());
                } else if (c >= '0' && c <= '9') {
                    const std::size_t at = m_pos;
                    std::size_t index = 0;
                    const auto [end, error] =
                        std::from_chars(m_src.data() + m_pos, m_src.data() + m_src.size(), index);
                    if (error != std::errc()) {
                        throw SyntaxError{at, "the index is too large"};
                    }
                    m_pos = static_cast<std::size_t>(end - m_src.data());
                    // value may already be null from an earlier step; the rest of the path is
                    // still parsed so its syntax is checked.
                    value = value && value->is_array() && index < value->size() ? &(*value)[index]
                                                                                : nullptr;
                } else {
                    throw SyntaxError{m_pos,
                                      "expected an index or a quoted name after \"[\", got " +
                                          describeToken()};
                }
                if (!take("]")) {
                    throw SyntaxError{m_pos, "expected \"]\", got " + describeToken()};
                }
            } else {
                break;
            }
            // Once any step finds nothing, the path stays not found, even if later steps are
            // parsed.
            found = found && value != nullptr;
        }
        // The path is recorded exactly as written, for example "user.name" from "user.name ==
        // 'x'". Only the first missing path in the whole expression is kept.
        if (!found || !value) {
            if (m_missing.empty()) {
                m_missing = std::string(m_src.substr(start, m_pos - start));
            }
            return {};
        }
        // Reached only for "$index" without steps, since any step on the number would have found
        // nothing.
        if (made) {
            return Value::of(std::move(*made));
        }
        Value v;
        v.ref = value;
        return v;
    }

    static const Json* step(const Json* value, const std::string& name) {
        // Only objects have members. A quoted name on an array, such as a["0"], finds nothing.
        if (!value || !value->is_object()) {
            return nullptr;
        }
        const auto found = value->find(name);
        return found != value->end() ? &*found : nullptr;
    }

    // A view into the caller's text. That text, the scope chain and the data must outlive the
    // Expression, which evaluateValue and runControl create only for one evaluation.
    std::string_view m_src;
    std::size_t m_pos = 0;
    const Scope& m_scope;
    const Json& m_root;
    std::string m_missing;
};

// The end of the placeholder whose expression starts at from: the offset just after its
// "}". Quoted texts may hold "}". Throws SyntaxError (offset into text).
std::size_t placeholderEnd(std::string_view text, std::size_t from, std::size_t open) {
    // The first "}" outside quotes ends the placeholder. In "${a == '}'}" the quoted "}" is
    // skipped and the last one ends it, at offset 11.
    std::size_t i = from;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '}') {
            return i + 1;
        }
        if (c == '\'' || c == '"') {
            const std::size_t quote = i++;
            while (i < text.size() && text[i] != c) {
                // Skipping two bytes over a backslash keeps an escaped quote from closing the
                // text, matching how parseText reads it.
                i += text[i] == '\\' ? 2 : 1;
            }
            if (i >= text.size()) {
                throw SyntaxError{quote, "text without its closing quote"};
            }
        }
        // After a quoted text this steps past its closing quote.
        ++i;
    }
    throw SyntaxError{open, "\"${\" without its closing \"}\""};
}

class Filler {
public:
    // root is the data set that "$root" names, not the card being filled.
    Filler(const Json& root, const Options& options) : m_root(root), m_options(options) {}

    // Each value visited costs one unit of work. depth is the nesting level in the output card;
    // only objects and arrays are checked against the limit, so a string or scalar at the limit is
    // still fine.
    Json fillValue(const Json& value, const Scope& scope, std::size_t depth) {
        spend(1);
        if (value.is_string()) {
            return fillString(value.get_ref<const std::string&>(), scope, depth);
        }
        if (depth >= kMaxNestingDepth && (value.is_object() || value.is_array())) {
            throw FillStopped{"the card nests deeper than " + std::to_string(kMaxNestingDepth) +
                              " levels"};
        }
        if (value.is_object()) {
            Json out = Json::object();
            for (auto it = value.begin(); it != value.end(); ++it) {
                if (it.key() == kDataMember || it.key() == kWhenMember) {
                    // The step makes the report's path end with the control member, for example
                    // "header.$data".
                    const PathStep step(m_path, it.key());
                    report(Diagnostic::Severity::error, 0,
                           "\"" + it.key() + "\" belongs on an element of an array; it is ignored");
                    continue;
                }
                const PathStep step(m_path, it.key());
                appendMember(out, it.key(), fillValue(it.value(), scope, depth + 1));
            }
            return out;
        }
        if (value.is_array()) {
            Json out = Json::array();
            for (std::size_t i = 0; i < value.size(); ++i) {
                const PathStep step(m_path, i);
                const Json& element = value[i];
                // Only an object element can repeat. A string or array that merely contains
                // "$data" text is filled as usual.
                if (element.is_object() &&
                    (element.contains(kDataMember) || element.contains(kWhenMember))) {
                    expandElement(element, scope, depth + 1, out);
                } else {
                    out.push_back(fillValue(element, scope, depth + 1));
                }
            }
            return out;
        }
        return value;
    }

    // fill moves these out after the walk, including those gathered before a FillStopped.
    std::vector<Diagnostic> diagnostics;

private:
    // Adds a segment to the current path for as long as it lives.
    class PathStep {
    public:
        // Extends the shared path and restores it to its earlier length when destroyed, so steps
        // nest with C++ scopes. "body" plus key "items" gives "body.items", then index 2 gives
        // "body.items[2]"; a key at the root gets no leading dot.
        PathStep(std::string& path, std::string_view key) : m_path(path), m_size(path.size()) {
            if (!path.empty()) {
                path += '.';
            }
            path += key;
        }
        PathStep(std::string& path, std::size_t index) : m_path(path), m_size(path.size()) {
            path += '[';
            path += std::to_string(index);
            path += ']';
        }
        ~PathStep() { m_path.resize(m_size); }
        // A copy would truncate the path a second time when it is destroyed.
        PathStep(const PathStep&) = delete;
        PathStep& operator=(const PathStep&) = delete;

    private:
        std::string& m_path;
        std::size_t m_size;
    };

    // One counter for the whole fill, so the limit bounds the total of all placeholders and
    // repetitions together, not each one.
    void spend(std::size_t units) {
        m_work += units;
        if (m_work > kMaxWork) {
            throw FillStopped{"filling takes more than " + std::to_string(kMaxWork) +
                              " steps (repetitions over large data inside each other?); the card "
                              "is left unfilled"};
        }
    }

    // The cost of writing a value, and whether it fits below depth in the card.
    bool spendOnValue(const Json& value, std::size_t depth) {
        // Charges for a value about to be placed whole, as if it were card content. It returns
        // false when a container inside would sit at the nesting limit. Units spent before that
        // stay spent.
        if (value.is_string()) {
            spend(textCost(value.get_ref<const std::string&>().size()));
            return true;
        }
        if (!value.is_object() && !value.is_array()) {
            spend(1);
            return true;
        }
        if (depth >= kMaxNestingDepth) {
            return false;
        }
        spend(1);
        for (const auto& element : value) {
            if (!spendOnValue(element, depth + 1)) {
                return false;
            }
        }
        return true;
    }

    // Longer texts cost more: a 40-byte text costs 1 + 40/16 = 3 units.
    static std::size_t textCost(std::size_t bytes) { return 1 + bytes / 16; }

    void report(Diagnostic::Severity severity, std::size_t column, std::string message) {
        // At the card's root the path is empty, so "$" is shown instead.
        Diagnostic diagnostic{severity, m_path.empty() ? std::string("$") : m_path, column,
                              std::move(message)};
        // The key is the full message plus the severity. The template's array index is the same
        // for every copy of a repetition, so the same problem in each copy is reported only once.
        std::string key = diagnostic.text();
        key += severity == Diagnostic::Severity::error ? 'E' : 'W';
        if (m_seen.insert(std::move(key)).second) {
            diagnostics.push_back(std::move(diagnostic));
        }
    }

    Diagnostic::Severity missingSeverity() const {
        // With strict, missing data becomes an error, so Filled::hasErrors turns true.
        return m_options.strict ? Diagnostic::Severity::error : Diagnostic::Severity::warning;
    }

    void reportSyntax(std::string_view text, std::size_t offset, const std::string& message) {
        // offset must be a byte offset into the whole string text, not into the expression.
        report(Diagnostic::Severity::error, characterColumn(text, offset), message);
    }

    // A string that is exactly one placeholder keeps the value's type; in any other string
    // each placeholder is written as text.
    Json fillString(const std::string& text, const Scope& scope, std::size_t depth) {
        // Strings without "$" are returned without cost.
        if (text.find('$') == std::string::npos) {
            return text;
        }
        spend(textCost(text.size()));
        std::string out;
        std::size_t i = 0;
        while (i < text.size()) {
            const std::size_t dollar = text.find('$', i);
            if (dollar == std::string::npos) {
                out.append(text, i, std::string::npos);
                break;
            }
            out.append(text, i, dollar - i);
            // "$$" before "{" escapes it: "$${x}" gives the literal "${x}", and "x}" is then
            // copied as plain text. A "$" that starts no placeholder is kept as it is.
            if (text.compare(dollar, 3, "$${") == 0) {
                out += "${";
                i = dollar + 3;
                continue;
            }
            if (text.compare(dollar, 2, "${") != 0) {
                out += '$';
                i = dollar + 1;
                continue;
            }
            std::size_t end = 0;
            try {
                end = placeholderEnd(text, dollar + 2, dollar);
            } catch (const SyntaxError& error) {
                // Without a closing "}" nothing after the "$" can be split into placeholders, so
                // the rest of the string is kept as written.
                reportSyntax(text, error.offset, error.message);
                out.append(text, dollar, std::string::npos);
                break;
            }
            const std::string_view placeholder(text.data() + dollar, end - dollar);
            // Only a string that is exactly one placeholder keeps the value's type: with count 3,
            // "${count}" gives the number 3, while "n=${count}" gives the text "n=3".
            const bool whole = dollar == 0 && end == text.size();
            std::optional<Json> value = evaluateValue(text, dollar, end, scope);
            if (value && whole) {
                if (!spendOnValue(*value, depth)) {
                    report(Diagnostic::Severity::error, 0,
                           "the value of " + std::string(placeholder) + " would nest deeper than " +
                               std::to_string(kMaxNestingDepth) +
                               " levels in the card; it is left as written");
                    // Too deep: the whole string stays as written, not only this placeholder.
                    return text;
                }
                return std::move(*value);
            }
            if (value) {
                const std::string written = asText(*value);
                spend(textCost(written.size()));
                out += written;
            } else {
                // A placeholder that yields nothing stays in the output literally, after
                // evaluateValue has reported why.
                out += placeholder;
            }
            i = end;
        }
        return out;
    }

    // The value of the placeholder text[begin, end), or nothing after telling why.
    std::optional<Json> evaluateValue(const std::string& text, std::size_t begin, std::size_t end,
                                      const Scope& scope) {
        // The text between "${" and "}": for "${a}" at begin 0 and end 4, this is the one byte
        // "a".
        const std::string_view source(text.data() + begin + 2, end - begin - 3);
        spend(textCost(source.size()));
        Expression expression(source, scope, m_root);
        try {
            Value value = expression.evaluate();
            // Any missing path fails the placeholder, even when the result exists. With a present
            // and b missing, "${a || b}" is true, yet it is reported and left as written.
            if (!expression.firstMissing().empty() || value.missing()) {
                report(missingSeverity(), 0,
                       "no value for \"" + expression.firstMissing() + "\" in the data; " +
                           std::string(text, begin, end - begin) + " is left as written");
                return std::nullopt;
            }
            // A value found in the data is copied out here.
            return value.made ? std::move(*value.made) : *value.ref;
        } catch (const SyntaxError& error) {
            // begin + 2 moves from the expression's offset past "${" to an offset in the whole
            // string.
            reportSyntax(text, begin + 2 + error.offset, error.message);
            return std::nullopt;
        }
    }

    // How a value reads inside a text: strings as they are, null as nothing, the rest as
    // compact JSON.
    static std::string asText(const Json& value) {
        if (value.is_string()) {
            // A string yields its characters, without JSON quotes or escapes.
            return value.get<std::string>();
        }
        if (value.is_null()) {
            return {};
        }
        return dumpCompact(value);
    }

    // The expression of a "$data" or "$when" member: its value must be exactly one
    // placeholder. Nothing after telling why.
    std::optional<std::string_view> controlExpression(const Json& element,
                                                      std::string_view member) {
        // Callers have checked that member exists. The returned view points into the card's own
        // string, so it lives as long as the card.
        const Json& value = element.find(member).value();
        if (value.is_string()) {
            const std::string& text = value.get_ref<const std::string&>();
            // "${}" is the shortest candidate. Its empty expression passes here and is rejected
            // later by evaluate.
            if (text.size() >= 3 && text.compare(0, 2, "${") == 0) {
                try {
                    // The first closing "}" must also be the last character. "${a}x" is rejected,
                    // as are plain texts, numbers and other non-strings.
                    if (placeholderEnd(text, 2, 0) == text.size()) {
                        return std::string_view(text).substr(2, text.size() - 3);
                    }
                } catch (const SyntaxError& error) {
                    // A syntax error is reported as such, without the general message below.
                    reportSyntax(text, error.offset, error.message);
                    return std::nullopt;
                }
            }
        }
        report(Diagnostic::Severity::error, 0,
               "\"" + std::string(member) + "\" takes one placeholder, such as \"${" +
                   (member == kDataMember ? "items" : "open") + "}\", got " + describeJson(value) +
                   "; it is ignored");
        return std::nullopt;
    }

    // Runs a control expression; nothing after reporting a syntax error.
    std::optional<Value> runControl(const Json& element, std::string_view member,
                                    std::string_view source, const Scope& scope,
                                    std::string* missing) {
        // Unlike evaluateValue, it does not report missing paths. It hands the first one back
        // through missing, and the caller decides what it means.
        spend(textCost(source.size()));
        Expression expression(source, scope, m_root);
        try {
            Value value = expression.evaluate();
            *missing = expression.firstMissing();
            return value;
        } catch (const SyntaxError& error) {
            // controlExpression has already accepted this member, so it is a string here.
            const std::string& text = element.find(member).value().get_ref<const std::string&>();
            reportSyntax(text, 2 + error.offset, error.message);
            return std::nullopt;
        }
    }

    // An element of an array with "$data" or "$when": zero or more copies into out.
    void expandElement(const Json& element, const Scope& scope, std::size_t depth, Json& out) {
        // "$data" is evaluated once in the enclosing scope. "$when" is evaluated once per copy in
        // that copy's scope, so it can test each item's own members. An unreadable "$data" leaves
        // over null, so the element is filled once in the current scope without repetition.
        std::vector<Scope> copies;
        const Json* over = nullptr;
        std::optional<Value> found;
        if (element.contains(kDataMember)) {
            const PathStep step(m_path, kDataMember);
            if (const auto source = controlExpression(element, kDataMember)) {
                std::string missing;
                found = runControl(element, kDataMember, *source, scope, &missing);
                if (found) {
                    over = found->get();
                    const std::string written = "${" + std::string(*source) + "}";
                    // A missing path, for example "${a.b}" when a is absent, drops the whole
                    // element rather than leaving it as written.
                    if (!over || !missing.empty()) {
                        report(missingSeverity(), 0,
                               "no value for \"" + (missing.empty() ? written : missing) +
                                   "\" in the data; the element is dropped");
                        return;
                    }
                    if (over->is_null()) {
                        report(Diagnostic::Severity::warning, 0,
                               written + " is null; the element is dropped");
                        return;
                    }
                    if (!over->is_array() && !over->is_object()) {
                        report(Diagnostic::Severity::error, 0,
                               "expected an array or an object for " + written + ", got " +
                                   describeJson(*over) + "; the element is dropped");
                        return;
                    }
                    // Only arrays are limited; an object always makes one copy.
                    if (over->is_array() && over->size() > kMaxCopies) {
                        report(Diagnostic::Severity::error, 0,
                               written + " has " + std::to_string(over->size()) +
                                   " elements; a repetition makes at most " +
                                   std::to_string(kMaxCopies) + " copies; the element is dropped");
                        return;
                    }
                }
            }
        }
        if (over && over->is_array()) {
            // The copies point into the data and to the enclosing scope, both of which outlive
            // this call.
            copies.reserve(over->size());
            for (std::size_t i = 0; i < over->size(); ++i) {
                copies.push_back(Scope{&(*over)[i], i, &scope});
            }
        } else if (over) {
            // An object makes a single copy with $index 0.
            copies.push_back(Scope{over, std::size_t(0), &scope});
        } else {
            // The enclosing scope is copied with its own index and parent, so "$index" here still
            // refers to an enclosing repetition.
            copies.push_back(scope);
        }

        std::optional<std::string_view> when;
        if (element.contains(kWhenMember)) {
            const PathStep step(m_path, kWhenMember);
            // An unusable "$when" is reported and then ignored, so every copy is kept.
            when = controlExpression(element, kWhenMember);
        }
        for (const Scope& copy : copies) {
            // Each copy costs work, even when its condition then drops it.
            spend(1);
            if (when) {
                const PathStep step(m_path, kWhenMember);
                std::string missing;
                // A syntax error gives no condition, so that copy is kept as if there were no
                // "$when".
                const auto condition = runControl(element, kWhenMember, *when, copy, &missing);
                // A value the data lacks is false here, by design: conditions ask whether it
                // is there.
                if (condition && !truthy(condition->get())) {
                    continue;
                }
            }
            // The copy is an object at this depth, so the same limit as in fillValue applies.
            if (depth >= kMaxNestingDepth) {
                throw FillStopped{"the card nests deeper than " + std::to_string(kMaxNestingDepth) +
                                  " levels"};
            }
            Json filled = Json::object();
            for (auto it = element.begin(); it != element.end(); ++it) {
                // The control members are not carried into the copies.
                if (it.key() == kDataMember || it.key() == kWhenMember) {
                    continue;
                }
                const PathStep step(m_path, it.key());
                appendMember(filled, it.key(), fillValue(it.value(), copy, depth + 1));
            }
            out.push_back(std::move(filled));
        }
    }

    const Json& m_root;
    Options m_options;
    // The place in the card currently being filled, built and unwound by PathStep for diagnostics.
    std::string m_path;
    std::size_t m_work = 0;
    // The keys made by report, used to drop repeated messages.
    std::unordered_set<std::string> m_seen;
};

} // namespace

std::string Diagnostic::text() const {
    // Column 0 means the message has no column: "title: MESSAGE" instead of "title: column 5:
    // MESSAGE".
    if (column == 0) {
        return path + ": " + message;
    }
    return path + ": column " + std::to_string(column) + ": " + message;
}

// Warnings alone, such as missing data when not strict, do not count.
bool Filled::hasErrors() const {
    for (const auto& diagnostic : diagnostics) {
        if (diagnostic.severity == Diagnostic::Severity::error) {
            return true;
        }
    }
    return false;
}

Filled fill(const Json& card, const Json& data, const Options& options) {
    Filler filler(data, options);
    // The bottom scope has the data set as its value, no index and no parent, so at the top
    // "$data" and "$root" are the same.
    const Scope root{&data, std::nullopt, nullptr};
    try {
        Json filled = filler.fillValue(card, root, 0);
        return Filled{std::move(filled), std::move(filler.diagnostics)};
    } catch (const FillStopped& stopped) {
        auto diagnostics = std::move(filler.diagnostics);
        diagnostics.push_back(Diagnostic{Diagnostic::Severity::error, "$", 0, stopped.message});
        // When stopped, the original card is returned unchanged, with the diagnostics gathered so
        // far and the reason last. Exceptions other than FillStopped are not caught here.
        return Filled{card, std::move(diagnostics)};
    }
}

} // namespace cardfill
