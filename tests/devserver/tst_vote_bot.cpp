// The whole bot loop on one machine: hv-devserver and the example vote bot
// (examples/bot/vote_bot.py) on 127.0.0.1, a press made as the editor makes it.

#include "devserver_fixture.h"

#include "card/json_to_node.h"
#include "card/node_controller.h"
#include "card/widget_config.h"
#include "card/widget_nodes.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace hvtest;

namespace {

// What a press of the card's form button carries when its radio group's option `chosen`
// is selected: the form's data as the card layer computes it for the editor.
struct FormPress {
    Json form;
    Json method;
    Json param;
};

// Parses the card into a node tree with a fresh NodeController and temporary widget config, marks
// option `chosen` (value 1) on each radio child that has a form id and enough options, and reads
// the form data back from the root column for that form id. For example, `chosen` 1 of three
// options sets the second. A card whose root is not a ColumnNode yields a press with all three
// fields null.
FormPress pressChoosing(const Json& card, std::size_t chosen) {
    auto controller = std::make_shared<NodeController>();
    auto config = std::make_shared<TempWidgetConfig>();
    config->nodeController = controller;
    const auto root = std::dynamic_pointer_cast<ColumnNode>(
        JsonToNodeParser::instance().toNode(card, {}, config, true));
    FormPress press;
    if (!root) {
        return press;
    }
    // Each qualifying radio overwrites press.form, so with several radios the last one decides
    // what the press carries.
    for (const auto& child : root->children) {
        const auto radio = std::dynamic_pointer_cast<RadioNode>(child);
        if (radio && radio->rootParam() && radio->rootParam()->formId &&
            chosen < radio->record()->list.size()) {
            radio->record()->list[chosen].value = 1;
            press.form = root->getFormIdData(*radio->rootParam()->formId);
        }
    }
    // The button's method and param come from the raw card JSON rather than the node tree: the
    // first event of the last button block that has a formId.
    for (const Json& block : card["children"]) {
        if (block.value("type", "") == "button" && block.contains("formId")) {
            press.method = block["param"]["list"][0]["event"]["method"];
            press.param = block["param"]["list"][0]["event"]["param"];
        }
    }
    // Disposed only after every read from the node tree is done.
    controller->dispose();
    return press;
}

// Long-polls up to 10 seconds. The tests pass 0 to list every message, an id minus one to get that
// message first, and an id to get only later ones. A failed request gives an empty array; a body
// that is not JSON makes Json::parse throw.
Json listMessages(ServerProcess& server, std::int64_t after) {
    auto res = server.client()->Get(
        ("/webapi/bot/messages?wait=10&after=" + std::to_string(after)).c_str());
    return res ? Json::parse(res->body)["result"] : Json::array();
}

} // namespace

// One devserver and one bot run for the whole case, each pointed at the other: the server's
// --bot-callback targets the bot's port, and the bot's botEndpoint targets the server's.
// voteCardIsStored sets m_voteCardId, which the press test needs, so the slots depend on running
// in declaration order.
class TestVoteBot : public QObject {
    Q_OBJECT

private:
    // Waits for a line of the bot's output that contains text; all output so far.
    QByteArray waitForBot(const QByteArray& text) {
        // Stops once the text is in the output or when no output arrives for 10 seconds. Output
        // accumulates across calls, so text printed before a call still matches, and callers must
        // check the result themselves.
        while (!m_botOutput.contains(text) && m_bot.waitForReadyRead(10000)) {
            m_botOutput += m_bot.readAllStandardOutput();
        }
        return m_botOutput;
    }

    // An event sent straight to the bot, signed as the server signs (or tampered with):
    // the bot's status and answer.
    std::pair<int, Json> postToBot(const std::string& body, const SignedHeaders& values,
                                   Tamper tamper) {
        // A new client for each call, with a 10 second read timeout.
        httplib::Client client("127.0.0.1", m_botPort);
        client.set_read_timeout(10, 0);
        // The signature is computed over `body`, but a trailing space is added to what is sent, so
        // the bot's check must fail.
        const std::string sent = tamper == Tamper::BodyChangedAfterSigning ? body + " " : body;
        auto res = client.Post("/", signedHeaders(body, values, tamper), sent,
                               "application/json; charset=utf-8");
        if (!res) {
            return {-1, Json()};
        }
        // With exceptions off, a non-JSON answer parses to a discarded value instead of throwing.
        return {res->status, Json::parse(res->body, nullptr, false)};
    }

