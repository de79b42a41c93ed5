/*
 * Parses the text of a placeholder into an Expression tree and gives the helpers fill uses around
 * it. Parser reads literals, paths, "!", one comparison, "&&" and "||" chains and parentheses,
 * throwing SyntaxError with a byte offset into the source on the first problem. placeholderEnd
 * finds the "}" that closes a placeholder while skipping quoted text. truthy gives a value's
 * truth, with no value, null, zero and empty counting as false. isPlainName tests a name against
 * the same character classes the parser uses.
 */
#include "card/fill/fill_expression.h"

#include <charconv>

#include "card/fill/fill.h"

namespace cardfill {

namespace {

bool isNameStart(unsigned char c) {
    // Any byte at or above 0x80 is accepted, so UTF-8 names such as "人数" read as plain names.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80;
}

bool isNameChar(unsigned char c) {
    return isNameStart(c) || (c >= '0' && c <= '9');
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Wraps a constant such as a quoted text, a number, true, false or null as a leaf node.
Expression literal(Json value) {
    Expression e;
    e.kind = Expression::Kind::literal;
    e.literal = std::move(value);
    return e;
}

// Recursive descent over the operators from loosest to tightest. "&&" and "||" keep their
// operands in one list, so a long chain is a wide node rather than a deep one; only
// parentheses nest, and their depth is bounded.
class Parser {
public:
    explicit Parser(std::string_view source) : m_src(source) {}

    // The whole source must be one expression: "a b" fails at "b".
    Expression parse() {
        skipSpace();
        if (atEnd()) {
            throw SyntaxError{m_pos, "the placeholder is empty"};
        }
        Expression e = parseOr(0);
        skipSpace();
        if (!atEnd()) {
            throw SyntaxError{m_pos, "unexpected " + describeToken() + " after the expression"};
        }
        return e;
    }

private:
    bool atEnd() const { return m_pos >= m_src.size(); }
    // Past the end this returns '\0', which matches no test, so callers need no bounds check.
    char peek(std::size_t ahead = 0) const {
        return m_pos + ahead < m_src.size() ? m_src[m_pos + ahead] : '\0';
    }
    void skipSpace() {
        while (!atEnd() && isSpace(m_src[m_pos])) {
            ++m_pos;
        }
    }
    // Leading spaces are skipped even when the token does not match.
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
        // The token is quoted with all of its UTF-8 continuation bytes, so a message never cuts a
        // character in half.
        std::size_t end = m_pos + 1;
        while (end < m_src.size() && (static_cast<unsigned char>(m_src[end]) & 0xC0) == 0x80) {
            ++end;
        }
        return "\"" + std::string(m_src.substr(m_pos, end - m_pos)) + "\"";
    }

    Expression parseOr(std::size_t depth) {
        return parseChain(depth, "||", Expression::Kind::any, &Parser::parseAnd);
    }

    Expression parseAnd(std::size_t depth) {
        return parseChain(depth, "&&", Expression::Kind::all, &Parser::parseComparison);
    }

    // "a && b && c" becomes one node with three operands, and a lone operand comes back without a
    // wrapper. depth passes unchanged, so chains do not count toward the parenthesis limit.
    Expression parseChain(std::size_t depth, std::string_view token, Expression::Kind kind,
                          Expression (Parser::*operand)(std::size_t)) {
        Expression first = (this->*operand)(depth);
        if (!take(token)) {
            return first;
        }
        Expression chain;
        chain.kind = kind;
        chain.operands.push_back(std::move(first));
        do {
            chain.operands.push_back((this->*operand)(depth));
        } while (take(token));
        return chain;
    }

    // The comparison at the cursor, or "".
    std::string_view comparisonOperator() {
        skipSpace();
        // Two-character operators are tried first, so "<=" is not read as "<" followed by "=". The
        // cursor does not move here.
        for (std::string_view op : {"==", "!=", "<=", ">=", "<", ">"}) {
            if (m_src.substr(m_pos, op.size()) == op) {
                return op;
            }
        }
        return {};
    }

    Expression parseComparison(std::size_t depth) {
        Expression left = parseUnary(depth);
        const std::string_view op = comparisonOperator();
        if (op.empty()) {
            return left;
        }
        m_pos += op.size();
        Expression right = parseUnary(depth);
        // A second comparison right after the first is rejected: "a < b < c" fails at the second
        // "<".
        if (!comparisonOperator().empty()) {
            throw SyntaxError{m_pos, "comparisons do not chain; use parentheses"};
        }
        Expression e;
        e.kind = Expression::Kind::comparison;
        e.op = std::string(op);
        e.operands.push_back(std::move(left));
        e.operands.push_back(std::move(right));
        return e;
    }

    Expression parseUnary(std::size_t depth) {
        bool negate = false;
        bool any = false;
        while (true) {
            skipSpace();
            // "!=" is left for the comparison. Each "!" flips negate, so "!!x" gives a truth node
            // without negation, which turns x into its truth value.
            if (peek() == '!' && peek(1) != '=') {
                ++m_pos;
                negate = !negate;
                any = true;
            } else {
                break;
            }
        }
        Expression operand = parsePrimary(depth);
        if (!any) {
            return operand;
        }
        Expression e;
        e.kind = Expression::Kind::truth;
        e.negate = negate;
        e.operands.push_back(std::move(operand));
        return e;
    }

    Expression parsePrimary(std::size_t depth) {
        skipSpace();
        const char c = peek();
        if (c == '(') {
            // Only parentheses raise depth; each level adds one.
            if (depth + 1 > kMaxExpressionDepth) {
                throw SyntaxError{m_pos, "parentheses nest deeper than " +
                                             std::to_string(kMaxExpressionDepth) + " levels"};
            }
            const std::size_t open = m_pos++;
            Expression inner = parseOr(depth + 1);
            if (!take(")")) {
                // At the end of the source the error points at the unmatched "("; otherwise it
                // points at the token found instead of ")".
                throw SyntaxError{atEnd() ? open : m_pos,
                                  atEnd() ? "\"(\" without its \")\""
                                          : "expected \")\", got " + describeToken()};
            }
            return inner;
        }
        if (c == '\'' || c == '"') {
            return literal(Json(parseText()));
        }
        // A leading "-" always starts a number, so "-x" is reported as no number.
        if (c == '-' || (c >= '0' && c <= '9')) {
            return literal(parseNumber());
        }
        if (c == '$' || isNameStart(static_cast<unsigned char>(c))) {
            return parsePath();
        }
        throw SyntaxError{m_pos, atEnd() ? "expected a value, got the end"
                                         : "expected a value, got " + describeToken()};
    }

    // 'text' or "text"; a backslash takes the next character as it is.
    std::string parseText() {
        // 'it\'s' reads as it's. A backslash has no escape codes: "\n" gives "n".
        const char quote = m_src[m_pos];
        const std::size_t open = m_pos++;
        std::string text;
        while (!atEnd() && m_src[m_pos] != quote) {
            // A backslash that is the last character is kept, and the text is then reported as
            // unclosed.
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

    Json parseNumber() {
        const std::size_t start = m_pos;
        if (peek() == '-') {
            ++m_pos;
        }
        bool decimal = false;
        // Digits, ".", "e" and "E" are taken, and "+" or "-" only right after an exponent letter,
        // so in "3-2" the number stops at "3".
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
        // Text without ".", "e" or a sign after an exponent is read as a 64-bit integer first:
        // "42" is an integer, "1e3" a double. Digits too large for int64 fall through to a double.
        if (!decimal) {
            std::int64_t value = 0;
            const auto [end, error] = std::from_chars(first, last, value);
            if (error == std::errc() && end == last) {
                return Json(value);
            }
        }
        double value = 0;
        const auto [end, error] = std::from_chars(first, last, value);
        // Text the scan took but from_chars cannot use completely, such as "1.2.3" or "2e", is an
        // error.
        if (error != std::errc() || end != last) {
            throw SyntaxError{start, "\"" + std::string(text) + "\" is no number"};
        }
        return Json(value);
    }

    // This may return an empty name when the cursor is not on a name character.
    std::string_view parseName() {
        const std::size_t start = m_pos;
        while (!atEnd() && isNameChar(static_cast<unsigned char>(m_src[m_pos]))) {
            ++m_pos;
        }
        return m_src.substr(start, m_pos - start);
    }

    Expression parsePath() {
        const std::size_t start = m_pos;
        Expression e;
        e.kind = Expression::Kind::path;
        // After "$" only root, data and index are accepted; "$" alone gives an empty name and the
        // same error.
        if (peek() == '$') {
            ++m_pos;
            const std::string_view name = parseName();
            if (name == "root") {
                e.start = Expression::Start::root;
            } else if (name == "data") {
                e.start = Expression::Start::data;
            } else if (name == "index") {
                e.start = Expression::Start::index;
            } else {
                throw SyntaxError{start, "unknown name \"$" + std::string(name) +
                                             "\"; the names are $root, $data and $index"};
            }
        } else {
            const std::string_view name = parseName();
            // true, false and null become literals before any member step is read, so "true.x"
            // fails as unexpected input.
            if (name == "true" || name == "false") {
                return literal(Json(name == "true"));
            }
            if (name == "null") {
                return literal(Json());
            }
            e.name = std::string(name);
        }
        while (true) {
            // No spaces are allowed between steps: in "a .b" the path ends at "a", and parse then
            // rejects the rest.
            if (peek() == '.') {
                ++m_pos;
                if (!isNameStart(static_cast<unsigned char>(peek()))) {
                    throw SyntaxError{m_pos,
                                      "expected a member name after \".\", got " + describeToken()};
                }
                e.steps.push_back(PathStep{false, std::string(parseName()), 0});
            } else if (peek() == '[') {
                ++m_pos;
                skipSpace();
                const char c = peek();
                if (c == '\'' || c == '"') {
                    e.steps.push_back(PathStep{false, parseText(), 0});
                } else if (c >= '0' && c <= '9') {
                    const std::size_t at = m_pos;
                    std::size_t index = 0;
                    const auto [end, error] =
                        std::from_chars(m_src.data() + m_pos, m_src.data() + m_src.size(), index);
                    // Only a value out of range fails here, because a digit was checked to be
                    // present.
                    if (error != std::errc()) {
                        throw SyntaxError{at, "the index is too large"};
                    }
                    m_pos = static_cast<std::size_t>(end - m_src.data());
                    e.steps.push_back(PathStep{true, {}, index});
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
        }
        // The path's source text, from its first character to the end of its last step.
        e.written = std::string(m_src.substr(start, m_pos - start));
        return e;
    }

    std::string_view m_src;
    std::size_t m_pos = 0;
};

} // namespace

Expression parseExpression(std::string_view source) {
    return Parser(source).parse();
}

// from is the first byte after "${", and open is the place that errors point to when there is no
// "}". For "${a}" with from 2, the result is 4, one past the "}".
std::size_t placeholderEnd(std::string_view text, std::size_t from, std::size_t open) {
    std::size_t i = from;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '}') {
            return i + 1;
        }
        // A quote skips to its matching quote, and each backslash skips the character after it, so
        // "${'}'}" ends at the second "}".
        if (c == '\'' || c == '"') {
            const std::size_t quote = i++;
            while (i < text.size() && text[i] != c) {
                i += text[i] == '\\' ? 2 : 1;
            }
            if (i >= text.size()) {
                throw SyntaxError{quote, "text without its closing quote"};
            }
        }
        ++i;
    }
    throw SyntaxError{open, "\"${\" without its closing \"}\""};
}

// A null pointer stands for a value the data lacks and counts as false.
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
        // Any other value type counts as true.
        return true;
    }
}

// True when a name fits the parser's name rules: "items" and "_a1" qualify, "2x" and "a-b" do not.
bool isPlainName(std::string_view name) {
    if (name.empty() || !isNameStart(static_cast<unsigned char>(name[0]))) {
        return false;
    }
    for (const char c : name) {
        if (!isNameChar(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

} // namespace cardfill
