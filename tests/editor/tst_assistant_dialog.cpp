// "文件" → "接入 AI 助手…" on the real screen: the configuration is JSON that a reader other
// than its writer takes back, whatever the path holds (Windows backslashes, quotes, spaces,
// Chinese); it names the hv-card built beside the program, which runs; "复制" puts exactly
// it on the clipboard; a folder without hv-card is said in the dialog.

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include "editor_screen.h"

#include "base/message_keys.h"
#include "editor/screen/assistant_dialog.h"
#include "editor/screen/file_menu.h"
#include "../test_platform.h"

namespace {

// The command of the configuration, read back by Qt's JSON reader; fails the test on any
// other shape.
QString commandOf(const QString& snippet) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(snippet.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        qWarning("not JSON: %s\n%s", qPrintable(error.errorString()), qPrintable(snippet));
        return {};
    }
    const QJsonObject root = document.object();
    const QJsonObject servers = root.value(QStringLiteral("mcpServers")).toObject();
    const QJsonObject server = servers.value(QStringLiteral("hv-card")).toObject();
    if (root.size() != 1 || servers.size() != 1 || server.size() != 2 ||
        server.value(QStringLiteral("args")).toArray() != QJsonArray{QStringLiteral("mcp")}) {
        qWarning("not the configuration of hv-card mcp:\n%s", qPrintable(snippet));
        return {};
    }
    return server.value(QStringLiteral("command")).toString();
}

} // namespace

class TstAssistantDialog : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    RecordingToast m_toast;
    EditorScreen m_screen;

    QDialog* openFromMenu() {
        HomeView& v = m_screen.open();
        QAction* entry = nullptr;
        for (QAction* a : v.fileMenu()->menu()->actions())
            if (a->text() == QStringLiteral("接入 AI 助手…"))
                entry = a;
        if (!entry)
            return nullptr;
        entry->trigger();
        return v.window()->findChild<QDialog*>(QStringLiteral("assistantDialog"));
    }

