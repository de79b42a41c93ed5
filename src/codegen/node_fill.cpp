// The Node.js program's filling of a card with data: the functions it runs to look values
// up, repeat elements and weigh conditions, and buildCard, written out for the card.

#include "codegen/node_parts.h"

namespace botcode::nodecode {

namespace {

using cardfill::Expression;

// Opens class Scope without closing it. fillCode next appends kEach's method when the card
// repeats, and kValue begins with the closing brace. memberOf reads Maps from parseJson as well as
// plain objects from SAMPLE_DATA, and Object.hasOwn keeps inherited names such as "toString" out.
// follow starts at $root, $data, $index (found only in scopes made by each) or the nearest scope
// holding the name. A numeric step needs an array and an index below its length.
// pathText(["items", 0, "name"]) gives "items[0].name".
const char* const kFillHelpers = R"JS(
/** A placeholder names a value the data does not have. */
class MissingValue extends Error {}

/** The data does not fit the card, which then cannot be sent. */
class FillError extends Error {}

function warn(message) {
  console.error(`warning: ${message}`);
}

function pathText([first, ...steps]) {
  return first + steps.map((step) => (typeof step === "number" ? `[${step}]` : `.${step}`)).join("");
}

function memberOf(object, name) {
  if (object instanceof Map) {
    return object.has(name) ? [true, object.get(name)] : [false, null];
  }
  return isObject(object) && Object.hasOwn(object, name) ? [true, object[name]] : [false, null];
}

/** Where placeholders look names up: the element a repetition is copying, the repetitions
 *  around it, and at the bottom the whole data set. */
class Scope {
  constructor(data, index = null, parent = null) {
    this.data = data;
    this.index = index;
    this.parent = parent;
    this.root = parent ? parent.root : data;
  }

  /** The value at path ("$root", "$data", "$index" or a name, then members and indexes);
   *  MissingValue when the data does not have it. */
  need(...path) {
    const [found, value] = this.follow(path);
    if (!found) {
      throw new MissingValue(pathText(path));
    }
    return value;
  }

  /** The value at path, or null when the data does not have it. */
  get(...path) {
    return this.follow(path)[1];
  }

  follow([first, ...steps]) {
    let found = true;
    let value;
    if (first === "$root") {
      value = this.root;
    } else if (first === "$data") {
      value = this.data;
    } else if (first === "$index") {
      [found, value] = [this.index !== null, this.index];
    } else {
      [found, value] = this.lookUp(first);
    }
    for (const step of steps) {
      if (!found) {
        break;
      }
      if (typeof step === "number") {
        found = Array.isArray(value) && step < value.length;
        value = found ? value[step] : null;
      } else {
        [found, value] = memberOf(value, step);
      }
    }
    return found ? [true, value] : [false, null];
  }

  lookUp(name) {
    for (let scope = this; scope; scope = scope.parent) {
      const [found, value] = memberOf(scope.data, name);
      if (found) {
        return [true, value];
      }
    }
    return [false, null];
  }
)JS";

// Becomes a Scope method because it is appended inside the still open class. A missing value or
// null drops the element with a warning. An object gives one scope with index 0, and an array of
// three gives scopes with indexes 0, 1 and 2, each with this scope as parent. Any other value, or
// more than MAX_COPIES elements, throws FillError, which main turns into exiting without sending.
const char* const kEach = R"JS(
  /** The scopes of a repeated element: one per element of an array, one for an object,
   *  none (with a warning) when the data has nothing there. */
  each(written, find) {
    let over;
    try {
      over = find();
    } catch (error) {
      if (!(error instanceof MissingValue)) {
        throw error;
      }
      warn(`no value for "${error.message}" in the data; the element is dropped`);
      return [];
    }
    if (over === null) {
      warn(`${written} is null; the element is dropped`);
      return [];
    }
    if (isObject(over)) {
      return [new Scope(over, 0, this)];
    }
    if (!Array.isArray(over)) {
      throw new FillError(`expected an array or an object for ${written}, got ${jsonText(over)}`);
    }
    if (over.length > MAX_COPIES) {
      throw new FillError(`${written} has ${over.length} elements; a repetition makes at most ${MAX_COPIES} copies`);
    }
    return over.map((element, index) => new Scope(element, index, this));
  }
)JS";

// The leading brace closes class Scope. value catches only MissingValue, so a FillError or any
// other error still propagates to main.
const char* const kValue = R"JS(}

/** A string that is exactly one placeholder: the value with its JSON type, or the
 *  placeholder as written when the data lacks a value it names. */
function value(written, evaluate) {
  try {
    return evaluate();
  } catch (error) {
    if (!(error instanceof MissingValue)) {
      throw error;
    }
    warn(`no value for "${error.message}" in the data; ${written} is left as written`);
    return written;
  }
}
)JS";

