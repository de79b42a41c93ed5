// The program for a POSIX shell with curl and openssl. It has no JSON tool to rely on, so
// JSON is read and written by awk programs the script carries; the card is built by one
// of them. Cards whose elements repeat or have conditions are left to the other
// languages.

#include "codegen/code_writer.h"
#include "codegen/language_writers.h"

namespace botcode {

namespace {

using cardfill::Expression;

// A literal awk reads as the bytes of text.
std::string awkString(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (byte < 0x20 || byte == 0x7F) {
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

// A word the shell reads as text: single-quoted, with each quote written '\''.
std::string shellWord(std::string_view text) {
    std::string out = "'";
    for (const char c : text) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

// The body of a JSON string for text, without its quotes.
std::string jsonBody(std::string_view text) {
    const std::string quoted = stringLiteral(text);
    return quoted.substr(1, quoted.size() - 2);
}

// The awk expression of an expression's value: a node of the data, or one made for it.
std::string expression(const Expression& e) {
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
        return "need(" + out + ", " + awkString(e.written) + ")";
    }
    case Expression::Kind::truth:
        return "truth(" + expression(e.operands[0]) + ", " + (e.negate ? "1" : "0") + ")";
    case Expression::Kind::comparison: {
        const std::string a = expression(e.operands[0]);
        const std::string b = expression(e.operands[1]);
        if (e.op == "==" || e.op == "!=") {
            return "same(" + a + ", " + b + ", " + (e.op == "!=" ? "1" : "0") + ")";
        }
        return "order(" + a + ", \"" + e.op + "\", " + b + ")";
    }
    case Expression::Kind::all:
    case Expression::Kind::any: {
        // Two operands at a time, each evaluated, as the fill engine does.
        const std::string name = e.kind == Expression::Kind::all ? "all_of(" : "any_of(";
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

void valueCode(const Value& value, Pieces& out) {
    switch (value.kind) {
    case Value::Kind::fixed:
        out.text(dumpCompact(value.fixed));
        return;
    case Value::Kind::object: {
        out.text("{");
        bool first = true;
        for (const auto& [name, member] : value.members) {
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
        out.code("placeholder(" + awkString(value.placeholder->written) + ", " +
                 expression(value.placeholder->expression) + ")");
        return;
    case Value::Kind::text:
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

const char* const kHeader = R"SH(#!/bin/sh
# Sends @CARD@ to a Hivora channel through the bot send-message endpoint.
#
# Usage: sh send_card.sh [--config FILE]@DATA_USAGE@
#@DATA_DOC@
# The endpoint, channel, application key and signing secret come from the environment
# (HV_BOT_ENDPOINT, HV_CHANNEL_ID, HV_APP_KEY, HV_SIGNING_SECRET) or, for the ones not set
# there, from the members botEndpoint, channelId, appKey and signingSecret of the editor's
# configuration file given with --config. Prints the platform's result; on a refusal prints
# the platform's code and message and exits with status 1. Needs curl and openssl; awk
# reads and writes the JSON.
set -eu

SEND_PATH=/webapi/bot/sendmessage
CONTENT_TYPE='application/json; charset=utf-8'
TRANSACTION_ALPHABET=0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ
TRANSACTION_LENGTH=12
TIMEOUT_SECONDS=30
USAGE="usage: sh send_card.sh [--config FILE]@DATA_USAGE@"

# Bytes, not characters: awk reads, writes and percent-encodes UTF-8 text byte by byte.
LC_ALL=C
export LC_ALL

fail() {
	printf '%s\n' "$*" >&2
	exit 1
}

# readable FILE WHAT: ends the program with one line when FILE cannot be read.
readable() {
	if [ ! -e "$1" ]; then
		fail "cannot read $2 $1: no such file or directory"
	elif [ -d "$1" ]; then
		fail "cannot read $2 $1: is a directory"
	elif [ ! -r "$1" ]; then
		fail "cannot read $2 $1: permission denied"
	fi
}

config=
@DATA_VARIABLE@while [ $# -gt 0 ]; do
	case $1 in
	--config)
		[ $# -ge 2 ] || fail "$USAGE"
		config=$2
		shift 2
		;;
@OTHER_ARGUMENTS@	esac
done
[ -z "$config" ] || readable "$config" "the configuration file"
@CHECK_DATA@
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# JSON for awk: json_file reads a file into nodes (type[id]: "o" object, "a" array, "s"
# text, "i" integer, "d" decimal, "t" true, "f" false, "z" null; text[id] the text or the
# number as written; count[id] and kid[id, i], with key[id, i] for objects); json_text
# writes a node as compact JSON.
cat >"$work/json.awk" <<'AWK'
BEGIN {
	for (i = 0; i < 256; i++)
		byte[sprintf("%c", i)] = i
	hex = "0123456789abcdef"
}

# stop ends the program with one line.
function stop(line) {
	print line | "cat 1>&2"
	exit 2
}

# json_fail: the line the caller made ready in failure, else what is being read
# (HV_READING, or the file's name) and why it is not JSON.
function json_fail(message) {
	if (failure == "")
		failure = (ENVIRON["HV_READING"] != "" ? ENVIRON["HV_READING"] : source) " is not JSON: " message
	stop(failure)
}

function new_node(t, value) {
	type[++nodes] = t
	text[nodes] = value
	count[nodes] = 0
	return nodes
}

function json_file(file,    line, id, got) {
	source = file
	src = ""
	while ((got = (getline line < file)) > 0)
		src = src line "\n"
	if (got < 0)
		stop("cannot read " (ENVIRON["HV_READING"] != "" ? ENVIRON["HV_READING"] : file))
	close(file)
	at = 1
	id = read_value()
	skip_space()
	if (at <= length(src))
		json_fail("text after the JSON value")
	return id
}

function skip_space() {
	while (at <= length(src) && index(" \t\r\n", substr(src, at, 1)))
		at++
}

function read_value(    c, c2, id, name, i) {
	skip_space()
	c = substr(src, at, 1)
	if (c == "{" || c == "[") {
		id = new_node(c == "{" ? "o" : "a", "")
		at++
		skip_space()
		if (substr(src, at, 1) == (c == "{" ? "}" : "]")) {
			at++
			return id
		}
		for (;;) {
			if (c == "{") {
				skip_space()
				if (substr(src, at, 1) != "\"")
					json_fail("expected a member name at byte " at)
				name = read_string()
				skip_space()
				if (substr(src, at++, 1) != ":")
					json_fail("expected \":\" at byte " (at - 1))
				# A name given twice keeps its first place and its last value.
				for (i = 0; i < count[id] && key[id, i] != name; i++)
					;
				if (i == count[id])
					key[id, count[id]++] = name
				kid[id, i] = read_value()
			} else {
				kid[id, count[id]++] = read_value()
			}
			skip_space()
			c2 = substr(src, at++, 1)
			if (c2 == (c == "{" ? "}" : "]"))
				return id
			if (c2 != ",")
				json_fail("expected \",\" at byte " (at - 1))
		}
	}
	if (c == "\"")
		return new_node("s", read_string())
	if (match(substr(src, at), /^-?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?/)) {
		c = substr(src, at, RLENGTH)
		at += RLENGTH
		return new_node(c ~ /[.eE]/ ? "d" : "i", c)
	}
	if (substr(src, at, 4) == "true") {
		at += 4
		return new_node("t", "")
	}
	if (substr(src, at, 5) == "false") {
		at += 5
		return new_node("f", "")
	}
	if (substr(src, at, 4) == "null") {
		at += 4
		return new_node("z", "")
	}
	json_fail("no JSON value at byte " at)
}

# The text of the string at the current place, its escapes read.
function read_string(    out, c, code, low) {
	out = ""
	for (at++; ; at++) {
		c = substr(src, at, 1)
		if (c == "")
			json_fail("a text does not end")
		if (c == "\"")
			break
		if (c != "\\") {
			out = out c
			continue
		}
		c = substr(src, ++at, 1)
		if (c == "u") {
			code = hex_value(substr(src, at + 1, 4))
			at += 4
			if (code >= 55296 && code < 56320 && substr(src, at + 1, 2) == "\\u") {
				low = hex_value(substr(src, at + 3, 4))
				at += 6
				code = 65536 + (code - 55296) * 1024 + (low - 56320)
			}
			out = out utf8(code)
		} else if (c == "b")
			out = out "\b"
		else if (c == "f")
			out = out "\f"
		else if (c == "n")
			out = out "\n"
		else if (c == "r")
			out = out "\r"
		else if (c == "t")
			out = out "\t"
		else
			out = out c
	}
	at++
	return out
}

function hex_value(digits,    i, value) {
	value = 0
	for (i = 1; i <= length(digits); i++)
		value = value * 16 + index(hex, tolower(substr(digits, i, 1))) - 1
	return value
}

function utf8(code) {
	if (code < 128)
		return sprintf("%c", code)
	if (code < 2048)
		return sprintf("%c%c", 192 + int(code / 64), 128 + code % 64)
	if (code < 65536)
		return sprintf("%c%c%c", 224 + int(code / 4096), 128 + int(code / 64) % 64, 128 + code % 64)
	return sprintf("%c%c%c%c", 240 + int(code / 262144), 128 + int(code / 4096) % 64,
		128 + int(code / 64) % 64, 128 + code % 64)
}

function member_of(id, name,    i) {
	if (type[id] == "o")
		for (i = 0; i < count[id]; i++)
			if (key[id, i] == name)
				return kid[id, i]
	return 0
}

# Compact JSON as the editor writes it: members in their order, decimals in their
# shortest form, text beyond ASCII as it is.
function json_text(id,    out, i) {
	if (type[id] == "o" || type[id] == "a") {
		out = ""
		for (i = 0; i < count[id]; i++) {
			if (i > 0)
				out = out ","
			if (type[id] == "o")
				out = out "\"" string_body(key[id, i]) "\":"
			out = out json_text(kid[id, i])
		}
		return type[id] == "o" ? "{" out "}" : "[" out "]"
	}
	if (type[id] == "s")
		return "\"" string_body(text[id]) "\""
	if (type[id] == "i")
		return text[id] == "-0" ? "0" : text[id]
	if (type[id] == "d")
		return number_text(text[id])
	return type[id] == "t" ? "true" : type[id] == "f" ? "false" : "null"
}

# A text inside a JSON string: quotes, backslashes and control characters escaped.
function string_body(s,    out, i, c) {
	out = ""
	for (i = 1; i <= length(s); i++) {
		c = substr(s, i, 1)
		if (c == "\"" || c == "\\")
			out = out "\\" c
		else if (c == "\n")
			out = out "\\n"
		else if (c == "\r")
			out = out "\\r"
		else if (c == "\t")
			out = out "\\t"
		else if (c == "\b")
			out = out "\\b"
		else if (c == "\f")
			out = out "\\f"
		else if (byte[c] < 32)
			out = out sprintf("\\u%04x", byte[c])
		else
			out = out c
	}
	return out
}

# A decimal in its shortest form: "0.5", "30.0", "1e+21", "1e-05"; plain notation from
# 1e-5 to below 1e15, an exponent of at least two digits outside.
function number_text(written,    x, sign, p, s, digits, k, n, power) {
	x = written + 0
	if (x == 0)
		return written ~ /^-/ ? "-0.0" : "0.0"
	sign = x < 0 ? "-" : ""
	if (x < 0)
		x = -x
	# The fewest digits that read back as the same number.
	for (p = 0; p < 17; p++) {
		s = sprintf("%." p "e", x)
		if (s + 0 == x)
			break
	}
	n = substr(s, index(s, "e") + 1) + 1
	digits = substr(s, 1, index(s, "e") - 1)
	sub(/\./, "", digits)
	k = length(digits)
	if (k <= n && n <= 15) {
		while (k++ < n)
			digits = digits "0"
		return sign digits ".0"
	}
	if (0 < n && n <= 15)
		return sign substr(digits, 1, n) "." substr(digits, n + 1)
	if (-4 < n && n <= 0) {
		while (n++ < 0)
			digits = "0" digits
		return sign "0." digits
	}
	power = n - 1
	return sprintf("%s%s%se%s%02d", sign, substr(digits, 1, 1), k > 1 ? "." substr(digits, 2) : "",
		power < 0 ? "-" : "+", power < 0 ? -power : power)
}
AWK

# setting VARIABLE MEMBER: the environment variable, else the member of the configuration
# file.
setting() {
	eval "value=\${$1:-}"
	if [ -z "$value" ] && [ -n "$config" ]; then
		value=$(HV_READING="the configuration file $config" awk -f "$work/json.awk" -f /dev/stdin "$config" "$2" <<'AWK'
BEGIN {
	id = member_of(json_file(ARGV[1]), ARGV[2])
	if (type[id] == "s")
		printf "%s", text[id]
}
AWK
		)
	fi
@BUILT_IN@	[ -n "$value" ] || fail "no $2: set $1 or give --config FILE with \"$2\""
	printf '%s' "$value"
}

endpoint=$(setting HV_BOT_ENDPOINT botEndpoint@ENDPOINT@)
channel=$(setting HV_CHANNEL_ID channelId@CHANNEL@)
app_key=$(setting HV_APP_KEY appKey)
secret=$(setting HV_SIGNING_SECRET signingSecret)
# A bare host name is an https address; the path is added to it.
case $endpoint in
*://*) ;;
*) endpoint=https://$endpoint ;;
esac
while [ "${endpoint%/}" != "$endpoint" ]; do
	endpoint=${endpoint%/}
done
)SH";

const char* const kFixedCard = R"SH(
cat >"$work/card.json" <<'JSON'
@CARD_JSON@
JSON
)SH";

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

const char* const kSend = R"SH(
# random_text LENGTH: characters drawn uniformly from TRANSACTION_ALPHABET (random bytes
# from 248 up are left out, so that each of the 62 characters is as likely).
random_text() {
	text=
	while [ ${#text} -lt "$1" ]; do
		text=$text$(openssl rand -hex 32 | awk -v alphabet="$TRANSACTION_ALPHABET" '{
			for (i = 1; i < length($0); i += 2) {
				b = index("0123456789abcdef", substr($0, i, 1)) * 16 + index("0123456789abcdef", substr($0, i + 1, 1)) - 17
				if (b < 248)
					printf "%s", substr(alphabet, b % 62 + 1, 1)
			}
		}')
	done
	printf '%s' "$text" | cut -c "1-$1"
}

# A random (version 4) UUID in its 36-character text form.
new_uuid() {
	openssl rand -hex 16 | awk '{
		variant = substr("89ab", (index("0123456789abcdef", substr($0, 17, 1)) - 1) % 4 + 1, 1)
		printf "%s-%s-4%s-%s%s-%s", substr($0, 1, 8), substr($0, 9, 4), substr($0, 14, 3), variant, substr($0, 18, 3), substr($0, 21, 12)
	}'
}

# sign TEXT: the request signature of the signed values, sorted by name and written as
# "name=value" joined with "&", then "&" and the secret: the whole text percent-encoded as
# a URI component (UTF-8, upper-case hex, only A-Z a-z 0-9 - _ . ~ bare), its MD5 digest
# in lower-case hex.
sign() {
	printf '%s' "$1" | awk '
		BEGIN {
			for (i = 0; i < 256; i++)
				byte[sprintf("%c", i)] = i
		}
		{
			if (NR > 1)
				printf "%%0A"
			for (i = 1; i <= length($0); i++) {
				c = substr($0, i, 1)
				if (c ~ /[A-Za-z0-9_.~-]/)
					printf "%s", c
				else
					printf "%%%02X", byte[c]
			}
		}' | openssl md5 | awk '{ print $NF }'
}

# curl_reason STATUS: why curl could not send, from its exit status and its message.
curl_reason() {
	case $1 in
	6) printf 'no such host' ;;
	28) printf 'no answer within %s s' "$TIMEOUT_SECONDS" ;;
	*) sed -n '$s/^curl: ([0-9]*) //p' "$work/curl.txt" ;;
	esac
}

# json_body: standard input as the body of a JSON string.
json_body() {
	sed 's/\\/\\\\/g; s/"/\\"/g'
}

transaction=$(random_text "$TRANSACTION_LENGTH")
nonce=$(new_uuid)
timestamp=$(date +%s%3N)
case $timestamp in
*[!0-9]*) timestamp=$(date +%s)000 ;; # a date without %N: whole seconds
esac
text=$(printf '{"type":"task","content":%s}' "$(cat "$work/card.json")" | json_body)
channel_text=$(printf '%s' "$channel" | json_body)
body="{\"chat_id\":\"$channel_text\",\"type\":\"task\",\"text\":\"$text\",\"parse_mode\":\"Hivora\",\"transaction\":\"$transaction\"}"
signature=$(sign "AppKey=$app_key&Authorization=&Nonce=$nonce&RequestBody=$body&Timestamp=$timestamp&$secret")
printf '%s' "$body" >"$work/body.json"
address=$endpoint$SEND_PATH
# "Authorization;" sends the header with an empty value.
curl -sS --max-time "$TIMEOUT_SECONDS" -X POST \
	-H "Nonce: $nonce" -H "Timestamp: $timestamp" -H "Authorization;" -H "AppKey: $app_key" \
	-H "signature: $signature" -H "Content-Type: $CONTENT_TYPE" \
	--data-binary "@$work/body.json" -D "$work/headers.txt" -o "$work/answer.json" "$address" 2>"$work/curl.txt" || {
	failed=$?
	fail "cannot send the card to $address: $(curl_reason "$failed")"
}
# The status of the last answer ("404 Not Found"): one may come before it ("100 Continue").
status=$(awk '/^HTTP\// { line = $0 } END { sub(/\r$/, "", line); sub(/^HTTP\/[^ ]* /, "", line); printf "%s", line }' "$work/headers.txt")
HV_ADDRESS=$address HV_STATUS=$status awk -f "$work/json.awk" -f /dev/stdin "$work/answer.json" <<'AWK'
BEGIN {
	http_error = ENVIRON["HV_STATUS"] !~ /^2/
	failure = "cannot send the card to " ENVIRON["HV_ADDRESS"] ": " \
		(http_error ? "the server answered HTTP " ENVIRON["HV_STATUS"] : "the answer is not a JSON object")
	answer = json_file(ARGV[1])
	ok = member_of(answer, "ok")
	# A refusal may come with an HTTP error; any other answer is the error itself.
	if (type[ok] != "f" && (http_error || type[answer] != "o"))
		stop(failure)
	if (type[ok] != "t") {
		code = member_of(answer, "code")
		desc = member_of(answer, "desc")
		print "refused: " (type[code] == "s" ? text[code] : json_text(code)) " " text[desc] | "cat 1>&2"
		exit 1
	}
	print "result: " json_text(member_of(answer, "result"))
}
AWK
)SH";

} // namespace

std::string writeShell(const CodeRequest& request, const CardTemplate& card) {
    if (card.hasRepetition || card.hasCondition) {
        std::string what;
        if (card.hasRepetition) {
            what = "elements that repeat (\"$data\")";
        }
        if (card.hasCondition) {
            what += (what.empty() ? "" : " and ") +
                    std::string("elements with a condition (\"$when\")");
        }
        throw CodeError("the shell program cannot fill " + what +
                        "; write the program in python, node or go");
    }
    std::string out = kHeader;
    writeDataUsage(out, request, card.hasData, "# ");
    if (card.hasData) {
        replaceAll(out, "@DATA_VARIABLE@", "data=\n");
        replaceAll(out, "@CHECK_DATA@",
                   "[ -z \"$data\" ] || readable \"$data\" \"the data file\"\n");
        replaceAll(out, "@OTHER_ARGUMENTS@",
                   "\t-*) fail \"$USAGE\" ;;\n"
                   "\t*)\n"
                   "\t\t[ -z \"$data\" ] || fail \"$USAGE\"\n"
                   "\t\tdata=$1\n"
                   "\t\tshift\n"
                   "\t\t;;\n");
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
        out += fill;
        std::string main = kFillMain;
        replaceAll(main, "@SAMPLE@", sampleSentence(request));
        replaceAll(main, "@SAMPLE_JSON@", dumpCompact(request.sampleData));
        out += main;
    } else {
        replaceAll(out, "@DATA_VARIABLE@", "");
        replaceAll(out, "@CHECK_DATA@", "");
        replaceAll(out, "@OTHER_ARGUMENTS@", "\t*) fail \"$USAGE\" ;;\n");
        std::string fixed = kFixedCard;
        replaceAll(fixed, "@CARD_JSON@", dumpCompact(card.card.fixed));
        out += fixed;
    }
    out += kSend;
    // A built-in value is the third argument of setting.
    const bool builtIn = !builtInSettings(request).empty();
    replaceAll(out, "@BUILT_IN@",
               builtIn
                   ? commentLines(kBuiltInComment, "\t# ") + "\t[ -n \"$value\" ] || value=${3:-}\n"
                   : "");
    replaceAll(out, "@ENDPOINT@",
               request.endpoint.empty() ? "" : " " + shellWord(request.endpoint));
    replaceAll(out, "@CHANNEL@", request.channel.empty() ? "" : " " + shellWord(request.channel));
    replaceAll(out, "@CARD@", cardPhrase(request));
    return out;
}

} // namespace botcode
