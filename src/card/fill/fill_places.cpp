// What a place of the template sees of the data, for the editor's questions about it:
// the places a template path stands for once filled, an expression evaluated at one, the
// names a placeholder there may use, and where in the data set a path points.

#include <algorithm>
#include <charconv>
#include <deque>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "card/fill/fill.h"
#include "card/fill/fill_scope.h"
#include "card/fill/fill_template.h"

namespace cardfill {

namespace {

using detail::Evaluator;
using detail::Scope;
using detail::scopeHolding;
using detail::Value;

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
