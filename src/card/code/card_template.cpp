/*
 * Reads a card's JSON into a CardTemplate of Values. Strings holding "${...}" become text or whole
 * values, array elements carrying "$data" or "$when" become repeated or conditional items, and any
 * object or array whose parts are all fixed folds back into one fixed JSON value. Reader walks the
 * tree recursively, keeping the current path in m_path for diagnostics and the names of enclosing
 * repetition scopes in m_scopes. Problems are appended to the caller's list instead of thrown, and
 * flags in result record which features (data, text, whole, repetition, condition, comparison,
 * ordering, logic) occur.
 */
#include "card/code/card_template.h"

#include <cctype>
#include <set>
#include <string_view>

#include "card/card_error.h"

namespace botcode {

namespace {

using cardfill::Diagnostic;
using cardfill::Expression;

// Control members: read only on an element of an array, reported and dropped anywhere else.
constexpr std::string_view kDataMember = "$data";
constexpr std::string_view kWhenMember = "$when";

// 1-based column in characters of a byte offset into a UTF-8 string.
std::size_t characterColumn(std::string_view text, std::size_t offset) {
    std::size_t column = 1;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so for "é$" (0xC3
        // 0xA9 '$') offset 2 gives column 2, and offsets past the end stop at the text's size.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            ++column;
        }
    }
    return column;
}

// Names that a repetition's scope must not take: the names the generated programs use
// themselves and the keywords of their languages.
const std::set<std::string, std::less<>> kTakenNames = {
    "and",       "any",    "args",    "as",       "assert",   "async",  "await",   "bool",
    "break",     "card",   "case",    "catch",    "chan",     "class",  "const",   "continue",
    "data",      "def",    "default", "defer",    "del",      "delete", "do",      "elif",
    "else",      "error",  "except",  "false",    "finally",  "for",    "from",    "func",
    "function",  "global", "go",      "goto",     "if",       "import", "in",      "int",
    "interface", "is",     "json",    "lambda",   "len",      "let",    "list",    "map",
    "new",       "nil",    "none",    "nonlocal", "not",      "null",   "object",  "of",
    "or",        "os",     "package", "pass",     "raise",    "range",  "return",  "root",
    "scope",     "select", "string",  "struct",   "switch",   "this",   "throw",   "true",
    "try",       "type",   "typeof",  "value",    "var",      "void",   "while",   "with",
    "yield",     "shown",  "time",    "sys",      "fmt",      "http",   "strings", "crypto",
    "same",      "order",  "each",    "when",     "join",     "warn",   "fail",    "sign",
    "main",      "url",    "body",    "headers",  "settings", "number",
};

// The first character must be an ASCII letter and the rest letters or digits; empty names,
// underscores and non-ASCII letters all fail.
bool isAsciiIdentifier(std::string_view name) {
    if (name.empty() ||
        !((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z'))) {
        return false;
    }
    for (const char c : name) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) {
            return false;
        }
    }
    return true;
}

// Holds the result being built; m_errors is dereferenced without a check, so it must be non-null
// and outlive the reader.
class Reader {
public:
    explicit Reader(std::vector<Diagnostic>* errors) : m_errors(errors) {}

    CardTemplate result;

    Value read(const Json& value) {
        if (value.is_string()) {
            return readString(value.get_ref<const std::string&>());
        }
        if (value.is_object()) {
            Value out;
            out.kind = Value::Kind::object;
            for (auto it = value.begin(); it != value.end(); ++it) {
                // Scoped to one loop pass, so the path is restored before the next member is read.
                const PathStep step(m_path, it.key());
                if (it.key() == kDataMember || it.key() == kWhenMember) {
                    error(0,
                          "\"" + it.key() + "\" belongs on an element of an array; it is ignored");
                    continue;
                }
                out.members.push_back(Member{it.key(), read(it.value())});
            }
            return settle(std::move(out), value);
        }
        if (value.is_array()) {
            Value out;
            out.kind = Value::Kind::array;
            for (std::size_t i = 0; i < value.size(); ++i) {
                const PathStep step(m_path, i);
                const Json& element = value[i];
                // An element with either control member goes through readControlled; any other
                // element becomes an item with no repetition, condition or scope name.
                if (element.is_object() &&
                    (element.contains(kDataMember) || element.contains(kWhenMember))) {
                    out.items.push_back(readControlled(element));
                } else {
                    out.items.push_back(Item{read(element), {}, {}, {}});
                }
            }
            return settle(std::move(out), value);
        }
        // Numbers, booleans and null never depend on the data.
        return fixed(value);
    }

private:
    // Appends ".key" (no dot at the root) or "[i]" to the shared path, giving paths such as
    // "body[2].text", and the destructor cuts it back to the saved length; copies are deleted
    // because each copy would resize the path again.
    class PathStep {
    public:
        PathStep(std::string& path, std::string_view key) : m_path(path), m_size(path.size()) {
            if (!path.empty()) {
                path += '.';
            }
            path += key;
        }
        PathStep(std::string& path, std::size_t index) : m_path(path), m_size(path.size()) {
            path += '[' + std::to_string(index) + ']';
        }
        ~PathStep() { m_path.resize(m_size); }
        PathStep(const PathStep&) = delete;
        PathStep& operator=(const PathStep&) = delete;

