// The Go program's filling of a card with data: the functions it runs to look values up,
// repeat elements and weigh conditions, and buildCard, written out for the card.

#include "codegen/go_parts.h"

namespace botcode::gocode {

using cardfill::Expression;

// The Go constant that each checks before making copies. An array with more elements than this
// makes buildCard return an error instead of a card.
const char* const kMaxCopies = R"GO(
// maxCopies is the most copies a repetition makes of its element.
const maxCopies = 10000
)GO";

// follow resolves the first step of a path. "$root" is the whole data set and "$data" is the
// current element. "$index" exists only inside a repetition. Any other name goes to lookUp, which
// searches from the innermost scope outward, so a member of the element hides the same name
// further out. Each later step then indexes an array (int) or reads a member (string), and the
// first step that fails ends the walk. For example, ("user", "tags", 1) on {user:{tags:["a","b"]}}
// gives "b", and pathText writes that path as "user.tags[1]".
const char* const kScope = R"GO(
// missingValue is what need panics with when the data does not have a value a placeholder
// names; evaluate recovers it.
type missingValue struct{ path string }

// Scope is where placeholders look names up: the element a repetition is copying, the
// repetitions around it, and at the bottom the whole data set.
type Scope struct {
	data     any
	index    int
	hasIndex bool
	parent   *Scope
	root     any
}

func newScope(data Object) *Scope {
	return &Scope{data: data, root: data}
}

// need gives the value at path ("$root", "$data", "$index" or a name, then member names
// and indexes); it panics with missingValue when the data does not have it.
func (s *Scope) need(path ...any) any {
	value, found := s.follow(path)
	if !found {
		panic(missingValue{pathText(path)})
	}
	return value
}

// get gives the value at path, or nil when the data does not have it.
func (s *Scope) get(path ...any) any {
	value, _ := s.follow(path)
	return value
}

func (s *Scope) follow(path []any) (any, bool) {
	var value any
	found := true
	switch first := path[0].(string); first {
	case "$root":
		value = s.root
	case "$data":
		value = s.data
	case "$index":
		value, found = s.index, s.hasIndex
	default:
		value, found = s.lookUp(first)
	}
	for _, step := range path[1:] {
		if !found {
			break
		}
		switch step := step.(type) {
		case int:
			array, ok := value.([]any)
			found = ok && step < len(array)
			if found {
				value = array[step]
			}
		case string:
			value, found = memberOf(value, step)
		}
	}
	if !found {
		return nil, false
	}
	return value, true
}

func (s *Scope) lookUp(name string) (any, bool) {
	for scope := s; scope != nil; scope = scope.parent {
		if value, found := memberOf(scope.data, name); found {
			return value, true
		}
	}
	return nil, false
}

func memberOf(value any, name string) (any, bool) {
	if object, ok := value.(Object); ok {
		for _, member := range object {
			if member.Name == name {
				return member.Value, true
			}
		}
	}
	return nil, false
}

func pathText(path []any) string {
	text := path[0].(string)
	for _, step := range path[1:] {
		if index, ok := step.(int); ok {
			text += "[" + strconv.Itoa(index) + "]"
		} else {
			text += "." + step.(string)
		}
	}
	return text
}
)GO";

// evaluate's deferred recover sets the named results, so a missingValue panic from need becomes a
// returned path, and any other panic is raised again. Only expressions built with need can stop
// early this way. warn writes to standard error and lets the program go on.
const char* const kEvaluate = R"GO(
func warn(message string) {
	fmt.Fprintln(os.Stderr, "warning: "+message)
}

// evaluate runs a placeholder's expression; it gives the path of the first value the data
// lacks instead when there is one.
func evaluate(expression func() any) (result any, missing string) {
	defer func() {
		if recovered := recover(); recovered != nil {
			lack, ok := recovered.(missingValue)
			if !ok {
				panic(recovered)
			}
			result, missing = nil, lack.path
		}
	}()
	return expression(), ""
}
)GO";

