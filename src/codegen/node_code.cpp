// The program for Node.js 18 or later: built-in fetch and crypto, nothing installed. Its
// frame: the header, JSON values read and written, main; the filling is node_fill.cpp, the
// signing and sending node_send.cpp.

#include "codegen/language_writers.h"
#include "codegen/node_parts.h"

namespace botcode {

namespace nodecode {

namespace {

// Decides whether a member name can stand bare before the colon of a JavaScript object literal. It
// must contain only ASCII letters, digits, "_" and "$", and must not start with a digit. For
// example, "user_id" and "$x" stay bare, while "my-key", "1st" or a name with a non-ASCII letter
// is quoted by objectCode through stringLiteral.
bool isIdentifier(const std::string& name) {
    if (name.empty() || name == "__proto__" || (name[0] >= '0' && name[0] <= '9')) {
        return false;
    }
    for (const char c : name) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '$')) {
            return false;
        }
    }
    return true;
}

// Member names that a JavaScript object would not keep in their place (names of array
// indexes come first) or would not keep at all ("__proto__"): such an object is a Map.
bool needsMap(const std::vector<std::string>& names) {
    for (const auto& name : names) {
        // One all-digit name is enough. {"b": 1, "12": 2} becomes a Map, since a plain object
        // would list "12" before "b". The empty name is excluded before the digit test. Names such
        // as "-1" or "1.5" stay in a plain object, while "007" counts as digits and gives a Map.
        if (name == "__proto__" ||
            (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos)) {
            return true;
        }
    }
    return false;
}

} // namespace

// The member values arrive as code, already laid out one level deeper than indent. The
// Map-or-object choice is made once for all members. So one numeric or "__proto__" name turns the
// whole object into new Map([[name, code], ...]) with every name quoted. Otherwise each name is
// written bare where isIdentifier allows it. Both forms are laid out by layoutList with the Node
// layout.
std::string objectCode(const std::vector<std::pair<std::string, std::string>>& members,
                       std::size_t indent) {
    std::vector<std::string> names;
    for (const auto& member : members) {
        names.push_back(member.first);
    }
    std::vector<std::string> items;
    if (needsMap(names)) {
        for (const auto& [name, code] : members) {
            items.push_back("[" + stringLiteral(name) + ", " + code + "]");
        }
        return layoutList("new Map([", items, "])", indent, kLayout);
    }
    for (const auto& [name, code] : members) {
        items.push_back((isIdentifier(name) ? name : stringLiteral(name)) + ": " + code);
    }
    return layoutList("{", items, "}", indent, kLayout);
}

