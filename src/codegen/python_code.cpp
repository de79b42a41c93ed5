// The program in Python 3.9 or later, standard library only.

#include "codegen/code_writer.h"
#include "codegen/language_writers.h"

namespace botcode {

namespace {

using cardfill::Expression;

// Four-space indentation and an 88-column width for every layoutList and itemCode call in this
// writer.
const Layout kLayout{"    ", 88};

// Null and booleans get Python spellings. Object names are always quoted dict keys, since dicts
// keep insertion order and no Map is needed. Numbers are written by dumpCompact, so a float stays
// a Python float, which json_text tells apart from an int.
std::string literal(const Json& json, std::size_t indent) {
    switch (json.type()) {
    case Json::value_t::null:
        return "None";
    case Json::value_t::boolean:
        return json.get<bool>() ? "True" : "False";
    case Json::value_t::string:
        return stringLiteral(json.get_ref<const std::string&>());
    case Json::value_t::object: {
        std::vector<std::string> items;
        for (auto it = json.begin(); it != json.end(); ++it) {
            items.push_back(stringLiteral(it.key()) + ": " + literal(it.value(), indent + 1));
        }
        return layoutList("{", items, "}", indent, kLayout);
    }
    case Json::value_t::array: {
        std::vector<std::string> items;
        for (const auto& element : json) {
            items.push_back(literal(element, indent + 1));
        }
        return layoutList("[", items, "]", indent, kLayout);
    }
    default:
        return dumpCompact(json);
    }
}

// need: a value the data lacks stops the placeholder (values, "$data"); else it reads as
// None (conditions).
std::string expression(const Expression& e, const std::string& scope, bool need) {
    // Truth tests use Python's own truthiness, which makes None, False, 0, 0.0, "", [] and {}
    // false as the Node helper does. Negation is written as "not x" without bool(). == and != map
    // to same and not same, and the other operators to order.
    switch (e.kind) {
    case Expression::Kind::literal:
        return literal(e.literal, 0);
    case Expression::Kind::path:
        return scopeLookup(e, scope, need, stringLiteral);
    case Expression::Kind::truth:
        return (e.negate ? "not " : "bool(") + expression(e.operands[0], scope, need) +
               (e.negate ? "" : ")");
    case Expression::Kind::comparison: {
        const std::string a = expression(e.operands[0], scope, need);
        const std::string b = expression(e.operands[1], scope, need);
        if (e.op == "==") {
            return "same(" + a + ", " + b + ")";
        }
        if (e.op == "!=") {
            return "not same(" + a + ", " + b + ")";
        }
        return "order(" + a + ", " + stringLiteral(e.op) + ", " + b + ")";
    }
    case Expression::Kind::all:
    case Expression::Kind::any: {
        // A tuple, not "and"/"or": every operand is evaluated, as the fill engine does.
        std::string out = e.kind == Expression::Kind::all ? "all((" : "any((";
        for (std::size_t i = 0; i < e.operands.size(); ++i) {
            out += (i > 0 ? ", " : "") + expression(e.operands[i], scope, need);
        }
        return out + "))";
    }
    }
    return {};
}

// A placeholder's value as the helpers take it: evaluated when they call it.
std::string deferred(const Placeholder& placeholder, const std::string& scope) {
    // The lambda defers the lookup until value, shown or each calls it, so they can catch
    // MissingValue.
    return "lambda: " + expression(placeholder.expression, scope, true);
}

std::string valueCode(const Value& value, const std::string& scope, std::size_t indent);

// A conditional item unpacks a one- or zero-element list, as in *([v] if cond else []). A repeated
// item unpacks a comprehension [v for copy in scope.each(...) if cond] whose variable is the
// item's scope name, so the condition and value see the copied element. Conditions are left
// unwrapped, because Python's if and conditional expression apply truthiness themselves.
std::string itemCode(const Item& item, const std::string& scope, std::size_t indent) {
    if (!item.repeat && !item.when) {
        return valueCode(item.value, scope, indent);
    }
    if (!item.repeat) {
        return "*([" + valueCode(item.value, scope, indent + 1) + "] if " +
               expression(item.when->expression, scope, false) + " else [])";
    }
    const std::string& copy = item.scopeName;
    std::vector<std::string> lines;
    lines.push_back(valueCode(item.value, copy, indent + 1));
    lines.push_back("for " + copy + " in " + scope + ".each(" +
                    stringLiteral(item.repeat->written) +
                    ", lambda: " + expression(item.repeat->expression, scope, true) + ")");
    if (item.when) {
        lines.push_back("if " + expression(item.when->expression, copy, false));
    }
    std::string one = "*[" + lines[0];
    for (std::size_t i = 1; i < lines.size(); ++i) {
        one += " " + lines[i];
    }
    one += "]";
    // Kept on one line when it has no line break and indent times 4 plus its length fits 88, for
    // example 8 + 70 at indent 2. Otherwise the value, the for clause and the if clause each get a
    // line one level deeper, and the bracket closes at indent.
    if (one.find('\n') == std::string::npos &&
        one.size() + (indent * kLayout.unit.size()) <= kLayout.width) {
        return one;
    }
    const std::string inner = indentation(indent + 1, kLayout);
    std::string out = "*[\n";
    for (const auto& line : lines) {
        out += inner + line + "\n";
    }
    return out + indentation(indent, kLayout) + "]";
}

// Objects are always dicts with quoted names. Array items go through itemCode so they can unpack,
// and placeholders go to placeholderValue with the helper names value and shown.
std::string valueCode(const Value& value, const std::string& scope, std::size_t indent) {
    switch (value.kind) {
    case Value::Kind::fixed:
        return literal(value.fixed, indent);
    case Value::Kind::object: {
        std::vector<std::string> items;
        for (const auto& [name, member] : value.members) {
            items.push_back(stringLiteral(name) + ": " + valueCode(member, scope, indent + 1));
        }
        return layoutList("{", items, "}", indent, kLayout);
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

// @DECIMAL@ sits in the alphabetical import list just before hashlib and becomes "import decimal"
// only when number_text is emitted. @FILE@ is filled at once, and @CARD@ only after all parts are
// appended.
const char* const kHeader = R"PY(#!/usr/bin/env python3
"""Sends @CARD@ to a Hivora channel through the bot send-message endpoint.

Usage: python3 @FILE@ [--config FILE]@DATA_USAGE@
@DATA_DOC@
The endpoint, channel, application key and signing secret come from the environment
(HV_BOT_ENDPOINT, HV_CHANNEL_ID, HV_APP_KEY, HV_SIGNING_SECRET) or, for the ones not set
there, from the members botEndpoint, channelId, appKey and signingSecret of the editor's
configuration file given with --config. Prints the platform's result; on a refusal prints
the platform's code and message and exits with status 1.
"""

import argparse
@DECIMAL@import hashlib
import json
import os
import secrets
import socket
import sys
import time
import urllib.error
import urllib.parse
import urllib.request
import uuid
)PY";

// Both program forms use these. read_settings unpacks each SETTINGS tuple as (variable, member),
// so the environment variable stays first.
const char* const kConstants = R"PY(
SEND_PATH = "/webapi/bot/sendmessage"
CONTENT_TYPE = "application/json; charset=utf-8"
TRANSACTION_ALPHABET = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
TRANSACTION_LENGTH = 12
TIMEOUT_SECONDS = 30
# Each setting: its environment variable, then its member in the configuration file.
SETTINGS = {
    "endpoint": ("HV_BOT_ENDPOINT", "botEndpoint"),
    "channel": ("HV_CHANNEL_ID", "channelId"),
    "app_key": ("HV_APP_KEY", "appKey"),
    "secret": ("HV_SIGNING_SECRET", "signingSecret"),
}
)PY";

// _follow chains found with and, so after the first failed step every later step stays not found
// and the value becomes None. Integer steps need a list and an index below its length; name steps
// need a dict holding the name. _look_up walks from the innermost scope out to the root, so an
// element's member hides an outer one of the same name. path_text(("items", 0, "name")) gives
// "items[0].name".
const char* const kFillHelpers = R"PY(

class MissingValue(Exception):
    """A placeholder names a value the data does not have."""


class FillError(Exception):
    """The data does not fit the card, which then cannot be sent."""


def warn(message):
    print(f"warning: {message}", file=sys.stderr)


def path_text(path):
    return path[0] + "".join(f"[{step}]" if isinstance(step, int) else f".{step}" for step in path[1:])


class Scope:
    """Where placeholders look names up: the element a repetition is copying, the
    repetitions around it, and at the bottom the whole data set."""

    def __init__(self, data, index=None, parent=None):
        self.data = data
        self.index = index
        self.parent = parent
        self.root = parent.root if parent else data

    def need(self, *path):
        """The value at path ("$root", "$data", "$index" or a name, then members and
        indexes); MissingValue when the data does not have it."""
        found, value = self._follow(path)
        if not found:
            raise MissingValue(path_text(path))
        return value

    def get(self, *path):
        """The value at path, or None when the data does not have it."""
        return self._follow(path)[1]

    def _follow(self, path):
        first, steps = path[0], path[1:]
        if first == "$root":
            found, value = True, self.root
        elif first == "$data":
            found, value = True, self.data
        elif first == "$index":
            found, value = self.index is not None, self.index
        else:
            found, value = self._look_up(first)
        for step in steps:
            if isinstance(step, int):
                found = found and isinstance(value, list) and step < len(value)
            else:
                found = found and isinstance(value, dict) and step in value
            value = value[step] if found else None
        return found, value

    def _look_up(self, name):
        scope = self
        while scope:
            if isinstance(scope.data, dict) and name in scope.data:
                return True, scope.data[name]
            scope = scope.parent
        return False, None
)PY";

// Indented as a method, it joins class Scope only because writePython appends it straight after
// kFillHelpers. None or a missing value drops the element with a warning. A dict gives one scope
// with index 0, and a list gives one scope per element with its index. Anything else, or more than
// MAX_COPIES elements, raises FillError, which main turns into exiting without sending.
const char* const kEachHelper = R"PY(
    def each(self, written, find):
        """The scopes of a repeated element: one per element of an array, one for an
        object, none (with a warning) when the data has nothing there."""
        try:
            over = find()
        except MissingValue as missing:
            warn(f'no value for "{missing}" in the data; the element is dropped')
            return []
        if over is None:
            warn(f"{written} is null; the element is dropped")
            return []
        if isinstance(over, dict):
            return [Scope(over, 0, self)]
        if not isinstance(over, list):
            raise FillError(f"expected an array or an object for {written}, got {json_text(over)}")
        if len(over) > MAX_COPIES:
            raise FillError(f"{written} has {len(over)} elements; a repetition makes at most {MAX_COPIES} copies")
        return [Scope(element, index, self) for index, element in enumerate(over)]
)PY";

// Catches only MissingValue, so FillError and any other error propagate. For a whole-string
// placeholder the result keeps its JSON type.
const char* const kValueHelper = R"PY(

def value(written, evaluate):
    """A string that is exactly one placeholder: the value with its JSON type, or the
    placeholder as written when the data lacks a value it names."""
    try:
        return evaluate()
    except MissingValue as missing:
        warn(f'no value for "{missing}" in the data; {written} is left as written')
        return written
)PY";