// When a value is missing, the card keeps the placeholder's written text and a warning is printed.
// Otherwise the result keeps its JSON type, so a number stays a number in the card.
const char* const kPlaceholder = R"GO(
// placeholder is a string that is exactly one placeholder: the value with its JSON type,
// or the placeholder as written when the data lacks a value it names.
func placeholder(written string, expression func() any) any {
	result, missing := evaluate(expression)
	if missing != "" {
		warn("no value for \"" + missing + "\" in the data; " + written + " is left as written")
		return written
	}
	return result
}
)GO";

// A missing or null value drops the element with only a warning, and the error is nil. An object
// gives one scope with hasIndex set and index 0, so "$index" reads 0 there. An array gives one
// scope per element, each with its own index, parent s and the same root. For example, ["a","b"]
// gives two scopes: "$data" is "a" at index 0 and "b" at index 1. Strings, numbers and booleans
// are errors, as is an array over maxCopies, and buildCard returns them.
const char* const kEach = R"GO(
// each gives the scopes of a repeated element: one per element of an array, one for an
// object, none (with a warning) when the data has nothing there.
func (s *Scope) each(written string, expression func() any) ([]*Scope, error) {
	over, missing := evaluate(expression)
	if missing != "" {
		warn("no value for \"" + missing + "\" in the data; the element is dropped")
		return nil, nil
	}
	switch over := over.(type) {
	case nil:
		warn(written + " is null; the element is dropped")
		return nil, nil
	case Object:
		return []*Scope{{data: over, hasIndex: true, parent: s, root: s.root}}, nil
	case []any:
		if len(over) > maxCopies {
			return nil, fmt.Errorf("%s has %d elements; a repetition makes at most %d copies", written, len(over), maxCopies)
		}
		copies := make([]*Scope, len(over))
		for i, element := range over {
			copies[i] = &Scope{data: element, index: i, hasIndex: true, parent: s, root: s.root}
		}
		return copies, nil
	}
	return nil, fmt.Errorf("expected an array or an object for %s, got %s", written, jsonText(over))
}
)GO";

// Built on placeholder, so a missing value puts the written text into the longer string. For
// example, 3.5 becomes "3.5" and an object becomes its compact JSON from jsonText.
const char* const kPlaceholderText = R"GO(
// placeholderText is a placeholder inside a longer string: texts as they are, null as
// nothing, the rest as compact JSON.
func placeholderText(written string, expression func() any) string {
	switch result := placeholder(written, expression).(type) {
	case string:
		return result
	case nil:
		return ""
	default:
		return jsonText(result)
	}
}
)GO";

// Each Go number type the values can hold (int, uint64, float64) is false only at zero. Any type
// not listed counts as true.
const char* const kTruthy = R"GO(
// truthy: false, null, 0, "", [] and {} are false; everything else is true.
func truthy(value any) bool {
	switch value := value.(type) {
	case nil:
		return false
	case bool:
		return value
	case int:
		return value != 0
	case uint64:
		return value != 0
	case float64:
		return value != 0
	case string:
		return value != ""
	case []any:
		return len(value) > 0
	case Object:
		return len(value) > 0
	}
	return true
}
)GO";

// With no operands it gives true. It stops at the first falsy operand, but by then every argument
// has already been evaluated by the call.
const char* const kAllOf = R"GO(
// allOf is "&&" over operands that are all evaluated already, as the card's fill does.
func allOf(operands ...any) bool {
	for _, operand := range operands {
		if !truthy(operand) {
			return false
		}
	}
	return true
}
)GO";

// With no operands it gives false, so an empty "||" never holds.
const char* const kAnyOf = R"GO(
// anyOf is "||" over operands that are all evaluated already, as the card's fill does.
func anyOf(operands ...any) bool {
	for _, operand := range operands {
		if truthy(operand) {
			return true
		}
	}
	return false
}
)GO";

