// "文件" → "比较…" → the card file as last committed: a real git repository, the card
// changed in the editor, the changes listed in the words of `hv-card diff`, a chosen change
// marked in the picture and selected in the JSON pane, and the card untouched throughout.

#include <QAction>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <Qsci/qsciscintilla.h>

#include "base/message_keys.h"
#include "card/json_text.h"
#include "editor/compare/compare_mode.h"
#include "editor/compare/compare_source.h"
#include "editor/compare/compare_view.h"
#include "editor/json_editor.h"
#include "editor/screen/file_menu.h"
#include "editor/screen/left_pane.h"
#include "editor_screen.h"

namespace {

const QByteArray kCommitted = R"({"type":"column","children":[
  {"type":"title","param":{"text":"午餐"}},
  {"type":"text","param":{"text":"投票","type":0}},
  {"type":"divider"},
  {"type":"hin_text","param":{"title":"截止","text":"11:30"}}]}
)";
// The committed card with the text changed and the divider taken out.
const QString kEdited = QStringLiteral(R"({"type":"column","children":[
  {"type":"title","param":{"text":"午餐"}},
  {"type":"text","param":{"text":"投票（改）","type":0}},
  {"type":"hin_text","param":{"title":"截止","text":"11:30"}}]})");

bool git(const QString& dir, const QStringList& args) {
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start(QStringLiteral("git"),
            QStringList{"-c", "user.name=t", "-c", "user.email=t@t", "-c", "commit.gpgsign=false"} +
                args);
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

class TestCompareView : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    EditorScreen m_screen;

private slots:
    void initTestCase() { usePrivateProfile(m_home); }
    void cleanup() { m_screen.close(); }
    void lastCommitted();
    void withoutGitOnPathTheReasonIsSaid();
};

void TestCompareView::lastCommitted() {
    QTemporaryDir repo;
    QVERIFY(repo.isValid());
    QVERIFY(QDir(repo.path()).mkdir("cards"));
    const QString path = repo.filePath("cards/lunch.json");
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(kCommitted);
    }
    QVERIFY(git(repo.path(), {"init", "-q"}));
    QVERIFY(git(repo.path(), {"add", "cards/lunch.json"}));
    QVERIFY(git(repo.path(), {"commit", "-q", "-m", "lunch"}));

    HomeView& view = m_screen.open();
    HomeController& controller = view.controller();
    QVERIFY(view.fileMenu()->openPath(path));
    // Typed into the JSON pane.
    view.jsonEditor()->setTextAsTyped(kEdited);
    view.jsonEditor()->flush();
    const std::string edited = dumpCompact(*controller.showMap());
    QCOMPARE(edited, dumpCompact(parseCardText(kEdited.toStdString())));

    // "文件" → "比较…" → "上次提交的版本".
    QAction* compare = nullptr;
    for (QAction* action : view.fileMenu()->menu()->actions())
        if (action->text() == QStringLiteral("比较…"))
            compare = action;
    QVERIFY(compare);
    compare->trigger();
    CompareMode* mode = view.compareMode();
    QTRY_VERIFY(mode->chooser());
    QPushButton* lastCommit = nullptr;
    for (auto* button : mode->chooser()->findChildren<QPushButton*>())
        if (button->property("compareSource").toInt() == int(CompareSource::lastCommit))
            lastCommit = button;
    QVERIFY(lastCommit);
    QCOMPARE(lastCommit->text(), QStringLiteral("上次提交的版本"));
    QTest::mouseClick(lastCommit, Qt::LeftButton);
    QTRY_VERIFY(mode->active());

    CompareView* compareView = mode->view();
    QVERIFY(compareView->isVisible());
    QVERIFY(!view.preview()->isVisible());
    QVERIFY(!view.leftPane()->isVisible());
    QVERIFY(view.jsonEditor()->editor()->isReadOnly());

    // The changes in the words of hv-card diff; a removed block says so.
    QListWidget* list = compareView->changeList();
    QCOMPARE(list->count(), 2);
    QCOMPARE(list->item(0)->text(), QStringLiteral("changed  children[1] text\n"
                                                   "    param.text: \"投票\" → \"投票（改）\""));
    QCOMPARE(list->item(1)->text(), QStringLiteral("removed  children[2] divider"));

    // A click on the change: its blocks are marked in the picture, the current card's
    // block is selected in the JSON pane.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(0)).center());
    CompareCanvas* canvas = compareView->canvas();
    QVERIFY(canvas);
    QCOMPARE(canvas->marked(), 0);
    using Side = CardDiffPicture::Side;
    const auto& marks = canvas->markedRects();
    QCOMPARE(marks.size(), std::size_t(2));
    QCOMPARE(marks[0], canvas->picture().blockRect(Side::before, 1));
    QCOMPARE(marks[1], canvas->picture().blockRect(Side::after, 1));
    const Json selected = parseCardText(view.jsonEditor()->editor()->selectedText().toStdString());
    QCOMPARE(selected["param"]["text"].get<std::string>(), std::string("投票（改）"));

    // The removed block: marked where it stood in the current card, before the hint line.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(1)).center());
    QCOMPARE(canvas->marked(), 1);
    QCOMPARE(marks.size(), std::size_t(2));
    const double at = marks[1].center().y();
    QVERIFY(at > canvas->picture().blockRect(Side::after, 1).center().y());
    QVERIFY(at < canvas->picture().blockRect(Side::after, 2).center().y());

    // Nothing changes the card while comparing.
    view.undo();
    QCOMPARE(dumpCompact(*controller.showMap()), edited);

    QTest::mouseClick(compareView->leaveButton(), Qt::LeftButton);
    QVERIFY(!mode->active());
    QVERIFY(view.preview()->isVisible());
    QVERIFY(view.leftPane()->isVisible());
    QVERIFY(!view.jsonEditor()->editor()->isReadOnly());
    QCOMPARE(dumpCompact(*controller.showMap()), edited);
    QVERIFY(controller.isModified());

    // Escape leaves as well.
    QVERIFY(awaitTask(mode->compareWith(CompareSource::lastCommit)));
    QVERIFY(mode->active());
    QTest::keyClick(mode->view()->changeList(), Qt::Key_Escape);
    QVERIFY(!mode->active());
    QVERIFY(view.preview()->isVisible());
}

// No git on PATH (a Windows machine without Git for Windows): the reason, in words, and
// no program of that name is looked for anywhere else.
void TestCompareView::withoutGitOnPathTheReasonIsSaid() {
    QTemporaryDir empty;
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", empty.path().toUtf8());
    QString message;
    try {
        awaitTask(lastCommittedBytes(empty.filePath("card.json")));
    } catch (const CompareError& error) {
        message = error.message();
    }
    qputenv("PATH", path);
    QCOMPARE(message,
             translateWithArgs(
                 QStringLiteral("%s无法读取：找不到 git，请安装 git 并把它所在的文件夹加入 PATH"),
                 QStringList(translate(compareSourceName(CompareSource::lastCommit)))));
}

QTEST_MAIN(TestCompareView)
#include "tst_compare_view.moc"
