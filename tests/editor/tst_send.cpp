/*
 * Drives HomeController and HomeView against one local platform server, then checks both what the
 * user is told and what the server stored. Before each test point the current ConfigFile is
 * pointed at that server, and console lines are captured in m_console. That lets a successful
 * send's single "result:" line be parsed for its message_id. storedMessages reads the server's
 * messages.jsonl to confirm that a card arrived byte for byte, or that refused, cancelled and
 * empty sends stored nothing. RecordingToast records each toast as text with a kind prefix such as
 * success: or information:, and the dialog tests find buttons and labels by their text or object
 * name.
 */
#include "../net/local_platform.h"
#include "../net/net_test_support.h"

#include "base/logger.h"
#include "base/message_keys.h"
#include "editor/home_controller.h"
#include "editor/home_view.h"
#include "editor/json_pane/json_editor.h"
#include "net/error_codes.h"
#include "net/http.h"
#include "net/session.h"

#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

// Sending the editor's card to the local platform server and reading it back there.
class TestSend : public QObject {
    Q_OBJECT

private slots:
    // Runs once before all test points, so the server is shared and its store keeps growing; tests
    // therefore compare message counts before and after, never absolute sizes.
    void initTestCase();
    void init();
    void cleanup();
    void sentCardArrivesUnchanged_data();
    void sentCardArrivesUnchanged();
    void refusedSendThrowsAfterThePipelineToast();
    void noCardSendsNothing();
    void dialogClosesOnlyAfterASuccessfulSend();
    void dialogNamesTheSetAndWhatItLacks_data();
    void dialogNamesTheSetAndWhatItLacks();
    void missingValuesAskBeforeSending();
    void paneErrorIsToldInTheDialog();

private:
    // The stored messages of the server, in arrival order.
    QList<Json> storedMessages() const;

    TestHome m_home;
    // Started in initTestCase and used by every test point; its base feeds the config and its data
    // folder feeds storedMessages.
    std::unique_ptr<DevServerProcess> m_server;
    // Console lines captured by the sink installed in init, emptied before each test point.
    QStringList m_console;
};

void TestSend::initTestCase() {
    HV_START_LOCAL_PLATFORM(m_server);
}

void TestSend::init() {
    // Resets the config each time because some test points switch the current config to a refused
    // channel and never switch it back.
    ConfigFile::setCurrent(localConfig(m_server->base()));
    m_console.clear();
    setConsoleSink([this](const QString& line) { m_console << line; });
}

void TestSend::cleanup() {
    // Detaches the sink so that lines printed outside a test point are not appended to m_console.
    setConsoleSink({});
}

QList<Json> TestSend::storedMessages() const {
    QList<Json> out;
    // The server keeps one JSON object per line; a missing file, as before anything was sent,
    // gives an empty list instead of failing.
    QFile stored(m_server->dataDir() + QStringLiteral("/messages.jsonl"));
    if (!stored.open(QIODevice::ReadOnly)) {
        return out;
    }
    for (const QByteArray& line : stored.readAll().split('\n')) {
        // Skips blank lines, such as the one after the final newline, which would not parse as
        // JSON.
        if (!line.trimmed().isEmpty()) {
            out << Json::parse(line.toStdString());
        }
    }
    return out;
}

void TestSend::sentCardArrivesUnchanged_data() {
    QTest::addColumn<QByteArray>("card");
    QTest::newRow("empty column") << QByteArray("{\"type\":\"column\",\"children\":[]}");
    // Non-ASCII text and a key order that sorting would change.
    QTest::newRow("initial card") << QByteArray();
}

void TestSend::sentCardArrivesUnchanged() {
    QFETCH(QByteArray, card);
    HomeController controller;
    // An empty row loads the controller's initial card through _getShowJson instead of setting
    // one, and so skips the literal comparison below.
    if (card.isEmpty()) {
        awaitTask(controller._getShowJson());
    } else {
        controller.changgeRoot(Json::parse(card.toStdString()));
    }
    QVERIFY(controller.showMap());
    // The expected message text is the card wrapped in a task object; for the empty column row
    // jsonText gives {"type":"task","content":{"type":"column","children":[]}}, which the check
    // below confirms byte for byte.
    Json inner = Json::object();
    inner["type"] = "task";
    inner["content"] = *controller.showMap();
    const std::string expectedText = jsonText(inner);
    if (!card.isEmpty()) {
        QCOMPARE(QByteArray::fromStdString(expectedText),
                 QByteArray("{\"type\":\"task\",\"content\":") + card + "}");
    }

    RecordingToast toasts;
    // awaitTask waits until the send's task has finished, so the toast list is complete when it is
    // compared.
    awaitTask(controller.sendToGuild());
    QCOMPARE(toasts.shown, QStringList{QStringLiteral("success:发送成功")});

    // Only the send's own line counts: the keychain may report on its background writes.
    const QStringList results = m_console.filter(QRegularExpression(QStringLiteral("^result:")));
    QCOMPARE(results.size(), 1);
    // mid(7) drops the seven characters of "result:" so the rest parses as the server's reply.
    const Json result = Json::parse(results[0].mid(7).toStdString());
    QVERIFY(result.contains("message_id"));

    int found = 0;
    // Matching by message_id ignores messages left by other test points on the shared server;
    // exactly one stored message must carry it, in kTestChannel, with text identical to
    // expectedText.
    for (const Json& message : storedMessages()) {
        if (message["message_id"] == result["message_id"]) {
            ++found;
            QCOMPARE(QString::fromStdString(message["chat_id"].get<std::string>()), kTestChannel);
            QCOMPARE(QByteArray::fromStdString(message["text"].get<std::string>()),
                     QByteArray::fromStdString(expectedText));
        }
    }
    QCOMPARE(found, 1);
}