// Recurses with indent + 1 so that nested arrays and objects are laid out one level deeper.
// Objects go through objectCode, so numeric names give a Map. Null, booleans and integers are
// written by dumpCompact, whose JSON text is already valid JavaScript.
std::string literal(const Json& json, std::size_t indent) {
    switch (json.type()) {
    case Json::value_t::string:
        return stringLiteral(json.get_ref<const std::string&>());
    case Json::value_t::number_float:
        // A float is wrapped so the program can still tell it from an integer. 30.0 becomes new
        // Decimal(30.0), which holds the number 30 but is written back as "30.0" by numberText
        // through jsonText.
        return "new Decimal(" + dumpCompact(json) + ")";
    case Json::value_t::object: {
        std::vector<std::pair<std::string, std::string>> members;
        for (auto it = json.begin(); it != json.end(); ++it) {
            members.emplace_back(it.key(), literal(it.value(), indent + 1));
        }
        return objectCode(members, indent);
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

} // namespace nodecode

namespace {

// Searches arrays and object member values depth first and stops at the first float. writeNode
// uses the result to emit Decimal and numberText for a fixed card only when that card needs them.
bool hasDecimal(const Json& json) {
    if (json.is_number_float()) {
        return true;
    }
    if (json.is_structured()) {
        for (const auto& element : json) {
            if (hasDecimal(element)) {
                return true;
            }
        }
    }
    return false;
}

// @CARD@ is replaced by writeNode's last replaceAll over the whole program, and writeDataUsage
// receives the text that still holds the two data markers. readSettings destructures each SETTINGS
// entry as [variable, member], so the environment variable must stay first.
const char* const kHeader = R"JS(#!/usr/bin/env node
// Sends @CARD@ to a Hivora channel through the bot send-message endpoint.
//
// Usage: node send_card.js [--config FILE]@DATA_USAGE@
//@DATA_DOC@
// The endpoint, channel, application key and signing secret come from the environment
// (HV_BOT_ENDPOINT, HV_CHANNEL_ID, HV_APP_KEY, HV_SIGNING_SECRET) or, for the ones not set
// there, from the members botEndpoint, channelId, appKey and signingSecret of the editor's
// configuration file given with --config. Prints the platform's result; on a refusal prints
// the platform's code and message and exits with status 1.
"use strict";

const crypto = require("node:crypto");
const fs = require("node:fs");

const SEND_PATH = "/webapi/bot/sendmessage";
const CONTENT_TYPE = "application/json; charset=utf-8";
const TRANSACTION_ALPHABET = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
const TRANSACTION_LENGTH = 12;
const TIMEOUT_MS = 30000;
// Each setting: its environment variable, then its member in the configuration file.
const SETTINGS = {
  endpoint: ["HV_BOT_ENDPOINT", "botEndpoint"],
  channel: ["HV_CHANNEL_ID", "channelId"],
  appKey: ["HV_APP_KEY", "appKey"],
  secret: ["HV_SIGNING_SECRET", "signingSecret"],
};
)JS";

// numberText takes the shortest digits from toExponential(): k is how many there are and n is
// where the decimal point falls. 30 gives "3e+1", digits "3", k 1, n 2, so the first branch pads
// to "30.0". 123.45 gives digits "12345" with n 3, so "123.45". 0.5 gives n 0, so "0.5". 1e21 (n
// 22) and 1e-5 (n -4) fall outside the plain ranges and give "1e+21" and "1e-05", the exponent n -
// 1 padded to two digits.
const char* const kDecimal = R"JS(
/** A JSON number written with a fraction or an exponent: it stays a decimal (1.0 is not 1). */
class Decimal {
  constructor(value) {
    this.value = value;
  }
}

/** A decimal in its shortest form: "0.5", "30.0", "1e+21", "1e-05"; plain notation from
 *  1e-5 to below 1e15, an exponent of at least two digits outside. */
function numberText(number) {
  if (number === 0) {
    return Object.is(number, -0) ? "-0.0" : "0.0";
  }
  const sign = number < 0 ? "-" : "";
  // toExponential() gives the shortest digits that read back as the same number.
  const [mantissa, exponent] = Math.abs(number).toExponential().split("e");
  const digits = mantissa.replace(".", "");
  const k = digits.length;
  const n = Number(exponent) + 1;
  if (k <= n && n <= 15) {
    return sign + digits + "0".repeat(n - k) + ".0";
  }
  if (0 < n && n <= 15) {
    return sign + digits.slice(0, n) + "." + digits.slice(n);
  }
  if (-4 < n && n <= 0) {
    return sign + "0." + "0".repeat(-n) + digits;
  }
  const rest = k > 1 ? "." + digits.slice(1) : "";
  return `${sign}${digits[0]}${rest}e${n > 0 ? "+" : "-"}${String(Math.abs(n - 1)).padStart(2, "0")}`;
}
)JS";

} // namespace

namespace nodecode {

// isNumber and numberOf let same and order treat a Decimal and a plain number alike, so 3 and new
// Decimal(3) compare equal. Decimal is always defined when this text is used. fillCode runs only
// for cards with data, and writeNode emits kDecimal whenever the card has data.
const char* const kNumbers = R"JS(
function isNumber(value) {
  return typeof value === "number" || value instanceof Decimal;
}

function numberOf(value) {
  return value instanceof Decimal ? value.value : value;
}
)JS";

} // namespace nodecode