// Two ints compare exactly. Any other pair goes through numeric as float64. When either side is
// not a number, numeric gives 0 and the second result is false, so callers must check it before
// trusting the int. For example, compareNumbers(2, 2.5) gives -1, true.
const char* const kCompareNumbers = R"GO(
// compareNumbers gives -1, 0 or 1 for two JSON numbers (integers exactly, else as
// float64), and whether both are numbers.
func compareNumbers(a, b any) (int, bool) {
	if x, ok := a.(int); ok {
		if y, ok := b.(int); ok {
			return compare(x < y, x > y), true
		}
	}
	x, xNumber := numeric(a)
	y, yNumber := numeric(b)
	return compare(x < y, x > y), xNumber && yNumber
}

func compare(less, greater bool) int {
	if less {
		return -1
	}
	if greater {
		return 1
	}
	return 0
}

func numeric(value any) (float64, bool) {
	switch value := value.(type) {
	case int:
		return float64(value), true
	case uint64:
		return float64(value), true
	case float64:
		return value, true
	}
	return 0, false
}
)GO";

// Numbers are checked first, so 3 equals 3.0. A number against anything else falls through to the
// switch and, at the end, to ==, so a string never equals a number. Objects must match member by
// member in order, so {a:1,b:2} differs from {b:2,a:1}. Strings, booleans and nil compare with
// Go's ==.
const char* const kSame = R"GO(
// same is JSON equality: numbers by value (3 == 3.0), arrays element by element, objects
// member by member in their order.
func same(a, b any) bool {
	if c, numbers := compareNumbers(a, b); numbers {
		return c == 0
	}
	switch a := a.(type) {
	case []any:
		b, ok := b.([]any)
		if !ok || len(a) != len(b) {
			return false
		}
		for i := range a {
			if !same(a[i], b[i]) {
				return false
			}
		}
		return true
	case Object:
		b, ok := b.(Object)
		if !ok || len(a) != len(b) {
			return false
		}
		for i := range a {
			if a[i].Name != b[i].Name || !same(a[i].Value, b[i].Value) {
				return false
			}
		}
		return true
	}
	return a == b
}
)GO";

// A mixed or non-ordered pair gives false for every operator, so !(a < b) does not imply a >= b.
// Any operator other than "<", "<=" or ">" is taken as ">=". strings.Compare goes byte by byte,
// which gives code point order for UTF-8. For example, order("b", "<", "a") is false.
const char* const kOrder = R"GO(
// order orders two numbers or two texts (texts by code point); any other pair is not
// ordered.
func order(a any, operator string, b any) bool {
	c, numbers := compareNumbers(a, b)
	if !numbers {
		x, xText := a.(string)
		y, yText := b.(string)
		if !xText || !yText {
			return false
		}
		c = strings.Compare(x, y)
	}
	switch operator {
	case "<":
		return c < 0
	case "<=":
		return c <= 0
	case ">":
		return c > 0
	}
	return c >= 0
}
)GO";

namespace {

// Statements of buildCard at one level of nesting.
struct Block {
    // The number of kLayout indent units put before each line.
    std::size_t level;
    std::string text;

    // Nested blocks are made at level + 1 and their text is spliced into the outer block between
    // the opening and closing lines.
    void line(const std::string& statement) {
        text += indentation(level, kLayout) + statement + "\n";
    }
};

// Turns the card's Value tree into one Go expression. Arrays whose items repeat or have conditions
// become variables, and their statements are written into the Block ahead of the expression that
// uses them.
class BuildWriter {
public:
    // Keeps a reference, so names must outlive the writer. Every variable it takes is recorded
    // there, which keeps names distinct across the whole card.
    explicit BuildWriter(Names& names) : m_names(names) {}

