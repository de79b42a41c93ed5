// The shell program's filling of a card with data: the awk functions it runs to find the
// placeholders' values in the data set, and build_card, written out for the card, which
// writes the card's JSON around them.

#include "codegen/shell_parts.h"

namespace botcode::shellcode {

namespace {

using cardfill::Expression;

// A literal awk reads as the bytes of text.
std::string awkString(std::string_view text) {
    // Quote and backslash get a backslash, newline becomes \n, other control bytes and DEL become
    // three-digit octal escapes, and every other byte, UTF-8 included, passes unchanged, so awk
    // rebuilds exactly the input bytes.
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (byte < 0x20 || byte == 0x7F) {
            // The digits come from bits 6-7, 3-5 and 0-2, so tab (9) gives \011 and byte 27 gives
            // \033; the final 0 ends the array so that it appends as a C string.
            const char octal[] = {'\\', static_cast<char>('0' + (byte >> 6)),
                                  static_cast<char>('0' + ((byte >> 3) & 7)),
                                  static_cast<char>('0' + (byte & 7)), 0};
            out += octal;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// The body of a JSON string for text, without its quotes.
std::string jsonBody(std::string_view text) {
    const std::string quoted = stringLiteral(text);
    // Keeps what lies between the first and last character of the literal, which are its quotes.
    return quoted.substr(1, quoted.size() - 2);
}

// The awk expression of an expression's value: a node of the data, or one made for it.
std::string expression(const Expression& e) {
    // Every branch yields awk code whose value is a node id; literals become fresh nodes whose
    // one-letter types (s, d, i, t, f, z) are the ones the awk helpers test, and numbers keep
    // their compact JSON text.
    switch (e.kind) {
    case Expression::Kind::literal:
        switch (e.literal.type()) {
        case Json::value_t::string:
            return "lit(\"s\", " + awkString(e.literal.get_ref<const std::string&>()) + ")";
        case Json::value_t::number_float:
            return "lit(\"d\", \"" + dumpCompact(e.literal) + "\")";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
            return "lit(\"i\", \"" + dumpCompact(e.literal) + "\")";
        case Json::value_t::boolean:
            return e.literal.get<bool>() ? "lit(\"t\", \"\")" : "lit(\"f\", \"\")";
        default:
            return "lit(\"z\", \"\")";
        }
    // Built from the inside out, each step wrapping the code so far: start name "x" with steps "a"
    // and index 2 gives need(element_of(member_of(member_of(root, "x"), "a"), 2), written).
    case Expression::Kind::path: {
        std::string out;
        switch (e.start) {
        case Expression::Start::root:
        case Expression::Start::data: // the whole data set: nothing repeats here
            out = "root";
            break;
        case Expression::Start::index: // none: nothing repeats here
            out = "0";
            break;
        case Expression::Start::name:
            out = "member_of(root, " + awkString(e.name) + ")";
            break;
        }
        for (const auto& step : e.steps) {
            out = step.isIndex ? "element_of(" + out + ", " + std::to_string(step.index) + ")"
                               : "member_of(" + out + ", " + awkString(step.member) + ")";
        }
        // need sits outermost, so a value missing at any step becomes one m node holding the
        // placeholder's written text, which the fill functions print in their warning.
        return "need(" + out + ", " + awkString(e.written) + ")";
    }
    case Expression::Kind::truth:
        // The flag goes to awk as 1 or 0 and is compared with truthy's result by !=, so 1 flips
        // it; a missing operand comes back unchanged.
        return "truth(" + expression(e.operands[0]) + ", " + (e.negate ? "1" : "0") + ")";
    case Expression::Kind::comparison: {
        const std::string a = expression(e.operands[0]);
        const std::string b = expression(e.operands[1]);
        if (e.op == "==" || e.op == "!=") {
            // Equality and inequality share one awk function with a negate flag; every other
            // operator travels as text to order.
            return "same(" + a + ", " + b + ", " + (e.op == "!=" ? "1" : "0") + ")";
        }
        return "order(" + a + ", \"" + e.op + "\", " + b + ")";
    }
    case Expression::Kind::all:
    case Expression::Kind::any: {
        // Two operands at a time, each evaluated, as the fill engine does.
        const std::string name = e.kind == Expression::Kind::all ? "all_of(" : "any_of(";
        // A left fold: operands a, b, c give all_of(all_of(a, b), c), and a single operand returns
        // its own code. Every awk argument is evaluated before the call, so no operand is skipped,
        // and the leftmost missing node is passed on.
        std::string out = expression(e.operands[0]);
        for (std::size_t i = 1; i < e.operands.size(); ++i) {
            out = name + out + ", " + expression(e.operands[i]) + ")";
        }
        return out;
    }
    }
    return {};
}

// The JSON text of a value as pieces that awk concatenates: literal text, or code.
class Pieces {
public:
    void text(const std::string& literal) {
        // Consecutive texts merge into one literal, so only code splits the output; an empty text
        // after a literal adds nothing.
        if (!m_items.empty() && m_items.back().literal) {
            m_items.back().text += literal;
        } else {
            m_items.push_back({true, literal});
        }
    }
    void code(const std::string& code) { m_items.push_back({false, code}); }

    // One piece per line, continued with a backslash.
    std::string write(const std::string& indent) const {
        std::string out;
        for (std::size_t i = 0; i < m_items.size(); ++i) {
            if (i > 0) {
                out += " \\\n" + indent;
            }
            out += m_items[i].literal ? awkString(m_items[i].text) : m_items[i].text;
        }
        return out;
    }

private:
    struct Item {
        bool literal;
        std::string text;
    };
    std::vector<Item> m_items;
};

// Walks the value tree depth-first in document order, so the pieces read left to right give the
// card's JSON with each placeholder's awk call where its value belongs.
void valueCode(const Value& value, Pieces& out) {
    switch (value.kind) {
    case Value::Kind::fixed:
        out.text(dumpCompact(value.fixed));
        return;
    case Value::Kind::object: {
        out.text("{");
        bool first = true;
        for (const auto& [name, member] : value.members) {
            // A comma precedes every member but the first; names go through stringLiteral, so they
            // come out as quoted JSON strings.
            out.text((first ? "" : ",") + stringLiteral(name) + ":");
            valueCode(member, out);
            first = false;
        }
        out.text("}");
        return;
    }
    case Value::Kind::array: {
        out.text("[");
        bool first = true;
        for (const auto& item : value.items) {
            out.text(first ? "" : ",");
            valueCode(item.value, out);
            first = false;
        }
        out.text("]");
        return;
    }
    case Value::Kind::whole:
        // A string that is only a placeholder is replaced by the value with its own JSON type.
        out.code("placeholder(" + awkString(value.placeholder->written) + ", " +
                 expression(value.placeholder->expression) + ")");
        return;
    case Value::Kind::text:
        // One JSON string: the opening quote, each part's fixed text as a string body followed by
        // its placeholder_text call when it has one, then the closing quote; placeholder_text
        // returns a string body, so the quotes still enclose everything.
        out.text("\"");
        for (const auto& part : value.parts) {
            out.text(jsonBody(part.text));
            if (part.placeholder) {
                out.code("placeholder_text(" + awkString(part.placeholder->written) + ", " +
                         expression(part.placeholder->expression) + ")");
            }
        }
        out.text("\"");
        return;
    }
}

// The quoted here-document keeps the shell away from $ and backslashes in the awk code. build ends
// in a newline, which puts the closing AWK marker at the start of its own line once @HELPERS@ is
// replaced. element_of gives 0 for a non-array or an index at or past count, and need turns that 0
// into a missing node.
const char* const kFillHelpers = R"SH(
# The card filled with a data set: build_card writes the card's JSON around the values of
# its placeholders, each found in the data.
cat >"$work/card.awk" <<'AWK'
function warn(message) {
	print "warning: " message | "cat 1>&2"
}

# A placeholder's expression gives a node; a value the data lacks gives a node of type "m"
# whose text is its path, and so does any expression that meets one.
function need(id, written) {
	return id ? id : new_node("m", written)
}

function element_of(id, i) {
	return type[id] == "a" && i < count[id] ? kid[id, i] : 0
}

# A string that is exactly one placeholder: the value with its JSON type, or the
# placeholder as written when the data lacks a value it names.
function placeholder(written, id) {
	if (type[id] == "m") {
		warn("no value for \"" text[id] "\" in the data; " written " is left as written")
		return "\"" string_body(written) "\""
	}
	return json_text(id)
}
@HELPERS@AWK
)SH";

// Added only for cards with text parts. Numbers, booleans, arrays and objects are inserted as
// compact JSON run through string_body, so an object's own quotes are escaped inside the enclosing
// string.
const char* const kPlaceholderText = R"SH(
# A placeholder inside a longer string: texts as they are, null as nothing, the rest as
# compact JSON.
function placeholder_text(written, id) {
	if (type[id] == "m") {
		warn("no value for \"" text[id] "\" in the data; " written " is left as written")
		return string_body(written)
	}
	if (type[id] == "s")
		return string_body(text[id])
	return type[id] == "z" ? "" : string_body(json_text(id))
}
)SH";

// all_of, any_of, same and order return a new t or f node unless an operand is missing, when that
// m node is passed on. truthy reads numbers by value, so "0.0" is false. equal compares objects
// key by key in order, so the same members in another order are unequal. order maps 2 < 5 to c =
// -1, then c < 0 gives t; a number against a text gives f.
const char* const kOperators = R"SH(
function lit(t, value) {
	return new_node(t, value)
}

function truth(id, negate) {
	return type[id] == "m" ? id : new_node((truthy(id) != negate) ? "t" : "f", "")
}

# false, null, 0, "", [] and {} are false; everything else is true.
function truthy(id) {
	if (type[id] == "i" || type[id] == "d")
		return text[id] + 0 != 0
	if (type[id] == "s")
		return text[id] != ""
	if (type[id] == "o" || type[id] == "a")
		return count[id] > 0
	return type[id] == "t"
}

function first_missing(a, b) {
	return type[a] == "m" ? a : type[b] == "m" ? b : 0
}

function all_of(a, b) {
	return first_missing(a, b) ? first_missing(a, b) : new_node(truthy(a) && truthy(b) ? "t" : "f", "")
}

function any_of(a, b) {
	return first_missing(a, b) ? first_missing(a, b) : new_node(truthy(a) || truthy(b) ? "t" : "f", "")
}

function is_number(id) {
	return type[id] == "i" || type[id] == "d"
}

function same(a, b, negate) {
	return first_missing(a, b) ? first_missing(a, b) : new_node((equal(a, b) != negate) ? "t" : "f", "")
}

# JSON equality: numbers by value (3 == 3.0), arrays element by element, objects member
# by member in their order.
function equal(a, b,    i) {
	if (is_number(a) && is_number(b))
		return text[a] + 0 == text[b] + 0
	if (type[a] != type[b])
		return 0
	if (type[a] == "s")
		return text[a] "" == text[b] ""
	if (type[a] == "o" || type[a] == "a") {
		if (count[a] != count[b])
			return 0
		for (i = 0; i < count[a]; i++)
			if ((type[a] == "o" && key[a, i] "" != key[b, i] "") || !equal(kid[a, i], kid[b, i]))
				return 0
	}
	return 1
}

# Orders two numbers or two texts (by code point); any other pair is not ordered.
function order(a, operator, b,    c) {
	if (first_missing(a, b))
		return first_missing(a, b)
	if (is_number(a) && is_number(b))
		c = text[a] + 0 < text[b] + 0 ? -1 : text[a] + 0 > text[b] + 0 ? 1 : 0
	else if (type[a] == "s" && type[b] == "s")
		c = text[a] "" < text[b] "" ? -1 : text[a] "" > text[b] "" ? 1 : 0
	else
		return new_node("f", "")
	if (operator == "<")
		c = c < 0
	else if (operator == "<=")
		c = c <= 0
	else if (operator == ">")
		c = c > 0
	else
		c = c >= 0
	return new_node(c ? "t" : "f", "")
}
)SH";

// Without a data file the sample is written to the work folder first. The awk run loads json.awk,
// card.awk and then the BEGIN block from /dev/stdin, with the data path as ARGV[1], and writes
// build_card's result without a trailing newline to card.json, which the send step reads.
const char* const kFillMain = R"SH(
# The sample data set main sends without a data file: @SAMPLE@.
if [ -z "$data" ]; then
	data=$work/sample.json
	cat >"$data" <<'JSON'
@SAMPLE_JSON@
JSON
fi
HV_READING="the data file $data" awk -f "$work/json.awk" -f "$work/card.awk" -f /dev/stdin "$data" >"$work/card.json" <<'AWK'
BEGIN {
	root = json_file(ARGV[1])
	if (type[root] != "o")
		stop(ARGV[1] ": the data set must be a JSON object")
	printf "%s", build_card(root)
}
AWK
)SH";

} // namespace

// build_card is generated before the operator check because lit( appears only once the expressions
// are written; fill precedes main because card.awk must exist when the awk run loads it.
std::string fillCode(const CodeRequest& request, const CardTemplate& card) {
    std::string helpers;
    if (card.hasText) {
        helpers += kPlaceholderText;
    }
    Pieces pieces;
    valueCode(card.card, pieces);
    std::string build = "\n# build_card gives " + cardPhrase(request) +
                        " filled with the data set whose node is root.\n"
                        "function build_card(root) {\n\treturn " +
                        pieces.write("\t\t") + "\n}\n";
    // The expression helpers, when the card's placeholders hold more than paths.
    if (build.find("lit(") != std::string::npos || card.hasComparison || card.hasLogic) {
        helpers += kOperators;
    }
    std::string fill = kFillHelpers;
    replaceAll(fill, "@HELPERS@", helpers + build);
    std::string main = kFillMain;
    replaceAll(main, "@SAMPLE@", sampleSentence(request));
    replaceAll(main, "@SAMPLE_JSON@", dumpCompact(request.sampleData));
    return fill + main;
}

} // namespace botcode::shellcode