namespace {

// With decimals, @NOT_DECIMAL@ stops isObject from taking a Decimal, itself a non-null, non-array
// object, for a JSON object. @DECIMAL_TEXT@ adds a branch ahead of the object test, so a Decimal
// is written by numberText rather than as its members. Maps are written in insertion order.
// Anything that is not an array or object falls to JSON.stringify.
const char* const kJsonText = R"JS(
/** Objects read from JSON text are Maps (their members keep their order); the card's own
 *  objects are plain. */
function isObject(value) {
  return value instanceof Map || (typeof value === "object" && value !== null && !Array.isArray(value)@NOT_DECIMAL@);
}

function membersOf(object) {
  return object instanceof Map ? [...object] : Object.entries(object);
}

/** Compact JSON, decimals kept apart from integers. */
function jsonText(value) {
  if (Array.isArray(value)) {
    return `[${value.map(jsonText).join(",")}]`;
  }@DECIMAL_TEXT@
  if (isObject(value)) {
    return `{${membersOf(value).map(([name, member]) => `${JSON.stringify(name)}:${jsonText(member)}`).join(",")}}`;
  }
  return JSON.stringify(value);
}
)JS";

// One sticky regular expression walks the text, so each exec must match right at lastIndex after
// optional whitespace. Its groups are punctuation, string, true/false/null, number, fraction and
// exponent. "2.0" and "1e3" become Decimals, while "2" stays a plain number. start is saved first
// because a failed sticky match resets lastIndex to 0. A repeated member name keeps its first
// place in the Map but takes the later value.
const char* const kParseJson = R"JS(
/** Reads JSON text keeping what JSON.parse loses: decimals stay apart from integers and
 *  objects (Maps) keep their members' order. */
function parseJson(text) {
  const token = /\s*(?:([{}[\],:])|("(?:[^"\\\u0000-\u001f]|\\.)*")|(true|false|null)|(-?(?:0|[1-9]\d*)(\.\d+)?([eE][+-]?\d+)?))/y;
  let next = null;
  const read = () => {
    const start = token.lastIndex;
    next = token.exec(text);
    if (!next) {
      throw new SyntaxError(`no JSON at offset ${start}`);
    }
    return next;
  };
  const expect = (punctuation) => {
    if (read()[1] !== punctuation) {
      throw new SyntaxError(`expected "${punctuation}" at offset ${next.index}`);
    }
  };
  const parseValue = () => {
    const [, punctuation, string, word, number, fraction, exponent] = read();
    if (string) {
      return JSON.parse(string);
    }
    if (word) {
      return JSON.parse(word);
    }
    if (number) {
      return fraction || exponent ? new Decimal(Number(number)) : Number(number);
    }
    if (punctuation === "[") {
      const array = [];
      if (text.slice(token.lastIndex).trimStart().startsWith("]")) {
        expect("]");
        return array;
      }
      do {
        array.push(parseValue());
      } while (read()[1] === ",");
      if (next[1] !== "]") {
        throw new SyntaxError(`expected "," or "]" at offset ${next.index}`);
      }
      return array;
    }
    if (punctuation === "{") {
      const object = new Map();
      if (text.slice(token.lastIndex).trimStart().startsWith("}")) {
        expect("}");
        return object;
      }
      do {
        const name = read()[2];
        if (name === undefined) {
          throw new SyntaxError(`expected a member name at offset ${next.index}`);
        }
        expect(":");
        object.set(JSON.parse(name), parseValue());
      } while (read()[1] === ",");
      if (next[1] !== "}") {
        throw new SyntaxError(`expected "," or "}" at offset ${next.index}`);
      }
      return object;
    }
    throw new SyntaxError(`unexpected "${punctuation}" at offset ${next.index}`);
  };
  const result = parseValue();
  if (text.slice(token.lastIndex).trim() !== "") {
    throw new SyntaxError(`text after the JSON value at offset ${token.lastIndex}`);
  }
  return result;
}
)JS";