    // The expression of the value; statements it needs first (arrays whose elements repeat
    // or have conditions) go into block. hint names such an array.
    std::string value(const Value& v, const std::string& scope, std::size_t indent, Block& block,
                      const std::string& hint) {
        switch (v.kind) {
        case Value::Kind::fixed:
            // A value with no placeholders is written as a Go literal, laid out at this indent.
            return literal(v.fixed, indent);
        case Value::Kind::object: {
            std::vector<std::string> items;
            // The member name is passed as the hint, so an array under "rows" gets a variable
            // named from "rows".
            for (const auto& [name, member] : v.members) {
                items.push_back("{" + goString(name) + ", " +
                                value(member, scope, indent + 1, block, name) + "}");
            }
            return layoutList("Object{", items, "}", indent, kLayout);
        }
        case Value::Kind::array:
            return array(v, scope, indent, block, hint);
        case Value::Kind::whole:
        case Value::Kind::text:
            // The two names are the Go helpers for a string that is wholly one placeholder and for
            // one inside longer text. Each expression is wrapped by evaluation into a closure.
            return placeholderValue(
                v, {"placeholder", "placeholderText"},
                [&scope](const Placeholder& placeholder) {
                    return evaluation(placeholder.expression, scope);
                },
                goString);
        }
        return {};
    }

private:
    // need is set to true, so a missing value panics inside the closure. Passing a closure rather
    // than a value lets evaluate or each install its deferred recover before anything runs.
    static std::string evaluation(const Expression& e, const std::string& scope) {
        return "func() any { return " + expression(e, scope, true) + " }";
    }

    // need: a value the data lacks stops the placeholder (values, "$data"); else it reads
    // as nil (conditions).
    static std::string expression(const Expression& e, const std::string& scope, bool need) {
        switch (e.kind) {
        case Expression::Kind::literal:
            return literal(e.literal, 0);
        case Expression::Kind::path:
            return scopeLookup(e, scope, need, goString);
        case Expression::Kind::truth:
            // The truth operand is evaluated with the same need, and the result is wrapped so that
            // it is always a Go bool.
            return (e.negate ? "!truthy(" : "truthy(") + expression(e.operands[0], scope, need) +
                   ")";
        case Expression::Kind::comparison: {
            const std::string a = expression(e.operands[0], scope, need);
            const std::string b = expression(e.operands[1], scope, need);
            // Equality goes to same, so 3 == 3.0 holds. Other operators go to order with the
            // operator as a Go string; for example, a < b becomes order(a, "<", b).
            if (e.op == "==" || e.op == "!=") {
                return (e.op == "!=" ? "!same(" : "same(") + a + ", " + b + ")";
            }
            return "order(" + a + ", " + goString(e.op) + ", " + b + ")";
        }
        case Expression::Kind::all:
        case Expression::Kind::any: {
            // Function arguments, not "&&"/"||": every operand is evaluated, as the fill
            // engine does.
            std::string out = e.kind == Expression::Kind::all ? "allOf(" : "anyOf(";
            for (std::size_t i = 0; i < e.operands.size(); ++i) {
                out += (i > 0 ? ", " : "") + expression(e.operands[i], scope, need);
            }
            return out + ")";
        }
        }
        return {};
    }

    // A "$when" expression as a Go condition.
    static std::string condition(const Expression& e, const std::string& scope) {
        // need is false because a condition is not run inside evaluate, so a panic there would go
        // unrecovered; a missing value reads nil and counts as false instead. Paths and literals
        // give raw values and need truthy. The other kinds already give a bool.
        const std::string code = expression(e, scope, false);
        return e.kind == Expression::Kind::path || e.kind == Expression::Kind::literal
                   ? "truthy(" + code + ")"
                   : code;
    }

