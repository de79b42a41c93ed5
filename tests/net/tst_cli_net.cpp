/*
 * Runs the hv-card program as a child process against one hv-devserver started in initTestCase,
 * and checks its exit codes, standard output and standard error. Every test goes through hvCard,
 * which points the program's home at a directory under m_dir, forces a zh_CN locale, drops any
 * inherited config variable, feeds standard input and waits on a local event loop so an in-process
 * MockServer can still answer. writeFile and writeConfig put cards, data files and JSON
 * configurations into the same temporary directory. m_config is the path of the configuration
 * aimed at the dev server, and most tests pass it with --config.
 */
#include "dev_server_process.h"
#include "mock_server.h"
#include "net_test_support.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>
#include <QTimer>

// "hv-card send" and "hv-card upload" as a bot author's pipeline runs them: against
// hv-devserver, with a configuration file, no display and no keychain needed.
class TestCliNet : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void sendPrintsTheResult();
    void refusedSendExitsOneWithTheMessage();
    void sendWithoutSecretsSendsNothing();
    void sendFillsTheCardWithItsData();
    void badArguments_data();
    void badArguments();
    void uploadPrintsTheAddress();
    void emptyAuthorizationOnTheWire();

private:
    // Result of one hv-card run: the exit code plus everything the process wrote to standard
    // output and standard error, read once the wait in hvCard has ended.
    struct Run {
        int exitCode = -1;
        QByteArray out;
        QByteArray err;
    };
    // Calls that leave home at its default share one profile directory under m_dir, so state a run
    // leaves there is seen by later runs; pass another name to get a fresh profile.
    Run hvCard(const QStringList& args, const QByteArray& input = {},
               const QString& home = QStringLiteral("home"));
    QString writeFile(const QString& name, const QByteArray& bytes);
    QString writeConfig(const QString& name, const ConfigFile& config);

    // Holds every card, data file and configuration the tests write, and the profile directories;
    // QTemporaryDir removes it when the test object is destroyed.
    QTemporaryDir m_dir;
    // Created in initTestCase and kept for the whole test case; it stays null when initTestCase
    // skips.
    std::unique_ptr<DevServerProcess> m_server;
    // Path of the configuration whose hosts point at m_server; written once in initTestCase.
    QString m_config;
};