void TestSend::refusedSendThrowsAfterThePipelineToast() {
    ConfigFile wrongChannel = localConfig(m_server->base());
    // A channel id that the server answers with error code 1021.
    wrongChannel.channelId = QStringLiteral("999999999999999999");
    ConfigFile::setCurrent(wrongChannel);
    HomeController controller;
    controller.changgeRoot(Json::parse("{\"type\":\"column\",\"children\":[]}"));
    const qsizetype before = storedMessages().size();

    RecordingToast toasts;
    bool thrown = false;
    // The refusal must leave sendToGuild as a RequestArgumentError carrying the server's code, not
    // be swallowed by the editor.
    try {
        awaitTask(controller.sendToGuild());
    } catch (const RequestArgumentError& error) {
        thrown = true;
        QCOMPARE(error.code(), 1021);
    }
    QVERIFY(thrown);
    // The expected toast text comes from the same code-to-message table, looked up with the code
    // as a string.
    const QString message = errorCode2Message().value(QStringLiteral("1021"));
    QVERIFY(!message.isEmpty());
    // The pipeline's toast only: no success, no second toast from the editor.
    QCOMPARE(toasts.shown, QStringList{QStringLiteral("information:") + message});
    QVERIFY(m_console.filter(QRegularExpression(QStringLiteral("^result:"))).isEmpty());
    QCOMPARE(storedMessages().size(), before);
}

void TestSend::noCardSendsNothing() {
    HomeController controller;
    // A fresh controller has no card yet, so showMap is empty.
    QVERIFY(!controller.showMap());
    const qsizetype before = storedMessages().size();
    RecordingToast toasts;
    // The send stops before any request: one toast of the plain kind, no result line and no new
    // stored message.
    QVERIFY_THROWS_EXCEPTION(NoCardError, awaitTask(controller.sendToGuild()));
    QCOMPARE(toasts.shown.size(), 1);
    QVERIFY(toasts.shown[0].startsWith(QStringLiteral("plain:")));
    QVERIFY(m_console.filter(QRegularExpression(QStringLiteral("^result:"))).isEmpty());
    QCOMPARE(storedMessages().size(), before);
}

void TestSend::dialogClosesOnlyAfterASuccessfulSend() {
    HomeController controller;
    controller.changgeRoot(Json::parse("{\"type\":\"column\",\"children\":[]}"));
    HomeView view(controller);
    RecordingToast toasts;
    // Looks the button up anew on every call, because openDialog returns whichever send dialog is
    // open at that moment.
    const auto button = [&](const QString& text) -> QPushButton* {
        for (auto* b : view.openDialog()->findChildren<QPushButton*>())
            if (b->text() == text)
                return b;
        return nullptr;
    };

    // Refused: the dialog stays for another try.
    ConfigFile wrongChannel = localConfig(m_server->base());
    wrongChannel.channelId = QStringLiteral("999999999999999999");
    ConfigFile::setCurrent(wrongChannel);
    view._sendToGuildDialog();
    // QPointer turns null when the dialog is deleted, which is how the QTRY checks below see it
    // close.
    QPointer<QDialog> dialog = view.openDialog();
    QVERIFY(dialog);
    QVERIFY(button(QStringLiteral("取消")));
    QVERIFY(button(QStringLiteral("立即发送")));
    auto* picture = dialog->findChild<QLabel*>(QStringLiteral("invitePicture"));
    QVERIFY(picture);
    // The invite picture must have a fixed 240 by 60 size and a loaded pixmap.
    QCOMPARE(picture->size(), QSize(240, 60));
    QVERIFY(!picture->pixmap().isNull());
    button(QStringLiteral("立即发送"))->click();
    // QTRY_COMPARE keeps the event loop running until the refusal toast appears.
    QTRY_COMPARE(toasts.shown.size(), 1);
    QVERIFY(toasts.shown[0].startsWith(QStringLiteral("information:")));
    // After a refusal the same dialog must still exist and be visible.
    QVERIFY(dialog && dialog->isVisible());

    // Cancel sends nothing.
    const qsizetype before = storedMessages().size();
    button(QStringLiteral("取消"))->click();
    // Cancel must close and delete the dialog.
    QTRY_VERIFY(!dialog);
    QCOMPARE(storedMessages().size(), before);

    // Accepted: the success toast, then the dialog closes.
    ConfigFile::setCurrent(localConfig(m_server->base()));
    // Drops the refusal toast so the next comparison sees only the success toast.
    toasts.shown.clear();
    view._sendToGuildDialog();
    dialog = view.openDialog();
    button(QStringLiteral("立即发送"))->click();
    // With the working config the dialog closes itself after sending, and exactly one more message
    // is stored.
    QTRY_VERIFY(!dialog);
    QCOMPARE(toasts.shown, QStringList{QStringLiteral("success:发送成功")});
    QCOMPARE(storedMessages().size(), before + 1);
}


