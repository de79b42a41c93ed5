#include <cmath>
#include <map>

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <Qsci/qsciscintilla.h>

#include "../base/await_task.h"
#include "card/json_text.h"
#include "base/sp_service.h"
#include "editor/data/data_pane.h"
#include "editor/preview/card_preview_widget.h"
#include "editor/screen/screen_tab_bar.h"
#include "editor/home_controller.h"
#include "editor/home_view.h"
#include "editor/json_pane/json_editor.h"
#include "editor/json_pane/pane_assist.h"
#include "render/card_canvas.h"

// The JSON pane on the real screen: errors marked at their token, a fix as one step of the
// card's history, and the pane and the preview pointing at the same block.
class TestPaneLink : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void previewSelectionSelectsTheBlockText();
    void caretShowsTheBlockHoverWithoutScrolling();
    void errorIsMarkedAtItsTokenAndFixedInOneStep();
    void aStrayWordIsReadableOnAndOffTheCaretLine();
    void contextMenuUndoIsTheCardsHistory_data();
    void contextMenuUndoIsTheCardsHistory();
    void contextMenuUndoTakesTheTypingFirst();
    void selectingABlockShowsTheLineStarts_data();
    void selectingABlockShowsTheLineStarts();

private:
    // The menu a right click on pane opens, and its entry of QScintilla's source text.
    QMenu* rightClick(JsonEditor* pane) {
        QWidget* viewport = pane->editor()->viewport();
        const QPoint at(40, 40);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
        QCoreApplication::sendEvent(viewport, &event);
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    }
    static QAction* entry(QMenu* menu, const char* source) {
        const QString text = QCoreApplication::translate("QsciScintilla", source);
        for (QAction* a : menu->actions())
            if (a->text() == text)
                return a;
        return nullptr;
    }
    QScrollBar* previewScroll() const {
        return m_view->preview()->findChild<QScrollArea*>()->verticalScrollBar();
    }
    QsciScintilla* text() const { return m_view->jsonEditor()->editor(); }

    QTemporaryDir m_home;
    QTemporaryDir m_assets;
    std::unique_ptr<HomeController> m_controller;
    std::unique_ptr<HomeView> m_view;
};

namespace {

// A card of many text blocks, the fourth a column holding one more.
QByteArray longCard() {
    QByteArray children;
    for (int i = 0; i < 60; ++i) {
        if (i)
            children += ',';
        children +=
            i == 3 ? R"({"type":"column","children":[{"type":"text","param":{"text":"inner"}}]})"
                   : R"({"type":"text","param":{"text":"block )" + QByteArray::number(i) + R"("}})";
    }
    return R"({"type":"column","children":[)" + children + "]}";
}

} // namespace

void TestPaneLink::initTestCase() {
    qputenv("HV_CARD_EDITOR_HOME", m_home.path().toUtf8());
    qputenv("HV_CARD_EDITOR_ASSETS", m_assets.path().toUtf8());
    QDir(m_assets.path()).mkpath("json/child");
    QFile start(m_assets.filePath("json/vote_start.json"));
    QVERIFY(start.open(QIODevice::WriteOnly));
    start.write(longCard());
    start.close();
    awaitTask(SpService::instance()._initializedFuture());
}

void TestPaneLink::init() {
    // Each test starts on the card's text, whichever tab the one before left open.
    awaitTask(SpService::instance().setInt(SP::paneTab, 0));
    m_controller = std::make_unique<HomeController>();
    m_controller->onInit();
    m_view = std::make_unique<HomeView>(*m_controller);
    m_view->resize(1400, 700);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    QTRY_COMPARE(m_view->preview()->rowCount(), 60);
}

void TestPaneLink::cleanup() {
    m_view.reset();
    m_controller.reset();
}

