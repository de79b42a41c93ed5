// The program for a POSIX shell with curl and openssl. It has no JSON tool to rely on, so
// JSON is read and written by awk programs the script carries; the card is built by one
// of them. Cards whose elements repeat or have conditions are left to the other
// languages. The frame is here; the filling is shell_fill.cpp, the signing and sending
// shell_send.cpp.

#include "codegen/language_writers.h"
#include "codegen/shell_parts.h"

namespace botcode {

namespace {

// A word the shell reads as text: single-quoted, with each quote written '\''.
std::string shellWord(std::string_view text) {
    // Builds one shell word by opening a single quote and copying each byte. Each quote closes the
    // quoted run, adds an escaped quote and reopens, so it's becomes 'it'\''s'. Inside single
    // quotes the shell expands nothing, so $, backslashes, spaces and newlines pass through as
    // written.
    std::string out = "'";
    for (const char c : text) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

// The script's frame, with @NAME@ placeholders filled by writeShell. It reads the arguments,
// checks that the named files are readable and makes a work directory that the EXIT trap removes.
// It then writes the awk JSON reader and writer there and resolves the four settings. Each setting
// runs inside $(...), so a fail there only ends the subshell. The assignment then fails, and set
// -e stops the script with status 1 after the message has gone to stderr. LC_ALL=C makes awk's
// length and substr count bytes, so at and the byte positions in messages are byte offsets.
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

// Used when the card takes no data. The quoted JSON delimiter keeps the shell from expanding $,
// backticks or backslashes in the card text, so card.json gets the compact JSON exactly as
// dumpCompact produced it.
const char* const kFixedCard = R"SH(
cat >"$work/card.json" <<'JSON'
@CARD_JSON@
JSON
)SH";

} // namespace

// Builds the script in order: frame, then card code (filling code or the fixed card), then the
// sending code. The last placeholders are replaced only after kSend is appended, so their
// occurrences in the sending part are covered as well.
std::string writeShell(const CodeRequest& request, const CardTemplate& card) {
    using namespace shellcode;
    // A card with repeating or conditional elements is refused with a CodeError that names what it
    // has. With both flags set, the message reads "elements that repeat ("$data") and elements
    // with a condition ("$when")", and it then points to the other languages.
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
    // Starts from the frame. writeDataUsage fills the usage and documentation placeholders, given
    // the shell comment marker for the lines it writes into the header comment.
    std::string out = kHeader;
    writeDataUsage(out, request, card.hasData, "# ");
    if (card.hasData) {
        // With data, the script accepts one positional argument as the data file. The --config arm
        // comes before -*, so only other options hit the usage failure. A second positional
        // argument also fails, because data is already set. The data file is checked only when one
        // was given.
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
        // The filling code comes after the frame, so it can use $work, json.awk and the resolved
        // settings.
        out += fillCode(request, card);
    } else {
        // Without data, the three placeholders become a plain frame: any argument other than
        // --config ends the script with the usage line and status 1.
        replaceAll(out, "@DATA_VARIABLE@", "");
        replaceAll(out, "@CHECK_DATA@", "");
        replaceAll(out, "@OTHER_ARGUMENTS@", "\t*) fail \"$USAGE\" ;;\n");
        // The card is serialised once, at generation time. The script then only copies it into
        // card.json, where the sending code expects to find it.
        std::string fixed = kFixedCard;
        replaceAll(fixed, "@CARD_JSON@", dumpCompact(card.card.fixed));
        out += fixed;
    }
    // The sending code runs after the card code, so card.json already exists when it is signed and
    // sent.
    out += kSend;
    // A built-in value is the third argument of setting.
    const bool builtIn = !builtInSettings(request).empty();
    // The inserted test comes before setting's final check. An empty result still ends with "no
    // botEndpoint: set HV_BOT_ENDPOINT or give --config FILE with "botEndpoint"", and likewise for
    // the other settings.
    replaceAll(out, "@BUILT_IN@",
               builtIn
                   ? commentLines(kBuiltInComment, "\t# ") + "\t[ -n \"$value\" ] || value=${3:-}\n"
                   : "");
    // A request endpoint such as api.host turns the call into setting HV_BOT_ENDPOINT botEndpoint
    // 'api.host'. The leading space separates it from the member name, and shellWord keeps it a
    // single word. An empty endpoint adds nothing, so ${3:-} stays empty.
    replaceAll(out, "@ENDPOINT@",
               request.endpoint.empty() ? "" : " " + shellWord(request.endpoint));
    // Same rule for the channel. An empty request channel leaves setting with two arguments, so
    // the channel must come from HV_CHANNEL_ID or the configuration file.
    replaceAll(out, "@CHANNEL@", request.channel.empty() ? "" : " " + shellWord(request.channel));
    // @CARD@ appears in the script's first descriptive comment line, naming the card the script
    // sends.
    replaceAll(out, "@CARD@", cardPhrase(request));
    // Every placeholder in the frame has been replaced by now: the data ones above or in
    // writeDataUsage, and the rest in the steps just before this return.
    return out;
}

} // namespace botcode
