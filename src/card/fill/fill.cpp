#include "card/fill/fill.h"

#include <algorithm>
#include <charconv>
#include <deque>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "card/card_error.h"
#include "card/fill/fill_expression.h"
#include "card/fill/fill_template.h"

namespace cardfill {

namespace {

// Where a placeholder looks names up: the copy a repetition is making, the copies around
// it, and at the bottom the whole data set.
struct Scope {
    const Json* value = nullptr;
    std::optional<std::size_t> index; // "$index"; none outside repetitions
    const Scope* parent = nullptr;
    // Where value stands in the data set as a JSON pointer, when it stands there at all;
    // only the editor's questions about a place ask for it, a fill never does.
    const std::string* pointer = nullptr;
};

// The scope a name is found in: the innermost that has it; null when none has.
const Scope* scopeHolding(const Scope& innermost, const std::string& name) {
    for (const Scope* scope = &innermost; scope; scope = scope->parent) {
        if (scope->value && scope->value->is_object() && scope->value->contains(name)) {
            return scope;
        }
    }
    return nullptr;
}

// A member name as one token of a JSON pointer.
std::string pointerToken(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (const char c : name) {
        if (c == '~') {
            out += "~0";
        } else if (c == '/') {
            out += "~1";
        } else {
            out += c;
        }
    }
    return out;
}

// Where a path expression points in the data set: the JSON pointer of the value it names,
// also of a value the data lacks (beside the first name's scope, the innermost scope when
// none has the name). None for anything but a path, for "$index", and below a scope whose
// place in the data is not known.
std::optional<std::string> pointerOf(const Expression& e, const Scope& scope) {
    if (e.kind != Expression::Kind::path) {
        return std::nullopt;
    }
    const std::string* base = nullptr;
    std::string pointer;
    switch (e.start) {
    case Expression::Start::root:
        break;
    case Expression::Start::data:
        if (!scope.pointer) {
            return std::nullopt;
        }
        pointer = *scope.pointer;
        break;
    case Expression::Start::index:
        return std::nullopt;
    case Expression::Start::name: {
        const Scope* holder = scopeHolding(scope, e.name);
        base = (holder ? holder : &scope)->pointer;
        if (!base) {
            return std::nullopt;
        }
        pointer = *base + "/" + pointerToken(e.name);
        break;
    }
    }
    for (const PathStep& step : e.steps) {
        pointer += "/" + (step.isIndex ? std::to_string(step.index) : pointerToken(step.member));
    }
    return pointer;
}

// Any problem that stops the whole fill; the card is then given back unfilled.
struct FillStopped {
    std::string message;
};

// Adds a member to an object being built from one whose names are unique already: appended
// in order, without the ordered map's linear search for an existing name, so an object of
// many members fills in linear time.
void appendMember(Json& object, const std::string& name, Json value) {
    object.get_ref<Json::object_t&>().push_back({name, std::move(value)});
}

// A value met while evaluating: one found in the data (ref), or one made by the
// expression (a literal, a comparison). Neither: the path found nothing.
struct Value {
    const Json* ref = nullptr;
    std::optional<Json> made;

    static Value of(Json json) {
        Value v;
        v.made = std::move(json);
        return v;
    }
    const Json* get() const { return made ? &*made : ref; }
    bool missing() const { return !get(); }
};

// Evaluates an expression in a scope. Every operand is evaluated, "&&" and "||" included,
// so that a value the data lacks anywhere in the expression is noticed.
class Evaluator {
public:
    Evaluator(const Scope& scope, const Json& root) : m_scope(scope), m_root(root) {}

    Value evaluate(const Expression& e) {
        switch (e.kind) {
        case Expression::Kind::literal:
            return Value::of(e.literal);
        case Expression::Kind::path:
            return path(e);
        case Expression::Kind::truth: {
            const bool t = truthy(evaluate(e.operands[0]).get());
            return Value::of(Json(e.negate ? !t : t));
        }
        case Expression::Kind::comparison: {
            const Value left = evaluate(e.operands[0]);
            const Value right = evaluate(e.operands[1]);
            return Value::of(Json(compare(e.op, left.get(), right.get())));
        }
        case Expression::Kind::all:
        case Expression::Kind::any: {
            const bool all = e.kind == Expression::Kind::all;
            bool result = all;
            for (const Expression& operand : e.operands) {
                const bool t = truthy(evaluate(operand).get());
                result = all ? result && t : result || t;
            }
            return Value::of(Json(result));
        }
        }
        return {};
    }

