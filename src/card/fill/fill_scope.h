#pragma once
// The scopes a placeholder looks names up in, and an expression evaluated in one: what the
// fill (fill.cpp) and the editor's questions about a place of the template
// (fill_places.cpp) share. Private to the fill engine.

#include <optional>
#include <string>
#include <string_view>

#include "card/fill/fill_expression.h"
#include "card/json.h"

namespace cardfill::detail {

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
const Scope* scopeHolding(const Scope& innermost, const std::string& name);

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

    Value evaluate(const Expression& e);

    // The first path that found nothing, as written; empty when all were found.
    const std::string& firstMissing() const { return m_missing; }

private:
    static bool compare(std::string_view op, const Json* a, const Json* b);
    // The scope chain, innermost first, then the whole data set.
    const Json* lookUp(const std::string& name) const;
    Value path(const Expression& e);

    const Scope& m_scope;
    const Json& m_root;
    std::string m_missing;
};

} // namespace cardfill::detail
