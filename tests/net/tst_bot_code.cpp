/*
 * Tests the programs that "hv-card code" writes in each language in kToolchains by running them
 * against a hv-devserver child process and comparing what the server appended to messages.jsonl
 * with what "hv-card fill" prints for the same card. initTestCase must run first: it checks the
 * tools and starts the server that run(), program() and lastStoredCard() reach through m_server.
 * Every test function after it writes card.json and card.data.json into its own folder under
 * m_dir, gets a command from program(), and runs it through run(), which puts the key, secret and
 * target in the child's environment. Failures are judged by exit status, a single line on standard
 * error and an unchanged size of messages.jsonl.
 */
#include "card/json.h"
#include "dev_server_process.h"
#include "net_test_support.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTest>

// The programs "hv-card code" writes, run as a bot runs them: against hv-devserver, with
// the key and secret in their environment. What the platform stored must be what
// "hv-card fill" gives for the same card and data, member order and numbers included.
class TestBotCode : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this once before the other slots, and when it fails none of them run, so they
    // may assume m_server is started.
    void initTestCase();
    // Each *_data slot adds the rows that the test function of the same name runs once each;
    // QFETCH there reads the columns by their names.
    void sendsWhatFillGives_data();
    void sendsWhatFillGives();
    void dataFileReplacesTheSample_data();
    void dataFileReplacesTheSample();
    void wrongSecretIsRefused_data();
    void wrongSecretIsRefused();
    void configWritesTargetNeverSecrets_data();
    void configWritesTargetNeverSecrets();
    void failureIsOneLine_data();
    void failureIsOneLine();

private:
    // exitCode stays -1 when the child crashed or was killed at the time limit, as run() sets it;
    // out and err hold all it wrote.
    struct Run {
        int exitCode = -1;
        QByteArray out;
        QByteArray err;
    };
    // withTarget: HV_BOT_ENDPOINT (endpoint, or the server's) and HV_CHANNEL_ID are set too.
    Run run(const QString& program, const QStringList& args, const QString& secret = kTestSecret,
            bool withTarget = true, const QString& endpoint = QString()) const;
    // Runs the hv-card executable from this test's own folder, with the default secret and with
    // the endpoint and channel set.
    Run hvCard(const QStringList& args) const;
    // The command that runs the program for the card in folder dir, written in that
    // folder; empty when "hv-card code" refused the card.
    QStringList program(const QString& language, const QString& dir,
                        const QStringList& options = {}) const;
    // The card of the last message the server stored, as compact JSON, or "".
    std::string lastStoredCard() const;
    // Adds the single "language" column and one row per toolchain; three data slots share it.
    static void addLanguages();

    // Every case folder lives here, as does the "home" folder that run() hands to each child;
    // QTemporaryDir removes it all when the test object goes.
    QTemporaryDir m_dir;
    // Started in initTestCase; run() sends to its base when no endpoint is given, and the
    // stored-card checks read its data folder.
    std::unique_ptr<DevServerProcess> m_server;
};

