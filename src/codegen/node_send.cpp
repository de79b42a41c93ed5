// The Node.js program's signing and sending: its settings, the signed request, the
// platform's answer.

#include "codegen/node_parts.h"

namespace botcode::nodecode {

namespace {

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

} // namespace

// @BUILT_IN@ becomes a fallback to BUILT_IN[member] only when the request has built-in settings.
// That is also exactly when writeNode defines BUILT_IN; otherwise the marker becomes nothing.
std::string sendCode(const CodeRequest& request) {
    std::string send = kSend;
    replaceAll(send, "@BUILT_IN@", builtInSettings(request).empty() ? "" : " || BUILT_IN[member]");
    return send;
}

} // namespace botcode::nodecode