    // The first path that found nothing, as written; empty when all were found.
    const std::string& firstMissing() const { return m_missing; }

private:
    static bool compare(std::string_view op, const Json* a, const Json* b) {
        // A value that is not there compares as null.
        static const Json null;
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

    // The scope chain, innermost first, then the whole data set.
    const Json* lookUp(const std::string& name) const {
        const Scope* scope = scopeHolding(m_scope, name);
        return scope ? &*scope->value->find(name) : nullptr;
    }

    Value path(const Expression& e) {
        const Json* value = nullptr;
        std::optional<Json> made;
        switch (e.start) {
        case Expression::Start::root:
            value = &m_root;
            break;
        case Expression::Start::data:
            value = m_scope.value;
            break;
        case Expression::Start::index:
            if (m_scope.index) {
                made = Json(*m_scope.index);
                value = &*made;
            }
            break;
        case Expression::Start::name:
            value = lookUp(e.name);
            break;
        }
        for (const PathStep& step : e.steps) {
            if (step.isIndex) {
                value = value && value->is_array() && step.index < value->size()
                            ? &(*value)[step.index]
                            : nullptr;
            } else if (value && value->is_object()) {
                const auto found = value->find(step.member);
                value = found != value->end() ? &*found : nullptr;
            } else {
                value = nullptr;
            }
        }
        if (!value) {
            if (m_missing.empty()) {
                m_missing = e.written;
            }
            return {};
        }
        if (made) { // "$index" itself: a step into a number finds nothing
            return Value::of(std::move(*made));
        }
        Value v;
        v.ref = value;
        return v;
    }

    const Scope& m_scope;
    const Json& m_root;
    std::string m_missing;
};

// The "children" array of a card's root, if it has one.
const Json* rootChildren(const Json& card) {
    if (!card.is_object()) {
        return nullptr;
    }
    const auto found = card.find("children");
    return found != card.end() && found->is_array() ? &*found : nullptr;
}

class Filler {
public:
    Filler(const Json& root, const Options& options) : m_root(root), m_options(options) {}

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
                if (sources) {
                    sources->resize(out.size(), i);
                }
            }
            return out;
        }
        return value;
    }

    std::vector<Diagnostic> diagnostics;
    std::vector<std::size_t> childSources;

private:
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

    static std::size_t textCost(std::size_t bytes) { return 1 + bytes / 16; }

    void report(Diagnostic::Severity severity, std::size_t column, std::string message) {
        Diagnostic diagnostic{severity, m_path.empty() ? std::string("$") : m_path, column,
                              std::move(message)};
        std::string key = diagnostic.text();
        key += severity == Diagnostic::Severity::error ? 'E' : 'W';
        if (m_seen.insert(std::move(key)).second) {
            diagnostics.push_back(std::move(diagnostic));
        }
    }

    Diagnostic::Severity missingSeverity() const {
        return m_options.strict ? Diagnostic::Severity::error : Diagnostic::Severity::warning;
    }

    void reportSyntax(std::string_view text, std::size_t offset, const std::string& message) {
        report(Diagnostic::Severity::error, characterColumn(text, offset), message);
    }

