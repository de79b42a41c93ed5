// The program for Node.js 18 or later: built-in fetch and crypto, nothing installed.

#include "codegen/code_writer.h"
#include "codegen/language_writers.h"

namespace botcode {

namespace {

using cardfill::Expression;

const Layout kLayout{"  ", 100};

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
        if (name == "__proto__" ||
            (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos)) {
            return true;
        }
    }
    return false;
}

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

std::string literal(const Json& json, std::size_t indent) {
    switch (json.type()) {
    case Json::value_t::string:
        return stringLiteral(json.get_ref<const std::string&>());
    case Json::value_t::number_float:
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
        return out + (e.kind == Expression::Kind::all ? "].every(truthy)" : "].some(truthy)");
    }
    }
    return {};
}

// A "$when" expression as a JavaScript condition.
std::string condition(const Expression& e, const std::string& scope) {
    const std::string code = expression(e, scope, false);
    return e.kind == Expression::Kind::path || e.kind == Expression::Kind::literal
               ? "truthy(" + code + ")"
               : code;
}

// A placeholder's value as the helpers take it: evaluated when they call it.
std::string deferred(const Placeholder& placeholder, const std::string& scope) {
    return "() => " + expression(placeholder.expression, scope, true);
}

std::string valueCode(const Value& value, const std::string& scope, std::size_t indent);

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

const char* const kNumbers = R"JS(
function isNumber(value) {
  return typeof value === "number" || value instanceof Decimal;
}

function numberOf(value) {
  return value instanceof Decimal ? value.value : value;
}
)JS";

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

const char* const kSend = R"JS(
/** The platform refused the message: its code and message. */
class RefusedError extends Error {
  constructor(code, message) {
    super(`${code} ${message}`);
    this.code = code;
    this.platformMessage = message;
  }
}

/** The message did not reach the platform, or its answer cannot be read. */
class SendError extends Error {
  constructor(address, reason) {
    super(`cannot send the card to ${address}: ${reason}`);
  }
}

/** Why the system refused a file or a connection, in its own words. */
const SYSTEM_REASONS = {
  ENOENT: "no such file or directory",
  EACCES: "permission denied",
  EISDIR: "is a directory",
  ECONNREFUSED: "connection refused",
  ECONNRESET: "connection reset by peer",
  ETIMEDOUT: "connection timed out",
  EHOSTUNREACH: "no route to host",
  ENOTFOUND: "no such host",
};

function reasonText(error) {
  // A failed fetch names what went wrong in its cause; a lookup of several addresses in
  // the first of its errors.
  let cause = error.cause ?? error;
  if (cause instanceof AggregateError && cause.errors.length > 0) {
    cause = cause.errors[0];
  }
  if (error.name === "TimeoutError" || cause.name === "TimeoutError") {
    return `no answer within ${TIMEOUT_MS / 1000} s`;
  }
  return SYSTEM_REASONS[cause.code] ?? oneLine(cause.message);
}

/** A message on one line: a line break in it written as "\n". */
function oneLine(text) {
  return String(text).replace(/\r?\n/g, "\\n");
}

/** The JSON value in the file, read by parse; else the program ends with one line that
 *  names what the file is for ("the data file"), the file and why it cannot be read. */
function readJsonFile(path, what, parse) {
  let text;
  try {
    text = fs.readFileSync(path, "utf8");
  } catch (error) {
    fail(`cannot read ${what} ${path}: ${reasonText(error)}`);
  }
  try {
    return parse(text);
  } catch (error) {
    fail(`${what} ${path} is not JSON: ${oneLine(error.message)}`);
  }
}

/** The request signature: the signed values sorted by name and written as "name=value"
 *  joined with "&"; then "&" and the secret; the whole text percent-encoded as a URI
 *  component (UTF-8, upper-case hex, only A-Z a-z 0-9 - _ . ~ bare); the MD5 digest of
 *  that, in lower-case hex. */