    QTemporaryDir m_dir;
    ServerProcess m_server;
    QProcess m_bot;
    QByteArray m_botOutput;
    // Chosen before either process starts, because both the server's callback and the bot's --port
    // need it.
    int m_botPort = 0;
    std::int64_t m_voteCardId = 0;

private slots:
    // The server starts first so its port can go into the bot's config. The bot's stdout and
    // stderr stay separate: waitForBot reads only stdout, while stderr is added to the failure
    // message.
    void initTestCase() {
        const QString python = QStandardPaths::findExecutable("python3");
        QVERIFY2(!python.isEmpty(), "python3 is needed (scripts/setup installs it)");
        m_botPort = freePort();
        const QString data = m_dir.filePath("data");
        QVERIFY(m_server.start(data,
                               {"--bot-callback", QString("http://127.0.0.1:%1/").arg(m_botPort)}));

        Json config = ServerProcess::defaultConfig();
        config["botEndpoint"] = "http://127.0.0.1:" + std::to_string(m_server.port);
        const QString configFile = ServerProcess::configFile(m_dir.filePath("bot"), config);
        m_bot.setProcessEnvironment(ServerProcess::cleanEnvironment());
        m_bot.setProcessChannelMode(QProcess::SeparateChannels);
        m_bot.start(python, {QString(HV_SOURCE_DIR) + "/examples/bot/vote_bot.py", "--config",
                             configFile, "--port", QString::number(m_botPort)});
        QVERIFY(m_bot.waitForStarted(10000));
        // This line means the bot has already posted its card, so exactly one message is stored
        // when voteCardIsStored runs.
        const QByteArray output = waitForBot("posted the vote card as message ");
        QVERIFY2(output.contains("posted the vote card"),
                 (output + m_bot.readAllStandardError()).constData());
    }

    void cleanupTestCase() {
        // The bot is stopped before the server, and the server must then exit with code 0.
        m_bot.terminate();
        m_bot.waitForFinished(10000);
        QCOMPARE(m_server.stop(), 0);
    }

    // The bot's card is a vote: a radio group and a form button that waits for it.
    void voteCardIsStored() {
        // After 0 lists everything, and at this point only the bot's vote card exists.
        const Json messages = listMessages(m_server, 0);
        QCOMPARE(messages.size(), std::size_t(1));
        m_voteCardId = messages[0]["message_id"].get<std::int64_t>();
        const Json& card = messages[0]["content"];
        std::string radioForm;
        std::string buttonForm;
        for (const Json& block : card["children"]) {
            if (block["type"] == "radio") {
                radioForm = block.value("formId", "");
            } else if (block["type"] == "button") {
                buttonForm = block.value("formId", "");
            }
        }
        QVERIFY(!radioForm.empty());
        // The shared formId is what ties the button to the radio group's form.
        QCOMPARE(buttonForm, radioForm);
    }

    // A press in the channel goes through the server to the bot, whose signature check
    // passes; it counts the vote and posts the result card.
    void pressReachesTheBotAndTheResultIsPosted() {
        QVERIFY(m_voteCardId > 0);
        const Json card = listMessages(m_server, m_voteCardId - 1)[0]["content"];
        // Choosing index 1 is what the bot reports as vote "B" and as totals {0, 1, 0} below.
        const FormPress chosen = pressChoosing(card, 1);
        QVERIFY(chosen.form.is_object());
        const Json press = {{"chat_id", kChannel},
                            {"message_id", m_voteCardId},
                            {"user", {{"id", "u-1"}, {"name", "小红"}}},
                            {"method", chosen.method},
                            {"param", chosen.param},
                            {"form", chosen.form}};
        auto client = m_server.client();
        // The server's answer records what the bot replied: outcome, HTTP status, and the body as
        // a string that is parsed next.
        const Json answer = postSigned(*client, "/webapi/bot/press", press.dump());
        QVERIFY2(answer.value("ok", false), answer.dump().c_str());
        const Json record = answer["result"];
        QCOMPARE(record["outcome"].get<std::string>(), std::string("answered"));
        QCOMPARE(record["status"].get<int>(), 200);
        QVERIFY(record["body_is_json"].get<bool>());
        const Json reply = Json::parse(record["body"].get<std::string>());
        QCOMPARE(reply["ok"].get<bool>(), true);
        QCOMPARE(reply["vote"].get<std::string>(), std::string("B"));

        // After the vote card's id, only the result card the bot posted is listed.
        const Json after = listMessages(m_server, m_voteCardId);
        QCOMPARE(after.size(), std::size_t(1));
        QCOMPARE(after[0]["message_id"].get<std::int64_t>(),
                 reply["result_message_id"].get<std::int64_t>());
        std::vector<std::int64_t> totals;
        for (const Json& block : after[0]["content"]["children"]) {
            if (block["type"] == "vo_text") {
                totals.push_back(block["param"]["total"].get<std::int64_t>());
            }
        }
        // One vo_text total per option; only the chosen second option has a vote.
        QCOMPARE(totals, (std::vector<std::int64_t>{0, 1, 0}));
        QVERIFY(waitForBot("voted B").contains("press: 小红 voted B"));
    }