// For example, 3 is shown as "3", 2.0 as "2.0" through number_text, None as an empty string and a
// missing value as the placeholder as written.
const char* const kTextHelpers = R"PY(

def shown(written, evaluate):
    """A placeholder inside a longer string: texts as they are, null as nothing, the
    rest as compact JSON."""
    found = value(written, evaluate)
    if isinstance(found, str):
        return found
    return "" if found is None else json_text(found)
)PY";

// Booleans are not floats, so True reaches json.dumps and is written as true. number_text reads
// repr()'s digits through decimal. 30.0 normalises to digits (3,) with exponent 1, so k 1 and n 2
// give "30.0". 0.5 gives n 0 and "0.5". 1e21 gives n 22, beyond 15, so "1e+21". -0.0 equals 0, and
// its str starting with "-" gives "-0.0".
const char* const kJsonText = R"PY(

def json_text(value):
    """Compact JSON, with numbers written as the card's JSON writer writes them."""
    if isinstance(value, dict):
        return "{" + ",".join(json_text(name) + ":" + json_text(v) for name, v in value.items()) + "}"
    if isinstance(value, list):
        return "[" + ",".join(json_text(element) for element in value) + "]"
    if isinstance(value, float):
        return number_text(value)
    return json.dumps(value, ensure_ascii=False)


