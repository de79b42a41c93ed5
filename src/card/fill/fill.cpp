/*
 * Turns a card template into an ordinary card by walking it with one Filler per call. fillValue
 * copies objects and arrays member by member. It hands strings containing "$" to fillString, and
 * array elements carrying "$data" or "$when" to expandElement. A shared step counter and the
 * nesting limit throw FillStopped, which fill catches to return the template itself with the
 * diagnostics gathered so far. Each Filler keeps the current template path for its diagnostics and
 * drops a diagnostic already reported with the same text and severity. placeholdersIn and
 * isTemplate scan the template without filling it.
 */
#include "card/fill/fill.h"

#include <optional>
#include <string_view>
#include <unordered_set>

#include "card/card_error.h"
#include "card/fill/fill_expression.h"
#include "card/fill/fill_scope.h"
#include "card/fill/fill_template.h"

namespace cardfill {

namespace {

using detail::Evaluator;
using detail::Scope;
using detail::Value;

// Any problem that stops the whole fill; the card is then given back unfilled.
struct FillStopped {
    // The text of the one error that fill appends at path "$" when it catches this.
    std::string message;
};

// Adds a member to an object being built from one whose names are unique already: appended
// in order, without the ordered map's linear search for an existing name, so an object of
// many members fills in linear time.
void appendMember(Json& object, const std::string& name, Json value) {
    object.get_ref<Json::object_t&>().push_back({name, std::move(value)});
}

// The "children" array of a card's root, if it has one.
const Json* rootChildren(const Json& card) {
    // Only the stopped fill uses this, to give each template child its own index as its source.
    if (!card.is_object()) {
        return nullptr;
    }
    const auto found = card.find("children");
    return found != card.end() && found->is_array() ? &*found : nullptr;
}

// Holds the state of one fill across the recursion: the current template path, the steps spent so
// far and the diagnostics already reported. fill calls fillValue once on the card, then moves
// diagnostics and childSources out.
class Filler {
public:
    Filler(const Json& root, const Options& options) : m_root(root), m_options(options) {}

    // depth is the value's nesting level in the template, 0 for the card itself. Every visit costs
    // one step. Strings branch off before the depth test because a string adds no level.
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
                // "$data" and "$when" only act on an element of an array; anywhere else they are
                // reported and left out of the filled object.
                if (it.key() == kDataMember || it.key() == kWhenMember) {
                    const PathTrail step(m_path, it.key());
                    report(Diagnostic::Severity::error, 0, misplacedControl(it.key()));
                    continue;
                }
                const PathTrail step(m_path, it.key());
                appendMember(out, it.key(), fillValue(it.value(), scope, depth + 1));
            }
            return out;
        }
        if (value.is_array()) {
            // The root's blocks remember the template block each copy was made from.
            std::vector<std::size_t>* sources =
                depth == 1 && m_path == "children" ? &childSources : nullptr;
            Json out = Json::array();
            for (std::size_t i = 0; i < value.size(); ++i) {
                const PathTrail step(m_path, i);
                const Json& element = value[i];
                if (isControlled(element)) {
                    expandElement(element, scope, depth + 1, out);
                } else {
                    out.push_back(fillValue(element, scope, depth + 1));
                }
                // Each template element extends the list to the current output size with its
                // index. For template children [A, B repeated over 3 items, C] the list becomes
                // [0, 1, 1, 1, 2]. A dropped element adds no entry.
                if (sources) {
                    sources->resize(out.size(), i);
                }
            }
            return out;
        }
        // Numbers, booleans and null come back as they are, so their written form is kept.
        return value;
    }

    std::vector<Diagnostic> diagnostics;
    std::vector<std::size_t> childSources;