// Accepts --config FILE and at most one data file. A second positional argument, an unknown option
// or --config with no value ends with the usage line. Only a data file is checked for being an
// object (a Map from parseJson); SAMPLE_DATA is used as written. A FillError stops the program
// before anything is sent, and any other error is rethrown.
const char* const kMainWithData = R"JS(
function main() {
  const args = process.argv.slice(2);
  let configPath = null;
  let dataPath = null;
  for (let i = 0; i < args.length; i++) {
    if (args[i] === "--config" && i + 1 < args.length) {
      configPath = args[++i];
    } else if (!args[i].startsWith("-") && dataPath === null) {
      dataPath = args[i];
    } else {
      fail("usage: node send_card.js [--config FILE] [DATA.json]");
    }
  }
  const settings = readSettings(configPath);
  let data = SAMPLE_DATA;
  if (dataPath !== null) {
    data = readJsonFile(dataPath, "the data file", parseJson);
    if (!(data instanceof Map)) {
      fail(`${dataPath}: the data set must be a JSON object`);
    }
  }
  let card;
  try {
    card = buildCard(data);
  } catch (error) {
    if (!(error instanceof FillError)) {
      throw error;
    }
    fail(`error: ${error.message}; nothing is sent`);
  }
  return send(card, settings);
}

main();
)JS";

const char* const kMain = R"JS(
function main() {
  const args = process.argv.slice(2);
  if (args.length !== 0 && (args.length !== 2 || args[0] !== "--config")) {
    fail("usage: node send_card.js [--config FILE]");
  }
  return send(CARD, readSettings(args[1] ?? null));
}

main();
)JS";

} // namespace

// Appends the parts in a fixed order: header and data usage, BUILT_IN, MAX_COPIES, Decimal, the
// JSON writer, then either the parser and fill code or a fixed CARD, then the sending code and
// main. main() is called at the very end of the text, so every const and class above it is
// initialised before it runs.
std::string writeNode(const CodeRequest& request, const CardTemplate& card) {
    using namespace nodecode;
    // A card with data always gets Decimal, since a data file read by parseJson may hold decimals
    // whatever the card contains. A fixed card needs it only when its own JSON has a float.
    const bool decimals = card.hasData || hasDecimal(request.card);
    std::string out = kHeader;
    writeDataUsage(out, request, card.hasData, "// ");
    // Written as BUILT_IN keyed by configuration member name, which matches the BUILT_IN[member]
    // fallback that sendCode puts into readSettings.
    const auto builtIn = builtInSettings(request);
    if (!builtIn.empty()) {
        std::vector<std::pair<std::string, std::string>> members;
        for (const auto& [member, value] : builtIn) {
            members.emplace_back(member, stringLiteral(value));
        }
        out += commentLines(kBuiltInComment, "// ") + "const BUILT_IN = " + objectCode(members, 0) +
               ";\n";
    }
    // Only the each method in kEach reads MAX_COPIES, and fillCode emits kEach under this same
    // flag.
    if (card.hasRepetition) {
        out += "// A repetition makes at most this many copies of its element.\n"
               "const MAX_COPIES = 10000;\n";
    }
    if (decimals) {
        out += kDecimal;
    }
    std::string jsonText = kJsonText;
    replaceAll(jsonText, "@NOT_DECIMAL@", decimals ? " && !(value instanceof Decimal)" : "");
    replaceAll(jsonText, "@DECIMAL_TEXT@",
               decimals
                   ? "\n  if (value instanceof Decimal) {\n    return numberText(value.value);\n  }"
                   : "");
    out += jsonText;
    if (card.hasData) {
        out += kParseJson;
        out += fillCode(request, card);
    } else {
        out += "\nconst CARD = " + literal(card.card.fixed, 0) + ";\n";
    }
    out += sendCode(request);
    out += card.hasData ? kMainWithData : kMain;
    replaceAll(out, "@CARD@", cardPhrase(request));
    return out;
}

} // namespace botcode