def number_text(number):
    """A decimal in its shortest form: "0.5", "30.0", "1e+21", "1e-05"; plain notation
    from 1e-5 to below 1e15, an exponent of at least two digits outside."""
    if number == 0:
        return "-0.0" if str(number).startswith("-") else "0.0"
    sign = "-" if number < 0 else ""
    # repr() gives the shortest digits that read back as the same number.
    shortest = decimal.Decimal(repr(abs(number))).normalize().as_tuple()
    digits = "".join(map(str, shortest.digits))
    k, n = len(digits), len(digits) + shortest.exponent
    if k <= n <= 15:
        return sign + digits + "0" * (n - k) + ".0"
    if 0 < n <= 15:
        return sign + digits[:n] + "." + digits[n:]
    if -4 < n <= 0:
        return sign + "0." + "0" * -n + digits
    rest = "." + digits[1:] if k > 1 else ""
    return f"{sign}{digits[0]}{rest}e{'+' if n > 0 else '-'}{abs(n - 1):02d}"
)PY";

// is_number excludes bool, which Python treats as an int, so True is not the same as 1. The type
// check keeps a list from equalling a dict. Dicts compare their names as ordered lists, so key
// order matters, and same([1, 2.0], [1.0, 2]) is True.
const char* const kSameHelper = R"PY(