void TestPaneLink::previewSelectionSelectsTheBlockText() {
    DynamicWidget* preview = m_view->preview();
    for (const int row : {40, 3}) {
        const QPointF at = preview->toCanvas(row, preview->row(row)->baseRect()).center();
        const int scrolled = previewScroll()->value();
        QTest::mouseClick(preview->canvas(), Qt::LeftButton, Qt::NoModifier, at.toPoint());
        QCOMPARE(preview->selectIndex(), row);
        const QString selected = text()->selectedText();
        const QString expected = row == 40 ? "\"block 40\"" : "\"inner\"";
        QVERIFY2(selected.startsWith('{') && selected.endsWith('}') && selected.contains(expected),
                 qPrintable(selected));
        int line = 0;
        int index = 0;
        text()->getCursorPosition(&line, &index);
        const int first = text()->firstVisibleLine();
        const int shown = int(text()->SendScintilla(QsciScintilla::SCI_LINESONSCREEN));
        QVERIFY2(line >= first && line <= first + shown, qPrintable(QString::number(line)));
        // The preview stays where the author clicked.
        QCOMPARE(previewScroll()->value(), scrolled);
    }
}

void TestPaneLink::caretShowsTheBlockHoverWithoutScrolling() {
    DynamicWidget* preview = m_view->preview();
    const QString all = text()->text();
    const int scrolled = previewScroll()->value();
    const auto caretAt = [&](const QString& needle) {
        const long offset = long(all.left(int(all.indexOf(needle))).toUtf8().size()) + 2;
        text()->SendScintilla(QsciScintilla::SCI_SETEMPTYSELECTION, (unsigned long)offset);
    };
    caretAt("block 50");
    QTRY_VERIFY(preview->row(50)->hover().hovering());
    caretAt("inner");
    QTRY_VERIFY(preview->row(3)->hover().hovering());
    QVERIFY(!preview->row(50)->hover().hovering());
    // Between the blocks: no block.
    text()->SendScintilla(QsciScintilla::SCI_SETEMPTYSELECTION, 0UL);
    QTRY_VERIFY(!preview->row(3)->hover().hovering());
    QCOMPARE(previewScroll()->value(), scrolled);
}

void TestPaneLink::errorIsMarkedAtItsTokenAndFixedInOneStep() {
    JsonEditor* pane = m_view->jsonEditor();
    QString card = pane->text();
    card.replace("{\n      \"type\": \"text\",\n      \"param\": {\n        \"text\": \"block 7\"",
                 "{\n      \"type\": \"ic_title\",\n      \"param\": {\n        \"line\": \"2\",\n"
                 "        \"text\": \"block 7\"");
    pane->setTextAsTyped(card);
    pane->flush();
    const auto& marks = pane->assist()->marks();
    QVERIFY(!marks.empty());
    const PaneAssist::Mark& error = marks.front();
    QVERIFY(error.error);
    const QByteArray bytes = pane->text().toUtf8();
    QCOMPARE(bytes.mid(int(error.span.begin), int(error.span.end - error.span.begin)),
             QByteArray("\"2\""));
    QVERIFY2(pane->errorText().startsWith("children[7].param.line"), qPrintable(pane->errorText()));
    QVERIFY(error.fix);

    const int steps = m_controller->history().undoCount();
    auto* fix = pane->findChild<QToolButton*>(QStringLiteral("jsonFix"));
    QVERIFY(fix && fix->isVisible());
    fix->click();
    QVERIFY(pane->errorText().isEmpty());
    QVERIFY(m_controller->showMap()->at("children")[7]["param"]["line"] == Json(2));
    QCOMPARE(m_controller->history().undoCount(), steps + 1);
}

namespace {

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

} // namespace