    private:
        std::string& m_path;
        std::size_t m_size;
    };

    static Value fixed(Json json) {
        Value v;
        v.fixed = std::move(json);
        return v;
    }

    // An object or array none of whose parts changes with the data is fixed as a whole.
    static Value settle(Value value, const Json& json) {
        // Any member or item that varies keeps the structure; an item with a repetition or
        // condition counts as varying even when its content is fixed.
        for (const auto& member : value.members) {
            if (member.value.kind != Value::Kind::fixed) {
                return value;
            }
        }
        for (const auto& item : value.items) {
            if (item.value.kind != Value::Kind::fixed || item.repeat || item.when) {
                return value;
            }
        }
        // The JSON's own kind decides between object and array, because an empty Value has neither
        // members nor items to tell them apart.
        Json out = json.is_object() ? Json::object() : Json::array();
        for (auto& member : value.members) {
            out[member.name] = std::move(member.value.fixed);
        }
        for (auto& item : value.items) {
            out.push_back(std::move(item.value.fixed));
        }
        return fixed(std::move(out));
    }

    // An empty path is reported as "$"; column 0 is used where the problem is not at a place
    // inside a string.
    void error(std::size_t column, std::string message) {
        m_errors->push_back(Diagnostic{Diagnostic::Severity::error,
                                       m_path.empty() ? std::string("$") : m_path, column,
                                       std::move(message)});
    }

    // begin is the '$' and end is one past the closing '}', so for "${a}" (begin 0, end 4) the
    // expression is substr(2, 1), "a"; the syntax error's offset is relative to the expression,
    // hence begin + 2 when mapping it to a column.
    std::optional<Placeholder> parse(const std::string& text, std::size_t begin, std::size_t end) {
        try {
            Placeholder p{text.substr(begin, end - begin),
                          cardfill::parseExpression(
                              std::string_view(text).substr(begin + 2, end - begin - 3))};
            note(p.expression);
            return p;
        } catch (const cardfill::SyntaxError& e) {
            error(characterColumn(text, begin + 2 + e.offset), e.message);
            return std::nullopt;
        }
    }

    // Walks the whole expression tree: comparisons other than == and != also set hasOrdering, and
    // truth, all and any set hasLogic.
    void note(const Expression& e) {
        switch (e.kind) {
        case Expression::Kind::comparison:
            result.hasComparison = true;
            if (e.op != "==" && e.op != "!=") {
                result.hasOrdering = true;
            }
            break;
        case Expression::Kind::truth:
        case Expression::Kind::all:
        case Expression::Kind::any:
            result.hasLogic = true;
            break;
        default:
            break;
        }
        for (const auto& operand : e.operands) {
            note(operand);
        }
    }

    Value readString(const std::string& text) {
        // A string without any '$' stays a plain fixed string.
        if (text.find('$') == std::string::npos) {
            return fixed(text);
        }
        Value out;
        out.kind = Value::Kind::text;
        std::string literal;
        std::size_t i = 0;
        while (i < text.size()) {
            const std::size_t dollar = text.find('$', i);
            if (dollar == std::string::npos) {
                literal.append(text, i, std::string::npos);
                break;
            }
            literal.append(text, i, dollar - i);
            // "$${" is the escape for a literal "${"; a '$' not followed by '{' is kept as it is.
            if (text.compare(dollar, 3, "$${") == 0) {
                literal += "${";
                i = dollar + 3;
                continue;
            }
            if (text.compare(dollar, 2, "${") != 0) {
                literal += '$';
                i = dollar + 1;
                continue;
            }
            std::size_t end = 0;
            try {
                end = cardfill::placeholderEnd(text, dollar + 2, dollar);
            } catch (const cardfill::SyntaxError& e) {
                // Here the error's offset is taken as an offset into the whole string; on any
                // failure the entire string falls back to its literal text.
                error(characterColumn(text, e.offset), e.message);
                return fixed(text);
            }
            std::optional<Placeholder> placeholder = parse(text, dollar, end);
            if (!placeholder) {
                return fixed(text);
            }
            // Only a placeholder spanning the entire string becomes a whole value: "${count}" is
            // whole, while "n=${count}" becomes text with the part {"n=", count}.
            if (dollar == 0 && end == text.size()) {
                result.hasData = result.hasWhole = true;
                Value whole;
                whole.kind = Value::Kind::whole;
                whole.placeholder = std::move(placeholder);
                return whole;
            }
            // Each part pairs the literal text preceding a placeholder with that placeholder.
            out.parts.push_back(TextPart{std::move(literal), std::move(placeholder)});
            literal.clear();
            i = end;
        }
        // No placeholder was found, only escapes or lone dollars: "$${x}" gives the fixed string
        // "${x}" and "cost $5" stays "cost $5", without setting hasText.
        if (out.parts.empty()) {
            return fixed(literal);
        }
        result.hasData = result.hasText = true;
        // Text after the last placeholder becomes a final part without a placeholder.
        if (!literal.empty()) {
            out.parts.push_back(TextPart{std::move(literal), std::nullopt});
        }
        return out;
    }