def is_number(value):
    return isinstance(value, (int, float)) and not isinstance(value, bool)


def same(a, b):
    """JSON equality: numbers by value (3 == 3.0), arrays element by element, objects
    member by member in their order."""
    if is_number(a) and is_number(b):
        return a == b
    if type(a) is not type(b):
        return False
    if isinstance(a, list):
        return len(a) == len(b) and all(same(x, y) for x, y in zip(a, b))
    if isinstance(a, dict):
        return list(a) == list(b) and all(same(a[name], b[name]) for name in a)
    return a == b
)PY";

// Only two numbers or two strings reach the dict, and all four of its entries are evaluated before
// the operator picks one. Python compares strings by code point. A mixed pair gives False for
// every operator.
const char* const kOrderHelper = R"PY(

def order(a, operator, b):
    """Orders two numbers or two texts (by code point); any other pair is not ordered."""
    if not (is_number(a) and is_number(b)) and not (isinstance(a, str) and isinstance(b, str)):
        return False
    return {"<": a < b, "<=": a <= b, ">": a > b, ">=": a >= b}[operator]
)PY";

// reason_text lowers the first letter of an OS message, so "No such file or directory" becomes "no
// such file or directory". sign passes safe "-_.~" to quote, replacing its default "/", so the
// encoded text is ASCII. Content-Type is added after signing and is not signed. HTTPError is
// caught before URLError and OSError, its parents, so an error status can still carry a JSON
// refusal. A URLError reason may be text or an exception.
const char* const kSend = R"PY(

class RefusedError(Exception):
    """The platform refused the message: its code and message."""

    def __init__(self, code, message):
        super().__init__(f"{code} {message}")
        self.code = code
        self.message = message


class SendError(Exception):
    """The message did not reach the platform, or its answer cannot be read."""

    def __init__(self, address, reason):
        super().__init__(f"cannot send the card to {address}: {reason}")


def reason_text(error):
    """Why the system refused a file or a connection, in its own words: "no such file or
    directory", "connection refused"."""
    if isinstance(error, (TimeoutError, socket.timeout)):
        return f"no answer within {TIMEOUT_SECONDS} s"
    reason = getattr(error, "strerror", None) or str(error)
    return reason[:1].lower() + reason[1:]


def read_json_file(path, what):
    """The JSON value in the file; else the program ends with one line that names what
    the file is for ("the data file"), the file and why it cannot be read."""
    try:
        with open(path, encoding="utf-8") as file:
            return json.load(file)
    except OSError as error:
        sys.exit(f"cannot read {what} {path}: {reason_text(error)}")
    except ValueError as error:
        sys.exit(f"{what} {path} is not JSON: {error}")