// A word that is no JSON value is what an author has just typed, on the line the caret is
// on: it must show there as well as once the caret has left.
void TestPaneLink::aStrayWordIsReadableOnAndOffTheCaretLine() {
    QsciScintilla* pane = text();
    pane->setText(QStringLiteral("{\"type\": oops,\n\"param\": {}}"));
    // The caret line is drawn while the pane has the focus.
    m_view->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_view.get()));
    pane->setFocus();
    QTRY_VERIFY(pane->hasFocus());
    const long from = long(QByteArray(R"({"type": )").size());
    const long to = from + 4;
    for (const int caretLine : {0, 1}) {
        pane->setCursorPosition(caretLine, caretLine == 0 ? 14 : 0);
        QCoreApplication::processEvents();
        const QImage shot = pane->viewport()->grab().toImage();
        const auto x = [&](long pos) {
            return int(pane->SendScintilla(QsciScintilla::SCI_POINTXFROMPOSITION, 0UL, pos));
        };
        const int top = int(pane->SendScintilla(QsciScintilla::SCI_POINTYFROMPOSITION, 0UL, from));
        const int height = int(pane->SendScintilla(QsciScintilla::SCI_TEXTHEIGHT, 0UL));
        // The word's own background is the colour its box holds most; the letters are what
        // stands out from it the most.
        std::map<QRgb, int> counts;
        for (int py = top; py < top + height; ++py)
            for (int px = x(from); px < x(to); ++px)
                ++counts[shot.pixel(px, py)];
        QVERIFY(!counts.empty());
        const QRgb background =
            std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                return a.second < b.second;
            })->first;
        double best = 1;
        for (const auto& [colour, n] : counts)
            best = std::max(best, contrast(colour, background));
        QVERIFY2(best >= 4.5, qPrintable(QStringLiteral("line %1: contrast %2 on %3")
                                             .arg(caretLine)
                                             .arg(best)
                                             .arg(QColor(background).name())));
    }
}

// An edit that reached the card empties QScintilla's own undo buffer; the pane's menu undoes
// and redoes the card's history as Ctrl+Z and Ctrl+Shift+Z do, in the card's text and in
// the data sets' (one history), and shows those keys.
void TestPaneLink::contextMenuUndoIsTheCardsHistory_data() {
    QTest::addColumn<bool>("data");
    QTest::newRow("card") << false;
    QTest::newRow("data") << true;
}

void TestPaneLink::contextMenuUndoIsTheCardsHistory() {
    QFETCH(bool, data);
    JsonEditor* pane = data ? m_view->dataPane()->editor() : m_view->jsonEditor();
    if (data)
        m_view->paneTabs()->setCurrentIndex(1);
    QCoreApplication::processEvents();
    const QString before = pane->text();
    const QString edited = data ? QStringLiteral("{\"一\": {\"title\": \"T\"}}")
                                : QString(before).replace(QStringLiteral("block 7"), QStringLiteral("第七块"));
    pane->setTextAsTyped(edited);
    pane->flush();
    QVERIFY(m_controller->canUndo());
    QVERIFY(!pane->editor()->isUndoAvailable());

    QMenu* menu = rightClick(pane);
    QVERIFY(menu);
    QAction* undo = entry(menu, "&Undo");
    QAction* redo = entry(menu, "&Redo");
    QVERIFY(undo && redo);
    QVERIFY(undo->isEnabled());
    QVERIFY(!redo->isEnabled());
    QCOMPARE(undo->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Z));
    QCOMPARE(redo->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    undo->trigger();
    menu->close();
    QCoreApplication::processEvents();
    QVERIFY(pane->text() != edited);
    QVERIFY(!m_controller->canUndo());

    menu = rightClick(pane);
    QVERIFY(menu);
    QVERIFY(!entry(menu, "&Undo")->isEnabled());
    redo = entry(menu, "&Redo");
    QVERIFY(redo->isEnabled());
    redo->trigger();
    menu->close();
    QCoreApplication::processEvents();
    QCOMPARE(pane->text(), edited);
    QVERIFY(m_controller->canUndo());
}