    // The bot refuses what the server did not sign, or signed for another request.
    void botRefusesWhatTheServerDidNotSign_data() {
        // The tamper kind is stored as an int and cast back to Tamper in the test.
        QTest::addColumn<int>("tamper");
        QTest::addColumn<bool>("replay");
        QTest::newRow("another secret") << int(Tamper::WrongSecret) << false;
        QTest::newRow("forged") << int(Tamper::ForgedSignature) << false;
        QTest::newRow("unsigned") << int(Tamper::MissingSignature) << false;
        QTest::newRow("body changed") << int(Tamper::BodyChangedAfterSigning) << false;
        QTest::newRow("stale") << int(Tamper::StaleTimestamp) << false;
        // The replayed row first sends a correctly signed event and then sends the same body with
        // the same header values again.
        QTest::newRow("replayed") << int(Tamper::None) << true;
    }

    void botRefusesWhatTheServerDidNotSign() {
        QFETCH(int, tamper);
        QFETCH(bool, replay);
        // An empty param means that even a valid signature finds no option chosen.
        const Json event = {
            {"type", "card_press"},   {"chat_id", kChannel},
            {"message_id", 0},        {"user", {{"id", "u-9"}, {"name", "mallory"}}},
            {"time", nowMs()},        {"method", "vote"},
            {"param", Json::object()}};
        // In the replayed row, both sends share these default values; the bot takes the first
        // (400) and must refuse the second with 401.
        const SignedHeaders values;
        if (replay) {
            // Signed right, but no option chosen: the bot takes it and says so.
            const auto [status, answer] = postToBot(event.dump(), values, Tamper::None);
            QCOMPARE(status, 400);
            QCOMPARE(answer.value("error", ""), std::string("no option chosen"));
        }
        const auto [status, answer] = postToBot(event.dump(), values, Tamper(tamper));
        QCOMPARE(status, 401);
        QCOMPARE(answer.value("ok", true), false);
        QVERIFY(!answer.value("error", "").empty());
    }

    // A configuration file it cannot use stops the bot with one line that names the file.
    void badConfigIsOneLine_data() {
        // An empty value means no file is written, which gives the missing-file case.
        QTest::addColumn<QByteArray>("content"); // "" for no file
        QTest::addColumn<QString>("words");
        QTest::newRow("missing") << QByteArray() << "cannot read the configuration file";
        QTest::newRow("not JSON") << QByteArray("{botEndpoint: 1}") << "is not JSON";
        QTest::newRow("a list") << QByteArray("[]") << "must be a JSON object";
    }

    void badConfigIsOneLine() {
        QFETCH(QByteArray, content);
        QFETCH(QString, words);
        // The rows' contents are 0, 16 and 2 bytes long, so each row gets its own file. The name
        // has spaces, and the error line must still contain the whole path.
        const QString path =
            m_dir.filePath(QStringLiteral("bad config %1.json").arg(content.size()));
        if (!content.isEmpty()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        QProcess bot;
        bot.setProcessEnvironment(ServerProcess::cleanEnvironment());
        // A separate bot on a fresh free port, apart from the fixture's bot; it must exit with a
        // nonzero code within 30 seconds.
        bot.start(QStandardPaths::findExecutable("python3"),
                  {QString(HV_SOURCE_DIR) + "/examples/bot/vote_bot.py", "--config", path, "--port",
                   QString::number(freePort())});
        QVERIFY(bot.waitForFinished(30000));
        QVERIFY(bot.exitCode() != 0);
        // After trimming, the error output must be exactly one line.
        const QString line = QString::fromUtf8(bot.readAllStandardError()).trimmed();
        QVERIFY2(!line.contains(QLatin1Char('\n')), qPrintable(line));
        QVERIFY2(line.contains(path), qPrintable(line));
        QVERIFY2(line.contains(words), qPrintable(line));
    }
};

// The test runs without a GUI application, since everything here goes through processes and HTTP.
QTEST_GUILESS_MAIN(TestVoteBot)
#include "tst_vote_bot.moc"