def sign(values, secret):
    """The request signature: the signed values sorted by name and written as
    "name=value" joined with "&"; then "&" and the secret; the whole text percent-encoded
    as a URI component (UTF-8, upper-case hex, only A-Z a-z 0-9 - _ . ~ bare); the MD5
    digest of that, in lower-case hex."""
    text = "&".join(f"{name}={values[name]}" for name in sorted(values)) + "&" + secret
    encoded = urllib.parse.quote(text, safe="-_.~")
    return hashlib.md5(encoded.encode("ascii")).hexdigest()


def send_card(card, settings):
    """Posts the card as a task message; the platform's result, or RefusedError."""
    message = {"type": "task", "content": card}
    body = {
        "chat_id": settings["channel"],
        "type": "task",
        "text": compact(message),
        "parse_mode": "Hivora",
        "transaction": "".join(secrets.choice(TRANSACTION_ALPHABET) for _ in range(TRANSACTION_LENGTH)),
    }
    body_text = compact(body)
    headers = {
        "Nonce": str(uuid.uuid4()),
        "Timestamp": str(time.time_ns() // 1_000_000),
        "Authorization": "",
        "AppKey": settings["app_key"],
    }
    headers["signature"] = sign({**headers, "RequestBody": body_text}, settings["secret"])
    headers["Content-Type"] = CONTENT_TYPE
    request = urllib.request.Request(
        settings["endpoint"] + SEND_PATH, data=body_text.encode("utf-8"), headers=headers, method="POST"
    )
    address = request.full_url
    try:
        with urllib.request.urlopen(request, timeout=TIMEOUT_SECONDS) as response:
            answer_text = response.read()
    except urllib.error.HTTPError as error:
        # A refusal may come with an HTTP error; any other answer is the error itself.
        refusal = answer_of(error.read())
        if isinstance(refusal, dict) and refusal.get("ok") is False:
            raise RefusedError(refusal.get("code"), refusal.get("desc"))
        raise SendError(address, f"the server answered HTTP {error.code} {error.reason}")
    except urllib.error.URLError as error:
        reason = error.reason
        raise SendError(address, reason if isinstance(reason, str) else reason_text(reason))
    except OSError as error:
        raise SendError(address, reason_text(error))
    answer = answer_of(answer_text)
    if not isinstance(answer, dict):
        raise SendError(address, "the answer is not a JSON object")
    if answer.get("ok") is not True:
        raise RefusedError(answer.get("code"), answer.get("desc"))
    return answer.get("result")


def answer_of(text):
    """The platform's answer read from JSON, or None when it is not JSON."""
    try:
        return json.loads(text)
    except ValueError:
        return None


def read_settings(config_path):
    config = {}
    if config_path:
        config = read_json_file(config_path, "the configuration file")
        if not isinstance(config, dict):
            sys.exit(f"{config_path}: the configuration must be a JSON object")
    settings = {}
    for key, (variable, member) in SETTINGS.items():
        setting = os.environ.get(variable) or config.get(member)@BUILT_IN@
        if not setting:
            sys.exit(f"no {member}: set {variable} or give --config FILE with \"{member}\"")
        settings[key] = setting
    # A bare host name is an https address; the path is added to it.
    if "://" not in settings["endpoint"]:
        settings["endpoint"] = "https://" + settings["endpoint"]
    settings["endpoint"] = settings["endpoint"].rstrip("/")
    return settings
)PY";

// Always emitted, since send_card writes both the inner message and the request body with it. The
// separators drop the spaces json.dumps adds by default, and ensure_ascii=False keeps non-ASCII
// text as it is.
const char* const kDumpCompact =
    R"PY(

def compact(value):
    return json.dumps(value, ensure_ascii=False, separators=(",", ":"))
)PY";

// argparse reports usage errors. A data file must hold a JSON object, and SAMPLE_DATA is used
// otherwise. A FillError exits with its message and status 1 before anything is sent.
const char* const kMainWithData = R"PY(

