// "文件" → "比较…": the card file as last committed (a real git repository), the card
// changed in the editor, the changes listed in the words of `hv-card diff` in the screen's
// language, a chosen change marked in the picture and selected in the JSON pane, and the
// card untouched throughout; equal cards; cards with data; panes whose text does not read;
// Escape from everywhere.

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <Qsci/qsciscintilla.h>

#include "base/message_keys.h"
#include "card/json_text.h"
#include "editor/compare/compare_mode.h"
#include "editor/compare/compare_source.h"
#include "editor/compare/compare_view.h"
#include "editor/data/data_pane.h"
#include "editor/json_pane/json_editor.h"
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

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A title whose colour is a placeholder for a number, a repetition, and a line after it.
const QByteArray kTemplate = R"({"type":"column","children":[
  {"type":"vo_title","param":{"text":"${title}","bg":"${bg}"}},
  {"$data":"${options}","type":"text","param":{"text":"${name}"}},
  {"type":"text","param":{"text":"截止：${deadline}"}}]}
)";
const QByteArray kTemplateData = R"({"进行中":{"title":"团建","bg":1,"deadline":"周五",
  "options":[{"name":"莫干山"},{"name":"千岛湖"}]}})";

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
    void initTestCase() {
        usePrivateProfile(m_home);
        setCurrentLocale(AppLocale{QStringLiteral("zh"), QStringLiteral("CN"), {}});
    }
    void cleanup() { m_screen.close(); }
    void lastCommitted();
    void equalCards_data();
    void equalCards();
    void cardsWithData();
    void lastGoodCard();
    void escapeFromPanes_data();
    void escapeFromPanes();
    void englishSystem();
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
    QCOMPARE(list->item(0)->text(), QStringLiteral("改动 children[1] text\n"
                                                   "    param.text: \"投票\" → \"投票（改）\""));
    QCOMPARE(list->item(1)->text(), QStringLiteral("删除 children[2] divider"));
    QVERIFY(!compareView->notes()->isVisible());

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

// Nothing to list: the view says so, and nothing a row or the focus asks for marks or
// selects anything (a row without a change is no change).
void TestCompareView::equalCards_data() {
    QTest::addColumn<bool>("otherFile");
    QTest::newRow("the file on disk, just saved") << false;
    QTest::newRow("another card file, an identical copy") << true;
}

void TestCompareView::equalCards() {
    QFETCH(bool, otherFile);
    QTemporaryDir dir;
    const QString path = dir.filePath("lunch.json");
    QVERIFY(writeFile(path, kCommitted));
    HomeView& view = m_screen.open();
    QVERIFY(view.fileMenu()->openPath(path));
    view.jsonEditor()->setTextAsTyped(kEdited);
    view.jsonEditor()->flush();
    view.fileMenu()->save(); // Ctrl+S
    QVERIFY(!view.controller().isModified());
    QVERIFY(QFile::copy(path, dir.filePath("copy.json")));

    CompareMode* mode = view.compareMode();
    QSignalSpy chosen(mode, &CompareMode::currentBlockChosen);
    QVERIFY(awaitTask(otherFile ? mode->compareWith(CompareSource::otherFile, dir.filePath("copy.json"))
                                : mode->compareWith(CompareSource::homeFile)));
    CompareView* compareView = mode->view();
    QVERIFY(compareView->diff().same());
    QListWidget* list = compareView->changeList();
    QCOMPARE(list->count(), 1);
    QCOMPARE(list->item(0)->text(), QStringLiteral("没有改动"));
    // The empty list takes the focus; a key walks it; rows are chosen that are and are not.
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Up);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    for (const int row : {0, 1, 7, -1, -3})
        compareView->chooseRow(row);
    QCoreApplication::processEvents();
    QVERIFY(mode->active());
    QCOMPARE(chosen.count(), 0);
    QVERIFY(compareView->canvas());
    QCOMPARE(compareView->canvas()->marked(), -1);
    QVERIFY(compareView->canvas()->markedRects().empty());
}

// A card whose placeholders stand for numbers is compared filled with the data set the
// editor fills in (drawn, its blocks led back to the card as written), or as written,
// in words.
void TestCompareView::cardsWithData() {
    QTemporaryDir dir;
    const QString path = dir.filePath("vote.json");
    QVERIFY(writeFile(path, kTemplate));
    QVERIFY(writeFile(dir.filePath("vote.data.json"), kTemplateData));
    HomeView& view = m_screen.open();
    QVERIFY(view.fileMenu()->openPath(path));
    QString text = QString::fromUtf8(kTemplate);
    text.replace(QStringLiteral("截止："), QStringLiteral("截止日期："));
    view.jsonEditor()->setTextAsTyped(text);
    view.jsonEditor()->flush();

    CompareMode* mode = view.compareMode();
    QVERIFY(awaitTask(mode->compareWith(CompareSource::homeFile)));
    CompareView* compareView = mode->view();
    QVERIFY(compareView->comparesFilled());
    QVERIFY(compareView->filledChoice()->isChecked());
    QCOMPARE(compareView->filledChoice()->text(), QStringLiteral("填入数据组“进行中”后的卡片"));
    QVERIFY2(compareView->canvas(), "the filled cards are drawn");
    QListWidget* list = compareView->changeList();
    QCOMPARE(list->count(), 1);
    QCOMPARE(list->item(0)->text(), QStringLiteral("改动 children[3] text\n"
                                                   "    param.text: \"截止：周五\" → \"截止日期：周五\""));
    // The filled card's fourth block is the third block of the card as written.
    QSignalSpy chosen(mode, &CompareMode::currentBlockChosen);
    compareView->chooseRow(0);
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(chosen.at(0).at(0).toInt(), 2);
    QVERIFY(view.jsonEditor()->editor()->selectedText().contains(QStringLiteral("截止日期")));

    // As written: the words still tell the change; the picture cannot be drawn, and says why.
    QTest::mouseClick(compareView->templateChoice(), Qt::LeftButton);
    QVERIFY(!compareView->comparesFilled());
    QVERIFY(!compareView->canvas());
    auto* note = compareView->findChild<QLabel*>(QStringLiteral("comparePictureNote"));
    QVERIFY(note && note->isVisible());
    QVERIFY2(note->text().startsWith(QStringLiteral("无法画出（children[0].param.bg")), qPrintable(note->text()));
    QCOMPARE(list->count(), 1);
    QCOMPARE(list->item(0)->text(), QStringLiteral("改动 children[2] text\n"
                                                   "    param.text: \"截止：${deadline}\" → \"截止日期：${deadline}\""));
    compareView->chooseRow(0);
    QCOMPARE(chosen.count(), 2);
    QCOMPARE(chosen.at(1).at(0).toInt(), 2);
    QTest::mouseClick(compareView->filledChoice(), Qt::LeftButton);
    QVERIFY(compareView->comparesFilled());
    QVERIFY(compareView->canvas());
}

