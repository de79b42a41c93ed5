/*
 * Evaluates a parsed placeholder expression in a chain of scopes. A path looks up its first name
 * from the innermost scope outward, then follows member and element steps; literals, negations,
 * comparisons and "&&"/"||" make new JSON values, held in Value::made. The first path that finds
 * nothing is recorded, so callers read firstMissing after evaluate.
 */
#include "card/fill/fill_scope.h"

namespace cardfill::detail {

// The scope a name is found in: the innermost that has it; null when none has.
const Scope* scopeHolding(const Scope& innermost, const std::string& name) {
    // Follows parent links outward; a scope whose value is null or not an object is skipped and
    // does not end the search.
    for (const Scope* scope = &innermost; scope; scope = scope->parent) {
        if (scope->value && scope->value->is_object() && scope->value->contains(name)) {
            return scope;
        }
    }
    return nullptr;
}

Value Evaluator::evaluate(const Expression& e) {
    switch (e.kind) {
    case Expression::Kind::literal:
        return Value::of(e.literal);
    case Expression::Kind::path:
        return path(e);
    case Expression::Kind::truth: {
        // A missing operand counts as false through truthy(nullptr), so "!missing" gives true
        // while the path is still recorded as missing.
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
        // Starts at true for "&&" and false for "||". In "a && b" with a false, b is still
        // evaluated, so a missing b is still noticed.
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

bool Evaluator::compare(std::string_view op, const Json* a, const Json* b) {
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

const Json* Evaluator::lookUp(const std::string& name) const {
    const Scope* scope = scopeHolding(m_scope, name);
    // scopeHolding returns only a scope whose object contains name, so find cannot reach end here.
    return scope ? &*scope->value->find(name) : nullptr;
}

Value Evaluator::path(const Expression& e) {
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
        // Outside a repetition index is empty, so "$index" finds nothing and is reported missing.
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
            // [2] on a three-element array finds the third element; on a two-element array, or on
            // a non-array, it finds nothing.
            value = value && value->is_array() && step.index < value->size() ? &(*value)[step.index]
                                                                             : nullptr;
        } else if (value && value->is_object()) {
            const auto found = value->find(step.member);
            value = found != value->end() ? &*found : nullptr;
        } else {
            value = nullptr;
        }
    }
    if (!value) {
        // With both paths missing in "a && b", only a's text is kept.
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

} // namespace cardfill::detail