namespace {

// A card whose texts name two values, and its data sets: one complete, one empty.
const char* const kTitled = R"({"type":"column","children":[
  {"type":"text","param":{"text":"${title}"}},
  {"type":"text","param":{"text":"负责人：${owner}"}}]})";
// Set 全 fills both ${title} and ${owner}; set 空 fills neither, so both placeholders would go out
// as written.
const char* const kTitledData = R"({"全": {"title": "周会", "owner": "小明"}, "空": {}})";

// Texts of every QLabel named sendNote in findChildren order, which the tests compare as an
// ordered list.
QStringList notesOf(QDialog* dialog) {
    QStringList out;
    for (auto* label : dialog->findChildren<QLabel*>(QStringLiteral("sendNote")))
        out << label->text();
    return out;
}

// First QPushButton under parent whose visible text equals text, or null.
QPushButton* buttonOf(QWidget* parent, const QString& text) {
    for (auto* b : parent->findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

} // namespace

void TestSend::dialogNamesTheSetAndWhatItLacks_data() {
    QTest::addColumn<QString>("card");
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("set");
    QTest::addColumn<QStringList>("notes");
    // A card without placeholders and without data: the dialog shows no notes.
    QTest::newRow("no data") << R"({"type":"column","children":[]})" << "" << ""
                             << QStringList();
    QTest::newRow("complete set") << kTitled << kTitledData << "全"
                                  << QStringList{QStringLiteral("填入数据集“全”")};
    QTest::newRow("empty set") << kTitled << kTitledData << "空"
                               << QStringList{QStringLiteral("填入数据集“空”"),
                                              QStringLiteral("缺少的值：title、owner（占位符会原样发出）")};
    // With an empty data text the dialog says the card has no data set, and still lists the values
    // it lacks.
    QTest::newRow("no sets") << kTitled << "" << ""
                             << QStringList{QStringLiteral("这张卡片没有数据集，占位符无从填入"),
                                            QStringLiteral("缺少的值：title、owner（占位符会原样发出）")};
    // A value named twice is listed once; a repetition over a value the set lacks is one.
    QTest::newRow("repeated and dropped")
        << R"({"type":"column","children":[{"type":"text","param":{"text":"${title}${title}"}},
              {"$data":"${items}","type":"text","param":{"text":"${name}"}}]})"
        << kTitledData << "空"
        << QStringList{QStringLiteral("填入数据集“空”"),
                       QStringLiteral("缺少的值：title、items（占位符会原样发出）")};
}

// The dialog says which data set fills the card and which values that set lacks, before
// the card with its placeholders as written leaves.
void TestSend::dialogNamesTheSetAndWhatItLacks() {
    QFETCH(QString, card);
    QFETCH(QString, data);
    QFETCH(QString, set);
    QFETCH(QStringList, notes);
    HomeController controller;
    // The fourth argument of changgeRoot is the data sets' JSON text; an empty string gives a card
    // without sets.
    controller.changgeRoot(Json::parse(card.toStdString()), -1, {}, data.toStdString());
    // Rows with an empty set name choose no set.
    if (!set.isEmpty())
        controller.chooseDataSet(set);
    HomeView view(controller);
    view._sendToGuildDialog();
    QPointer<QDialog> dialog = view.openDialog();
    QVERIFY(dialog);
    QCOMPARE(notesOf(dialog), notes);
    // reject closes the dialog without sending.
    dialog->reject();
}