    // The expression of a "$data" or "$when" member: exactly one placeholder.
    std::optional<Placeholder> control(const Json& element, std::string_view member) {
        // Errors about the control member are reported at ".../$data" or ".../$when".
        const PathStep step(m_path, member);
        // Callers check contains() first, so the member is present.
        const Json& value = element.find(member).value();
        if (value.is_string()) {
            const std::string& text = value.get_ref<const std::string&>();
            // The value must start with "${" and its placeholder must end at the string's end:
            // "${a} x" or a non-string such as an array falls through to the error below.
            if (text.size() >= 3 && text.compare(0, 2, "${") == 0) {
                try {
                    if (cardfill::placeholderEnd(text, 2, 0) == text.size()) {
                        return parse(text, 0, text.size());
                    }
                } catch (const cardfill::SyntaxError& e) {
                    error(characterColumn(text, e.offset), e.message);
                    return std::nullopt;
                }
            }
        }
        error(0, "\"" + std::string(member) + "\" takes one placeholder, such as \"${" +
                     (member == kDataMember ? "items" : "open") + "}\", got " +
                     describeJson(value) + "; it is ignored");
        return std::nullopt;
    }

    Item readControlled(const Json& element) {
        Item item;
        // Set even when the control members later fail to parse.
        result.hasData = true;
        if (element.contains(kDataMember)) {
            result.hasRepetition = true;
            item.repeat = control(element, kDataMember);
            if (item.repeat) {
                // The name is chosen before this scope is pushed, so it only avoids the names of
                // enclosing repetitions.
                item.scopeName = scopeName(item.repeat->expression);
            }
        }
        if (element.contains(kWhenMember)) {
            result.hasCondition = true;
            item.when = control(element, kWhenMember);
        }
        if (item.repeat) {
            // Pushed while the element's own members are read, so a nested repetition over
            // "${options}" inside one over "${options}" gets "option2" instead of "option".
            m_scopes.push_back(item.scopeName);
        }
        Value value;
        value.kind = Value::Kind::object;
        for (auto it = element.begin(); it != element.end(); ++it) {
            if (it.key() == kDataMember || it.key() == kWhenMember) {
                continue;
            }
            const PathStep step(m_path, it.key());
            value.members.push_back(Member{it.key(), read(it.value())});
        }
        if (item.repeat) {
            m_scopes.pop_back();
        }
        // A copy of the element without its control members, so that settle can fold the remaining
        // members into one fixed object.
        Json members = Json::object();
        for (auto it = element.begin(); it != element.end(); ++it) {
            if (it.key() != kDataMember && it.key() != kWhenMember) {
                members[it.key()] = it.value();
            }
        }
        // Even when the value settles to fixed, the item keeps its repetition and condition, so
        // the enclosing array stays variable.
        item.value = settle(std::move(value), members);
        return item;
    }

    // The name of a repetition's scope, after what it repeats over: "${options}" gives
    // "option", "${order.lines}" "line"; "item" when the path gives no usable name.
    std::string scopeName(const Expression& e) const {
        // Only a path expression gives a name: its last step's member, or its root name without
        // steps; any other kind leaves base empty and falls back to "item".
        std::string base;
        if (e.kind == Expression::Kind::path) {
            base = e.steps.empty() ? e.name : e.steps.back().member;
        }
        if (!isAsciiIdentifier(base)) {
            base = "item";
        }
        base[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(base[0])));
        // Drops one trailing 's' from names longer than two characters unless it ends in "ss":
        // "options" gives "option", "class" and "is" stay.
        if (base.size() > 2 && base.back() == 's' && base[base.size() - 2] != 's') {
            base.pop_back();
        }
        std::string name = base;
        // Suffixes count up from 2 until the name is neither taken nor an enclosing scope:
        // "${values}" gives "value", which is taken, so "value2".
        for (int n = 2; kTakenNames.count(name) > 0 || inUse(name); ++n) {
            name = base + std::to_string(n);
        }
        return name;
    }

    bool inUse(const std::string& name) const {
        for (const auto& scope : m_scopes) {
            if (scope == name) {
                return true;
            }
        }
        return false;
    }

    std::vector<Diagnostic>* m_errors;
    std::string m_path;
    // Stack of the scope names of the repetitions being read, innermost last.
    std::vector<std::string> m_scopes;
};

} // namespace

// Diagnostics are appended to errors, which must be non-null; the card is read even when problems
// are found.
CardTemplate readCardTemplate(const Json& card, std::vector<cardfill::Diagnostic>* errors) {
    Reader reader(errors);
    reader.result.card = reader.read(card);
    return std::move(reader.result);
}

} // namespace botcode