    std::string array(const Value& v, const std::string& scope, std::size_t indent, Block& block,
                      const std::string& hint) {
        // Counts the leading items that have neither a repeat nor a condition.
        std::size_t plain = 0;
        while (plain < v.items.size() && !v.items[plain].repeat && !v.items[plain].when) {
            ++plain;
        }
        // With no special items, the array is an inline []any literal and needs no statements.
        if (plain == v.items.size()) {
            std::vector<std::string> items;
            for (const auto& item : v.items) {
                items.push_back(value(item.value, scope, indent + 1, block, "items"));
            }
            return layoutList("[]any{", items, "}", indent, kLayout);
        }
        // Leading plain items go into the variable's first literal, indented from block.level
        // because they sit on a statement line rather than inside the caller's expression.
        const std::string name = m_names.take(hint);
        std::vector<std::string> first;
        for (std::size_t i = 0; i < plain; ++i) {
            first.push_back(value(v.items[i].value, scope, block.level + 1, block, "items"));
        }
        block.line(name + " := " + layoutList("[]any{", first, "}", block.level, kLayout));
        // The remaining items are appended in template order, so the output keeps the template's
        // order.
        for (std::size_t i = plain; i < v.items.size(); ++i) {
            const Item& item = v.items[i];
            if (!item.repeat && !item.when) {
                block.line(append(name, item, scope, block));
                continue;
            }
            // A condition without a repeat is evaluated once, in the current scope, around the
            // append.
            if (!item.repeat) {
                Block inner{block.level + 1, {}};
                inner.line(append(name, item, scope, inner));
                block.line("if " + condition(item.when->expression, scope) + " {");
                block.text += inner.text;
                block.line("}");
                continue;
            }
            // each's error is returned from buildCard, which is why buildCardCode gives buildCard
            // an error result when the card has a repetition.
            const std::string copy = m_names.take(item.scopeName);
            const std::string copies = m_names.take(item.scopeName + "s");
            block.line(copies + ", err := " + scope + ".each(" + goString(item.repeat->written) +
                       ", " + evaluation(item.repeat->expression, scope) + ")");
            block.line("if err != nil {");
            block.line("\treturn nil, err");
            block.line("}");
            Block inner{block.level + 1, {}};
            // A condition on a repeated item is evaluated in each copy's scope, so it can refer to
            // the element's own members.
            if (item.when) {
                Block innermost{block.level + 2, {}};
                innermost.line(append(name, item, copy, innermost));
                inner.line("if " + condition(item.when->expression, copy) + " {");
                inner.text += innermost.text;
                inner.line("}");
            } else {
                inner.line(append(name, item, copy, inner));
            }
            // A copy that names nothing of its element is counted, not named.
            block.line(scanGo(inner.text).all.count(copy) > 0
                           ? "for _, " + copy + " := range " + copies + " {"
                           : "for range " + copies + " {");
            block.text += inner.text;
            block.line("}");
        }
        // The variable's name is the array's expression in the enclosing value.
        return name;
    }

    std::string append(const std::string& name, const Item& item, const std::string& scope,
                       Block& block) {
        // Statements for arrays nested in the element go into the same block, above the append
        // line that uses them.
        const std::string element = value(item.value, scope, block.level, block, "items");
        return name + " = append(" + name + ", " + element + ")";
    }

    Names& m_names;
};

} // namespace

// The card expression must be built before body.text is copied out, because building it fills the
// body with statements and takes names. The signature depends on hasRepetition, since only each
// can fail.
std::string buildCardCode(const CodeRequest& request, const CardTemplate& card, Names& names) {
    std::string program =
        "\n// sampleData is what main sends without a data file: " + sampleSentence(request) +
        ".\n";
    program += "var sampleData = " + literal(request.sampleData, 0) + "\n";
    Block body{1, {}};
    body.line("root := newScope(data)");
    BuildWriter writer(names);
    // The card is filled in the root scope at indent 1, with "card" as the hint for a top-level
    // array variable.
    const std::string built = writer.value(card.card, "root", 1, body, "card");
    program += "\n// buildCard gives " + cardPhrase(request) + " filled with the data set.\n";
    program += card.hasRepetition ? "func buildCard(data Object) (any, error) {\n"
                                  : "func buildCard(data Object) any {\n";
    program += body.text;
    program += "\treturn " + built + (card.hasRepetition ? ", nil\n}\n" : "\n}\n");
    return program;
}

} // namespace botcode::gocode