def main():
    parser = argparse.ArgumentParser(description="Sends @CARD@ to a Hivora channel.")
    parser.add_argument("--config", metavar="FILE", help="the editor's configuration file")
    parser.add_argument("data", nargs="?", metavar="DATA.json", help="the data set to fill the card with")
    args = parser.parse_args()
    settings = read_settings(args.config)
    data = SAMPLE_DATA
    if args.data:
        data = read_json_file(args.data, "the data file")
        if not isinstance(data, dict):
            sys.exit(f"{args.data}: the data set must be a JSON object")
    try:
        card = build_card(data)
    except FillError as error:
        sys.exit(f"error: {error}; nothing is sent")
    send(card, settings)
)PY";

// Without data only --config is accepted; argparse rejects anything else.
const char* const kMain = R"PY(

def main():
    parser = argparse.ArgumentParser(description="Sends @CARD@ to a Hivora channel.")
    parser.add_argument("--config", metavar="FILE", help="the editor's configuration file")
    args = parser.parse_args()
    send(CARD, read_settings(args.config))
)PY";

// Holds the __name__ guard, so it must be the last part appended. A refusal or a send error exits
// with its message and status 1.
const char* const kSendAndPrint = R"PY(

def send(card, settings):
    try:
        result = send_card(card, settings)
    except RefusedError as refusal:
        sys.exit(f"refused: {refusal.code} {refusal.message}")
    except SendError as error:
        sys.exit(str(error))
    print("result:", json.dumps(result, ensure_ascii=False))


if __name__ == "__main__":
    main()
)PY";

} // namespace

// Appends the parts in a fixed order: header, constants, BUILT_IN, MAX_COPIES, then either
// SAMPLE_DATA with the fill helpers and build_card or a fixed CARD, then compact, the sending
// code, main and the guard. Names used inside functions are looked up only when the guard calls
// main, so helpers may follow build_card in the text.
std::string writePython(const CodeRequest& request, const CardTemplate& card) {
    std::string out = kHeader;
    replaceAll(out, "@FILE@", "send_card.py");
    // decimal is imported under the same condition that emits kJsonText, whose number_text is its
    // only user.
    replaceAll(out, "@DECIMAL@", card.hasText || card.hasRepetition ? "import decimal\n" : "");
    writeDataUsage(out, request, card.hasData, "");
    out += kConstants;
    const auto builtIn = builtInSettings(request);
    if (!builtIn.empty()) {
        std::vector<std::string> items;
        for (const auto& [member, value] : builtIn) {
            items.push_back(stringLiteral(member) + ": " + stringLiteral(value));
        }
        out += commentLines(kBuiltInComment, "# ") +
               "BUILT_IN = " + layoutList("{", items, "}", 0, kLayout) + "\n";
    }
    if (card.hasRepetition) {
        out +=
            "# A repetition makes at most this many copies of its element.\nMAX_COPIES = 10000\n";
    }
    if (card.hasData) {
        out += "# What main sends without a data file: " + sampleSentence(request) + ".\n";
        out += "SAMPLE_DATA = " + literal(request.sampleData, 0) + "\n";
        out += kFillHelpers;
        if (card.hasRepetition) {
            out += kEachHelper;
        }
        out += kValueHelper;
        if (card.hasText) {
            out += kTextHelpers;
        }
        // json_text serves shown for texts and each's error message for repetitions.
        if (card.hasText || card.hasRepetition) {
            out += kJsonText;
        }
        if (card.hasComparison) {
            out += kSameHelper;
        }
        if (card.hasOrdering) {
            out += kOrderHelper;
        }
        out += "\n\ndef build_card(data):\n    \"\"\"" + capitalized(cardPhrase(request)) +
               " filled with the data set.\"\"\"\n    root = Scope(data)\n    return " +
               valueCode(card.card, "root", 1) + "\n";
    } else {
        out += "CARD = " + literal(card.card.fixed, 0) + "\n";
    }
    out += kDumpCompact;
    std::string send = kSend;
    // The fallback names BUILT_IN only when the dict was written above.
    replaceAll(send, "@BUILT_IN@", builtIn.empty() ? "" : " or BUILT_IN.get(member)");
    out += send;
    out += card.hasData ? kMainWithData : kMain;
    out += kSendAndPrint;
    // Runs after all parts are appended, so the @CARD@ in main's argparse description is filled
    // too.
    replaceAll(out, "@CARD@", cardPhrase(request));
    return out;
}

} // namespace botcode
