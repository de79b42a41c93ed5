/*
 * Tests the local channel against a real local server started in initTestCase, with a MockServer
 * standing in for the bot's callback. It covers the wording of press outcomes in both languages,
 * which endpoints count as local, and whether the message list follows the bottom. It also follows
 * a press from a message through the server to the bot, with the answer shown in the events panel,
 * opens a message's card in the editor and undoes that, checks that preview presses go out only
 * when asked, and that large answers are laid out within bounds. The profile directory, screen,
 * mock bot and server process are shared by all slots. Slots that use the bot clear it first, and
 * Chinese is the default language.
 */
#include "../net/dev_server_process.h"
#include "../net/mock_server.h"
#include "editor_screen.h"

#include "base/message_keys.h"
#include "card/bounded_text.h"
#include "editor/channel/bot_press.h"
#include "editor/channel/channel_list_view.h"
#include "editor/channel/local_channel_view.h"
#include "editor/preview/events_panel.h"
#include "net/error_codes.h"
#include "net/http_client.h"
#include "net/local_channel_client.h"
#include "net/session.h"
#include "net/user_api.h"
#include "render/card_canvas.h"

#include <QAccessible>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QToolButton>

#include <QTest>
#include <limits>

// "本地频道": the local server's messages in the centre pane, presses through the server to a
// bot, the bot's answer in the events panel, a message's card taken into the editor.

namespace {

// A title and one button whose event carries method "bot_api" and a vote param. The slots find
// both by their Chinese text through accessibility.
const char* const kVoteCard =
    R"({"type":"column","children":[{"type":"title","param":{"text":"午饭去哪儿"}},)"
    R"({"type":"button","param":{"list":[{"type":3,"text":"我投一票","enable":1,)"
    R"("event":{"method":"bot_api","param":{"vote":"noodles"}}}]}}]})";

// Ids run from "from" to from+count-1, all in chat "1": textMessages(1001, 1) gives the single
// message 1001, text "message 1001".
Json textMessages(int from, int count) {
    Json out = Json::array();
    for (int i = from; i < from + count; ++i)
        out.push_back(Json{{"message_id", i},
                           {"chat_id", "1"},
                           {"date", 0},
                           {"text", "message " + std::to_string(i)}});
    return out;
}

} // namespace

class TstLocalChannel : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    // Opens the HomeView the UI slots drive, and owns it for the whole run.
    EditorScreen m_screen;
    // Records every request it receives and answers with the handler set by the current slot.
    MockServer m_bot;
    // Stays null when initTestCase skips, since no slot can run then.
    std::unique_ptr<DevServerProcess> m_server;

    // The root from which findNode looks up widgets by accessible role and name.
    QAccessibleInterface* screenNode() const {
        return QAccessible::queryAccessibleInterface(m_screen.view.get());
    }

private slots:
    void initTestCase();
    void pressOutcomesInWords_data();
    void pressOutcomesInWords();
    void pressRefusedByTheServerInWords();
    void onlyALocalServerIsOffered_data();
    void onlyALocalServerIsOffered();
    void followsTheBottomUnlessScrolledUp();
    void messagePressAnswerAndOpenInEditor();
    void previewPressGoesOnlyWhenAsked();
    void hostileAnswersAreShownWithinBounds_data();
    void hostileAnswersAreShownWithinBounds();
    void aQuietChannelIsStillReachable();
};