namespace {

// What runs a program of each language; "go" builds it first.
struct Toolchain {
    // Also the row name and the value that toolchain() matches against.
    const char* language;
    const char* source; // the file the program is written to
    const char* tool;   // what is needed on the PATH
};
// The order here is the order of the rows in every data slot.
const Toolchain kToolchains[] = {
    {"python", "send_card.py", "python3"},
    {"node", "send_card.js", "node"},
    {"go", "send_card.go", "go"},
    {"shell", "send_card.sh", "sh"},
};

// Whether an element of the card has the member "$data" or "$when"; the shell program
// leaves those to the other languages.
bool hasControl(const Json& json, const char* member) {
    // An object counts as soon as it has the member itself, whatever its children hold.
    if (json.is_object() && json.contains(member)) {
        return true;
    }
    // Iterating a structured value visits array elements and object member values, so the search
    // reaches any depth: for {"children":[{"$when":"x"}]} the top object lacks the member, the
    // loop enters the array, and the element object has it, giving true.
    if (json.is_structured()) {
        for (const auto& element : json) {
            if (hasControl(element, member)) {
                return true;
            }
        }
    }
    return false;
}

// Looks the language up by name; an unknown name falls back to the first entry, python.
const Toolchain& toolchain(const QString& language) {
    for (const auto& t : kToolchains) {
        if (language == QLatin1String(t.language)) {
            return t;
        }
    }
    return kToolchains[0];
}

// The Go tool's caches stay inside the build folder, so that runs share them and nothing
// is written to the home folder.
QProcessEnvironment goEnvironment() {
    // Starts from the whole system environment so that go and its helpers are still found on PATH.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // HV_BINARY_DIR is fixed at compile time, so every run of the test shares the same caches.
    const QString root = QStringLiteral(HV_BINARY_DIR "/go");
    env.insert(QStringLiteral("GOCACHE"), root + QStringLiteral("/cache"));
    env.insert(QStringLiteral("GOPATH"), root + QStringLiteral("/path"));
    env.insert(QStringLiteral("GOMODCACHE"), root + QStringLiteral("/path/pkg/mod"));
    // An empty GOFLAGS replaces any value inherited from the environment, so the build flags come
    // only from the command line.
    env.insert(QStringLiteral("GOFLAGS"), QString());
    return env;
}

// A server on 127.0.0.1 that gives every POST the same answer, for answers hv-devserver
// never gives.
class FixedAnswer {
public:
    // Runs an inline python3 server that binds port 0 so the system picks a free port, and prints
    // that port as its first line. The handler reads the whole request body before it answers, and
    // its body is given as an argument and sent as UTF-8 bytes. start waits up to ten seconds for
    // the port line and fails when none comes.
    bool start(int status, const QByteArray& body) {
        const char* const script = R"PY(
import http.server, sys
status, body = int(sys.argv[1]), sys.argv[2].encode()
class Answer(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        self.rfile.read(int(self.headers.get("Content-Length", 0)))
        self.send_response(status)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def log_message(self, *args):
        pass
server = http.server.HTTPServer(("127.0.0.1", 0), Answer)
print(server.server_port, flush=True)
server.serve_forever()
)PY";
        m_process.start(QStringLiteral("python3"),
                        {QStringLiteral("-c"), QString::fromUtf8(script), QString::number(status),
                         QString::fromUtf8(body)});
        if (!m_process.waitForReadyRead(10000)) {
            return false;
        }
        // The line is like "41234\n"; anything that is not a number converts to 0, which makes
        // start return false.
        m_port = m_process.readLine().trimmed().toInt();
        return m_port > 0;
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    // serve_forever never returns, so the server only ends by being killed; the wait then collects
    // the process.
    ~FixedAnswer() {
        m_process.kill();
        m_process.waitForFinished();
    }

private:
    QProcess m_process;
    int m_port = 0;
};

// The HV_SOURCE_DIR environment variable, when set, takes the place of the source folder compiled
// in.
QString fixtureDir() {
    return qEnvironmentVariable("HV_SOURCE_DIR", QStringLiteral(HV_SOURCE_DIR)) +
           QStringLiteral("/tests/fixtures/fill");
}

// QVERIFY returns from this helper only: a failed open marks the test failed, but the caller goes
// on.
void writeText(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Pretty-printed with a two-space indent.
QByteArray jsonBytes(const Json& json) {
    return QByteArray::fromStdString(json.dump(2));
}

} // namespace

// The endpoint and channel are removed before anything else, so values set on the machine never
// reach a case that runs without a target. The key and the secret are always set.
// HV_CARD_EDITOR_HOME points at a folder inside m_dir, so no settings from the user's home are
// read. A child still running after two minutes is killed.
TestBotCode::Run TestBotCode::run(const QString& program, const QStringList& args,
                                  const QString& secret, bool withTarget,
                                  const QString& endpoint) const {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("HV_BOT_ENDPOINT"));
    env.remove(QStringLiteral("HV_CHANNEL_ID"));
    if (withTarget) {
        env.insert(QStringLiteral("HV_BOT_ENDPOINT"),
                   endpoint.isEmpty() ? m_server->base() : endpoint);
        env.insert(QStringLiteral("HV_CHANNEL_ID"), kTestChannel);
    }
    env.insert(QStringLiteral("HV_APP_KEY"), kTestAppKey);
    env.insert(QStringLiteral("HV_SIGNING_SECRET"), secret);
    env.insert(QStringLiteral("HV_CARD_EDITOR_HOME"), m_dir.filePath(QStringLiteral("home")));
    process.setProcessEnvironment(env);
    process.start(program, args);
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
    }
    // A killed or crashed child ends with CrashExit, which is reported as exit code -1 rather than
    // whatever exitCode() holds.
    return Run{process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
               process.readAllStandardOutput(), process.readAllStandardError()};
}