// For example, 3 is shown as "3", a Decimal 2 as "2.0" through jsonText, null as an empty string
// and a missing value as the placeholder as written.
const char* const kShown = R"JS(
/** A placeholder inside a longer string: texts as they are, null as nothing, the rest as
 *  compact JSON. */
function shown(written, evaluate) {
  const found = value(written, evaluate);
  if (typeof found === "string") {
    return found;
  }
  return found === null ? "" : jsonText(found);
}
)JS";

// A Decimal is tested by its number, so 0.0 is false. An empty Map is false just like an empty
// plain object.
const char* const kTruthy = R"JS(
/** false, null, 0, "", [] and {} are false; everything else is true. */
function truthy(value) {
  if (value instanceof Decimal) {
    return value.value !== 0;
  }
  if (Array.isArray(value)) {
    return value.length > 0;
  }
  if (isObject(value)) {
    return membersOf(value).length > 0;
  }
  return Boolean(value);
}
)JS";

// Objects compare names in order, so {a: 1, b: 2} and {b: 2, a: 1} differ, and a Map can equal a
// plain object with the same members. Mixed types fall to ===, so "3" and 3 are not the same.
const char* const kSame = R"JS(
/** JSON equality: numbers by value (3 == 3.0), arrays element by element, objects member
 *  by member in their order. */
function same(a, b) {
  if (isNumber(a) && isNumber(b)) {
    return numberOf(a) === numberOf(b);
  }
  if (Array.isArray(a) && Array.isArray(b)) {
    return a.length === b.length && a.every((element, i) => same(element, b[i]));
  }
  if (isObject(a) && isObject(b)) {
    const x = membersOf(a);
    const y = membersOf(b);
    return x.length === y.length && x.every(([name, member], i) => name === y[i][0] && same(member, y[i][1]));
  }
  return a === b;
}
)JS";

// Texts are compared as UTF-8 bytes by Buffer.compare, which orders them by code point. A mixed
// pair such as 3 and "3" gives false for all four operators, so both < and >= can be false.
const char* const kOrder = R"JS(
const ORDERINGS = {
  "<": (c) => c < 0,
  "<=": (c) => c <= 0,
  ">": (c) => c > 0,
  ">=": (c) => c >= 0,
};

/** Orders two numbers or two texts (by code point); any other pair is not ordered. */
function order(a, operator, b) {
  if (isNumber(a) && isNumber(b)) {
    return ORDERINGS[operator](numberOf(a) - numberOf(b));
  }
  if (typeof a === "string" && typeof b === "string") {
    return ORDERINGS[operator](Buffer.compare(Buffer.from(a), Buffer.from(b)));
  }
  return false;
}
)JS";

// Passes need down to every path lookup. == and != become same(), and the other operators become
// order() with the operator as a string that keys ORDERINGS. A negated truth test becomes
// !truthy(...).
std::string expression(const Expression& e, const std::string& scope, bool need) {
    switch (e.kind) {
    case Expression::Kind::literal:
        return literal(e.literal, 0);
    case Expression::Kind::path:
        return scopeLookup(e, scope, need, stringLiteral);
    case Expression::Kind::truth:
        return (e.negate ? "!truthy(" : "truthy(") + expression(e.operands[0], scope, need) + ")";
    case Expression::Kind::comparison: {
        const std::string a = expression(e.operands[0], scope, need);
        const std::string b = expression(e.operands[1], scope, need);
        if (e.op == "==" || e.op == "!=") {
            return (e.op == "!=" ? "!same(" : "same(") + a + ", " + b + ")";
        }
        return "order(" + a + ", " + stringLiteral(e.op) + ", " + b + ")";
    }
    case Expression::Kind::all:
    case Expression::Kind::any: {
        // An array, not "&&"/"||": every operand is evaluated, as the fill engine does.
        std::string out = "[";
        for (std::size_t i = 0; i < e.operands.size(); ++i) {
            out += (i > 0 ? ", " : "") + expression(e.operands[i], scope, need);
        }
        // For operands a and b this gives "[a, b].every(truthy)" or "[a, b].some(truthy)". With no
        // operands, every yields true and some yields false.
        return out + (e.kind == Expression::Kind::all ? "].every(truthy)" : "].some(truthy)");
    }
    }
    return {};
}

// A "$when" expression as a JavaScript condition.
std::string condition(const Expression& e, const std::string& scope) {
    // Paths and literals yield raw JSON values and so are wrapped in truthy; every other kind
    // already yields a boolean. need is false here, unlike for placeholder values.
    const std::string code = expression(e, scope, false);
    return e.kind == Expression::Kind::path || e.kind == Expression::Kind::literal
               ? "truthy(" + code + ")"
               : code;
}