void TstLocalChannel::initTestCase() {
    // The private profile and the Chinese locale come first, so nothing reads or writes the user's
    // own settings.
    usePrivateProfile(m_home);
    setCurrentLocale(AppLocale{QStringLiteral("zh"), QStringLiteral("CN"), {}});
    // QSKIP in initTestCase skips every slot of this test.
    if (!DevServerProcess::available())
        QSKIP("hv-devserver is not built next to this test");
    m_server = std::make_unique<DevServerProcess>();
    // The server sends presses to the mock bot's "/press", so the bot's requests can be inspected.
    const QStringList callback{QStringLiteral("--bot-callback"), m_bot.base() + "/press"};
    // On failure the server's log is shown.
    QVERIFY2(m_server->start(localConfig(QStringLiteral("http://127.0.0.1:1")), callback),
             m_server->log().constData());
    // Once the server runs, the current config points at its actual base, and a network session is
    // opened against it.
    ConfigFile::setCurrent(localConfig(m_server->base()));
    awaitTask(openNetworkSession());
}

void TstLocalChannel::pressOutcomesInWords_data() {
    // record is the JSON the server returns for a press. The other columns are the summary, detail
    // and body shown, and whether the press counts as answered.
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("summary");
    // What became of the press, in the interface's words: never the server's English.
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("answered");
    QTest::newRow("answered") << QByteArray(R"({"outcome":"answered","status":200,)"
                                            R"("body":"{\"ok\":true}","body_is_json":true,)"
                                            R"("elapsed_ms":12})")
                              << "zh"
                              << "机器人回答 200 · 用时 12 毫秒"
                              << ""
                              << "{\n  \"ok\": true\n}" << true;
    // A 4xx status from the bot still has outcome "answered", but the summary says the bot refused
    // and answered is false.
    QTest::newRow("bot refuses") << QByteArray(R"({"outcome":"answered","status":401,)"
                                               R"("body":"bad signature","body_is_json":false,)"
                                               R"("elapsed_ms":3})")
                                 << "zh"
                                 << "机器人拒绝：401 · 用时 3 毫秒"
                                 << ""
                                 << "bad signature" << false;
    // The body claims to be JSON but is 300 levels deep, so it is shown as it came rather than
    // laid out.
    QTest::newRow("answer nested too deep to read")
        << QByteArray(R"({"outcome":"answered","status":200,"body":")" + QByteArray(300, '[') +
                      QByteArray(300, ']') + R"(","body_is_json":true,"elapsed_ms":1})")
        << "zh"
        << "机器人回答 200 · 用时 1 毫秒"
        << "" << QString(QByteArray(300, '[') + QByteArray(300, ']')) << true;
    QTest::newRow("timeout") << QByteArray(R"({"outcome":"timeout","body":"","elapsed_ms":3001,)"
                                           R"("error":"the bot did not answer within 3000 ms",)"
                                           R"("reason":"deadline","limit_ms":3000})")
                             << "zh"
                             << "超时 · 用时 3001 毫秒"
                             << "机器人在 3000 毫秒内没有给出完整的回答"
                             << "" << false;
    QTest::newRow("timeout, server stopping")
        << QByteArray(R"({"outcome":"timeout","body":"","elapsed_ms":20,"reason":"server_stopped",)"
                      R"("error":"the server stopped before the bot answered"})")
        << "zh"
        << "超时 · 用时 20 毫秒"
        << "本地服务器在机器人回答之前停止了"
        << "" << false;
    // Records without "reason" or "limit_ms" get a general sentence instead of a specific one.
    QTest::newRow("timeout, earlier server")
        << QByteArray(R"({"outcome":"timeout","body":"","elapsed_ms":3001,)"
                      R"("error":"no answer within 3000 ms"})")
        << "zh"
        << "超时 · 用时 3001 毫秒"
        << "机器人没有及时给出完整的回答"
        << "" << false;
    QTest::newRow("bot closed the connection")
        << QByteArray(R"({"outcome":"unreachable","body":"","elapsed_ms":1,"reason":"closed",)"
                      R"("callback":"http://127.0.0.1:9/",)"
                      R"("error":"cannot reach the bot at http://127.0.0.1:9/: Read"})")
        << "zh"
        << "无法连接 · 用时 1 毫秒"
        << "http://127.0.0.1:9/ 的机器人没有回答就关闭了连接"
        << "" << false;
    QTest::newRow("nothing listens")
        << QByteArray(R"({"outcome":"unreachable","body":"","elapsed_ms":1,)"
                      R"("reason":"connect_failed","callback":"http://127.0.0.1:9/"})")
        << "zh"
        << "无法连接 · 用时 1 毫秒"
        << "连不上 http://127.0.0.1:9/ 的机器人：这个地址上没有程序接受连接，或者地址无法到达。"
           "机器人在运行吗？"
        << "" << false;
    QTest::newRow("unreachable, earlier server")
        << QByteArray(R"({"outcome":"unreachable","body":"",)"
                      R"("elapsed_ms":1,"error":"connection refused"})")
        << "zh"
        << "无法连接 · 用时 1 毫秒"
        << "连不上机器人"
        << "" << false;
    QTest::newRow("redirected")
        << QByteArray(R"({"outcome":"redirected","status":302,"body":"","elapsed_ms":4,)"
                      R"("location":"http://elsewhere/","callback":"http://127.0.0.1:9/",)"
                      R"("error":"the bot answered 302 with a redirect to http://elsewhere/"})")
        << "zh"
        << "机器人要求转到别处，未跟随 302 · 用时 4 毫秒"
        << "机器人要求转到 http://elsewhere/，本地服务器不跟随转向"
        << "" << false;
    QTest::newRow("not configured")
        << QByteArray(R"({"outcome":"not_configured","body":"","elapsed_ms":0,)"
                      R"("error":"no bot callback is configured"})")
        << "zh"
        << "未设置机器人的回调地址 · 用时 0 毫秒"
        << "本地服务器没有机器人的回调地址：在它的配置文件中设置 “botCallbackUrl”，或用 "
           "--bot-callback URL 启动 hv-devserver"
        << "" << false;
    QTest::newRow("timeout in English")
        << QByteArray(R"({"outcome":"timeout","body":"","elapsed_ms":3001,"limit_ms":3000})")
        << "en"
        << "Timed out · took 3001 ms"
        << "The bot did not give a whole answer within 3000 ms"
        << "" << false;
    QTest::newRow("unreachable in English")
        << QByteArray(R"({"outcome":"unreachable","body":"","elapsed_ms":2,"reason":"closed",)"
                      R"("callback":"http://127.0.0.1:9/"})")
        << "en"
        << "Cannot connect · took 2 ms"
        << "The bot at http://127.0.0.1:9/ closed the connection without answering"
        << "" << false;
    QTest::newRow("refusal in English")
        << QByteArray(R"({"outcome":"answered","status":403,"body":"","elapsed_ms":5})") << "en"
        << "Refused by the bot: 403 · took 5 ms"
        << ""
        << "" << false;
    // The byte limit in the record is shown as "1 MiB" in the detail.
    QTest::newRow("too large")
        << QByteArray(R"({"outcome":"too_large","body":"","elapsed_ms":9,"limit_bytes":1048576})")
        << "zh"
        << "机器人的回答过大 · 用时 9 毫秒"
        << "机器人的回答超过 1 MiB，读到这里就停了"
        << "" << false;
}

void TstLocalChannel::pressOutcomesInWords() {
    QFETCH(QByteArray, record);
    QFETCH(QString, language);
    QFETCH(QString, summary);
    QFETCH(QString, detail);
    QFETCH(QString, body);
    QFETCH(bool, answered);
    // Only answerOf runs in the row's language. Chinese is restored before comparing, so a failure
    // cannot leave later rows in English.
    setCurrentLocale(AppLocale{language, language == "en" ? "US" : "CN", {}});
    const PressAnswer answer = botpress::answerOf(Json::parse(record.toStdString()));
    setCurrentLocale(AppLocale{QStringLiteral("zh"), QStringLiteral("CN"), {}});
    QCOMPARE(answer.summary, summary);
    QCOMPARE(answer.detail, detail);
    QCOMPARE(answer.body, body);
    QCOMPARE(answer.answered, answered);
}

void TstLocalChannel::pressRefusedByTheServerInWords() {
    // The server's refusal (a forged press) and a server that is not there.
    const PressAnswer refused = botpress::answerOfFailure(std::make_exception_ptr(
        RequestArgumentError(1042, QStringLiteral("/webapi/bot/press"), "bad signature")));
    QCOMPARE(refused.summary, QStringLiteral("本地服务器拒绝：%1 (1042)")
                                  .arg(errorCode2Message().value(QStringLiteral("1042"))));
    QCOMPARE(refused.body, QStringLiteral("bad signature"));
    // A transport failure of kind "other" reads as not reaching the local server at all.
    const PressAnswer gone = botpress::answerOfFailure(std::make_exception_ptr(
        HttpError(HttpError::Kind::other, RequestOptions{}, std::nullopt, "refused")));
    QCOMPARE(gone.summary, QStringLiteral("无法连接本地服务器"));
}

void TstLocalChannel::onlyALocalServerIsOffered_data() {
    QTest::addColumn<QString>("endpoint");
    QTest::addColumn<bool>("local");
    QTest::newRow("127.0.0.1") << "http://127.0.0.1:8765" << true;
    QTest::newRow("localhost") << "http://localhost:8765" << true;
    QTest::newRow("::1") << "http://[::1]:8765" << true;
    QTest::newRow("platform") << "bot.example.com" << false;
    // A host that begins with the loopback digits but belongs to another domain is not local.
    QTest::newRow("look-alike") << "http://127.0.0.1.example.com" << false;
}

void TstLocalChannel::onlyALocalServerIsOffered() {
    QFETCH(QString, endpoint);
    QFETCH(bool, local);
    LocalChannelView view(endpoint);
    QCOMPARE(view.isLocal(), local);
    // For a non-local endpoint the status text names the script and the server program to run.
    if (!local) {
        QVERIFY(view.statusText().contains(QStringLiteral("./scripts/run")));
        QVERIFY(view.statusText().contains(QStringLiteral("hv-devserver")));
    }
}

void TstLocalChannel::followsTheBottomUnlessScrolledUp() {
    // No server answers here: the messages are handed in as the server would list them.
    LocalChannelView view(QStringLiteral("http://127.0.0.1:1"));
    view.resize(520, 400);
    view.show();
    // The client is stopped so no poll replaces the messages added by hand.
    view.client()->stop();
    QScrollBar* bar = view.scrollArea()->verticalScrollBar();
    // True once the last message has been laid out and lies wholly inside the viewport at the
    // current scroll value.
    const auto newestInSight = [&] {
        const QRectF last = view.list()->messages().back()->rootRect();
        const int top = bar->value();
        return last.height() > 0 && last.top() >= top &&
               last.bottom() <= top + view.scrollArea()->viewport()->height();
    };
    view.addMessages(textMessages(1, 1000));
    QCOMPARE(view.messageCount(), 1000);
    QTRY_VERIFY(newestInSight());

    // After scrolling to the top, a new message must not pull the view down, and followsBottom
    // turns false.
    bar->setValue(0);
    view.addMessages(textMessages(1001, 1));
    // Waiting for the new message's layout and flushing events means any scroll it would cause has
    // already happened before the bar is checked.
    QTRY_VERIFY(view.list()->messages().back()->height() > 0);
    QCoreApplication::processEvents();
    QCOMPARE(bar->value(), 0);
    QVERIFY(!view.followsBottom());

    // Scrolling back to the bottom turns following on again, so the next message comes into sight.
    bar->setValue(bar->maximum());
    view.addMessages(textMessages(1002, 1));
    QTRY_VERIFY(newestInSight());
}

void TstLocalChannel::messagePressAnswerAndOpenInEditor() {
    // The handler answers every press with JSON holding a vote count.
    m_bot.clear();
    m_bot.setHandler([](const MockServer::Request&) {
        return MockServer::Reply::json(R"({"ok":true,"votes":1})");
    });
    HomeView& view = m_screen.open();
    view.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&view));
    // The editor's card before anything happens, compared after Ctrl+Z.
    const QString before = QString::fromStdString(dumpCompact(*view.controller().showMap()));
    QVERIFY(view.channelView()->isLocal());
    QVERIFY(pressNode(findNode(screenNode(), QAccessible::PageTab, QStringLiteral("本地频道"))));
    QTRY_VERIFY(view.channelView()->isVisible());

    // Sent through the user API, the card reaches the server and comes back as the channel's only
    // message.
    awaitTask(UserApi::sendPreView(Json::parse(kVoteCard)));
    QTRY_COMPARE(view.channelView()->messageCount(), 1);
    QAccessibleInterface* channel =
        QAccessible::queryAccessibleInterface(view.channelView()->canvas());
    QVERIFY(findNode(channel, QAccessible::Heading, QStringLiteral("午饭去哪儿")));

    // A press in the message goes through the server to the bot, signed.
    QVERIFY(pressNode(findNode(channel, QAccessible::Button, QStringLiteral("我投一票"))));
    QTRY_COMPARE(m_bot.count("POST", "/press"), 1);
    const MockServer::Request& delivered = m_bot.requests().back();
    // The delivered press must carry a signature header.
    QVERIFY(!delivered.header("signature").isEmpty());
    const Json event = Json::parse(delivered.body.toStdString());
    QCOMPARE(event.value("type", std::string()), std::string("card_press"));
    QCOMPARE(event.value("method", std::string()), std::string("bot_api"));
    QCOMPARE_JSON(event["param"], Json::parse(R"({"vote":"noodles"})"));
    // message_id ties the press to the channel message it came from.
    QCOMPARE(event.value("message_id", qint64(0)),
             view.channelView()->list()->messages().front()->id());

    // The events panel holds the bot's answer.
    PreviewEventsPanel* events = view.eventsPanel();
    // An entry stops waiting once the bot's answer has come in.
    QTRY_VERIFY(!events->presses().empty() && !events->presses().front().waiting);
    const auto& entry = events->presses().front();
    QCOMPARE(entry.buttonText, QStringLiteral("我投一票"));
    QVERIFY2(entry.answer.startsWith(QStringLiteral("机器人回答 200")), qPrintable(entry.answer));
    // The answer body is laid out, hence a space after the colon.
    QVERIFY(entry.answerBody.contains(QStringLiteral("\"votes\": 1")));

    // The message's card becomes the editor's card, one step that Ctrl+Z takes back.
    QVERIFY(pressNode(findNode(channel, QAccessible::Button, QStringLiteral("在编辑器中打开"))));
    QCOMPARE_JSON(*view.controller().showMap(), Json::parse(kVoteCard));
    // Opening a card switches the centre tabs to index 0.
    QCOMPARE(view.centreTabs()->currentIndex(), 0);
    view.preview()->canvas()->setFocus();
    // Ctrl+Z is sent to the preview canvas, which has focus, and must restore the earlier card in
    // one step.
    QTest::keyClick(view.preview()->canvas(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(QString::fromStdString(dumpCompact(*view.controller().showMap())), before);
}

void TstLocalChannel::previewPressGoesOnlyWhenAsked() {
    m_bot.clear();
    HomeView& view =
        m_screen.open([](HomeController& c) { c.changgeRoot(Json::parse(kVoteCard)); });
    QCheckBox* toBot = view.pressesToBotBox();
    QVERIFY(toBot->isEnabled());
    // With the box unchecked, a preview press is recorded in the events panel but marked as not
    // sent.
    toBot->setChecked(false);
    QAccessibleInterface* preview = QAccessible::queryAccessibleInterface(view.preview()->canvas());

    QVERIFY(pressNode(findNode(preview, QAccessible::Button, QStringLiteral("我投一票"))));
    QTRY_COMPARE(view.eventsPanel()->presses().size(), std::size_t(1));
    QVERIFY(!view.eventsPanel()->presses().front().sent);

    QAccessibleInterface* box =
        findNode(screenNode(), QAccessible::CheckBox, QStringLiteral("发送到机器人"));
    QVERIFY(box && box->actionInterface());
    // Toggled through its accessible action, the box's state is kept in the pressesToBot setting,
    // which is read back from SpService.
    box->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    QVERIFY(toBot->isChecked());
    QTRY_COMPARE(SpService::instance().getBool(SP::pressesToBot).value_or(false), true);
    QVERIFY(pressNode(findNode(preview, QAccessible::Button, QStringLiteral("我投一票"))));
    QTRY_COMPARE(m_bot.count("POST", "/press"), 1);
    const Json event = Json::parse(m_bot.requests().back().body.toStdString());
    // A preview press has no channel message, so its message_id is 0.
    QCOMPARE(event.value("message_id", qint64(-1)), qint64(0));
    QTRY_VERIFY(!view.eventsPanel()->presses().front().waiting);
    QVERIFY(view.eventsPanel()->presses().front().sent);
    // Leaves the box unchecked for later slots.
    toBot->setChecked(false);
}

// What a bot answers is laid out within bounds, however deep, wide or long; the entry
// says what it left out, and "复制回答" still gives the whole answer. (A 5000-deep answer
// once held the window for two minutes while its pretty-printed 50 MB were laid out.)
void TstLocalChannel::hostileAnswersAreShownWithinBounds_data() {
    QTest::addColumn<QByteArray>("answer");
    // json selects the content type: text/plain when false. cut says whether the shown body should
    // be cut short.
    QTest::addColumn<bool>("json");
    QTest::addColumn<bool>("cut");
    QTest::newRow("ordinary") << QByteArray(R"({"ok":true,"votes":1})") << true << false;
    QTest::newRow("5000 deep") << QByteArray(5000, '[') + QByteArray(5000, ']') << true << true;
    QByteArray wide = "[";
    for (int i = 0; i < 8000; ++i)
        wide += (i ? "," : "") + QByteArray::number(i);
    QTest::newRow("8000 items") << wide + "]" << true << true;
    QTest::newRow("a 60 KB string") << "{\"s\":\"" + QByteArray(60000, 'x') + "\"}" << true << true;
    QByteArray lines;
    for (int i = 0; i < 6000; ++i)
        lines += "line " + QByteArray::number(i) + "\n";
    QTest::newRow("6000 lines of text") << lines << false << true;
}

void TstLocalChannel::hostileAnswersAreShownWithinBounds() {
    QFETCH(QByteArray, answer);
    QFETCH(bool, json);
    QFETCH(bool, cut);
    m_bot.clear();
    // The handler copies answer and json, so it does not depend on the row's locals once this slot
    // returns.
    m_bot.setHandler([answer, json](const MockServer::Request&) {
        MockServer::Reply reply = MockServer::Reply::json(answer);
        if (!json)
            reply.headers = {qMakePair(QByteArray("Content-Type"), QByteArray("text/plain"))};
        return reply;
    });
    HomeView& view =
        m_screen.open([](HomeController& c) { c.changgeRoot(Json::parse(kVoteCard)); });
    view.pressesToBotBox()->setChecked(true);
    PreviewEventsPanel* events = view.eventsPanel();
    events->clear();
    QAccessibleInterface* preview = QAccessible::queryAccessibleInterface(view.preview()->canvas());
    QVERIFY(pressNode(findNode(preview, QAccessible::Button, QStringLiteral("我投一票"))));
    QTRY_VERIFY(!events->presses().empty() && !events->presses().front().waiting);
    // Once the answer is in, the box is turned off again so later presses are not sent.
    view.pressesToBotBox()->setChecked(false);

    // The entry and its labels are found by object name, so renaming them in the panel breaks this
    // test.
    auto* entry = events->findChild<QWidget*>(QStringLiteral("eventEntry"));
    QVERIFY(entry);
    auto label = [entry](const char* name) {
        return entry->findChild<QLabel*>(QString::fromLatin1(name));
    };
    QLabel* status = label("eventAnswer");
    QLabel* body = label("eventAnswerBody");
    QLabel* leftOut = label("eventAnswerLeftOut");
    QLabel* event = label("eventBody");
    QVERIFY(status && body && leftOut && event);
    QVERIFY2(status->text().startsWith(QStringLiteral("机器人回答 200")),
             qPrintable(status->text()));
    // The answer's status line first, the event's JSON after the answer.
    QVERIFY(status->y() < body->y());
    QVERIFY(body->y() < event->y());

    const boundedtext::Limits limits;
    // The shown body may exceed limits.bytes by at most eight token lengths, and may not have more
    // lines than limits.lines.
    QVERIFY2(body->text().toUtf8().size() <= qsizetype(limits.bytes + 8 * limits.tokenChars),
             qPrintable(QString::number(body->text().size())));
    QVERIFY(body->text().count(QLatin1Char('\n')) <= qsizetype(limits.lines));
    // The left-out note is shown exactly when the body was cut. It points to the copy button, with
    // no unfilled placeholder.
    QCOMPARE(leftOut->isVisibleTo(entry), cut);
    if (cut) {
        QVERIFY2(leftOut->text().contains(QStringLiteral("“复制回答”可复制全文")),
                 qPrintable(leftOut->text()));
        QVERIFY(!leftOut->text().contains(QStringLiteral("%s")));
    } else {
        QCOMPARE(body->text(), QStringLiteral("{\n  \"ok\": true,\n  \"votes\": 1\n}"));
    }

    auto* copy = entry->findChild<QToolButton*>(QStringLiteral("eventCopyAnswer"));
    QVERIFY(copy && copy->isEnabled());
    QGuiApplication::clipboard()->clear();
    copy->click();
    const QString copied = QGuiApplication::clipboard()->text();
    // The clipboard holds at least the shown body when cut, showing the copy is not the cut text.
    QVERIFY(copied.size() >= body->text().size() - 2 || !cut);
    // The whole answer: as it came, or laid out when the guarded reader takes it.
    const QByteArray whole = copied.toUtf8();
    const Json sent = Json::parse(answer.toStdString(), nullptr, false);
    // Plain text and the 5000-deep answer are copied byte for byte. Other JSON is copied laid out
    // and must parse to the same value that was sent.
    if (!json || answer.startsWith("[[[[[[[[[["))
        QCOMPARE(whole, answer);
    else
        QCOMPARE_JSON(Json::parse(whole.toStdString()), sent);
}

// Creates a QApplication, which the widgets, clipboard and accessibility used here need.
QTEST_MAIN(TstLocalChannel)
// A wait for new messages is held by the server for many seconds: a channel where nothing
// happens for longer than a connection may take is still reachable, and the next message
// still comes.
void TstLocalChannel::aQuietChannelIsStillReachable() {
    // The client is built directly against the running server, without any view.
    LocalChannelClient client(m_server->base());
    QSignalSpy arrived(&client, &LocalChannelClient::messagesArrived);
    // The 7-second wait that follows is long enough for a held wait to outlast a connection's time
    // limit.
    client.start(std::numeric_limits<qint32>::max());
    QTest::qWait(7000);
    // The client must still report the server as reachable, and no messages may arrive, since
    // nothing was posted.
    QVERIFY(client.reachable());
    QCOMPARE(arrived.count(), 0);
    // Stopping ends the pending wait before the client is destroyed.
    client.stop();
}

#include "tst_local_channel.moc"