// Typing still in the pause is undone first, as Ctrl+Z does: the card's step stays.
void TestPaneLink::contextMenuUndoTakesTheTypingFirst() {
    JsonEditor* pane = m_view->jsonEditor();
    const QString shown = pane->text();
    pane->setTextAsTyped(QString(shown).replace(QStringLiteral("block 7"), QStringLiteral("b7")));
    pane->flush();
    const QString step = pane->text();
    QVERIFY(m_controller->canUndo());
    pane->editor()->setCursorPosition(0, 0);
    pane->editor()->insert(QStringLiteral(" "));
    QVERIFY(pane->hasOwnEdits());
    QMenu* menu = rightClick(pane);
    QVERIFY(menu);
    QAction* undo = entry(menu, "&Undo");
    QVERIFY(undo && undo->isEnabled());
    undo->trigger();
    menu->close();
    QCoreApplication::processEvents();
    QCOMPARE(pane->text(), step);
    QVERIFY(m_controller->canUndo());
}

// A block chosen in the preview or in the compare view is selected in the text: the lines
// show from their start (a long line in the block, or a view scrolled sideways before, does
// not cut off their first characters), unless the selection itself lies further right than
// the view reaches (a card typed on one line).
void TestPaneLink::selectingABlockShowsTheLineStarts_data() {
    QTest::addColumn<bool>("oneLine");
    QTest::addColumn<bool>("scrolledBefore");
    QTest::addColumn<int>("block");
    QTest::newRow("the long line's block") << false << false << 1;
    QTest::newRow("the block after the long line") << false << false << 2;
    QTest::newRow("scrolled sideways before") << false << true << 0;
    QTest::newRow("one line: the selection needs the scroll") << true << false << 2;
}

void TestPaneLink::selectingABlockShowsTheLineStarts() {
    QFETCH(bool, oneLine);
    QFETCH(bool, scrolledBefore);
    QFETCH(int, block);
    const QString longText = QStringLiteral("本季度团建定在六月下旬，两天一晚。").repeated(12);
    const QString card = QStringLiteral(R"({"type":"column","children":[)"
                                        R"({"type":"text","param":{"text":"first"}},)"
                                        R"({"type":"text","param":{"text":"%1","type":0}},)"
                                        R"({"type":"text","param":{"text":"third"}}]})")
                             .arg(longText);
    JsonEditor* pane = m_view->jsonEditor();
    QsciScintilla* view = pane->editor();
    if (oneLine) {
        // The author's own text stays as typed.
        pane->setTextAsTyped(card);
        pane->flush();
    } else {
        m_controller->changgeRoot(parseCardText(card.toStdString()));
    }
    QCoreApplication::processEvents();
    QCOMPARE(m_controller->showMap()->at("children").size(), std::size_t(3));
    if (scrolledBefore) {
        view->SendScintilla(QsciScintilla::SCI_SETXOFFSET, 300);
        QVERIFY(view->SendScintilla(QsciScintilla::SCI_GETXOFFSET) > 0);
    }
    QVERIFY(pane->selectBlock(block));
    QCoreApplication::processEvents();
    const long offset = view->SendScintilla(QsciScintilla::SCI_GETXOFFSET);
    const long caret = view->SendScintilla(QsciScintilla::SCI_GETCURRENTPOS);
    const long anchor = view->SendScintilla(QsciScintilla::SCI_GETANCHOR);
    const auto x = [view](long position) {
        return int(view->SendScintilla(QsciScintilla::SCI_POINTXFROMPOSITION, 0UL, position));
    };
    const int width = view->viewport()->width();
    QVERIFY(view->hasSelectedText());
    if (!oneLine) {
        QCOMPARE(offset, 0L);
    } else {
        QVERIFY(offset > 0);
        // What is selected is in view: its end, where the caret is.
        QVERIFY2(x(caret) >= 0 && x(caret) <= width, qPrintable(QString::number(x(caret))));
        QVERIFY(anchor < caret);
    }
}

QTEST_MAIN(TestPaneLink)
#include "tst_pane_link.moc"