TestBotCode::Run TestBotCode::hvCard(const QStringList& args) const {
    return run(hvtest::programFile(QCoreApplication::applicationDirPath(), QStringLiteral("hv-card")), args);
}

// Runs "hv-card code" on dir/card.json and writes what it prints into the toolchain's source file
// in dir. Any failure, whether hv-card's exit code, gofmt or go build, gives an empty list, which
// every caller checks.
QStringList TestBotCode::program(const QString& language, const QString& dir,
                                 const QStringList& options) const {
    // The options go before the card path, so {"--config", path} gives "code --lang go --config
    // path dir/card.json".
    const Run code = hvCard(QStringList{QStringLiteral("code"), QStringLiteral("--lang"), language}
                            << options << dir + QStringLiteral("/card.json"));
    if (code.exitCode != 0) {
        return {};
    }
    const Toolchain& t = toolchain(language);
    const QString source = dir + QLatin1Char('/') + QLatin1String(t.source);
    writeText(source, code.out);
    // Other languages run through their tool with the source as the argument, for example
    // {"python3", dir + "/send_card.py"}.
    if (language != QLatin1String("go")) {
        return {QLatin1String(t.tool), source};
    }
    // Built once per card, checked by gofmt on the way.
    QProcess gofmt;
    gofmt.start(QStringLiteral("gofmt"), {QStringLiteral("-l"), source});
    // gofmt -l lists the files whose formatting it would change, so any output at all fails, as
    // does a timeout or a non-zero exit.
    if (!gofmt.waitForFinished(60000) || gofmt.exitCode() != 0 ||
        !gofmt.readAllStandardOutput().isEmpty()) {
        qWarning("gofmt would change %s", qPrintable(source));
        return {};
    }
    const QString binary = dir + QStringLiteral("/send_card");
    QProcess build;
    build.setProcessEnvironment(goEnvironment());
    build.setWorkingDirectory(dir);
    // Built in the card's folder with the shared caches, and the binary is placed beside the
    // source.
    build.start(QStringLiteral("go"),
                {QStringLiteral("build"), QStringLiteral("-o"), binary, source});
    if (!build.waitForFinished(300000) || build.exitCode() != 0) {
        qWarning("go build: %s", build.readAllStandardError().constData());
        return {};
    }
    return {binary};
}

// Returns "" when the file is missing, when its last line is not JSON, or when that line has no
// "content". Trimming drops the final newline, so the last element is the last message rather than
// an empty string. An empty file gives one empty line, which does not parse and so also gives "".
std::string TestBotCode::lastStoredCard() const {
    QFile file(m_server->dataDir() + QStringLiteral("/messages.jsonl"));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QList<QByteArray> lines = file.readAll().trimmed().split('\n');
    // With exceptions turned off, bad text gives a discarded value that is not an object instead
    // of throwing.
    const Json message = Json::parse(lines.last().toStdString(), nullptr, false);
    return message.is_object() && message.contains("content") ? dumpCompact(message["content"])
                                                              : std::string();
}

void TestBotCode::initTestCase() {
    // The message names what the check needs: both executables must sit next to this test.
    QVERIFY2(DevServerProcess::available() &&
                 QFileInfo(hvtest::programFile(QCoreApplication::applicationDirPath(), QStringLiteral("hv-card")))
                     .isExecutable(),
             "hv-devserver and hv-card are built next to this test");
    for (const auto& t : kToolchains) {
        // curl and openssl are checked on each pass, together with that language's tool.
        const char* const tools[] = {t.tool, "curl", "openssl"};
        for (const char* tool : tools) {
            QVERIFY2(
                !QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty(),
                qPrintable(
                    QStringLiteral("%1 is installed (scripts/setup)").arg(QLatin1String(tool))));
        }
    }
    m_server = std::make_unique<DevServerProcess>();
    // localConfig sets the same key, secret and channel that run() puts in each child's
    // environment, so the server accepts a program signed with kTestSecret.
    QVERIFY(m_server->start(localConfig(QStringLiteral("http://127.0.0.1:1"))));
}

