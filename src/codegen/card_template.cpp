/*
 * Turns a card's JSON into a tree of Values in which every part that does not change with the data
 * collapses into fixed JSON. Strings with placeholders become text or whole values, and array
 * elements carrying "$data" or "$when" become controlled items. Each repetition gets a scope name
 * that is not taken and not used by an enclosing repetition. While the tree is walked, the Reader
 * sets feature flags in result and appends errors tagged with the JSON path it keeps through
 * PathTrail. readCardTemplate runs one Reader over a card.
 */
#include "codegen/card_template.h"

#include <cctype>
#include <set>
#include <string_view>

#include "card/fill/fill_template.h"

namespace botcode {

namespace {

using cardfill::characterColumn;
using cardfill::Diagnostic;
using cardfill::Expression;
using cardfill::kDataMember;
using cardfill::kWhenMember;
using cardfill::PathTrail;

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

// A letter first, then letters or digits only. Underscores fail, so "line_items" is not accepted,
// and an empty name is false.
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

// One Reader per card. m_errors is not owned, so the caller's vector must outlive the Reader.
class Reader {
public:
    explicit Reader(std::vector<Diagnostic>* errors) : m_errors(errors) {}

    CardTemplate result;

    // Strings may hold placeholders; objects and arrays are read part by part; numbers, booleans
    // and null are fixed.
    Value read(const Json& value) {
        if (value.is_string()) {
            return readString(value.get_ref<const std::string&>());
        }
        if (value.is_object()) {
            Value out;
            out.kind = Value::Kind::object;
            for (auto it = value.begin(); it != value.end(); ++it) {
                // Extends m_path for as long as this member is read, so errors inside it report
                // its path.
                const PathTrail step(m_path, it.key());
                // "$data" and "$when" are accepted only on array elements; here they are reported
                // and dropped.
                if (it.key() == kDataMember || it.key() == kWhenMember) {
                    error(0, cardfill::misplacedControl(it.key()));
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
                const PathTrail step(m_path, i);
                const Json& element = value[i];
                if (cardfill::isControlled(element)) {
                    out.items.push_back(readControlled(element));
                } else {
                    // A plain element: no repetition, no condition and no scope name.
                    out.items.push_back(Item{read(element), {}, {}, {}});
                }
            }
            return settle(std::move(out), value);
        }
        return fixed(value);
    }

private:
    static Value fixed(Json json) {
        Value v;
        v.fixed = std::move(json);
        return v;
    }

    // An object or array none of whose parts changes with the data is fixed as a whole.
    static Value settle(Value value, const Json& json) {
        // Any member or item that changes with the data, repeats or has a condition keeps the
        // structure as it is.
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
        // json is used only to choose object or array, so an empty object stays {}. The content is
        // rebuilt from value, so dropped control members stay out. For example, {"a":1,"b":"x"}
        // collapses to one fixed object.
        Json out = json.is_object() ? Json::object() : Json::array();
        for (auto& member : value.members) {
            out[member.name] = std::move(member.value.fixed);
        }
        for (auto& item : value.items) {
            out.push_back(std::move(item.value.fixed));
        }
        return fixed(std::move(out));
    }

    // The root of the card reports its path as "$".
    void error(std::size_t column, std::string message) {
        m_errors->push_back(Diagnostic{Diagnostic::Severity::error,
                                       m_path.empty() ? std::string("$") : m_path, column,
                                       std::move(message)});
    }

    // The span from begin to end includes "${" and "}", so the expression is the inner text. For
    // "${name}" at 0..7 that is substr(2, 4), "name". The error offset is relative to that inner
    // text, hence begin + 2 + offset before the conversion to a character column.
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

    // Walks the whole expression recursively. An ordering is any comparison other than == and !=.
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

    // A string without '$' cannot hold a placeholder and stays fixed.
    Value readString(const std::string& text) {
        if (text.find('$') == std::string::npos) {
            return fixed(text);
        }
        Value out;
        out.kind = Value::Kind::text;
        std::string literal;
        bool broken = false;
        std::optional<Placeholder> whole;
        const auto unclosed = cardfill::readTemplateText(
            text, [&literal](std::string_view run) { literal += run; },
            [&](std::size_t begin, std::size_t end) {
                std::optional<Placeholder> placeholder =
                    broken ? std::nullopt : parse(text, begin, end);
                if (!placeholder) {
                    broken = true;
                } else if (begin == 0 && end == text.size()) {
                    whole = std::move(placeholder);
                } else {
                    // The literal text gathered since the previous placeholder goes in front of
                    // this one.
                    out.parts.push_back(TextPart{std::move(literal), std::move(placeholder)});
                    literal.clear();
                }
            });
        // One broken placeholder makes the template of no use; it is the one told.
        if (unclosed && !broken) {
            // An unclosed placeholder is reported only when no broken one was reported before it.
            error(characterColumn(text, unclosed->error.offset), unclosed->error.message);
        }
        // On any problem the string is kept, unchanged, as fixed text.
        if (unclosed || broken) {
            return fixed(text);
        }
        if (whole) {
            result.hasData = result.hasWhole = true;
            Value value;
            value.kind = Value::Kind::whole;
            value.placeholder = std::move(whole);
            return value;
        }
        if (out.parts.empty()) {
            // There is a '$' but no placeholder. The result is built from the literal runs as
            // readTemplateText gave them, not from text.
            return fixed(literal);
        }
        result.hasData = result.hasText = true;
        if (!literal.empty()) {
            // The literal after the last placeholder becomes a last part without a placeholder.
            out.parts.push_back(TextPart{std::move(literal), std::nullopt});
        }
        return out;
    }

    // The expression of a "$data" or "$when" member: exactly one placeholder.
    std::optional<Placeholder> control(const Json& element, std::string_view member) {
        // Errors in the control expression point at the "$data" or "$when" member itself.
        const PathTrail step(m_path, member);
        // The caller has checked contains(member), so find does not return end here.
        const Json& value = element.find(member).value();
        cardfill::ControlSource control = cardfill::controlSource(value, member);
        if (control.source) {
            // The whole string is parsed as one placeholder, from 0 to its size.
            return parse(value.get_ref<const std::string&>(), 0,
                         value.get_ref<const std::string&>().size());
        }
        if (control.syntax) {
            error(characterColumn(value.get_ref<const std::string&>(), control.syntax->offset),
                  control.syntax->message);
        } else {
            error(0, std::move(control.problem));
        }
        return std::nullopt;
    }

    Item readControlled(const Json& element) {
        Item item;
        // The flags are set even when the control expression fails to parse.
        result.hasData = true;
        if (element.contains(kDataMember)) {
            result.hasRepetition = true;
            item.repeat = control(element, kDataMember);
            if (item.repeat) {
                // The name is chosen before this repetition's scope is pushed, so it is checked
                // against the enclosing scopes only.
                item.scopeName = scopeName(item.repeat->expression);
            }
        }
        if (element.contains(kWhenMember)) {
            result.hasCondition = true;
            item.when = control(element, kWhenMember);
        }
        if (item.repeat) {
            // The scope is pushed only while the element's own members are read, so nested
            // repetitions see this name as taken.
            m_scopes.push_back(item.scopeName);
        }
        Value value;
        value.kind = Value::Kind::object;
        for (auto it = element.begin(); it != element.end(); ++it) {
            if (it.key() == kDataMember || it.key() == kWhenMember) {
                continue;
            }
            const PathTrail step(m_path, it.key());
            value.members.push_back(Member{it.key(), read(it.value())});
        }
        if (item.repeat) {
            m_scopes.pop_back();
        }
        // A copy without the control members, used only so settle can tell object from array. With
        // {"$when":"${x}","text":"a"}, the members collapse to a fixed object while item.when
        // stays set.
        Json members = Json::object();
        for (auto it = element.begin(); it != element.end(); ++it) {
            if (it.key() != kDataMember && it.key() != kWhenMember) {
                members[it.key()] = it.value();
            }
        }
        item.value = settle(std::move(value), members);
        return item;
    }

    // The name of a repetition's scope, after what it repeats over: "${options}" gives
    // "option", "${order.lines}" "line"; "item" when the path gives no usable name.
    std::string scopeName(const Expression& e) const {
        // The last member of the path, or its name when it has no steps. Any other expression kind
        // leaves base empty, which gives "item".
        std::string base;
        if (e.kind == Expression::Kind::path) {
            base = e.steps.empty() ? e.name : e.steps.back().member;
        }
        if (!isAsciiIdentifier(base)) {
            base = "item";
        }
        base[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(base[0])));
        // One trailing 's' is dropped unless the word ends in "ss" or is only two letters long:
        // "options" gives "option", but "class" is kept.
        if (base.size() > 2 && base.back() == 's' && base[base.size() - 2] != 's') {
            base.pop_back();
        }
        std::string name = base;
        // Numbering starts at 2: "${data}" gives "data", which is taken, so the result is "data2".
        for (int n = 2; kTakenNames.count(name) > 0 || inUse(name); ++n) {
            name = base + std::to_string(n);
        }
        return name;
    }

    // Only enclosing repetitions count, so sibling repetitions may use the same name.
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
    // The scope names of the repetitions currently being read, from outermost to innermost.
    std::vector<std::string> m_scopes;
};

} // namespace

// Errors are appended to what the caller's vector already holds. A result is still returned when
// there are errors; broken strings in it stay fixed text.
CardTemplate readCardTemplate(const Json& card, std::vector<cardfill::Diagnostic>* errors) {
    Reader reader(errors);
    reader.result.card = reader.read(card);
    return std::move(reader.result);
}

} // namespace botcode
