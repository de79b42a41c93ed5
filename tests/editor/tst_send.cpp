#include "../net/local_platform.h"
#include "../net/net_test_support.h"

#include "base/logger.h"
#include "base/message_keys.h"
#include "editor/home_controller.h"
#include "editor/home_view.h"
#include "net/error_codes.h"
#include "net/http.h"
#include "net/session.h"

#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

// Sending the editor's card to the local platform server and reading it back there.
class TestSend : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void sentCardArrivesUnchanged_data();
    void sentCardArrivesUnchanged();
    void refusedSendThrowsAfterThePipelineToast();
    void noCardSendsNothing();
    void dialogClosesOnlyAfterASuccessfulSend();

private:
    // The stored messages of the server, in arrival order.
    QList<Json> storedMessages() const;

    TestHome m_home;
    std::unique_ptr<DevServerProcess> m_server;
    QStringList m_console;
};

void TestSend::initTestCase() {
    HV_START_LOCAL_PLATFORM(m_server);
}

void TestSend::init() {
    ConfigFile::setCurrent(localConfig(m_server->base()));
    m_console.clear();
    setConsoleSink([this](const QString& line) { m_console << line; });
}

void TestSend::cleanup() {
    setConsoleSink({});
}

QList<Json> TestSend::storedMessages() const {
    QList<Json> out;
    QFile stored(m_server->dataDir() + QStringLiteral("/messages.jsonl"));
    if (!stored.open(QIODevice::ReadOnly)) {
        return out;
    }
    for (const QByteArray& line : stored.readAll().split('\n')) {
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
    if (card.isEmpty()) {
        awaitTask(controller._getShowJson());
    } else {
        controller.changgeRoot(Json::parse(card.toStdString()));
    }
    QVERIFY(controller.showMap());
    Json inner = Json::object();
    inner["type"] = "task";
    inner["content"] = *controller.showMap();
    const std::string expectedText = jsonText(inner);
    if (!card.isEmpty()) {
        QCOMPARE(QByteArray::fromStdString(expectedText),
                 QByteArray("{\"type\":\"task\",\"content\":") + card + "}");
    }

    RecordingToast toasts;
    awaitTask(controller.sendToGuild());
    QCOMPARE(toasts.shown, QStringList{QStringLiteral("success:发送成功")});

    // Only the send's own line counts: the keychain may report on its background writes.
    const QStringList results = m_console.filter(QRegularExpression(QStringLiteral("^result:")));
    QCOMPARE(results.size(), 1);
    const Json result = Json::parse(results[0].mid(7).toStdString());
    QVERIFY(result.contains("message_id"));

    int found = 0;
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
    wrongChannel.channelId = QStringLiteral("999999999999999999");
    ConfigFile::setCurrent(wrongChannel);
    HomeController controller;
    controller.changgeRoot(Json::parse("{\"type\":\"column\",\"children\":[]}"));
    const qsizetype before = storedMessages().size();

    RecordingToast toasts;
    bool thrown = false;
    try {
        awaitTask(controller.sendToGuild());
    } catch (const RequestArgumentError& error) {
        thrown = true;
        QCOMPARE(error.code(), 1021);
    }
    QVERIFY(thrown);
    const QString message = errorCode2Message().value(QStringLiteral("1021"));
    QVERIFY(!message.isEmpty());
    // The pipeline's toast only: no success, no second toast from the editor.
    QCOMPARE(toasts.shown, QStringList{QStringLiteral("information:") + message});
    QVERIFY(m_console.filter(QRegularExpression(QStringLiteral("^result:"))).isEmpty());
    QCOMPARE(storedMessages().size(), before);
}

void TestSend::noCardSendsNothing() {
    HomeController controller;
    QVERIFY(!controller.showMap());
    const qsizetype before = storedMessages().size();
    RecordingToast toasts;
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
    QPointer<QDialog> dialog = view.openDialog();
    QVERIFY(dialog);
    QVERIFY(button(QStringLiteral("取消")));
    QVERIFY(button(QStringLiteral("立即发送")));
    auto* picture = dialog->findChild<QLabel*>(QStringLiteral("invitePicture"));
    QVERIFY(picture);
    QCOMPARE(picture->size(), QSize(240, 60));
    QVERIFY(!picture->pixmap().isNull());
    button(QStringLiteral("立即发送"))->click();
    QTRY_COMPARE(toasts.shown.size(), 1);
    QVERIFY(toasts.shown[0].startsWith(QStringLiteral("information:")));
    QVERIFY(dialog && dialog->isVisible());

    // Cancel sends nothing.
    const qsizetype before = storedMessages().size();
    button(QStringLiteral("取消"))->click();
    QTRY_VERIFY(!dialog);
    QCOMPARE(storedMessages().size(), before);

    // Accepted: the success toast, then the dialog closes.
    ConfigFile::setCurrent(localConfig(m_server->base()));
    toasts.shown.clear();
    view._sendToGuildDialog();
    dialog = view.openDialog();
    button(QStringLiteral("立即发送"))->click();
    QTRY_VERIFY(!dialog);
    QCOMPARE(toasts.shown, QStringList{QStringLiteral("success:发送成功")});
    QCOMPARE(storedMessages().size(), before + 1);
}

QTEST_MAIN(TestSend)
#include "tst_send.moc"