TestCliNet::Run TestCliNet::hvCard(const QStringList& args, const QByteArray& input,
                                   const QString& home) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Keeps the child's home, and anything it caches there, inside the temporary directory rather
    // than the real user profile.
    env.insert(QStringLiteral("HV_CARD_EDITOR_HOME"), m_dir.filePath(home));
    // LANG and LC_ALL are both set because LC_ALL overrides LANG; the message checks in the tests
    // expect the zh_CN wording.
    env.insert(QStringLiteral("LANG"), QStringLiteral("zh_CN.UTF-8"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("zh_CN.UTF-8"));
    // Removing any inherited HV_CARD_EDITOR_CONFIG leaves the child with only what each test
    // passes on its command line.
    env.remove(QStringLiteral("HV_CARD_EDITOR_CONFIG"));
    process.setProcessEnvironment(env);
    process.start(hvtest::programFile(QCoreApplication::applicationDirPath(), QStringLiteral("hv-card")), args);
    process.waitForStarted();
    // Input is written even when empty, and the channel is then closed, so a program that reads
    // "-" from standard input gets end of file instead of waiting.
    process.write(input);
    process.closeWriteChannel();
    // The event loop keeps running meanwhile: a mock server inside the test may answer.
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    // The loop quits on finished or after 60 seconds, whichever comes first.
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    // If the process has already stopped, finished will not fire again, and entering the loop
    // would wait the full 60 seconds.
    if (process.state() != QProcess::NotRunning) {
        loop.exec();
    }
    return Run{process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

// Returns the path inside m_dir, which tests then pass to hv-card as an argument; an existing file
// of that name is overwritten.
QString TestCliNet::writeFile(const QString& name, const QByteArray& bytes) {
    QFile file(m_dir.filePath(name));
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return file.fileName();
}

// Writes a ConfigFile in the JSON layout the tests pass to hv-card with --config: one host per
// environment under hosts, then the endpoint and ids. appKey and signingSecret are added only when
// non-empty, so clearing one gives a file that lacks the key entirely;
// sendWithoutSecretsSendsNothing relies on that.
QString TestCliNet::writeConfig(const QString& name, const ConfigFile& config) {
    QJsonObject hosts;
    for (const Env env : kAllEnvs) {
        hosts.insert(envName(env), config.host(env));
    }
    QJsonObject root{{"hosts", hosts},
                     {"botEndpoint", config.botEndpoint},
                     {"channelId", config.channelId},
                     {"installationId", config.installationId}};
    if (!config.appKey.isEmpty()) {
        root.insert(QStringLiteral("appKey"), config.appKey);
    }
    if (!config.signingSecret.isEmpty()) {
        root.insert(QStringLiteral("signingSecret"), config.signingSecret);
    }
    return writeFile(name, QJsonDocument(root).toJson());
}

// If either binary is missing, every test is skipped.
void TestCliNet::initTestCase() {
    if (!DevServerProcess::available() ||
        !QFileInfo(hvtest::programFile(QCoreApplication::applicationDirPath(), QStringLiteral("hv-card")))
             .isExecutable()) {
        QSKIP("hv-devserver or hv-card is not built next to this test");
    }
    m_server = std::make_unique<DevServerProcess>();
    // The server is started before its own address is known, so its configuration cannot name it
    // yet; only after start does base() give the address that m_config is built from.
    QVERIFY(m_server->start(localConfig(QStringLiteral("http://127.0.0.1:1"))));
    m_config = writeConfig(QStringLiteral("config.json"), localConfig(m_server->base()));
}

void TestCliNet::sendPrintsTheResult() {
    const QString card =
        writeFile(QStringLiteral("card.json"), "{\"type\":\"column\",\"children\":[]}");
    const Run run = hvCard({QStringLiteral("send"), QStringLiteral("--config"), m_config, card});
    QVERIFY2(run.exitCode == 0, run.err.constData());
    // Standard output must hold nothing but the JSON result, since it is parsed whole after
    // trimming.
    const Json result = Json::parse(run.out.trimmed().toStdString());
    QVERIFY(result.contains("message_id"));
    // chat_id must be kTestChannel, the channel that localConfig puts in the configuration.
    QCOMPARE_JSON(result["chat_id"], Json(kTestChannel.toStdString()));
    // The secrets never reach the console.
    QVERIFY(!run.err.contains(kTestAppKey.toUtf8()));
    QVERIFY(!run.err.contains(kTestSecret.toUtf8()));

    // Standard input works as well, and --verbose shows the masked request log.
    const Run verbose = hvCard({QStringLiteral("send"), QStringLiteral("--verbose"),
                                QStringLiteral("--config"), m_config, QStringLiteral("-")},
                               "{\"type\":\"column\",\"children\":[]}");
    QCOMPARE(verbose.exitCode, 0);
    // The key name appears with asterisks, while the two checks below make sure neither the real
    // key nor the secret shows up anywhere in the verbose log.
    QVERIFY(verbose.err.contains("AppKey: ***"));
    QVERIFY(!verbose.err.contains(kTestAppKey.toUtf8()));
    QVERIFY(!verbose.err.contains(kTestSecret.toUtf8()));
}

// A number where the title text expects a string is refused. The CLI exits 1, prints nothing on
// standard output, and puts on standard error both the zh_CN message and the JSON path of the bad
// field.
void TestCliNet::refusedSendExitsOneWithTheMessage() {
    const QString card = writeFile(
        QStringLiteral("bad.json"),
        "{\"type\":\"column\",\"children\":[{\"type\":\"title\",\"param\":{\"text\":5}}]}");
    const Run run = hvCard({QStringLiteral("send"), QStringLiteral("--config"), m_config, card});
    QCOMPARE(run.exitCode, 1);
    QVERIFY(run.out.isEmpty());
    QVERIFY2(run.err.contains("hv-card send: 参数错误"), run.err.constData());
    QVERIFY2(run.err.contains("children[0].param.text"), run.err.constData());
}

void TestCliNet::sendWithoutSecretsSendsNothing() {
    // Only the signing secret is removed. The CLI must stop before sending, so the drained server
    // log must afterwards hold no sendmessage line.
    ConfigFile config = localConfig(m_server->base());
    config.signingSecret.clear();
    const QString file = writeConfig(QStringLiteral("nosecret.json"), config);
    const QString card =
        writeFile(QStringLiteral("card2.json"), "{\"type\":\"column\",\"children\":[]}");
    (void)m_server->log(); // what earlier tests sent
    const Run run = hvCard({QStringLiteral("send"), QStringLiteral("--config"), file, card});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains("nothing was sent"), run.err.constData());
    QVERIFY(!m_server->log().contains("sendmessage"));
}

// The platform reads what was sent: a value its reader refuses shows that the filled card
// went out, not the placeholder; a fill with errors sends nothing.
void TestCliNet::sendFillsTheCardWithItsData() {
    // The card takes its title from the ${title} field, filled from the named data sets in
    // vote.data.json beside it. The CLI is given only the card path.
    const QString card =
        writeFile(QStringLiteral("vote.json"),
                  R"({"type":"column","children":[{"type":"title","param":{"text":"${title}"}}]})");
    // Three sets: text fills the title with a string, number fills it with 5 (the same bad value
    // refusedSendExitsOneWithTheMessage uses), and none leaves it without a value.
    writeFile(QStringLiteral("vote.data.json"),
              R"({"text":{"title":"午餐"},"number":{"title":5},"none":{}})");
    // With no --set the send succeeds, so the set used by default yields a card the platform
    // accepts.
    Run run = hvCard({QStringLiteral("send"), QStringLiteral("--config"), m_config, card});
    QVERIFY2(run.exitCode == 0, run.err.constData());

    // With the number set the platform refuses at the title text, which shows the filled value was
    // sent and not the ${title} text.
    run = hvCard({QStringLiteral("send"), QStringLiteral("--config"), m_config,
                  QStringLiteral("--set"), QStringLiteral("number"), card});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains("children[0].param.text"), run.err.constData());

    (void)m_server->log(); // what earlier sends sent
    // With the none set and --strict the fill itself fails. The error names the card path and the
    // set in brackets, and the server log must show that no sendmessage went out.
    run =
        hvCard({QStringLiteral("send"), QStringLiteral("--config"), m_config,
                QStringLiteral("--set"), QStringLiteral("none"), QStringLiteral("--strict"), card});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(
                 (card + "[none]: error: children[0].param.text: no value for \"title\"").toUtf8()),
             run.err.constData());
    QVERIFY(!m_server->log().contains("sendmessage"));
}

