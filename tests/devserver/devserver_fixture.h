/*
 * Launches the hv-devserver executable as a child process and gives tests what they need to talk
 * to it the way the editor does. ServerProcess writes a config file, starts the server on a port
 * the system picks, reads that port from the first line the server prints, and later ends it with
 * a signal and keeps its exit code. signedHeaders builds the signing headers from SignedHeaders
 * values and can spoil them in the one way a Tamper value names; postSigned sends a body with
 * those headers and returns the parsed answer. storedMessages reads back the lines the server
 * appended to messages.jsonl, so a test can compare counts before and after a request.
 */
#pragma once

// What the tests of the local platform server share: a running hv-devserver, requests
// signed (or forged) as the editor signs them, and the files the server writes.

#include "request_signer.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QUuid>

#include "../test_platform.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace hvtest {

using Json = nlohmann::ordered_json;
using namespace hv::devserver;

// Test-only values: a fresh pair would do just as well.
const std::string kAppKey = "Tk8ScdAak1839564380w";
const std::string kSecret = "Ts7Secret0123456789b";
// Tests compare the answered and stored chat_id with this text, and the default config gives it as
// channelId.
const std::string kChannel = "112233445566778899";

// Wall-clock milliseconds since the epoch, the unit the Timestamp header carries and the stale and
// future cases shift.
inline std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A random UUID as text without braces; each default-built SignedHeaders gets a new one.
inline std::string newNonce() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
}

// One running hv-devserver.
class ServerProcess {
public:
    // Stopping here means a test that fails midway leaves no server running; after an explicit
    // stop this returns the code already recorded.
    ~ServerProcess() { stop(); }

    // Passes --port 0 so the system picks a free port, then needs the first stdout line to read
    // "listening on <port>": the text after those 13 characters becomes port, so "listening on
    // 41234" gives 41234. Returns false if the process does not start within ten seconds, no full
    // line arrives (each read waits up to ten seconds), or the line has another form or no
    // positive number.
    bool start(const QString& dataDir, const QStringList& extra = {},
               const Json& config = defaultConfig(),
               const QProcessEnvironment& env = cleanEnvironment()) {
        m_stderrFile = dataDir + "-stderr.log";
        m_process.setProgram(
            hvtest::programFile(QCoreApplication::applicationDirPath(), "hv-devserver"));
        prepareForStopRequests(m_process);
        m_process.setArguments(
            QStringList{"--config", configFile(dataDir, config), "--port", "0", "--data", dataDir} +
            extra);
        m_process.setProcessEnvironment(env);
        // The server's stderr goes to <dataDir>-stderr.log beside the data folder, where logText
        // reads it.
        m_process.setStandardErrorFile(m_stderrFile);
        m_process.start();
        if (!m_process.waitForStarted(10000)) {
            return false;
        }
        QByteArray out;
        // Output may arrive in pieces, so reading goes on until a newline has been seen; anything
        // after the first line is ignored.
        while (!out.contains('\n')) {
            if (!m_process.waitForReadyRead(10000)) {
                return false;
            }
            out += m_process.readAllStandardOutput();
        }
        const QByteArray line = out.left(out.indexOf('\n'));
        if (!line.startsWith("listening on ")) {
            return false;
        }
        port = line.mid(13).toInt();
        return port > 0;
    }

    // Sends the signal and returns the exit code (-1 when it did not end normally).
    int stop(int signal = SIGTERM) {
        // A process that already ended, for instance one that refused to start, gets no signal;
        // its own exit code is taken only if none was recorded yet, the exit was normal and there
        // was no launch error, else -1 stands.
        if (m_process.state() == QProcess::NotRunning) {
            if (m_exitCode == -1 && m_process.exitStatus() == QProcess::NormalExit &&
                m_process.error() == QProcess::UnknownError) {
                m_exitCode = m_process.exitCode(); // it ended by itself
            }
            return m_exitCode;
        }
        stopRequest(m_process, signal);
        // If the signal does not end it within ten seconds it is killed and -1 reported, so a test
        // expecting 0 fails rather than hangs.
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished();
            return m_exitCode = -1;
        }
        // A crash counts as -1, whatever exit code QProcess holds.
        m_exitCode = m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
        return m_exitCode;
    }

    // Reads the whole log again on each call, so it sees lines written since start.
    QByteArray logText() const {
        QFile file(m_stderrFile);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }

    // A new client per call; the 30-second read timeout covers a listing request with wait=30.
    std::unique_ptr<httplib::Client> client() const {
        auto c = std::make_unique<httplib::Client>("127.0.0.1", port);
        c->set_read_timeout(30, 0);
        c->set_tcp_nodelay(true);
        return c;
    }

    // Both the hosts entry and the bot endpoint name port 1 on the loopback address;
    // keysFromTheEnvironment starts from this config and removes the keys.
    static Json defaultConfig() {
        return {{"hosts", {{"newtest", "http://127.0.0.1:1"}}},
                {"botEndpoint", "http://127.0.0.1:1"},
                {"channelId", kChannel},
                {"appKey", kAppKey},
                {"signingSecret", kSecret},
                {"installationId", "test-installation"}};
    }

    // The keys of whoever runs the tests must not leak into the server under test.
    static QProcessEnvironment cleanEnvironment() {
        // Starts from the runner's own environment and removes only these three variables, so
        // everything else is inherited.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("HV_CARD_EDITOR_APP_KEY");
        env.remove("HV_CARD_EDITOR_SIGNING_SECRET");
        env.remove("HV_CARD_EDITOR_CONFIG");
        return env;
    }

    // Writes <dataDir>.config.json, truncating any earlier one, and returns its path for --config.
    static QString configFile(const QString& dataDir, const Json& config = defaultConfig()) {
        const QString path = dataDir + ".config.json";
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(QByteArray::fromStdString(config.dump()));
        return path;
    }

    // Zero until start reads the port from the server's first line.
    int port = 0;