void TestBotCode::addLanguages() {
    QTest::addColumn<QString>("language");
    for (const auto& t : kToolchains) {
        QTest::newRow(t.language) << QString::fromLatin1(t.language);
    }
}

// One row per language for every *.json fixture, sorted by name, with row names like "python
// x.json".
void TestBotCode::sendsWhatFillGives_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("fixture");
    const QStringList files =
        QDir(fixtureDir()).entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    for (const auto& t : kToolchains) {
        const QString language = QString::fromLatin1(t.language);
        for (const auto& file : files) {
            QTest::newRow(qPrintable(language + QLatin1Char(' ') + file)) << language << file;
        }
    }
}

void TestBotCode::sendsWhatFillGives() {
    QFETCH(QString, language);
    QFETCH(QString, fixture);
    QFile file(fixtureDir() + QLatin1Char('/') + fixture);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const Json fixtureCase = Json::parse(file.readAll().toStdString());
    // The program needs sample data to fill the card, so fixtures without "data" are skipped.
    if (!fixtureCase.contains("data")) {
        QSKIP("a case without data");
    }
    // One folder per language and fixture, so the generated sources and the Go binary of one row
    // never overwrite another's.
    const QString dir = m_dir.filePath(language + QLatin1Char('-') + fixture);
    QVERIFY(QDir().mkpath(dir));
    writeText(dir + QStringLiteral("/card.json"), jsonBytes(fixtureCase["template"]));
    // The fixture's data becomes the "sample" member, which the program fills in when it is given
    // no data file.
    writeText(dir + QStringLiteral("/card.data.json"),
              jsonBytes(Json{{"sample", fixtureCase["data"]}}));

    // Fill and code both run before any decision, because whether code may refuse depends on
    // whether fill fails.
    const Run fill = hvCard({QStringLiteral("fill"), dir + QStringLiteral("/card.json")});
    const Run code = hvCard({QStringLiteral("code"), QStringLiteral("--lang"), language,
                             dir + QStringLiteral("/card.json")});
    const Json& card = fixtureCase["template"];
    const bool repeats = hasControl(card, "$data");
    const bool conditions = hasControl(card, "$when");
    // Only the shell program refuses, and only for cards with repetition or conditions.
    const bool shellRefuses = language == QLatin1String("shell") && (repeats || conditions);
    // hv-card code must fail with exit code 1, never any other failure code.
    if (code.exitCode != 0) {
        QCOMPARE(code.exitCode, 1);
        if (code.err.contains("the shell program cannot fill")) {
            QVERIFY2(shellRefuses, code.err.constData());
            // The refusal names exactly the members present: a card with "$data" but no "$when"
            // must mention the first and not the second.
            QCOMPARE(code.err.contains(R"(("$data"))"), repeats);
            QCOMPARE(code.err.contains(R"(("$when"))"), conditions);
            return;
        }
        // Only a card that no data fills is refused, with the fill engine's errors.
        QCOMPARE(fill.exitCode, 1);
        QVERIFY2(code.err.contains(": error: "), code.err.constData());
        return;
    }
    QVERIFY2(!shellRefuses, "the shell program refuses repetition and conditions");
    const QStringList command = program(language, dir);
    QVERIFY(!command.isEmpty());
    const std::string before = lastStoredCard();
    // Comparing file sizes shows whether anything was appended, even when the last stored card
    // happens to be the same.
    const qint64 storedBefore = QFileInfo(m_server->dataDir() + "/messages.jsonl").size();
    const Run sent = run(command.first(), command.mid(1));
    const qint64 storedAfter = QFileInfo(m_server->dataDir() + "/messages.jsonl").size();
    // The program fills the card itself, so data that fill rejects must stop it before it sends
    // anything.
    if (fill.exitCode != 0) {
        // The data does not fit the card: the program says so and sends nothing.
        QVERIFY2(sent.exitCode != 0, sent.out.constData());
        QVERIFY2(sent.err.contains("nothing is sent"), sent.err.constData());
        QCOMPARE(storedAfter, storedBefore);
        return;
    }
    // The platform's refusal is accepted only when hv-card validate also rejects fill's output.
    if (sent.err.contains("refused: 1001")) {
        // The platform refuses a card its reader refuses, as it does for "hv-card send".
        QVERIFY(sent.exitCode != 0);
        const QString filled = dir + QStringLiteral("/filled.json");
        writeText(filled, fill.out);
        QCOMPARE(hvCard({QStringLiteral("validate"), filled}).exitCode, 1);
        return;
    }
    QVERIFY2(sent.exitCode == 0, sent.err.constData());
    QVERIFY2(sent.out.startsWith("result: "), sent.out.constData());
    QVERIFY(storedAfter > storedBefore);
    // Both sides are compared in compact form, so only member order and number text can differ,
    // and they must not.
    QCOMPARE(QString::fromStdString(lastStoredCard()),
             QString::fromStdString(dumpCompact(Json::parse(fill.out.toStdString()))));
}