function sign(values, secret) {
  const text = Object.keys(values).sort().map((name) => `${name}=${values[name]}`).join("&") + "&" + secret;
  // encodeURIComponent leaves ! ' ( ) * bare; the signature encodes them too.
  const encoded = encodeURIComponent(text).replace(/[!'()*]/g, (c) => "%" + c.charCodeAt(0).toString(16).toUpperCase());
  return crypto.createHash("md5").update(encoded).digest("hex");
}

function randomText(length) {
  let text = "";
  for (let i = 0; i < length; i++) {
    text += TRANSACTION_ALPHABET[crypto.randomInt(TRANSACTION_ALPHABET.length)];
  }
  return text;
}

/** Posts the card as a task message; the platform's result, or RefusedError. */
async function sendCard(card, settings) {
  const bodyText = jsonText({
    chat_id: settings.channel,
    type: "task",
    text: jsonText({ type: "task", content: card }),
    parse_mode: "Hivora",
    transaction: randomText(TRANSACTION_LENGTH),
  });
  const headers = {
    Nonce: crypto.randomUUID(),
    Timestamp: String(Date.now()),
    Authorization: "",
    AppKey: settings.appKey,
  };
  headers.signature = sign({ ...headers, RequestBody: bodyText }, settings.secret);
  const address = settings.endpoint + SEND_PATH;
  let response;
  let answerText;
  try {
    response = await fetch(address, {
      method: "POST",
      headers: { ...headers, "Content-Type": CONTENT_TYPE },
      body: bodyText,
      signal: AbortSignal.timeout(TIMEOUT_MS),
    });
    answerText = await response.text();
  } catch (error) {
    throw new SendError(address, reasonText(error));
  }
  let answer = null;
  try {
    answer = JSON.parse(answerText);
  } catch {
    // Not JSON: said below, after the HTTP status.
  }
  // A refusal may come with an HTTP error; any other answer is the error itself.
  if (isObject(answer) && answer.ok === false) {
    throw new RefusedError(answer.code, answer.desc);
  }
  if (!response.ok) {
    throw new SendError(address, `the server answered HTTP ${response.status} ${response.statusText}`);
  }
  if (!isObject(answer)) {
    throw new SendError(address, "the answer is not a JSON object");
  }
  if (answer.ok !== true) {
    throw new RefusedError(answer.code, answer.desc);
  }
  return answer.result;
}

function fail(message) {
  console.error(message);
  process.exit(1);
}

function readSettings(configPath) {
  const config = configPath ? readJsonFile(configPath, "the configuration file", JSON.parse) : {};
  if (!isObject(config)) {
    fail(`${configPath}: the configuration must be a JSON object`);
  }
  const settings = {};
  for (const [key, [variable, member]] of Object.entries(SETTINGS)) {
    settings[key] = process.env[variable] || config[member]@BUILT_IN@;
    if (!settings[key]) {
      fail(`no ${member}: set ${variable} or give --config FILE with "${member}"`);
    }
  }
  // A bare host name is an https address; the path is added to it.
  if (!settings.endpoint.includes("://")) {
    settings.endpoint = "https://" + settings.endpoint;
  }
  settings.endpoint = settings.endpoint.replace(/\/+$/, "");
  return settings;
}

async function send(card, settings) {
  try {
    console.log(`result: ${JSON.stringify(await sendCard(card, settings))}`);
  } catch (error) {
    if (error instanceof RefusedError) {
      fail(`refused: ${error.code} ${error.platformMessage}`);
    }
    fail(error instanceof SendError ? error.message : `cannot send the card: ${oneLine(error.message)}`);
  }
}
)JS";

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

std::string writeNode(const CodeRequest& request, const CardTemplate& card) {
    const bool decimals = card.hasData || hasDecimal(request.card);
    std::string out = kHeader;
    writeDataUsage(out, request, card.hasData, "// ");
    const auto builtIn = builtInSettings(request);
    if (!builtIn.empty()) {
        std::vector<std::pair<std::string, std::string>> members;
        for (const auto& [member, value] : builtIn) {
            members.emplace_back(member, stringLiteral(value));
        }
        out += commentLines(kBuiltInComment, "// ") + "const BUILT_IN = " + objectCode(members, 0) +
               ";\n";
    }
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
        out += kFillHelpers;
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
    } else {
        out += "\nconst CARD = " + literal(card.card.fixed, 0) + ";\n";
    }
    std::string send = kSend;
    replaceAll(send, "@BUILT_IN@", builtIn.empty() ? "" : " || BUILT_IN[member]");
    out += send;
    out += card.hasData ? kMainWithData : kMain;
    replaceAll(out, "@CARD@", cardPhrase(request));
    return out;
}

} // namespace botcode