private:
    QProcess m_process;
    QString m_stderrFile;
    // -1 until stop records an exit code; kept so later calls, the destructor's included, return
    // the same value.
    int m_exitCode = -1;
};

// How a test request departs from a correctly signed one.
enum class Tamper {
    None,
    ForgedSignature,
    // The other key is both signed and sent, so signature and header agree; only the key itself is
    // wrong.
    WrongAppKey,
    WrongSecret,
    // Stale and future move the timestamp by five minutes and five seconds, 305000 ms, before
    // signing, so the signature holds and only the time is off.
    StaleTimestamp,
    FutureTimestamp,
    // Signed as well, so only the non-numeric value is at fault.
    TextTimestamp,
    MissingNonce,
    MissingSignature,
    // The signature covers the original; what is sent differs.
    BodyChangedAfterSigning,
    AuthorizationChangedAfterSigning,
};

// The signed values besides key and body. Each default-built instance draws a new nonce and the
// current time, so passing one instance to two requests sends the same nonce and timestamp twice.
struct SignedHeaders {
    std::string nonce = newNonce();
    std::int64_t timestamp = nowMs();
    std::string authorization;
};

inline httplib::Headers signedHeaders(const std::string& body, const SignedHeaders& values = {},
                                      Tamper tamper = Tamper::None) {
    SignedParts parts{tamper == Tamper::WrongAppKey ? "Xk8MxyNbc2347687590t" : kAppKey,
                      values.authorization, values.nonce, std::to_string(values.timestamp), body};
    if (tamper == Tamper::StaleTimestamp) {
        parts.timestamp = std::to_string(values.timestamp - 5 * 60 * 1000 - 5000);
    } else if (tamper == Tamper::FutureTimestamp) {
        parts.timestamp = std::to_string(values.timestamp + 5 * 60 * 1000 + 5000);
    } else if (tamper == Tamper::TextTimestamp) {
        parts.timestamp = "yesterday";
    }
    std::string sig = signature(parts, tamper == Tamper::WrongSecret ? "other-secret" : kSecret);
    if (tamper == Tamper::ForgedSignature) {
        // The digest of unrelated text: the shape of a real signature with the wrong value.
        sig = md5Hex("forged");
    }
    httplib::Headers headers{{"Timestamp", parts.timestamp},
                             {"AppKey", parts.appKey},
                             {"Authorization", tamper == Tamper::AuthorizationChangedAfterSigning
                                                   ? "stolen-token"
                                                   : parts.authorization}};
    // The Missing cases drop the header altogether rather than sending it empty.
    if (tamper != Tamper::MissingNonce) {
        headers.emplace("Nonce", parts.nonce);
    }
    if (tamper != Tamper::MissingSignature) {
        headers.emplace("signature", sig);
    }
    return headers;
}

// The type argument sets only the envelope's type; the inner object is always of type task. That
// object is serialised into the text string, so the server meets the card only when it parses text
// a second time.
inline std::string messageBody(const Json& card, const std::string& chatId = kChannel,
                               const std::string& type = "task",
                               const std::string& mode = "Hivora") {
    const Json inner = {{"type", "task"}, {"content", card}};
    return Json{{"chat_id", chatId},
                {"type", type},
                {"text", inner.dump()},
                {"parse_mode", mode},
                {"transaction", "a1B2c3D4e5F6"}}
        .dump();
}

// A column with a title and an input; overlappingSendsAreEachStoredOnce edits
// children[0].param.text to make each copy distinct.
const Json kCard =
    Json::parse(R"({"type":"column","children":[{"type":"title","param":{"text":"Hello"}},)"
                R"({"type":"input","formId":"f1","param":{"hint":"name"}}]})");

// On HTTP 200 returns the parsed answer; otherwise an object with http (the status, or -1 with no
// response) and the transport error text, which lacks ok, status and code, so callers reading
// those with defaults see a failure. responseHeaders, when given, receives the reply headers.
inline Json postSigned(httplib::Client& client, const std::string& path, const std::string& body,
                       const SignedHeaders& values = {}, Tamper tamper = Tamper::None,
                       httplib::Headers* responseHeaders = nullptr) {
    std::string sent = body;
    const auto headers = signedHeaders(body, values, tamper);
    if (tamper == Tamper::BodyChangedAfterSigning) {
        // The headers were built over the original body, so any change breaks them: an empty body
        // becomes {}, any other gains a trailing space.
        sent = body.empty() ? "{}" : body + " ";
    }
    auto res = client.Post(path, headers, sent, "application/json; charset=utf-8");
    if (!res || res->status != 200) {
        return Json{{"http", res ? res->status : -1},
                    {"error", res ? std::string() : httplib::to_string(res.error())}};
    }
    if (responseHeaders) {
        *responseHeaders = res->headers;
    }
    // Json::parse throws if a 200 answer is not JSON.
    return Json::parse(res->body);
}

inline QString fileText(const QString& path) {
    QFile file(path);
    // A missing file reads as empty, so storedMessages gives no lines before the server's first
    // write.
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

inline std::vector<Json> storedMessages(const QString& dataDir) {
    std::vector<Json> lines;
    for (const QString& line : fileText(dataDir + "/messages.jsonl").split('\n')) {
        // Skips the empty piece after the final newline; any other line that is not complete JSON
        // makes parse throw.
        if (!line.isEmpty()) {
            lines.push_back(Json::parse(line.toStdString()));
        }
    }
    return lines;
}


} // namespace hvtest