void TestBotCode::dataFileReplacesTheSample_data() {
    addLanguages();
}

// The card's sample holds other values than the data file given on the command line, so a stored
// card equal to fill's output with the new data shows the file replaced the sample. The same data
// reaches fill through a data file with one member.
void TestBotCode::dataFileReplacesTheSample() {
    QFETCH(QString, language);
    const QString dir = m_dir.filePath(language + QStringLiteral("-data-file"));
    QVERIFY(QDir().mkpath(dir));
    writeText(dir + QStringLiteral("/card.json"), R"({"type":"column","children":[
        {"type":"text","param":{"text":"${title} ${ratio} ${big}","size":"${ratio}"}},
        {"type":"tit_text","param":{"list":"${rows}"}}]})");
    writeText(dir + QStringLiteral("/card.data.json"),
              R"({"sample":{"title":"a","ratio":1,"big":1,"rows":[]}})");
    const QStringList command = program(language, dir);
    QVERIFY(!command.isEmpty());
    // Decimals stay decimals, members keep their order, even "2" before "1".
    const QByteArray data =
        R"({"title":"周敏","ratio":1.0,"big":1e16,"rows":[{"title":"x","text":"y","2":1,"1":2.50}]})";
    writeText(dir + QStringLiteral("/today.json"), data);
    writeText(dir + QStringLiteral("/today.data.json"), "{\"today\":" + data + "}");
    const Run fill =
        hvCard({QStringLiteral("fill"), QStringLiteral("--data"),
                dir + QStringLiteral("/today.data.json"), dir + QStringLiteral("/card.json")});
    QCOMPARE(fill.exitCode, 0);
    // The data file path is added after the program's own arguments.
    const Run sent = run(command.first(), command.mid(1) << dir + QStringLiteral("/today.json"));
    QVERIFY2(sent.exitCode == 0, sent.err.constData());
    QCOMPARE(QString::fromStdString(lastStoredCard()),
             QString::fromStdString(dumpCompact(Json::parse(fill.out.toStdString()))));
}

void TestBotCode::wrongSecretIsRefused_data() {
    addLanguages();
}

// The card holds characters that need escaping or encoding, so the accepted run with the right
// secret shows the signature is computed over the same bytes that are sent.
void TestBotCode::wrongSecretIsRefused() {
    QFETCH(QString, language);
    const QString dir = m_dir.filePath(language + QStringLiteral("-wrong-secret"));
    QVERIFY(QDir().mkpath(dir));
    writeText(dir + QStringLiteral("/card.json"),
              R"({"type":"column","children":[{"type":"title","param":{"text":"(!) ~ ${who}"}}]})");
    writeText(dir + QStringLiteral("/card.data.json"), R"({"sample":{"who":"周敏"}})");
    const QStringList command = program(language, dir);
    QVERIFY(!command.isEmpty());
    // The right secret first: the signature covers "(", "!", "~" and text beyond ASCII.
    const Run right = run(command.first(), command.mid(1));
    QVERIFY2(right.exitCode == 0, right.err.constData());
    // Only the last character differs from kTestSecret.
    const Run wrong = run(command.first(), command.mid(1), QStringLiteral("SS0123456789abcdefgX"));
    QVERIFY(wrong.exitCode != 0);
    QVERIFY2(wrong.err.contains("refused: 1042 signature does not match"), wrong.err.constData());
}

void TestBotCode::configWritesTargetNeverSecrets_data() {
    addLanguages();
}