// Exit codes expected with no --config unless a row gives one: 2 when the arguments cannot be used
// (no file, a missing file, a missing config, upload from "-", which send accepts but upload does
// not), 1 for /dev/null, which exists but is empty and so is not JSON, and 0 for --help.
void TestCliNet::badArguments_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("no file") << QStringList{"send"} << 2;
    QTest::newRow("missing file") << QStringList{"send", "/nonexistent/card.json"} << 2;
    QTest::newRow("missing config")
        << QStringList{"send", "--config", "/nonexistent.json", "/dev/null"} << 2;
    QTest::newRow("not JSON") << QStringList{"send", "/dev/null"} << 1;
    QTest::newRow("upload from stdin") << QStringList{"upload", "-"} << 2;
    QTest::newRow("help") << QStringList{"upload", "--help"} << 0;
}

void TestCliNet::badArguments() {
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QCOMPARE(hvCard(args).exitCode, exitCode);
}

// The millisecond time stamp in the bytes makes the content new on every test run, so the server
// has not stored it before.
void TestCliNet::uploadPrintsTheAddress() {
    const QByteArray picture =
        "\x89PNG-cli-" + QByteArray::number(QDateTime::currentMSecsSinceEpoch());
    const QString file = writeFile(QStringLiteral("Shot.PNG"), picture);
    const Run run = hvCard({QStringLiteral("upload"), QStringLiteral("--config"), m_config, file});
    QVERIFY2(run.exitCode == 0, run.err.constData());
    const QString address = QString::fromUtf8(run.out.trimmed());
    // The address must start with the server base and end with the MD5 hex of the bytes plus the
    // extension in lower case, so Shot.PNG gives ".png".
    QVERIFY2(address.startsWith(m_server->base()), qPrintable(address));
    QVERIFY(address.endsWith(
        QString::fromLatin1(QCryptographicHash::hash(picture, QCryptographicHash::Md5).toHex()) +
        QStringLiteral(".png")));
    // A second run (new process, nothing cached in memory) gives the same address.
    const Run again =
        hvCard({QStringLiteral("upload"), QStringLiteral("--config"), m_config, file});
    QCOMPARE(again.exitCode, 0);
    // The same bytes give the same address, because the name comes from the content.
    QCOMPARE(QString::fromUtf8(again.out.trimmed()), address);
}

// Without a token both commands must still send "Authorization" (empty): the header is
// signed, and the platform refuses a request that lacks it. Checked as received.
void TestCliNet::emptyAuthorizationOnTheWire() {
    // The mock answers any /webapi path with an ok result and every other path with status false,
    // code 1001. So send succeeds while upload's token request is refused, which is why the
    // upload's exit code goes unchecked.
    MockServer mock;
    mock.setHandler([](const MockServer::Request& request) {
        return MockServer::Reply::json(request.path().startsWith("/webapi")
                                           ? "{\"ok\":true,\"result\":{}}"
                                           : "{\"status\":false,\"code\":1001}");
    });
    const QString config = writeConfig(QStringLiteral("mock.json"), localConfig(mock.base()));
    const QString card =
        writeFile(QStringLiteral("card3.json"), "{\"type\":\"column\",\"children\":[]}");
    const QString picture = writeFile(QStringLiteral("pic.png"), "\x89PNG-wire");
    // A profile of its own: no upload credentials cached by the tests before.
    const QString home = QStringLiteral("wire-home");
    QCOMPARE(hvCard({QStringLiteral("send"), QStringLiteral("--config"), config, card}, {}, home)
                 .exitCode,
             0);
    hvCard({QStringLiteral("upload"), QStringLiteral("--config"), config, picture}, {}, home);
    // Exactly one send and exactly one token request reached the mock.
    QCOMPARE(mock.count("POST", "/webapi/bot/sendmessage"), 1);
    QCOMPARE(mock.count("POST", "/api/file/token"), 1);
    // Every request the mock received, whichever command sent it, must carry the header, present
    // but with an empty value.
    for (const auto& seen : mock.requests()) {
        QVERIFY2(seen.hasHeader("Authorization"), seen.target.constData());
        QCOMPARE(seen.header("Authorization"), QByteArray());
    }
}

QTEST_GUILESS_MAIN(TestCliNet)
#include "tst_cli_net.moc"