private:
    // The count runs over the whole fill. Throwing unwinds every level of the recursion to fill,
    // which then returns the template unfilled.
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
        // Charges for a value that a whole-string placeholder puts into the card, element by
        // element. It returns false as soon as a container would sit at the nesting limit; that
        // value counted from depth, the level of the string it replaces.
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

    // For example, a 40-byte string costs 1 + 40 / 16 = 3 steps.
    static std::size_t textCost(std::size_t bytes) { return 1 + bytes / 16; }

    void report(Diagnostic::Severity severity, std::size_t column, std::string message) {
        Diagnostic diagnostic{severity, m_path.empty() ? std::string("$") : m_path, column,
                              std::move(message)};
        // The key is the diagnostic's text plus its severity. Copies made by a repetition share a
        // path, so a problem in each copy is kept once, while the same text as a warning and as an
        // error stays twice.
        std::string key = diagnostic.text();
        key += severity == Diagnostic::Severity::error ? 'E' : 'W';
        if (m_seen.insert(std::move(key)).second) {
            diagnostics.push_back(std::move(diagnostic));
        }
    }

    Diagnostic::Severity missingSeverity() const {
        return m_options.strict ? Diagnostic::Severity::error : Diagnostic::Severity::warning;
    }

    // offset is a byte offset into text; it is turned into the diagnostic's column.
    void reportSyntax(std::string_view text, std::size_t offset, const std::string& message) {
        report(Diagnostic::Severity::error, characterColumn(text, offset), message);
    }

    // A string that is exactly one placeholder keeps the value's type; in any other string
    // each placeholder is written as text.
    Json fillString(const std::string& text, const Scope& scope, std::size_t depth) {
        // A string without "$" costs no steps and comes back unchanged.
        if (text.find('$') == std::string::npos) {
            return text;
        }
        spend(textCost(text.size()));
        std::string out;
        std::optional<Json> wholeValue;
        // The first callback receives literal text between placeholders; the second receives each
        // placeholder as bytes [begin, end) of text.
        const auto unclosed = readTemplateText(
            text, [&out](std::string_view run) { out += run; },
            [&](std::size_t begin, std::size_t end) {
                const std::string_view placeholder(text.data() + begin, end - begin);
                std::optional<Json> value = evaluateValue(text, begin, end, scope);
                // Only a placeholder that spans the whole string keeps its type. With votes = 3,
                // "${votes}" fills to the number 3, while "共 ${count} 人" stays a string.
                if (value && begin == 0 && end == text.size()) {
                    if (spendOnValue(*value, depth)) {
                        wholeValue = std::move(value);
                    } else {
                        report(Diagnostic::Severity::error, 0,
                               "the value of " + std::string(placeholder) +
                                   " would nest deeper than " + std::to_string(kMaxNestingDepth) +
                                   " levels in the card; it is left as written");
                        // The placeholder is the whole string here, so the output is reset to the
                        // template text.
                        out = text;
                    }
                } else if (value) {
                    const std::string written = asText(*value);
                    spend(textCost(written.size()));
                    out += written;
                } else {
                    // A placeholder that could not be evaluated is copied as written, so its text
                    // survives in the card.
                    out += placeholder;
                }
            });
        // From an unclosed "${" on, the rest of the string is copied as written.
        if (unclosed) {
            reportSyntax(text, unclosed->error.offset, unclosed->error.message);
            out.append(text, unclosed->begin, std::string::npos);
        }
        if (wholeValue) {
            return std::move(*wholeValue);
        }
        return out;
    }

    // The value of the placeholder text[begin, end), or nothing after telling why.
    std::optional<Json> evaluateValue(const std::string& text, std::size_t begin, std::size_t end,
                                      const Scope& scope) {
        // The expression lies between "${" and "}": for "${a.b}" with begin 0 and end 6, the
        // source is "a.b", starting at byte 2 with length 3.
        const std::string_view source(text.data() + begin + 2, end - begin - 3);
        spend(textCost(source.size()));
        try {
            const Expression expression = parseExpression(source);
            Evaluator evaluator(scope, m_root);
            Value value = evaluator.evaluate(expression);
            // Whether the missing value is a warning or an error depends on Options::strict.
            if (!evaluator.firstMissing().empty() || value.missing()) {
                report(missingSeverity(), 0,
                       "no value for \"" + evaluator.firstMissing() + "\" in the data; " +
                           std::string(text, begin, end - begin) + " is left as written");
                return std::nullopt;
            }
            return value.made ? std::move(*value.made) : *value.ref;
        } catch (const SyntaxError& error) {
            // The parser's offset counts from the expression, which begins two bytes after the
            // placeholder's "$".
            reportSyntax(text, begin + 2 + error.offset, error.message);
            return std::nullopt;
        }
    }

    // How a value reads inside a text: strings as they are, null as nothing, the rest as
    // compact JSON.
    static std::string asText(const Json& value) {
        if (value.is_string()) {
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
        // Callers check with contains first, so the member is present here.
        const Json& value = element.find(member).value();
        ControlSource control = controlSource(value, member);
        if (control.syntax) {
            reportSyntax(value.get_ref<const std::string&>(), control.syntax->offset,
                         control.syntax->message);
        } else if (!control.source) {
            report(Diagnostic::Severity::error, 0, std::move(control.problem));
        }
        return control.source;
    }

    // Runs a control expression; nothing after reporting a syntax error.
    std::optional<Value> runControl(const Json& element, std::string_view member,
                                    std::string_view source, const Scope& scope,
                                    std::string* missing) {
        // Missing values are only passed back through missing; the caller decides what they mean
        // for "$data" and for "$when".
        spend(textCost(source.size()));
        try {
            const Expression expression = parseExpression(source);
            Evaluator evaluator(scope, m_root);
            Value value = evaluator.evaluate(expression);
            *missing = evaluator.firstMissing();
            return value;
        } catch (const SyntaxError& error) {
            const std::string& text = element.find(member).value().get_ref<const std::string&>();
            // A control member's value is checked to be exactly one placeholder, so its expression
            // begins at byte 2 of the string.
            reportSyntax(text, 2 + error.offset, error.message);
            return std::nullopt;
        }
    }

    // An element of an array with "$data" or "$when": zero or more copies into out.
    void expandElement(const Json& element, const Scope& scope, std::size_t depth, Json& out) {
        std::vector<Scope> copies;
        const Json* over = nullptr;
        // Declared at function scope because over points into it (through found->get()), and the
        // copies below hold over for the rest of the call.
        std::optional<Value> found;
        if (element.contains(kDataMember)) {
            const PathTrail step(m_path, kDataMember);
            if (const auto source = controlExpression(element, kDataMember)) {
                std::string missing;
                found = runControl(element, kDataMember, *source, scope, &missing);
                if (found) {
                    over = found->get();
                    const std::string written = "${" + std::string(*source) + "}";
                    // Each of these cases drops the element and makes no copy. A missing value is
                    // reported by missingSeverity, null as a warning, a non-container as an error,
                    // and an array over kMaxCopies as an error.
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
        // An array gives one scope per element with that element's index as $index. An object
        // gives a single scope with index 0. Without a "$data" value, the element is filled once
        // in the surrounding scope.
        if (over && over->is_array()) {
            copies.reserve(over->size());
            for (std::size_t i = 0; i < over->size(); ++i) {
                copies.push_back(Scope{&(*over)[i], i, &scope});
            }
        } else if (over) {
            copies.push_back(Scope{over, std::size_t(0), &scope});
        } else {
            copies.push_back(scope);
        }

        // The condition is read once but evaluated for each copy in that copy's scope, so it can
        // test the copy's own element.
        std::optional<std::string_view> when;
        if (element.contains(kWhenMember)) {
            const PathTrail step(m_path, kWhenMember);
            when = controlExpression(element, kWhenMember);
        }
        for (const Scope& copy : copies) {
            // A copy that its condition drops still costs one step.
            spend(1);
            if (when) {
                const PathTrail step(m_path, kWhenMember);
                std::string missing;
                const auto condition = runControl(element, kWhenMember, *when, copy, &missing);
                // A value the data lacks is false here, by design: conditions ask whether it
                // is there.
                if (condition && !truthy(condition->get())) {
                    continue;
                }
            }
            // Each copy is an object one level below depth, so the limit is checked before it is
            // built.
            if (depth >= kMaxNestingDepth) {
                throw FillStopped{"the card nests deeper than " + std::to_string(kMaxNestingDepth) +
                                  " levels"};
            }
            Json filled = Json::object();
            for (auto it = element.begin(); it != element.end(); ++it) {
                // The control members are left out of every copy.
                if (it.key() == kDataMember || it.key() == kWhenMember) {
                    continue;
                }
                const PathTrail step(m_path, it.key());
                appendMember(filled, it.key(), fillValue(it.value(), copy, depth + 1));
            }
            out.push_back(std::move(filled));
        }
    }

    // The data set, which "$root" names in every scope.
    const Json& m_root;
    Options m_options;
    // The template path of the value being filled; diagnostics take it as their path, "$" when
    // empty.
    std::string m_path;
    std::size_t m_work = 0;
    // Keys built by report, one per diagnostic kept.
    std::unordered_set<std::string> m_seen;
};

} // namespace

// For example: "children[2].param.text: column 5: MESSAGE". Column 0 means there is no column.
std::string Diagnostic::text() const {
    if (column == 0) {
        return path + ": " + message;
    }
    return path + ": column " + std::to_string(column) + ": " + message;
}

bool Filled::hasErrors() const {
    for (const auto& diagnostic : diagnostics) {
        if (diagnostic.severity == Diagnostic::Severity::error) {
            return true;
        }
    }
    return false;
}

// The outermost scope is the data itself, with no $index and no enclosing scope.
Filled fill(const Json& card, const Json& data, const Options& options) {
    Filler filler(data, options);
    const Scope root{&data, std::nullopt, nullptr};
    try {
        Json filled = filler.fillValue(card, root, 0);
        return Filled{std::move(filled), std::move(filler.diagnostics),
                      std::move(filler.childSources)};
    } catch (const FillStopped& stopped) {
        // The diagnostics reported before the stop are kept, followed by the stop's error at "$".
        auto diagnostics = std::move(filler.diagnostics);
        diagnostics.push_back(Diagnostic{Diagnostic::Severity::error, "$", 0, stopped.message});
        std::vector<std::size_t> sources;
        // Each template child then stands for itself: sources 0, 1, 2… for as many children as the
        // template has.
        if (const Json* children = rootChildren(card)) {
            for (std::size_t i = 0; i < children->size(); ++i) {
                sources.push_back(i);
            }
        }
        return Filled{card, std::move(diagnostics), std::move(sources)};
    }
}

bool isTemplate(const Json& card) {
    // Asked on every edit of the card: the containers are walked directly, without the
    // JSON library's iterators.
    switch (card.type()) {
    case Json::value_t::string:
        // "${" also finds the escaped form "$${", so a string holding only that still counts as a
        // template.
        return card.get_ref<const std::string&>().find("${") != std::string::npos;
    case Json::value_t::object:
        for (const auto& [key, value] : card.get_ref<const Json::object_t&>()) {
            // The first-character test is a cheap check before the two name comparisons.
            if ((!key.empty() && key[0] == '$' && (key == kDataMember || key == kWhenMember)) ||
                isTemplate(value)) {
                return true;
            }
        }
        return false;
    case Json::value_t::array:
        for (const auto& element : card.get_ref<const Json::array_t&>()) {
            if (isTemplate(element)) {
                return true;
            }
        }
        return false;
    default:
        return false;
    }
}

// Only the closing brace is located; the expression inside is not parsed. For "a ${x} $${y}" the
// result is one span, [2, 6).
std::vector<PlaceholderSpan> placeholdersIn(std::string_view text) {
    std::vector<PlaceholderSpan> spans;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t dollar = text.find('$', i);
        if (dollar == std::string_view::npos) {
            break;
        }
        // "$${" is skipped whole, so its "${" is not read as a placeholder.
        if (text.substr(dollar, 3) == "$${") {
            i = dollar + 3;
            continue;
        }
        if (text.substr(dollar, 2) != "${") {
            i = dollar + 1;
            continue;
        }
        try {
            // Quoted text inside the placeholder is skipped, so a "}" within quotes does not end
            // it.
            const std::size_t end = placeholderEnd(text, dollar + 2, dollar);
            spans.push_back(PlaceholderSpan{dollar, end, true});
            i = end;
        } catch (const SyntaxError&) {
            // An unclosed placeholder or quote runs to the end of the string, and scanning stops.
            spans.push_back(PlaceholderSpan{dollar, text.size(), false});
            break;
        }
    }
    return spans;
}

} // namespace cardfill