    // A string that is exactly one placeholder keeps the value's type; in any other string
    // each placeholder is written as text.
    Json fillString(const std::string& text, const Scope& scope, std::size_t depth) {
        if (text.find('$') == std::string::npos) {
            return text;
        }
        spend(textCost(text.size()));
        std::string out;
        std::optional<Json> wholeValue;
        const auto unclosed = readTemplateText(
            text, [&out](std::string_view run) { out += run; },
            [&](std::size_t begin, std::size_t end) {
                const std::string_view placeholder(text.data() + begin, end - begin);
                std::optional<Json> value = evaluateValue(text, begin, end, scope);
                if (value && begin == 0 && end == text.size()) {
                    if (spendOnValue(*value, depth)) {
                        wholeValue = std::move(value);
                    } else {
                        report(Diagnostic::Severity::error, 0,
                               "the value of " + std::string(placeholder) +
                                   " would nest deeper than " + std::to_string(kMaxNestingDepth) +
                                   " levels in the card; it is left as written");
                        out = text;
                    }
                } else if (value) {
                    const std::string written = asText(*value);
                    spend(textCost(written.size()));
                    out += written;
                } else {
                    out += placeholder;
                }
            });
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
        const std::string_view source(text.data() + begin + 2, end - begin - 3);
        spend(textCost(source.size()));
        try {
            const Expression expression = parseExpression(source);
            Evaluator evaluator(scope, m_root);
            Value value = evaluator.evaluate(expression);
            if (!evaluator.firstMissing().empty() || value.missing()) {
                report(missingSeverity(), 0,
                       "no value for \"" + evaluator.firstMissing() + "\" in the data; " +
                           std::string(text, begin, end - begin) + " is left as written");
                return std::nullopt;
            }
            return value.made ? std::move(*value.made) : *value.ref;
        } catch (const SyntaxError& error) {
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
        spend(textCost(source.size()));
        try {
            const Expression expression = parseExpression(source);
            Evaluator evaluator(scope, m_root);
            Value value = evaluator.evaluate(expression);
            *missing = evaluator.firstMissing();
            return value;
        } catch (const SyntaxError& error) {
            const std::string& text = element.find(member).value().get_ref<const std::string&>();
            reportSyntax(text, 2 + error.offset, error.message);
            return std::nullopt;
        }
    }

    // An element of an array with "$data" or "$when": zero or more copies into out.
    void expandElement(const Json& element, const Scope& scope, std::size_t depth, Json& out) {
        std::vector<Scope> copies;
        const Json* over = nullptr;
        std::optional<Value> found;
        if (element.contains(kDataMember)) {
            const PathTrail step(m_path, kDataMember);
            if (const auto source = controlExpression(element, kDataMember)) {
                std::string missing;
                found = runControl(element, kDataMember, *source, scope, &missing);
                if (found) {
                    over = found->get();
                    const std::string written = "${" + std::string(*source) + "}";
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

        std::optional<std::string_view> when;
        if (element.contains(kWhenMember)) {
            const PathTrail step(m_path, kWhenMember);
            when = controlExpression(element, kWhenMember);
        }
        for (const Scope& copy : copies) {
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
            if (depth >= kMaxNestingDepth) {
                throw FillStopped{"the card nests deeper than " + std::to_string(kMaxNestingDepth) +
                                  " levels"};
            }
            Json filled = Json::object();
            for (auto it = element.begin(); it != element.end(); ++it) {
                if (it.key() == kDataMember || it.key() == kWhenMember) {
                    continue;
                }
                const PathTrail step(m_path, it.key());
                appendMember(filled, it.key(), fillValue(it.value(), copy, depth + 1));
            }
            out.push_back(std::move(filled));
        }
    }

    const Json& m_root;
    Options m_options;
    std::string m_path;
    std::size_t m_work = 0;
    std::unordered_set<std::string> m_seen;
};

} // namespace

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

Filled fill(const Json& card, const Json& data, const Options& options) {
    Filler filler(data, options);
    const Scope root{&data, std::nullopt, nullptr};
    try {
        Json filled = filler.fillValue(card, root, 0);
        return Filled{std::move(filled), std::move(filler.diagnostics),
                      std::move(filler.childSources)};
    } catch (const FillStopped& stopped) {
        auto diagnostics = std::move(filler.diagnostics);
        diagnostics.push_back(Diagnostic{Diagnostic::Severity::error, "$", 0, stopped.message});
        std::vector<std::size_t> sources;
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
        return card.get_ref<const std::string&>().find("${") != std::string::npos;
    case Json::value_t::object:
        for (const auto& [key, value] : card.get_ref<const Json::object_t&>()) {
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

std::vector<PlaceholderSpan> placeholdersIn(std::string_view text) {
    std::vector<PlaceholderSpan> spans;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t dollar = text.find('$', i);
        if (dollar == std::string_view::npos) {
            break;
        }
        if (text.substr(dollar, 3) == "$${") {
            i = dollar + 3;
            continue;
        }
        if (text.substr(dollar, 2) != "${") {
            i = dollar + 1;
            continue;
        }
        try {
            const std::size_t end = placeholderEnd(text, dollar + 2, dollar);
            spans.push_back(PlaceholderSpan{dollar, end, true});
            i = end;
        } catch (const SyntaxError&) {
            spans.push_back(PlaceholderSpan{dollar, text.size(), false});
            break;
        }
    }
    return spans;
}

namespace {

// One step of a path as diagnostics write it: a member, or an element.
struct PathPart {
    std::string key;
    std::optional<std::size_t> index;
};

std::vector<PathPart> splitPath(std::string_view path) {
    std::vector<PathPart> parts;
    if (path == "$") {
        return parts;
    }
    std::size_t i = 0;
    while (i < path.size()) {
        if (path[i] == '.') {
            ++i;
        } else if (path[i] == '[') {
            const std::size_t close = path.find(']', i);
            std::size_t index = 0;
            std::from_chars(path.data() + i + 1, path.data() + std::min(close, path.size()), index);
            parts.push_back(PathPart{{}, index});
            i = close == std::string_view::npos ? path.size() : close + 1;
        } else {
            const std::size_t end = path.find_first_of(".[", i);
            parts.push_back(PathPart{std::string(path.substr(i, end - i)), std::nullopt});
            i = end == std::string_view::npos ? path.size() : end;
        }
    }
    return parts;
}

// Walks the template to a place, making the scopes the repetitions on the way would make.
class PlaceFinder {
public:
    PlaceFinder(const Json& data, std::vector<PathPart> parts, std::size_t limit)
        : m_data(data), m_parts(std::move(parts)), m_limit(limit) {}

    void walk(const Json& value, std::size_t part, const Scope& scope) {
        if (places.size() >= m_limit) {
            return;
        }
        if (part == m_parts.size()) {
            Place place;
            for (const Scope* s = &scope; s; s = s->parent) {
                place.scopes.push_back(Place::Scope{
                    s->value, s->index,
                    s->pointer ? std::optional<std::string>(*s->pointer) : std::nullopt});
            }
            places.push_back(std::move(place));
            return;
        }
        const PathPart& step = m_parts[part];
        if (!step.index) {
            if (value.is_object()) {
                const auto found = value.find(step.key);
                if (found != value.end()) {
                    walk(*found, part + 1, scope);
                }
            }
            return;
        }
        if (!value.is_array() || *step.index >= value.size()) {
            return;
        }
        const Json& element = value[*step.index];
        // "$data" itself is read in the scope around its element.
        const bool intoData = part + 1 < m_parts.size() && !m_parts[part + 1].index &&
                              m_parts[part + 1].key == kDataMember;
        const auto data = element.is_object() ? element.find(kDataMember) : element.end();
        if (!element.is_object() || data == element.end() || intoData || !data->is_string()) {
            walk(element, part + 1, scope);
            return;
        }
        const std::string& text = data->get_ref<const std::string&>();
        const auto spans = placeholdersIn(text);
        if (spans.size() != 1 || spans[0].begin != 0 || spans[0].end != text.size() ||
            !spans[0].closed) {
            walk(element, part + 1, scope);
            return;
        }
        const Json* over = nullptr;
        std::optional<std::string> pointer;
        try {
            const Expression expression =
                parseExpression(std::string_view(text).substr(2, text.size() - 3));
            over = Evaluator(scope, m_data).evaluate(expression).ref;
            pointer = pointerOf(expression, scope);
        } catch (const SyntaxError&) {
        }
        if (!over || (!over->is_array() && !over->is_object())) {
            return;
        }
        m_pointers.emplace_back();
        const bool known = pointer.has_value();
        if (over->is_object()) {
            m_pointers.back().push_back(known ? *pointer : std::string());
            walk(element, part + 1,
                 Scope{over, std::size_t(0), &scope, known ? &m_pointers.back().back() : nullptr});
            return;
        }
        const std::size_t count = std::min(over->size(), kMaxCopies);
        m_pointers.back().reserve(count);
        for (std::size_t i = 0; i < count && places.size() < m_limit; ++i) {
            m_pointers.back().push_back(known ? *pointer + "/" + std::to_string(i) : std::string());
            walk(element, part + 1,
                 Scope{&(*over)[i], i, &scope, known ? &m_pointers.back().back() : nullptr});
        }
    }

    std::vector<Place> places;

private:
    const Json& m_data;
    std::vector<PathPart> m_parts;
    std::size_t m_limit;
    // The pointers of the scopes made on the way; a deque so that they stay where they are.
    std::deque<std::vector<std::string>> m_pointers;
};

// The scope chain of a place, outermost first, so that each can point at the one before.
std::vector<Scope> chainOf(const Place& place, std::vector<std::string>& pointers) {
    std::vector<Scope> chain;
    chain.reserve(place.scopes.size());
    pointers.reserve(place.scopes.size());
    for (auto it = place.scopes.rbegin(); it != place.scopes.rend(); ++it) {
        pointers.push_back(it->pointer.value_or(std::string()));
        chain.push_back(Scope{it->value, it->index, chain.empty() ? nullptr : &chain.back(),
                              it->pointer ? &pointers.back() : nullptr});
    }
    return chain;
}

} // namespace

std::vector<Place> placesAt(const Json& card, const Json& data, std::string_view path,
                            std::size_t limit) {
    PlaceFinder finder(data, splitPath(path), limit);
    std::string rootPointer;
    finder.walk(card, 0, Scope{&data, std::nullopt, nullptr, &rootPointer});
    return std::move(finder.places);
}

Evaluation evaluate(std::string_view expression, const Place& place) {
    Evaluation result;
    if (place.scopes.empty()) {
        result.error = "no data";
        return result;
    }
    std::vector<std::string> pointers;
    const std::vector<Scope> chain = chainOf(place, pointers);
    try {
        const Expression parsed = parseExpression(expression);
        Evaluator evaluator(chain.back(), *place.scopes.back().value);
        Value value = evaluator.evaluate(parsed);
        result.missing = evaluator.firstMissing();
        if (result.missing.empty() && !value.missing()) {
            result.value = value.made ? std::move(*value.made) : *value.ref;
        }
        result.pointer = pointerOf(parsed, chain.back());
    } catch (const SyntaxError& error) {
        result.error = error.message;
    }
    return result;
}

std::vector<Name> namesAt(const Place& place, std::size_t limit) {
    std::vector<Name> names;
    std::unordered_set<std::string> seen;
    const auto add = [&](std::string path, const Json* value) {
        if (names.size() < limit && seen.insert(path).second) {
            names.push_back(Name{std::move(path), value});
        }
    };
    for (const auto& scope : place.scopes) {
        if (!scope.value || !scope.value->is_object()) {
            continue;
        }
        for (auto it = scope.value->begin(); it != scope.value->end(); ++it) {
            add(it.key(), &it.value());
        }
    }
    // One level further, for the members of objects the scopes hold.
    for (const auto& scope : place.scopes) {
        if (!scope.value || !scope.value->is_object()) {
            continue;
        }
        for (auto it = scope.value->begin(); it != scope.value->end(); ++it) {
            if (it.value().is_object()) {
                for (auto member = it.value().begin(); member != it.value().end(); ++member) {
                    add(it.key() + "." + member.key(), &member.value());
                }
            }
        }
    }
    if (!place.scopes.empty()) {
        if (place.scopes.front().index) {
            add("$index", nullptr);
        }
        add("$data", place.scopes.front().value);
        add("$root", place.scopes.back().value);
    }
    return names;
}

} // namespace cardfill