// The editor's configuration holds the key and the secret beside the endpoint and channel;
// only the last two are written into the program, which then needs only the secrets in
// its environment.
void TestBotCode::configWritesTargetNeverSecrets() {
    // The configuration holds all four values, but the generated source may contain only the
    // endpoint and channel, as the text checks below require.
    QFETCH(QString, language);
    const QString dir = m_dir.filePath(language + QStringLiteral("-config"));
    QVERIFY(QDir().mkpath(dir));
    writeText(dir + QStringLiteral("/card.json"),
              R"({"type":"column","children":[{"type":"title","param":{"text":"${who}"}}]})");
    writeText(dir + QStringLiteral("/card.data.json"), R"({"sample":{"who":"周敏"}})");
    const QString config = dir + QStringLiteral("/config.json");
    writeText(config, QJsonDocument(QJsonObject{{QStringLiteral("botEndpoint"), m_server->base()},
                                                {QStringLiteral("channelId"), kTestChannel},
                                                {QStringLiteral("appKey"), kTestAppKey},
                                                {QStringLiteral("signingSecret"), kTestSecret}})
                          .toJson());
    const QStringList command = program(language, dir, {QStringLiteral("--config"), config});
    QVERIFY(!command.isEmpty());
    QFile source(dir + QLatin1Char('/') + QLatin1String(toolchain(language).source));
    QVERIFY(source.open(QIODevice::ReadOnly));
    const QByteArray text = source.readAll();
    QVERIFY(text.contains(m_server->base().toUtf8()));
    QVERIFY(text.contains(kTestChannel.toUtf8()));
    QVERIFY(!text.contains(kTestSecret.toUtf8()));
    QVERIFY(!text.contains(kTestAppKey.toUtf8()));

    // With withTarget false the environment has no endpoint or channel, so the program can only
    // send with the values written into it; the key and secret still come from the environment.
    const Run sent = run(command.first(), command.mid(1), kTestSecret, false);
    QVERIFY2(sent.exitCode == 0, sent.err.constData());
    // The expected card is the template filled with the sample, written out by hand.
    QCOMPARE(QString::fromStdString(lastStoredCard()),
             QStringLiteral(
                 R"({"type":"column","children":[{"type":"title","param":{"text":"周敏"}}]})"));
}

// What goes wrong around the program, not in the card: its data or configuration file
// cannot be read or is not JSON, the endpoint does not answer or answers an HTTP error. The
// bot's author reads one line that names the file or the address, the same words in every
// language, and the exit status is not 0; nothing is sent.
void TestBotCode::failureIsOneLine_data() {
    // One row per language and failure, with row names like "go closed port".
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("failure");
    const char* const failures[] = {
        "missing data file",   "data file not JSON",
        "empty data file",     "data file is a folder",
        "missing config file", "config file not JSON",
        "closed port",         "HTTP error",
        "answer not JSON",     "refusal with HTTP error",
    };
    for (const auto& t : kToolchains) {
        for (const char* failure : failures) {
            QTest::newRow(
                qPrintable(QLatin1String(t.language) + QLatin1Char(' ') + QLatin1String(failure)))
                << QString::fromLatin1(t.language) << QString::fromLatin1(failure);
        }
    }
}