// Text in a pane that does not read is not what is compared: the view says what is.
void TestCompareView::lastGoodCard() {
    QTemporaryDir dir;
    const QString path = dir.filePath("vote.json");
    QVERIFY(writeFile(path, kTemplate));
    QVERIFY(writeFile(dir.filePath("vote.data.json"), kTemplateData));
    HomeView& view = m_screen.open();
    QVERIFY(view.fileMenu()->openPath(path));
    view.jsonEditor()->setTextAsTyped(QStringLiteral(R"({"type":"column","children":[)"));
    view.controller().setDataText(QStringLiteral(R"({"进行中":)"));

    CompareMode* mode = view.compareMode();
    QVERIFY(awaitTask(mode->compareWith(CompareSource::homeFile)));
    CompareView* compareView = mode->view();
    QVERIFY(compareView->diff().same());
    QLabel* notes = compareView->notes();
    QVERIFY(notes->isVisible());
    const QStringList lines = notes->text().split('\n');
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines[0].startsWith(QStringLiteral("JSON 窗格里的文字读不成卡片（")), qPrintable(lines[0]));
    QVERIFY(lines[0].endsWith(QStringLiteral("），比较的是上次读成的卡片")));
    QVERIFY2(lines[1].startsWith(QStringLiteral("“数据”里的文字读不成数据组（")), qPrintable(lines[1]));
    QVERIFY(lines[1].endsWith(QStringLiteral("），填入的是上次读成的数据")));
    // As written, no data is filled in: only the card's note stays.
    compareView->compareFilled(false);
    QCOMPARE(notes->text(), lines[0]);
}

void TestCompareView::escapeFromPanes_data() {
    QTest::addColumn<QString>("where");
    QTest::newRow("the JSON pane") << QStringLiteral("json");
    QTest::newRow("the data pane") << QStringLiteral("data");
    QTest::newRow("the change list") << QStringLiteral("list");
    QTest::newRow("the leave button") << QStringLiteral("leave");
}

void TestCompareView::escapeFromPanes() {
    QFETCH(QString, where);
    QTemporaryDir dir;
    const QString path = dir.filePath("lunch.json");
    QVERIFY(writeFile(path, kCommitted));
    HomeView& view = m_screen.open();
    QVERIFY(view.fileMenu()->openPath(path));
    CompareMode* mode = view.compareMode();
    QVERIFY(awaitTask(mode->compareWith(CompareSource::homeFile)));
    QWidget* target = where == "json"   ? static_cast<QWidget*>(view.jsonEditor()->editor())
                      : where == "data" ? view.dataPane()->editor()->editor()
                      : where == "list" ? static_cast<QWidget*>(mode->view()->changeList())
                                        : mode->view()->leaveButton();
    target->setFocus();
    QTest::keyClick(target, Qt::Key_Escape);
    QVERIFY(!mode->active());
    QVERIFY(view.preview()->isVisible());
    QVERIFY(!view.jsonEditor()->editor()->isReadOnly());
    // Escape in a pane does its own work again.
    QTest::keyClick(view.jsonEditor()->editor(), Qt::Key_Escape);
    QVERIFY(!mode->active());
}

// On an English system the view speaks English, from the catalogue.
void TestCompareView::englishSystem() {
    setCurrentLocale(AppLocale{QStringLiteral("en"), QStringLiteral("US"), {}});
    const Json lunch = parseCardText(kCommitted.toStdString());
    Json supper = lunch;
    supper["children"][0]["param"]["text"] = "晚餐";
    CompareView changed(compareSourceName(CompareSource::homeFile), lunch, supper);
    CompareView same(compareSourceName(CompareSource::homeFile), lunch, lunch);
    setCurrentLocale(AppLocale{QStringLiteral("zh"), QStringLiteral("CN"), {}});
    QCOMPARE(changed.changeList()->item(0)->text(),
             QStringLiteral("changed children[0] title\n    param.text: \"午餐\" → \"晚餐\""));
    QCOMPARE(changed.leaveButton()->text(), QStringLiteral("Leave comparison"));
    QCOMPARE(same.changeList()->item(0)->text(), QStringLiteral("No changes"));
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