// "立即发送" with values missing asks first, in one sentence that names the set and the
// values; "取消" there sends nothing and leaves the send dialog, "仍要发送" sends the card
// with its placeholders as written and closes it. A complete set sends without asking.
void TestSend::missingValuesAskBeforeSending() {
    HomeController controller;
    // Set 空 lacks both title and owner, so pressing 立即发送 must bring up the question.
    controller.changgeRoot(Json::parse(kTitled), -1, {}, kTitledData);
    controller.chooseDataSet(QStringLiteral("空"));
    HomeView view(controller);
    RecordingToast toasts;
    const qsizetype before = storedMessages().size();

    view._sendToGuildDialog();
    QPointer<QDialog> dialog = view.openDialog();
    QVERIFY(dialog);
    buttonOf(dialog, QStringLiteral("立即发送"))->click();
    // The question is found as a child of the send dialog by its object name; QPointer lets the
    // test see it deleted.
    QPointer<QMessageBox> ask = dialog->findChild<QMessageBox*>(QStringLiteral("sendAnywayDialog"));
    QVERIFY(ask);
    // Waits for the question to show, as it may not be visible yet when the click returns.
    QTRY_VERIFY(ask->isVisible());
    QCOMPARE(ask->text(),
             QStringLiteral("数据集“空”中没有 title、owner 的值，仍要带着原样的占位符发送吗？"));
    // With 取消 as the default button, pressing Enter there sends nothing.
    QCOMPARE(ask->defaultButton()->text(), QStringLiteral("取消"));
    buttonOf(ask, QStringLiteral("取消"))->click();
    QTRY_VERIFY(!ask);
    // Gives a send started by mistake time to reach the server before the count is checked.
    QTest::qWait(200);
    QCOMPARE(storedMessages().size(), before);
    QVERIFY(toasts.shown.isEmpty());
    QVERIFY(dialog && dialog->isVisible());

    buttonOf(dialog, QStringLiteral("立即发送"))->click();
    ask = dialog->findChild<QMessageBox*>(QStringLiteral("sendAnywayDialog"));
    QVERIFY(ask);
    buttonOf(ask, QStringLiteral("仍要发送"))->click();
    QTRY_VERIFY(!dialog);
    QCOMPARE(toasts.shown, QStringList{QStringLiteral("success:发送成功")});
    QCOMPARE(storedMessages().size(), before + 1);
    const std::string text = storedMessages().last()["text"].get<std::string>();
    // After 仍要发送 the stored text still holds ${title} exactly as written.
    QVERIFY2(text.find("${title}") != std::string::npos, text.c_str());

    // Complete: no question.
    controller.chooseDataSet(QStringLiteral("全"));
    toasts.shown.clear();
    view._sendToGuildDialog();
    dialog = view.openDialog();
    buttonOf(dialog, QStringLiteral("立即发送"))->click();
    // A complete set sends at once: no question exists right after the click.
    QVERIFY(!dialog->findChild<QMessageBox*>(QStringLiteral("sendAnywayDialog")));
    QTRY_VERIFY(!dialog);
    QCOMPARE(storedMessages().size(), before + 2);
    const std::string filled = storedMessages().last()["text"].get<std::string>();
    // The placeholder was filled from set 全, so 周会 appears in the stored text.
    QVERIFY2(filled.find("周会") != std::string::npos, filled.c_str());
}

// Text in the JSON pane that does not read, and "数据" that does not read, are not what is
// sent: the dialog says the last good card and data go out.
void TestSend::paneErrorIsToldInTheDialog() {
    HomeController controller;
    controller.changgeRoot(Json::parse(kTitled), -1, {}, kTitledData);
    controller.chooseDataSet(QStringLiteral("全"));
    HomeView view(controller);
    // Both the JSON pane, with a bracket that never closes, and the data text are left broken;
    // flush is called so the pane's broken text is taken up before the dialog opens.
    view.jsonEditor()->setTextAsTyped(QStringLiteral("{\"type\":\"column\",\"children\":[}"));
    view.jsonEditor()->flush();
    controller.setDataText(QStringLiteral("{\"全\": {"));
    view._sendToGuildDialog();
    QPointer<QDialog> dialog = view.openDialog();
    QVERIFY(dialog);
    // The notes keep their order: the set first, then the pane's error, then the data's error.
    QCOMPARE(notesOf(dialog),
             (QStringList{QStringLiteral("填入数据集“全”"),
                          QStringLiteral("JSON 窗格中的文本有错误，发送的是上一次正确的卡片"),
                          QStringLiteral("“数据”中的文本有错误，填入的是上一次正确的数据集")}));
    dialog->reject();
}

// QTEST_MAIN creates a QApplication, which the view, dialogs and widgets need.
QTEST_MAIN(TestSend)
#include "tst_send.moc"