// A placeholder's value as the helpers take it: evaluated when they call it.
std::string deferred(const Placeholder& placeholder, const std::string& scope) {
    // The arrow defers the lookup, so value(), shown() and each() can catch the MissingValue it
    // may throw and fall back or drop the element.
    return "() => " + expression(placeholder.expression, scope, true);
}

std::string valueCode(const Value& value, const std::string& scope, std::size_t indent);

// A conditional item spreads a one- or zero-element array, as in ...(truthy(x) ? [v] : []). A
// repeated item spreads scope.each(...) through an optional filter and a map whose parameter is
// the item's scope name, so its condition and value see the copied element. The chain stays on one
// line when it has no line break and its length plus the indentation fits the width; at indent 2
// that is 4 + length ≤ 100. Otherwise each call gets its own line one level deeper.
std::string itemCode(const Item& item, const std::string& scope, std::size_t indent) {
    if (!item.repeat && !item.when) {
        return valueCode(item.value, scope, indent);
    }
    if (!item.repeat) {
        return "...(" + condition(item.when->expression, scope) + " ? [" +
               valueCode(item.value, scope, indent) + "] : [])";
    }
    const std::string& copy = item.scopeName;
    std::vector<std::string> calls;
    calls.push_back(".each(" + stringLiteral(item.repeat->written) + ", () => " +
                    expression(item.repeat->expression, scope, true) + ")");
    if (item.when) {
        calls.push_back(".filter((" + copy + ") => " + condition(item.when->expression, copy) +
                        ")");
    }
    const std::string built = valueCode(item.value, copy, indent + 1);
    calls.push_back(".map((" + copy + ") => (" + built + "))");
    std::string one = "..." + scope;
    for (const auto& call : calls) {
        one += call;
    }
    if (one.find('\n') == std::string::npos &&
        one.size() + indent * kLayout.unit.size() <= kLayout.width) {
        return one;
    }
    std::string out = "..." + scope;
    for (const auto& call : calls) {
        out += "\n" + indentation(indent + 1, kLayout) + call;
    }
    return out;
}

// Objects go through objectCode, so numeric names still give a Map. Array items go through
// itemCode, so conditional and repeated items can spread. Placeholders go to placeholderValue with
// the helper names value and shown, which kValue and kShown define.
std::string valueCode(const Value& value, const std::string& scope, std::size_t indent) {
    switch (value.kind) {
    case Value::Kind::fixed:
        return literal(value.fixed, indent);
    case Value::Kind::object: {
        std::vector<std::pair<std::string, std::string>> members;
        for (const auto& [name, member] : value.members) {
            members.emplace_back(name, valueCode(member, scope, indent + 1));
        }
        return objectCode(members, indent);
    }
    case Value::Kind::array: {
        std::vector<std::string> items;
        for (const auto& item : value.items) {
            items.push_back(itemCode(item, scope, indent + 1));
        }
        return layoutList("[", items, "]", indent, kLayout);
    }
    case Value::Kind::whole:
    case Value::Kind::text:
        return placeholderValue(
            value, {"value", "shown"},
            [&scope](const Placeholder& placeholder) { return deferred(placeholder, scope); },
            stringLiteral);
    }
    return {};
}

} // namespace

// The order of appends is required: kFillHelpers leaves class Scope open, kEach adds a method and
// kValue closes it. The other helpers follow only for the features the card uses, then SAMPLE_DATA
// and buildCard. buildCard's body starts from a root scope and is built at indent 1 because it
// sits inside the function.
std::string fillCode(const CodeRequest& request, const CardTemplate& card) {
    std::string out = kFillHelpers;
    if (card.hasRepetition) {
        out += kEach;
    }
    out += kValue;
    if (card.hasText) {
        out += kShown;
    }
    if (card.hasLogic || card.hasCondition) {
        out += kTruthy;
    }
    if (card.hasComparison) {
        out += kNumbers;
        out += kSame;
    }
    if (card.hasOrdering) {
        out += kOrder;
    }
    out += "\n// What main sends without a data file: " + sampleSentence(request) + ".\n";
    out += "const SAMPLE_DATA = " + literal(request.sampleData, 0) + ";\n";
    out += "\n/** " + capitalized(cardPhrase(request)) +
           " filled with a data set. */\nfunction buildCard(data) {\n"
           "  const root = new Scope(data);\n  return " +
           valueCode(card.card, "root", 1) + ";\n}\n";
    return out;
}

} // namespace botcode::nodecode