// Every failure row of a language shares one folder, and each row writes the program again, so Go
// builds it again. The inputs are prepared beforehand: a file that is not JSON, an empty file, and
// a folder named like a data file.
void TestBotCode::failureIsOneLine() {
    QFETCH(QString, language);
    QFETCH(QString, failure);
    const QString dir = m_dir.filePath(language + QStringLiteral("-failures"));
    QVERIFY(QDir().mkpath(dir));
    writeText(dir + QStringLiteral("/card.json"),
              R"({"type":"column","children":[{"type":"title","param":{"text":"${who}"}}]})");
    writeText(dir + QStringLiteral("/card.data.json"), R"({"sample":{"who":"周敏"}})");
    const QStringList command = program(language, dir); // "go" builds again in a moment
    QVERIFY(!command.isEmpty());
    writeText(dir + QStringLiteral("/not-json.json"), "{\"who\": 周敏}\n");
    writeText(dir + QStringLiteral("/empty.json"), "");
    QVERIFY(QDir().mkpath(dir + QStringLiteral("/folder.json")));

    QStringList args = command.mid(1);
    bool withTarget = true;
    QString endpoint;
    QString named;      // the file or address the line names
    QStringList reason; // the words that say what is wrong
    // Declared here so that its server lives until the program has run; its destructor stops it at
    // the end of the row.
    FixedAnswer answering;
    if (failure == QLatin1String("missing data file")) {
        // The name contains a space, so the line must show a path with a space in it whole.
        named = dir + QStringLiteral("/nothing here.json");
        args << named;
        reason << QStringLiteral("cannot read the data file");
    } else if (failure == QLatin1String("data file not JSON")) {
        named = dir + QStringLiteral("/not-json.json");
        args << named;
        reason << QStringLiteral("the data file ") << QStringLiteral(" is not JSON: ");
    } else if (failure == QLatin1String("empty data file")) {
        named = dir + QStringLiteral("/empty.json");
        args << named;
        reason << QStringLiteral("the data file ") << QStringLiteral(" is not JSON: ");
    } else if (failure == QLatin1String("data file is a folder")) {
        named = dir + QStringLiteral("/folder.json");
        args << named;
        reason << QStringLiteral("cannot read the data file");
    } else if (failure == QLatin1String("missing config file")) {
        named = dir + QStringLiteral("/no-config.json");
        args << QStringLiteral("--config") << named;
        withTarget = false; // the endpoint and channel must come from it
        reason << QStringLiteral("cannot read the configuration file");
    } else if (failure == QLatin1String("config file not JSON")) {
        named = dir + QStringLiteral("/not-json.json");
        args << QStringLiteral("--config") << named;
        withTarget = false;
        reason << QStringLiteral("the configuration file ") << QStringLiteral(" is not JSON: ");
    } else if (failure == QLatin1String("closed port")) {
        // The port was free when the system gave it out and is closed again before the program
        // connects to it.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        endpoint = QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort());
        probe.close();
        named = endpoint;
        reason << QStringLiteral("cannot send the card to ");
    } else if (failure == QLatin1String("HTTP error")) {
        // The server is there, but the address leads nowhere on it.
        endpoint = m_server->base() + QStringLiteral("/nowhere");
        named = endpoint;
        reason = QStringList{QStringLiteral("cannot send the card to "),
                             QStringLiteral("the server answered HTTP 404")};
    } else if (failure == QLatin1String("answer not JSON")) {
        QVERIFY(answering.start(200, "<html>a portal's login page</html>"));
        endpoint = answering.base();
        named = endpoint;
        reason = QStringList{QStringLiteral("cannot send the card to "),
                             QStringLiteral("the answer is not a JSON object")};
    } else {
        // The platform's refusal, even when an HTTP error comes with it.
        QVERIFY(answering.start(500, R"({"ok":false,"code":1001,"desc":"no such channel"})"));
        endpoint = answering.base();
        // No reason words are added here: the line must carry the platform's code and description
        // from the body, even though the HTTP status is 500.
        named = QStringLiteral("refused: 1001 no such channel");
    }
    const qint64 storedBefore = QFileInfo(m_server->dataDir() + "/messages.jsonl").size();
    const Run sent = run(command.first(), args, kTestSecret, withTarget, endpoint);
    // Nothing may be stored in any case, including those sent to the fixed-answer server, which
    // the dev server never sees.
    QCOMPARE(QFileInfo(m_server->dataDir() + "/messages.jsonl").size(), storedBefore);
    // Greater than 0 also rules out -1, which run() gives for a crash or a timeout.
    QVERIFY2(sent.exitCode > 0, sent.err.constData());
    QVERIFY2(sent.out.isEmpty(), sent.out.constData());
    // Trimming drops the final newline, so a remaining newline means more than one line was
    // written.
    const QString line = QString::fromUtf8(sent.err).trimmed();
    QVERIFY2(!line.isEmpty() && !line.contains(QLatin1Char('\n')), sent.err.constData());
    QVERIFY2(line.contains(named), sent.err.constData());
    // Each fragment is checked on its own, so the path may sit between "the data file " and " is
    // not JSON: ", but their order is not checked.
    for (const auto& words : reason) {
        QVERIFY2(line.contains(words), sent.err.constData());
    }
}

// The generated main creates a QCoreApplication without a GUI, which applicationDirPath() needs.
QTEST_GUILESS_MAIN(TestBotCode)
#include "tst_bot_code.moc"
