/*
 * Runs the whole bot loop end to end. The dev server is started with a callback URL on a locally
 * picked port, and the Python vote bot is given a JSON config naming that server and told to
 * listen on the same port. `initTestCase` must finish first: it waits until the bot reports having
 * posted its card. All bot output, stdout and stderr merged, piles up in `m_botOutput`, and the
 * test polls it for the bot's log lines. The test then presses a vote through accessibility nodes
 * and checks the bot's log, the events panel entry and the result card.
 */
#include "../net/dev_server_process.h"
#include "editor_screen.h"

#include "base/message_keys.h"
#include "editor/channel/local_channel_view.h"
#include "editor/preview/events_panel.h"
#include "net/session.h"
#include "render/card_canvas.h"

#include <QAccessible>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTest>

// The whole loop on one machine: hv-devserver and the example vote bot; the bot's card in
// "本地频道", a vote pressed there as a user would, the bot's signature check, its result
// card in the channel and its answer in the events panel.

namespace {

// Listening on port 0 makes the system assign a free port, which is read back; the probe closes
// when it goes out of scope, leaving the port for the bot to bind.
quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

class TstBotLoop : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    EditorScreen m_screen;
    // Created only after the availability check passes, so a skipped run never starts a server.
    std::unique_ptr<DevServerProcess> m_server;
    QProcess m_bot;
    // Grows on every `readyRead`; the waits below search it for the bot's log lines and print it
    // when they fail.
    QByteArray m_botOutput;

private slots:
    void initTestCase();
    void cleanupTestCase();
    void voteThroughTheChannel();
};

void TstBotLoop::initTestCase() {
    usePrivateProfile(m_home);
    // A Chinese locale, so the accessible names searched for in the test match the interface's
    // labels.
    setCurrentLocale(AppLocale{QStringLiteral("zh"), QStringLiteral("CN"), {}});
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    // `QSKIP` marks the test case as skipped instead of failed when either tool cannot be found.
    if (!DevServerProcess::available() || python.isEmpty())
        QSKIP("hv-devserver or python3 is not there");
    // The port is picked before the server starts, because the server gets the bot's callback URL
    // at launch and the bot is told to listen on the same port.
    const quint16 botPort = freePort();
    m_server = std::make_unique<DevServerProcess>();
    // If the server fails to start, its log becomes the failure message.
    QVERIFY2(m_server->start(localConfig(QStringLiteral("http://127.0.0.1:1")),
                             {QStringLiteral("--bot-callback"),
                              QStringLiteral("http://127.0.0.1:%1/").arg(botPort)}),
             m_server->log().constData());
    // Points the current configuration at the running server and waits for the network session, so
    // the editor talks to this server.
    ConfigFile::setCurrent(localConfig(m_server->base()));
    awaitTask(openNetworkSession());

    // The editor's configuration file as ./scripts/run writes it, for the bot.
    QFile config(m_home.filePath(QStringLiteral("bot-config.json")));
    QVERIFY(config.open(QIODevice::WriteOnly));
    // The bot reads the signing secret from this file to check the signature on each press it
    // receives.
    config.write(QStringLiteral("{\"botEndpoint\":\"%1\",\"channelId\":\"%2\",\"appKey\":\"%3\","
                                "\"signingSecret\":\"%4\"}")
                     .arg(m_server->base(), kTestChannel, kTestAppKey, kTestSecret)
                     .toUtf8());
    // Closing flushes the file before the bot process reads it.
    config.close();
    m_bot.setProgram(python);
    m_bot.setArguments({QStringLiteral(HV_SOURCE_DIR "/examples/bot/vote_bot.py"),
                        QStringLiteral("--config"), config.fileName(), QStringLiteral("--port"),
                        QString::number(botPort)});
    // Merged channels, so lines the bot writes to stderr also reach `m_botOutput`.
    m_bot.setProcessChannelMode(QProcess::MergedChannels);
    connect(&m_bot, &QProcess::readyRead, this, [this] { m_botOutput += m_bot.readAll(); });
    m_bot.start();
    QVERIFY(m_bot.waitForStarted(10000));
    // Waits up to 20 s for the bot's own card; that card is the single channel message the test
    // expects at first.
    QTRY_VERIFY2_WITH_TIMEOUT(m_botOutput.contains("posted the vote card"), m_botOutput.constData(),
                              20000);
}

void TstBotLoop::cleanupTestCase() {
    // The screen is closed first; the bot is then asked to stop, killed if it has not finished
    // within 5 s, and waited for once more.
    m_screen.close();
    if (m_bot.state() != QProcess::NotRunning) {
        m_bot.terminate();
        if (!m_bot.waitForFinished(5000))
            m_bot.kill();
        m_bot.waitForFinished(5000);
    }
}

void TstBotLoop::voteThroughTheChannel() {
    HomeView& view = m_screen.open();
    QAccessibleInterface* screen = QAccessible::queryAccessibleInterface(&view);
    // The tab is pressed through its accessibility node, as a user would.
    QVERIFY(pressNode(findNode(screen, QAccessible::PageTab, QStringLiteral("本地频道"))));
    LocalChannelView* channel = view.channelView();
    // Polled because the channel fills asynchronously; its one message is the bot's card.
    QTRY_COMPARE(channel->messageCount(), 1);
    QAccessibleInterface* messages = QAccessible::queryAccessibleInterface(channel->canvas());
    QVERIFY(findNode(messages, QAccessible::Heading, QStringLiteral("周末团建时间投票")));

    QVERIFY(pressNode(findNode(messages, QAccessible::RadioButton, QStringLiteral("A. 周六上午"))));
    QAccessibleInterface* vote = findNode(messages, QAccessible::Button, QStringLiteral("投票"));
    // The button starts disabled until an option is chosen, so its state is polled.
    QTRY_VERIFY(vote && !vote->state().disabled);
    QVERIFY(pressNode(vote));

    // The bot took the press as the platform's (its signature check passed) and answered.
    QTRY_VERIFY2_WITH_TIMEOUT(m_botOutput.contains("voted A"), m_botOutput.constData(), 10000);
    QVERIFY2(!m_botOutput.contains("refused a press"), m_botOutput.constData());
    PreviewEventsPanel* events = view.eventsPanel();
    // An entry stops waiting once the bot's answer has come back.
    QTRY_VERIFY(!events->presses().empty() && !events->presses().front().waiting);
    const auto& entry = events->presses().front();
    // The answer line carries the HTTP status 200, and the body holds the bot's JSON with the
    // chosen option.
    QVERIFY2(entry.answer.startsWith(QStringLiteral("机器人回答 200")), qPrintable(entry.answer));
    QVERIFY2(entry.answerBody.contains(QStringLiteral("\"vote\": \"A\"")),
             qPrintable(entry.answerBody));

    // Its result card arrives in the channel.
    QTRY_COMPARE(channel->messageCount(), 2);
    QVERIFY(findNode(QAccessible::queryAccessibleInterface(channel->canvas()), QAccessible::Heading,
                     QStringLiteral("周末团建时间投票结果")));
}

QTEST_MAIN(TstBotLoop)
#include "tst_bot_loop.moc"
