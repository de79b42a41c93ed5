// The editor comes back as it was left: after a kill without warning, after a restart,
// and a session file that cannot be used is kept aside and told about.

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <csignal>

#include <Qsci/qsciscintilla.h>

#include "editor_screen.h"

#include "base/sp_service.h"
#include "base/toast.h"
#include "card/json_text.h"
#include "editor/document/session_file.h"
#include "editor/home_controller.h"
#include "editor/home_view.h"
#include "editor/json_pane/json_editor.h"

class TstSessionRestore : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    RecordingToast m_toast;

    QString sessionPath() const { return m_home.filePath("session.json"); }

    // Each call a new editor on the same profile: a restart.
    EditorScreen open() {
        EditorScreen e;
        e.open({}, sessionPath());
        return e;
    }

private slots:
    void initTestCase() { usePrivateProfile(m_home); }
    void init() {
        QFile::remove(sessionPath());
        m_toast.shown.clear();
    }
    void cleanupTestCase() { Toast::install(nullptr); }

    // Runs the session typist with its arguments until it prints word, then waits `grace`
    // milliseconds and kills it without warning.
    static void killTypistAfter(const QStringList& args, const QByteArray& word, int grace) {
        QProcess typist;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        typist.setProcessEnvironment(env);
        typist.start(QCoreApplication::applicationDirPath() + "/session_typist", args);
        QVERIFY(typist.waitForStarted());
        QByteArray out;
        while (!out.contains(word)) {
            QVERIFY2(typist.waitForReadyRead(30000), "the typist did not do its part");
            out += typist.readAllStandardOutput();
        }
        if (grace > 0)
            QTest::qWait(grace);
        typist.kill(); // SIGKILL: no chance to write anything more
        typist.waitForFinished();
    }

    void killedEditorComesBackWithItsPaneAndCard() {
        killTypistAfter({}, "edited", 1000);
        if (QTest::currentTestFailed())
            return;

        EditorScreen e = open();
        const QString pane = e.view->jsonEditor()->text();
        QVERIFY2(pane.startsWith(
                     R"({"type":"column","children":[{"type":"text","param":{"text":"kept"}}]})"),
                 qPrintable(pane));
        QVERIFY(pane.endsWith(",{\"type\":"));
        QCOMPARE(dumpCompact(*e.controller->showMap()),
                 std::string(
                     R"({"type":"column","children":[{"type":"text","param":{"text":"kept"}}]})"));
        // The text that did not parse is shown with its error, and nothing was lost.
        QTRY_VERIFY(!e.view->jsonEditor()->errorText().isEmpty());
        // Nothing to undo yet: the restored text is where the pane starts.
        QVERIFY(!e.view->undoButton()->isEnabled());
        QCOMPARE(e.view->preview()->rowCount(), 1);
    }

    // Killed the moment "保存" returned: the card comes back as what its file holds, not
    // marked modified.
    void killedRightAfterSavingComesBackUnmodified() {
        const QString file = m_home.filePath("saved.json");
        {
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(R"({"type":"column","children":[{"type":"text","param":{"text":"one"}},)"
                      R"({"type":"text","param":{"text":"two"}}]})");
        }
        killTypistAfter({"save", file}, "saved", 0);
        if (QTest::currentTestFailed())
            return;
        EditorScreen e = open();
        const std::string two =
            R"({"type":"column","children":[{"type":"text","param":{"text":"two"}}]})";
        QCOMPARE(dumpCompact(*e.controller->showMap()), two);
        QFile saved(file);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(dumpCompact(parseCardText(saved.readAll().toStdString())), two);
        QCOMPARE(e.controller->homeFile(), QFileInfo(file).absoluteFilePath());
        QVERIFY(!e.controller->isModified());
        QVERIFY(!e.view->isWindowModified());
        QVERIFY(e.view->windowTitle().startsWith(QStringLiteral("saved.json")));

        // The file is known to hold the saved card: a neighbour written into its folder is
        // no change of it, also while the card has changes of its own.
        QSignalSpy onDisk(e.controller.get(), &HomeController::homeChangedOnDisk);
        e.controller->removeIndex(0);
        {
            QFile neighbour(m_home.filePath("neighbour.txt"));
            QVERIFY(neighbour.open(QIODevice::WriteOnly));
            neighbour.write("x");
        }
        QTest::qWait(500);
        QCOMPARE(onDisk.count(), 0);
        e.view->undo();
        QVERIFY(!e.controller->isModified());
        e.close();

        // Changed while the editor was not running: the unchanged card follows the file.
        const std::string three =
            R"({"type":"column","children":[{"type":"text","param":{"text":"three"}}]})";
        {
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(QByteArray::fromStdString(three));
        }
        EditorScreen again = open();
        QTRY_COMPARE(dumpCompact(*again.controller->showMap()), three);
        QVERIFY(!again.controller->isModified());
    }

    void restartBringsBackTabSavedEntryAndChanges() {
        std::string card;
        {
            EditorScreen e = open();
            QTRY_VERIFY(e.controller->showMap());
            awaitTask(e.controller->save());
            const auto list = awaitTask(e.controller->getSave());
            e.controller->changgeRoot(*e.controller->showMap(), int(list.size()) - 1,
                                      QString::fromStdString(*list.back().id));
            e.controller->removeIndex(0);
            e.view->tabBar()->setCurrentIndex(2);
            QVERIFY(e.controller->isModified());
            card = dumpCompact(*e.controller->showMap());
            // Closing writes the session at once.
        }
        EditorScreen e = open();
        QCOMPARE(dumpCompact(*e.controller->showMap()), card);
        QCOMPARE(e.view->tabBar()->currentIndex(), 2);
        QVERIFY(e.controller->saveIndex() >= 0);
        QVERIFY(!e.controller->saveId().isEmpty());
        QVERIFY(e.controller->isModified());
        QCOMPARE(e.view->jsonEditor()->text(), JsonEditor::format(e.controller->showMap().get()));
        QVERIFY(m_toast.shown.isEmpty());
    }

    // A card file given at start opens over the session's card, pane and preview alike, as
    // one step that Ctrl+Z takes back; the next save writes the file's card.
    void fileGivenAtStartOpensOverTheSession() {
        std::string sessionCard;
        {
            EditorScreen e = open();
            QTRY_VERIFY(e.controller->showMap());
            e.controller->removeIndex(0);
            sessionCard = dumpCompact(*e.controller->showMap());
        }
        const QString file = m_home.filePath("second.json");
        const std::string fileCard =
            R"({"type":"column","children":[{"type":"text","param":{"text":"second"}}]})";
        {
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(QByteArray::fromStdString(fileCard));
        }
        // As the application does it: the file opens after the session came back and before
        // the screen is made.
        EditorScreen e;
        e.open([&](HomeController& c) { c.openFile(file); }, sessionPath());
        JsonEditor* pane = e.view->jsonEditor();
        QCOMPARE(dumpCompact(*e.controller->showMap()), fileCard);
        QCOMPARE(dumpCompact(parseCardText(pane->text().toStdString())), fileCard);
        QCOMPARE(e.view->preview()->rowCount(), 1);
        QTest::qWait(2 * JsonEditor::kPauseMs);
        QCOMPARE(dumpCompact(*e.controller->showMap()), fileCard);
        QVERIFY(!e.controller->isModified());
        QVERIFY(e.view->windowTitle().startsWith(QStringLiteral("second.json")));
        e.view->undo();
        QCOMPARE(dumpCompact(*e.controller->showMap()), sessionCard);
        QCOMPARE(dumpCompact(parseCardText(pane->text().toStdString())), sessionCard);
        QCOMPARE(e.view->preview()->rowCount(),
                 int(e.controller->showMap()->at("children").size()));
    }

    void brokenSessionIsKeptAsideAndTheInitialCardLoads() {
        QFile file(sessionPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{\"version\":1,\"paneText\":\"x\",\"map\":{\"type\":\"col"); // cut short
        file.close();
        EditorScreen e = open();
        QTRY_VERIFY(e.controller->showMap());
        QCOMPARE(m_toast.shown.size(), 1);
        QVERIFY2(m_toast.shown.first().contains("无法读取"), qPrintable(m_toast.shown.first()));
        const QStringList aside = QDir(m_home.path()).entryList({"session.json.broken-*"});
        QCOMPARE(aside.size(), 1);
        QFile initial(QCoreApplication::applicationDirPath() + "/assets/json/vote_start.json");
        QVERIFY(initial.open(QIODevice::ReadOnly));
        QCOMPARE(dumpCompact(*e.controller->showMap()),
                 dumpCompact(parseCardText(initial.readAll().toStdString())));
    }
};

QTEST_MAIN(TstSessionRestore)
#include "tst_session_restore.moc"