private slots:
    void initTestCase() {
        usePrivateProfile(m_home);
        setCurrentLocale(AppLocale{QStringLiteral("zh"), QStringLiteral("CN"), QString()});
    }
    void cleanup() { m_screen.close(); }

    void pathIsQuoted_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("written");
        // Written out with escapes, not as raw strings: moc cannot read those.
        QTest::newRow("plain") << "/usr/bin/hv-card" << "\"/usr/bin/hv-card\"";
        QTest::newRow("windows") << "C:\\Program Files\\Hivora\\hv-card.exe"
                                 << "\"C:\\\\Program Files\\\\Hivora\\\\hv-card.exe\"";
        QTest::newRow("network share") << "\\\\server\\share\\hv-card.exe"
                                       << "\"\\\\\\\\server\\\\share\\\\hv-card.exe\"";
        QTest::newRow("quotes, spaces, Chinese")
            << QStringLiteral("/home/李雷/卡片 \"测试\"/hv-card")
            << QStringLiteral("\"/home/李雷/卡片 \\\"测试\\\"/hv-card\"");
        QTest::newRow("windows, quote") << "D:\\a \"b\"\\hv-card.exe"
                                        << "\"D:\\\\a \\\"b\\\"\\\\hv-card.exe\"";
    }
    void pathIsQuoted() {
        QFETCH(QString, program);
        QFETCH(QString, written);
        const QString snippet = AssistantDialog::configuration(program);
        QCOMPARE(commandOf(snippet), program);
        QVERIFY2(snippet.contains(QStringLiteral("\"command\": ") + written), qPrintable(snippet));
    }

    // The entry of the "文件" menu: the hv-card built beside this program, by its full path;
    // the configuration starts it; "复制" copies what is shown.
    void namesTheRealHvCard() {
        const QString expected = QDir::toNativeSeparators(
            hvtest::programFile(QCoreApplication::applicationDirPath(), QStringLiteral("hv-card")));
        QVERIFY2(QFileInfo(expected).isExecutable(), qPrintable(expected + " is not built"));
        QPointer<QDialog> dialog = openFromMenu();
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("接入 AI 助手"));
        auto* panel = dialog->findChild<AssistantDialog*>();
        QVERIFY(panel);
        QCOMPARE(panel->program(), expected);
        QVERIFY(panel->missing().isEmpty());
        QVERIFY(!dialog->findChild<QLabel*>(QStringLiteral("assistantMissing")));

        auto* root = QAccessible::queryAccessibleInterface(dialog);
        QAccessibleInterface* shown = findNode(root, QAccessible::EditableText, QStringLiteral("配置"));
        QVERIFY(shown);
        QCOMPARE(shown->text(QAccessible::Value), panel->snippet());
        auto* view = dialog->findChild<QPlainTextEdit*>(QStringLiteral("assistantSnippet"));
        QVERIFY(view && view->isReadOnly());
        // All of it in view, and nothing drawn over anything else: the wrapped texts get
        // the height they need.
        QCoreApplication::processEvents();
        QVERIFY(!view->verticalScrollBar()->isVisible());
        QList<QWidget*> parts;
        for (QWidget* w : panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (w->isVisible())
                parts << w;
        QVERIFY(parts.size() >= 5);
        for (QWidget* a : parts)
            for (QWidget* b : parts)
                QVERIFY2(a == b || !a->geometry().intersects(b->geometry()),
                         qPrintable(a->objectName() + " " + b->objectName()));
        QVERIFY(panel->geometry().bottom() < dialog->height());

        const QString command = commandOf(panel->snippet());
        QCOMPARE(command, expected);
        QProcess run;
        run.start(command, {QStringLiteral("--version")});
        QVERIFY(run.waitForFinished(20000));
        QCOMPARE(run.exitCode(), 0);
        QVERIFY2(run.readAllStandardOutput().startsWith("hv-card "), "not hv-card");

        QGuiApplication::clipboard()->clear();
        QVERIFY(pressNode(findNode(root, QAccessible::Button, QStringLiteral("复制"))));
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), panel->snippet());
        QVERIFY(m_toast.shown.contains(QStringLiteral("success:已复制！")));

        QVERIFY(pressNode(findNode(root, QAccessible::Button, QStringLiteral("关闭"))));
        QTRY_VERIFY(!dialog);
    }

    // No hv-card in the folder (nothing, a file that does not run, a folder of that name):
    // the dialog says so with the folder, and the configuration names the bare program.
    void saysWhenHvCardIsMissing_data() {
        QTest::addColumn<QString>("what");
        QTest::newRow("nothing") << "";
        QTest::newRow("not executable") << "file";
        QTest::newRow("a folder") << "folder";
    }
    void saysWhenHvCardIsMissing() {
        QFETCH(QString, what);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("hv-card"));
        if (what == QStringLiteral("file")) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("#!/bin/sh\n");
            file.close();
            QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
        } else if (what == QStringLiteral("folder")) {
            QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("hv-card")));
        }
        HomeView& v = m_screen.open();
        QPointer<QDialog> dialog = AssistantDialog::open(v.window(), folder.path());
        QVERIFY(dialog && dialog->isVisible());
        auto* panel = dialog->findChild<AssistantDialog*>();
        QVERIFY(panel);
        QVERIFY(panel->program().isEmpty());
        QVERIFY2(panel->missing().contains(QDir::toNativeSeparators(folder.path())) &&
                     panel->missing().contains(QStringLiteral("找不到 hv-card")),
                 qPrintable(panel->missing()));
        auto* said = dialog->findChild<QLabel*>(QStringLiteral("assistantMissing"));
        QVERIFY(said && said->isVisible());
        QCOMPARE(said->text(), panel->missing());
        QVERIFY(findNode(QAccessible::queryAccessibleInterface(dialog), QAccessible::StaticText,
                         panel->missing()));
        QCOMPARE(commandOf(panel->snippet()), QStringLiteral("hv-card"));
        dialog->reject();
        QTRY_VERIFY(!dialog);
    }
};

QTEST_MAIN(TstAssistantDialog)
#include "tst_assistant_dialog.moc"
