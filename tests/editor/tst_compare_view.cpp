// "文件" → "比较…": the card file as last committed (a real git repository), the card
// changed in the editor, the changes listed in the words of `hv-card diff` in the screen's
// language, a chosen change marked in the picture and selected in the JSON pane, and the
// card untouched throughout; equal cards; cards with data; panes whose text does not read;
// Escape from everywhere; the mark of a removed block clear of every block; rows that read
// when chosen.

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <Qsci/qsciscintilla.h>

#include <cmath>
#include <map>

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

// The vote card's first blocks: a coloured title straight above a line list and a text.
const char* const kVoteBlocks[] = {
    R"({"type":"vo_title","param":{"text":"夏季团建目的地投票","type":0,"bg":3}})",
    R"({"type":"tit_text","param":{"list":[{"title":"发起人：","text":"行政部","type":1}]}})",
    R"({"type":"text","param":{"text":"本季度团建定在6月下旬，两天一晚。","type":0,"line":0}})",
    R"({"type":"hin_text","param":{"title":"截止","text":"11:30"}})"};

Json voteCard(int without) {
    std::string text = R"({"type":"column","children":[)";
    bool first = true;
    for (int i = 0; i < int(std::size(kVoteBlocks)); ++i) {
        if (i == without)
            continue;
        text += (first ? "" : ",") + std::string(kVoteBlocks[i]);
        first = false;
    }
    return parseCardText(text + "]}");
}

double luminance(QRgb c) {
    const auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

double contrast(QRgb a, QRgb b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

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
    void removedMarkClearOfBlocks_data();
    void removedMarkClearOfBlocks();
    void chosenRowsRead_data();
    void chosenRowsRead();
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

void TestCompareView::removedMarkClearOfBlocks_data() {
    QTest::addColumn<int>("removed");
    QTest::newRow("under the title") << 1;
    QTest::newRow("the first block") << 0;
    QTest::newRow("between two texts") << 2;
    QTest::newRow("the last block") << 3;
}

// Choosing a removed block marks where it stood in the current card: every pixel the mark
// changes there lies outside the current card's blocks, so none of their text is covered.
void TestCompareView::removedMarkClearOfBlocks() {
    QFETCH(int, removed);
    using Side = CardDiffPicture::Side;
    CompareView view(compareSourceName(CompareSource::homeFile), voteCard(-1), voteCard(removed));
    view.resize(view.preferredWidth(), 700);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QCOMPARE(view.diff().blocks.size(), std::size_t(1));
    QCOMPARE(view.diff().blocks[0].kind, carddiff::BlockKind::removed);
    CompareCanvas* canvas = view.canvas();
    QVERIFY(canvas);
    const QImage unmarked = canvas->grab().toImage();
    view.chooseRow(0);
    QCOMPARE(canvas->marked(), 0);
    const QImage marked = canvas->grab().toImage();
    QCOMPARE(marked.size(), unmarked.size());
    const double ratio = marked.devicePixelRatio();

    CardDiffPicture& picture = canvas->picture();
    const std::size_t blocks = picture.card(Side::after).root().children().size();
    const double sideLeft = picture.blockRect(Side::after, 0).left();
    int changed = 0;
    for (int y = 0; y < marked.height(); ++y)
        for (int x = int(sideLeft * ratio); x < marked.width(); ++x) {
            if (marked.pixel(x, y) == unmarked.pixel(x, y))
                continue;
            ++changed;
            const QPointF at(x / ratio, y / ratio);
            for (std::size_t i = 0; i < blocks; ++i)
                QVERIFY2(!picture.blockRect(Side::after, i).contains(at),
                         qPrintable(QStringLiteral("the mark covers block %1 at %2, %3")
                                        .arg(i)
                                        .arg(at.x())
                                        .arg(at.y())));
        }
    QVERIFY2(changed > 100, "the place is marked");
}

void TestCompareView::chosenRowsRead_data() {
    QTest::addColumn<bool>("focused");
    QTest::newRow("the list has the focus") << true;
    QTest::newRow("the focus is elsewhere") << false;
}

// Every row of the change list, of every kind of change, reads at 4.5 : 1 or better, chosen
// or not: its letters against the row's own background, on the pixels.
void TestCompareView::chosenRowsRead() {
    QFETCH(bool, focused);
    // A text changed, a hint line moved, a text removed, a divider added.
    const Json before = parseCardText(R"({"type":"column","children":[
      {"type":"title","param":{"text":"午餐"}},
      {"type":"text","param":{"text":"今天中午吃什么？","type":0}},
      {"type":"hin_text","param":{"title":"截止","text":"11:30"}},
      {"type":"text","param":{"text":"不再提供","type":0}}]})");
    const Json after = parseCardText(R"({"type":"column","children":[
      {"type":"hin_text","param":{"title":"截止","text":"11:30"}},
      {"type":"title","param":{"text":"午餐"}},
      {"type":"text","param":{"text":"今天晚上吃什么？","type":0}},
      {"type":"divider"}]})");
    CompareView view(compareSourceName(CompareSource::homeFile), before, after);
    auto* elsewhere = new QPushButton(QStringLiteral("别处"), &view);
    view.resize(view.preferredWidth(), 700);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&view));
    QListWidget* list = view.changeList();
    QSet<carddiff::BlockKind> kinds;
    for (const auto& block : view.diff().blocks)
        kinds.insert(block.kind);
    QCOMPARE(kinds.size(), 4);

    // The letters are what stands out most from the colour the row holds most.
    const auto readability = [&](int row) {
        const QImage shot = list->viewport()->grab().toImage();
        const double r = shot.devicePixelRatio();
        const QRect rect = list->visualItemRect(list->item(row));
        std::map<QRgb, int> counts;
        for (int y = int(rect.top() * r); y < int((rect.bottom() + 1) * r); ++y)
            for (int x = int(rect.left() * r); x < int((rect.right() + 1) * r); ++x)
                ++counts[shot.pixel(x, y)];
        const QRgb background =
            std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                return a.second < b.second;
            })->first;
        double best = 1;
        for (const auto& [colour, n] : counts)
            best = std::max(best, contrast(colour, background));
        return std::pair{best, background};
    };
    for (int row = 0; row < list->count(); ++row) {
        list->clearSelection();
        list->setCurrentItem(nullptr);
        QCoreApplication::processEvents();
        const auto [plain, plainBackground] = readability(row);
        QVERIFY2(plain >= 4.5, qPrintable(QStringLiteral("row %1: %2 on %3")
                                              .arg(row)
                                              .arg(plain)
                                              .arg(QColor(plainBackground).name())));
        view.chooseRow(row);
        (focused ? static_cast<QWidget*>(list) : elsewhere)->setFocus();
        QTRY_COMPARE(list->hasFocus(), focused);
        QVERIFY(list->item(row)->isSelected());
        const auto [chosen, chosenBackground] = readability(row);
        QVERIFY2(chosen >= 4.5, qPrintable(QStringLiteral("chosen row %1: %2 on %3")
                                               .arg(row)
                                               .arg(chosen)
                                               .arg(QColor(chosenBackground).name())));
        // A chosen row shows as chosen.
        QVERIFY(chosenBackground != plainBackground);
    }
}

QTEST_MAIN(TestCompareView)
#include "tst_compare_view.moc"
