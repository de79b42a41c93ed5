// The whole editor screen on the offscreen platform: tabs, palette, templates, saved
// cards, the interactive preview's rows (select, delete, drag, replace picture), the JSON
// pane and the toasts of card buttons.

#include <QApplication>
#include <QDir>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include "../net/net_test_support.h"
#include <QToolButton>

#include <qcoro/qcorotask.h>

#include <Qsci/qsciscintilla.h>

#include "base/sp_service.h"
#include "base/toast.h"
#include "card/json_text.h"
#include "editor/preview/card_preview_widget.h"
#include "editor/screen/delete_notify.h"
#include "editor/home_controller.h"
#include "editor/home_view.h"
#include "editor/json_pane/json_editor.h"
#include "editor/json_pane/pane_assist.h"
#include "editor/screen/entry_buttons.h"
#include "editor/screen/screen_tab_bar.h"
#include "render/card_canvas.h"

namespace {

// QVERIFY inside this void helper only returns from the helper, so a failed open records the
// failure while the calling test goes on. Truncate makes a second write replace the earlier card
// whole.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// The text is spliced in as is, without JSON escaping, so callers pass plain text with no quote or
// backslash.
QByteArray textNode(const char* text) {
    return QByteArray(R"({"type":"text","param":{"text":")") + text + R"("}})";
}

// Joins the given nodes with commas under a column; for example, card({textNode("a"),
// textNode("b")}) gives {"type":"column","children":[a-node,b-node]}, and an empty list gives
// "children":[].
QByteArray card(std::initializer_list<QByteArray> children) {
    QByteArray out = R"({"type":"column","children":[)";
    bool first = true;
    for (const QByteArray& c : children) {
        if (!first)
            out += ',';
        out += c;
        first = false;
    }
    return out + "]}";
}

// An image node, used as the palette's second child file and as the image row in the replace-bar
// test.
const QByteArray kImageNode =
    R"({"type":"image","param":{"image":"http://127.0.0.1:1/none.jpg","type":0}})";

// One enabled button entry whose event method is spliced in; buttonToastsByMethod varies the
// method, and firstTapTarget finds the entry's view.
QByteArray buttonNode(const QByteArray& method) {
    return R"({"type":"button","param":{"list":[{"type":0,"text":"go","enable":1,"event":{"method":")" +
           method + R"(","param":{}}}]}})";
}

// The texts of the controller's children, in order ("a|b|c").
QString order(const HomeController& c) {
    // A child without param.text shows as "?"; a button node therefore reads as "t2|?".
    QStringList out;
    for (const Json& child : c.showMap()->at("children"))
        out << QString::fromStdString(child.at("param").value("text", std::string("?")));
    return out.join('|');
}

void press(QWidget* w, QPointF pos) {
    // Each position is rounded to whole pixels by toPoint before QTest delivers it.
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, pos.toPoint());
}
void release(QWidget* w, QPointF pos) {
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, pos.toPoint());
}
// A press then a release at the same point, with no move in between.
void click(QWidget* w, QPointF pos) {
    press(w, pos);
    release(w, pos);
}
void moveTo(QWidget* w, QPointF pos, Qt::MouseButtons buttons) {
    // Built by hand so the held buttons travel with the move: the changed button is NoButton, and
    // passing Qt::NoButton as buttons makes it a plain hover move.
    QMouseEvent e(QEvent::MouseMove, pos, w->mapToGlobal(pos), Qt::NoButton, buttons,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// A card view that takes taps (a button entry), searched depth first.
CardView* firstTapTarget(CardView& root) {
    // visit walks the whole tree; the !found guard keeps the first match, and nullptr comes back
    // when no view is both tappable and named like a button item.
    CardView* found = nullptr;
    root.visit([&](CardView& v) {
        if (!found && v.acceptsTaps() && QByteArray(v.viewName()).contains("ButtonItem"))
            found = &v;
    });
    return found;
}

} // namespace

// Runs the whole editor screen against temporary home and asset folders. Each test builds a fresh
// controller and view through open(), and the toasts it raises are read from m_toast.shown.
class TstHomeView : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    // Holds the palette, template and start-card files written in initTestCase and init.
    QTemporaryDir m_assets;
    RecordingToast m_toast;
    // Declared before m_view, so at destruction the view goes first; cleanup and open() also reset
    // the view before the controller because the view is built on a reference to it.
    std::unique_ptr<HomeController> m_controller;
    std::unique_ptr<HomeView> m_view;

    void setStartCard(const QByteArray& json) {
        // Overwrites the start card, so it has to run before open() for the new card to show.
        writeFile(m_assets.filePath("json/vote_start.json"), json);
    }

    // A fresh screen on a fresh controller, shown, with the start card in place.
    HomeView& open() {
        // The old view still refers to the old controller, so it is destroyed before that
        // controller is replaced.
        m_view.reset();
        m_controller = std::make_unique<HomeController>();
        // onInit runs before the view is built on the controller.
        m_controller->onInit();
        m_view = std::make_unique<HomeView>(*m_controller);
        // At 1400 pixels wide, screenShowsTheStartCardEverywhere expects a 330-pixel left pane and
        // a 560-pixel centre pane.
        m_view->resize(1400, 900);
        m_view->show();
        // A window that is not exposed only warns here; the test itself decides what fails.
        if (!QTest::qWaitForWindowExposed(m_view.get()))
            qWarning("window not exposed");
        // Lets posted work from showing the window run before the test touches the screen.
        QCoreApplication::processEvents();
        return *m_view;
    }

    DynamicWidget& preview() { return *m_view->preview(); }
    // The widget that takes the mouse events for the preview's rows.
    QWidget* canvas() { return preview().canvas(); }
    // The member pointer picks one of the row's rects (base, handle or delete), given in the row's
    // own coordinates; toCanvas maps it onto the canvas before the centre is taken.
    QPointF centreOf(int row, QRectF (EditRowView::*rect)() const) {
        EditRowView* r = preview().row(row);
        return preview().toCanvas(row, (r->*rect)()).center();
    }
    // A press alone selects; no release follows.
    void selectRow(int row) { press(canvas(), centreOf(row, &EditRowView::baseRect)); }

    // Drags row `from` by its handle so that its centre lands at canvas height y.
    void drag(int from, double y) {
        // The press lands on the handle, so the row is lifted by its handle rather than just
        // selected.
        const QPointF start = centreOf(from, &EditRowView::handleRect);
        press(canvas(), start);
        const QPointF end(start.x(), y);
        // A move halfway first, then the final move, so the drag sees the pointer travel in two
        // steps with the left button held.
        moveTo(canvas(), QPointF(start.x(), (start.y() + y) / 2), Qt::LeftButton);
        moveTo(canvas(), end, Qt::LeftButton);
        release(canvas(), end);
    }

private slots:
    void initTestCase() {
        // Both variables are set before any controller is made, pointing the app at the temporary
        // folders.
        qputenv("HV_CARD_EDITOR_HOME", m_home.path().toUtf8());
        qputenv("HV_CARD_EDITOR_ASSETS", m_assets.path().toUtf8());
        QDir(m_assets.path()).mkpath("json/child");
        QDir(m_assets.path()).mkpath("images");
        // Palette data: a first group whose two children point at text.json and image.json, then a
        // group with an empty icon and no children.
        writeFile(
            m_assets.filePath("json/data.json"),
            R"({"children":[{"icon":"g.png","text":"文本","children":[{"text":"正文","file":"text.json"},{"text":"图片","file":"image.json"}]},{"icon":"","text":"无图标","children":[]}]})");
        writeFile(m_assets.filePath("json/child/text.json"), textNode("new"));
        writeFile(m_assets.filePath("json/child/image.json"), kImageNode);
        // Three templates, one of which names missing.json, a file never written;
        // templateReplacesCardAndClearsSelection expects only two entries because of it.
        writeFile(
            m_assets.filePath("json/masterplate.json"),
            R"({"children":[{"text":"模版一","file":"t1.json"},{"text":"缺失","file":"missing.json"},{"text":"按钮","file":"t2.json"}]})");
        writeFile(m_assets.filePath("json/t1.json"), card({textNode("t1a"), textNode("t1b")}));
        // t2 has a text and a button, so loading it gives "t2|?".
        writeFile(m_assets.filePath("json/t2.json"), card({textNode("t2"), buttonNode("bot_api")}));
        // Blocks until the SpService store has finished initialising, before any test saves or
        // removes keys.
        awaitTask(SpService::instance()._initializedFuture());
    }

    void init() {
        // Every test starts from the card a|b|c, except where it writes its own card before
        // open().
        setStartCard(card({textNode("a"), textNode("b"), textNode("c")}));
        // Clears the saved cards, so each test starts with no saved entries.
        awaitTask(SpService::instance().remove(SP::userSaveMasterPlate));
        m_toast.shown.clear();
    }

    void cleanup() {
        // The view goes first for the same reason as in open().
        m_view.reset();
        m_controller.reset();
    }

    // Leaves no toast installed once the tests are over.
    void cleanupTestCase() { Toast::install(nullptr); }

    void screenShowsTheStartCardEverywhere() {
        HomeView& v = open();
        QCOMPARE(preview().rowCount(), 3);
        // The pane shows the controller's map formatted by JsonEditor::format, with two-space
        // indentation as the next check shows.
        QCOMPARE(v.jsonEditor()->text(), JsonEditor::format(m_controller->showMap().get()));
        QVERIFY(v.jsonEditor()->text().contains("\n  \"type\": \"column\""));
        QCOMPARE(v.copyButton()->toolTip(), QStringLiteral("复制Json"));
        QCOMPARE(v.clearButton()->text(), QStringLiteral("清空"));
        QCOMPARE(v.sendButton()->text(), QStringLiteral("发送到服务器"));
        QCOMPARE(v.saveButton()->text(), QStringLiteral("保存"));
        QCOMPARE(v.findChild<QWidget*>("leftPane")->width(), 330);
        QCOMPARE(v.findChild<QWidget*>("centrePane")->width(), 560);
    }

    void tabsSwitchOnClick() {
        HomeView& v = open();
        QCOMPARE(v.tabPages()->currentIndex(), 0);
        // Clicks tabs 1, 2 and then 0, and checks after each click that the page stack and the
        // controller's tab index both follow.
        for (int tab : {1, 2, 0}) {
            click(v.tabBar(), v.tabBar()->tabRect(tab).center());
            QCOMPARE(v.tabPages()->currentIndex(), tab);
            QCOMPARE(m_controller->tabController()->index, tab);
        }
    }

    void paletteAppendsToPreviewAndJson() {
        HomeView& v = open();
        // QTRY because the palette buttons appear only after the palette data has loaded.
        QTRY_COMPARE(v.paletteButtons().size(), 2);
        QSignalSpy reported(v.jsonEditor(), &JsonEditor::reported);
        // The first palette button appends the node from json/child/text.json, whose text is
        // "new".
        v.paletteButtons().at(0)->click();
        QTRY_COMPARE(preview().rowCount(), 4);
        QCOMPARE(order(*m_controller), QStringLiteral("a|b|c|new"));
        QTRY_VERIFY(v.jsonEditor()->text().contains("\"new\""));
        QCOMPARE(v.jsonEditor()->text(), JsonEditor::format(m_controller->showMap().get()));
        // Showing the controller's card is not an edit.
        QTest::qWait(JsonEditor::kPauseMs + 50);
        QCOMPARE(reported.count(), 0);
    }

    void templateReplacesCardAndClearsSelection() {
        HomeView& v = open();
        // A save index is set first, so the check below shows that loading a template resets it to
        // -1.
        m_controller->setSaveIndex(4);
        selectRow(1);
        QCOMPARE(preview().selectIndex(), 1);
        // The missing template gets no entry; the others keep their order.
        QTRY_VERIFY(v.templatesLoaded());
        QCOMPARE(v.templateEntries().size(), 2);
        // Entry 0 is the first template, since the missing one is skipped.
        QTest::mouseClick(v.templateEntries().at(0), Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(order(*m_controller), QStringLiteral("t1a|t1b"));
        QCOMPARE(m_controller->saveIndex(), -1);
        QTRY_COMPARE(preview().selectIndex(), -1);
        QCOMPARE(preview().rowCount(), 2);
    }

    void savedCardLoadsWithItsIndex() {
        HomeView& v = open();
        // The first save stores a|b|c; the card is then cut to b|c and stored as a second card, so
        // the second entry, at index 1, holds b|c.
        awaitTask(m_controller->save());
        m_controller->removeIndex(0);
        m_controller->setSaveIndex(-1); // saved as a second card
        awaitTask(m_controller->save());
        QTRY_COMPARE(v.savedEntries().size(), 2);
        // The card is emptied before the click, so the rows seen afterwards can only come from the
        // saved entry.
        m_controller->removeAll();
        QTest::mouseClick(v.savedEntries().at(1), Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(m_controller->saveIndex(), 1);
        QCOMPARE(order(*m_controller), QStringLiteral("b|c"));
        QCOMPARE(preview().rowCount(), 2);
    }

    void clearKeepsTheSelectedIndex() {
        HomeView& v = open();
        QTRY_COMPARE(v.paletteButtons().size(), 2);
        selectRow(1);
        // Clearing removes every row but leaves the select index at 1, pointing past the end until
        // rows come back.
        v.clearButton()->click();
        QCOMPARE(preview().rowCount(), 0);
        QCOMPARE(preview().selectIndex(), 1);
        // Two appends bring back a row at index 1, which picks up the kept selection.
        v.paletteButtons().at(0)->click();
        QTRY_COMPARE(preview().rowCount(), 1);
        v.paletteButtons().at(0)->click();
        QTRY_COMPARE(preview().rowCount(), 2);
        QCOMPARE(preview().selectIndex(), 1);
        // The frame is drawn again on the row at that index.
        const QImage shot = canvas()->grab().toImage();
        const QRectF content = preview().toCanvas(1, preview().row(1)->contentRect());
        // A horizontal line selectionInset below the content's top, where the frame's top edge is
        // drawn; the +0.5 rounds to the nearest pixel row.
        const int y = int(content.top() + rowmetrics::selectionInset + 0.5);
        int blue = 0;
        // Counts blue pixels over the 50 pixels from 10 to 60 past the content's left edge; more
        // than 10 counts as a drawn frame.
        for (int x = int(content.left() + 10); x < int(content.left() + 60); ++x) {
            const QColor c = shot.pixelColor(x, y);
            blue += c.blue() > 180 && c.red() < 150 ? 1 : 0;
        }
        QVERIFY2(blue > 10, qPrintable(QString::number(blue)));
    }

    void deleteRemovesTheSelectedRow() {
        HomeView& v = open();
        selectRow(1);
        // With row 1 selected, the delete slot is live: it removes "b" and clears the selection.
        click(canvas(), centreOf(1, &EditRowView::deleteRect));
        QCOMPARE(order(*m_controller), QStringLiteral("a|c"));
        QCOMPARE(preview().rowCount(), 2);
        QCOMPARE(preview().selectIndex(), -1);
        QVERIFY(!v.jsonEditor()->text().contains("\"b\""));
    }

    void deleteSlotIsInertWithoutSelection() {
        open();
        // With no selection, the same click leaves the card unchanged.
        click(canvas(), centreOf(1, &EditRowView::deleteRect));
        QCOMPARE(order(*m_controller), QStringLiteral("a|b|c"));
    }

    void dragReorders_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("target"); // the row whose bottom (or top) the drop passes
        QTest::addColumn<bool>("below");
        QTest::addColumn<QString>("expected");
        // For "first below the third", row 0 is dropped so its centre passes 2 pixels below row
        // 2's bottom, which gives b|c|a.
        QTest::newRow("first below the third") << 0 << 2 << true << "b|c|a";
        QTest::newRow("third to the top") << 2 << 0 << false << "c|a|b";
        QTest::newRow("dropped in place") << 1 << 1 << true << "a|b|c";
    }
    void dragReorders() {
        QFETCH(int, from);
        QFETCH(int, target);
        QFETCH(bool, below);
        QFETCH(QString, expected);
        open();
        const QRectF t = preview().toCanvas(target, preview().row(target)->contentRect());
        // Offset of the handle's centre from the top of the dragged row, used to turn a wanted row
        // position into a pointer position.
        const double grab =
            centreOf(from, &EditRowView::handleRect).y() - preview().toCanvas(from, QRectF()).top();
        // The dragged row's centre goes just past the target's edge.
        const double rowHalf = preview().row(from)->height() / 2;
        // The pointer y equals the row top plus grab, and the row top equals its centre minus
        // rowHalf; so, for example, with t.bottom() at 120, rowHalf 20 and grab 20, the pointer
        // ends at 122 and the row's centre at 122, 2 pixels past the bottom. Dropping in place
        // ends where the drag began.
        const double y = from == target ? centreOf(from, &EditRowView::handleRect).y()
                         : below        ? t.bottom() + 2 - rowHalf + grab
                                        : t.top() - 2 - rowHalf + grab;
        drag(from, y);
        QCOMPARE(order(*m_controller), expected);
    }

    // The lifted row is drawn whole inside the visible part of the preview however far the
    // pointer goes, and a pointer near an edge scrolls the preview.
    void liftedRowStaysInView() {
        // Thirty rows make the preview taller than its viewport, so it can scroll by more than 200
        // pixels.
        QList<QByteArray> nodes;
        for (int i = 0; i < 30; ++i)
            nodes << textNode(QByteArray("r" + QByteArray::number(i)).constData());
        QByteArray json = R"({"type":"column","children":[)" + nodes.join(',') + "]}";
        setStartCard(json);
        open();
        // Every move rebuilds the views: look the list up each time.
        const auto list = [this] {
            return dynamic_cast<EditListView*>(preview().canvas()->rootView().get());
        };
        QVERIFY(list());
        // The scroll bar and viewport of the preview's scroll area, read to tell which part of the
        // canvas shows.
        QScrollBar* bar = preview().findChild<QScrollArea*>()->verticalScrollBar();
        QWidget* viewport = preview().findChild<QScrollArea*>()->viewport();
        QVERIFY(bar->maximum() > 200);
        // When scrolled, the canvas sits at a negative y inside the viewport, so -y is the top of
        // the visible part; 0.01 absorbs rounding.
        const auto inView = [&](const QRectF& r) {
            const double top = -canvas()->y();
            return r.top() >= top - 0.01 && r.bottom() <= top + viewport->height() + 0.01;
        };

        // Above the first row.
        QPointF start = centreOf(2, &EditRowView::handleRect);
        press(canvas(), start);
        // The pointer goes 60 pixels above the canvas, yet the lifted rect is held at top 0.
        moveTo(canvas(), QPointF(start.x(), -60), Qt::LeftButton);
        QCOMPARE(list()->liftedRect().top(), 0.0);
        QVERIFY(inView(list()->liftedRect()));
        release(canvas(), QPointF(start.x(), -60));
        // Row 2, dropped above the first row, becomes first.
        QVERIFY(order(*m_controller).startsWith(QStringLiteral("r2|r0|r1|r3")));

        // From the bottom, held near the top edge: the preview scrolls up, the row stays whole.
        bar->setValue(bar->maximum());
        const int before = bar->value();
        start = centreOf(29, &EditRowView::handleRect);
        press(canvas(), start);
        // With the preview scrolled to before, canvas height before+5 lies just under the top of
        // the visible part, where the held pointer makes the preview scroll up.
        moveTo(canvas(), QPointF(start.x(), before + 5), Qt::LeftButton);
        // QTRY keeps processing events until the scroll has moved by more than 100 pixels.
        QTRY_VERIFY(bar->value() < before - 100);
        QVERIFY(inView(list()->liftedRect()));
        release(canvas(), QPointF(start.x(), before + 5));
        QVERIFY(!order(*m_controller).endsWith(QStringLiteral("r29")));
    }

    // A large card gets real input fields only near what shows; scrolling brings them.
    void inputFieldsFollowTheVisiblePart() {
        QList<QByteArray> nodes;
        // Two hundred input nodes, far more than fit in the viewport.
        for (int i = 0; i < 200; ++i)
            nodes << QByteArray(R"({"type":"input"})");
        setStartCard(R"({"type":"column","children":[)" + nodes.join(',') + "]}");
        open();
        // Drawn again while on screen (the first drawing comes before the window shows).
        m_controller->removeIndex(0);
        // Widgets of the earlier drawing that were handed to deleteLater are deleted now, so
        // findChildren counts only the current fields.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const auto fields = [this] { return canvas()->findChildren<QLineEdit*>().size(); };
        const qsizetype first = fields();
        QVERIFY(first > 0);
        // Fewer than the 199 rows left have a field, so not every row got one.
        QVERIFY2(first < 199, qPrintable(QString::number(first)));
        QScrollBar* bar = preview().findChild<QScrollArea*>()->verticalScrollBar();
        bar->setValue(bar->maximum());
        QTRY_VERIFY(fields() > first);
        // The last field is a real one now, where its frame is drawn.
        const QRectF last = preview().toCanvas(198, preview().row(198)->contentRect());
        bool found = false;
        for (QLineEdit* edit : canvas()->findChildren<QLineEdit*>())
            found = found || last.contains(QRectF(edit->geometry()).center());
        QVERIFY(found);
    }

    void selectionFollowsTheMove_data() {
        QTest::addColumn<int>("selected");
        QTest::addColumn<int>("oldIndex");
        QTest::addColumn<int>("dropIndex");
        QTest::addColumn<int>("expected");
        // dropIndex counts positions before the row is taken out: moving row 0 to 3 puts it at
        // index 2, and the selection goes with it.
        QTest::newRow("moved row keeps it") << 0 << 0 << 3 << 2;
        // Row 0 dropped at 2 lands after row 1, so the selected row 1 moves up to 0.
        QTest::newRow("row 0 down one place") << 1 << 0 << 2 << 0;
        // Row 2 moved to the top pushes the selected row 1 down to 2.
        QTest::newRow("row 2 to the top, selected row shifts") << 1 << 2 << 0 << 2;
        // A drop at oldIndex+1 leaves the order as it was, so the selected row 2 stays at 2.
        QTest::newRow("unrelated row") << 2 << 0 << 1 << 2;
    }
    void selectionFollowsTheMove() {
        QFETCH(int, selected);
        QFETCH(int, oldIndex);
        QFETCH(int, dropIndex);
        QFETCH(int, expected);
        open();
        selectRow(selected);
        // The text of the selected row before the move, to check below that the selection still
        // marks the same row.
        const QString before = order(*m_controller).split('|').at(selected);
        // Called directly, without a drag, so only the move's effect on the selection is tested.
        preview().onReorder(oldIndex, dropIndex);
        QCOMPARE(preview().selectIndex(), expected);
        // A drop at oldIndex or oldIndex+1 leaves the row where it is, so the text check runs only
        // for real moves.
        if (oldIndex != dropIndex && dropIndex != oldIndex + 1)
            QCOMPARE(order(*m_controller).split('|').at(expected), before);
    }

    void replaceBarRaisesOneNotification() {
        setStartCard(card({textNode("a"), kImageNode}));
        HomeView& v = open();
        QSignalSpy spy(&preview(), &DynamicWidget::cardOnTap);
        QVERIFY(preview().row(1)->isImage());
        // The replace bar has no area until its image row is selected.
        QVERIFY(preview().row(1)->replaceBarRect().isEmpty());
        selectRow(1);
        const QRectF bar = preview().toCanvas(1, preview().row(1)->replaceBarRect());
        QVERIFY(!bar.isEmpty());
        click(canvas(), bar.center());
        // One click raises exactly one notification, of type modifyImage and for row 1.
        QCOMPARE(spy.count(), 1);
        const auto n = spy.at(0).at(0).value<CardOnTapNotification>();
        QCOMPARE(int(n.type), int(OptType::modifyImage));
        QCOMPARE(n.index, 1);
        // The tap also clears the selection, and the image dialog opens for row 1, the only dialog
        // in the window.
        QCOMPARE(preview().selectIndex(), -1);
        QVERIFY(v.openDialog());
        QCOMPARE(v.imageDialogIndex(), 1);
        QCOMPARE(v.window()->findChildren<QDialog*>().size(), 1);
        // The card did not change.
        QCOMPARE(m_controller->showMap()->at("children").size(), size_t(2));
    }

    void cardTheParserRejectsKeepsTheOldCard() {
        HomeView& v = open();
        // The preview's current node, compared below to show the preview kept its old card.
        const auto node = preview().node();
        // Accepted by the controller (a column of objects), refused by the card parser.
        v.jsonEditor()->editor()->setText(
            R"({"type":"column","children":[{"type":"text","param":{"text":5}}]})");
        // flush sends the text to the controller at once, without waiting for the pause.
        v.jsonEditor()->flush();
        QVERIFY(m_controller->showMap()->at("children").at(0).at("param").at("text") == Json(5));
        // The preview keeps the same node and its three rows.
        QCOMPARE(preview().node(), node);
        QCOMPARE(preview().rowCount(), 3);
        // The pane says why the card did not change.
        QVERIFY2(v.jsonEditor()->errorText().contains("children[0].param.text"),
                 qPrintable(v.jsonEditor()->errorText()));
    }

    void invalidJsonShowsTheErrorAndChangesNothing() {
        HomeView& v = open();
        const auto map = m_controller->showMap();
        const auto node = preview().node();
        // The stray comma sits inside the array on the third line of the text.
        v.jsonEditor()->editor()->setText("{\n  \"type\": \"column\",\n  \"children\": [,]\n}");
        // QTRY because, without a flush, the text is checked only after the pause.
        QTRY_VERIFY(!v.jsonEditor()->errorText().isEmpty());
        // The comma's line is reported as 3, so lines are counted from 1.
        QCOMPARE(v.jsonEditor()->errorPosition().first, 3);
        QVERIFY(v.jsonEditor()->errorText().contains("3"));
        QCOMPARE(m_controller->showMap(), map);
        QCOMPARE(preview().node(), node);
        // A refusal by the controller shows in the same line.
        v.jsonEditor()->editor()->setText("[1, 2]");
        v.jsonEditor()->flush();
        QVERIFY(!v.jsonEditor()->errorText().isEmpty());
        QCOMPARE(m_controller->showMap(), map);
        // Fixing the text clears it.
        v.jsonEditor()->editor()->setText(QString::fromUtf8(card({textNode("z")})));
        v.jsonEditor()->flush();
        QVERIFY(v.jsonEditor()->errorText().isEmpty());
        QCOMPARE(order(*m_controller), QStringLiteral("z"));
        QTRY_COMPARE(preview().rowCount(), 1);
    }

    // A reload from the card starts at the left edge and keeps the author's place.
    void paneReloadKeepsThePlaceAtTheLeftEdge() {
        HomeView& v = open();
        QsciScintilla* pane = v.jsonEditor()->editor();
        QList<QByteArray> nodes;
        // Forty long texts on one line make that line far wider than the pane.
        for (int i = 0; i < 40; ++i)
            nodes << textNode(QByteArray("long text number " + QByteArray::number(i)).constData());
        const QByteArray oneLine = R"({"type":"column","children":[)" + nodes.join(',') + "]}";
        pane->setText(QString::fromUtf8(oneLine));
        v.jsonEditor()->flush();
        QCOMPARE(preview().rowCount(), 40);
        pane->setFocus();
        // The caret goes near the end of the single line, which scrolls the pane more than 1000
        // pixels to the right.
        pane->setCursorPosition(0, int(oneLine.size()) - 2);
        pane->ensureCursorVisible();
        QVERIFY(pane->SendScintilla(QsciScintilla::SCI_GETXOFFSET) > 1000);

        m_controller->removeIndex(0);
        QTRY_VERIFY(!pane->text().contains("number 0\""));
        QCOMPARE(pane->SendScintilla(QsciScintilla::SCI_GETXOFFSET), 0L);
        QCOMPARE(pane->firstVisibleLine(), 0);
        int line = -1;
        int index = -1;
        pane->getCursorPosition(&line, &index);
        QCOMPARE(line, 0);

        // Scrolled down a formatted card: the same first line stays on top.
        pane->setFirstVisibleLine(60);
        m_controller->removeIndex(0);
        QTRY_VERIFY(!pane->text().contains("number 1\""));
        QCOMPARE(pane->firstVisibleLine(), 60);
        QCOMPARE(pane->SendScintilla(QsciScintilla::SCI_GETXOFFSET), 0L);
    }

    // Typing still inside the pause is undone by the pane first; the next Ctrl+Z steps
    // back through the card's history; one key press never undoes two things.
    void undoReachesTypingFirstThenTheCard() {
        HomeView& v = open();
        QsciScintilla* pane = v.jsonEditor()->editor();
        // Undo is disabled until some change has reached the card.
        QVERIFY(!v.undoButton()->isEnabled());
        pane->setText(QString::fromUtf8(card({textNode("x")})));
        v.jsonEditor()->flush();
        QCOMPARE(order(*m_controller), QStringLiteral("x"));
        // The pane text as it was last reported, which the first Ctrl+Z below must bring back.
        const QString reported = pane->text();
        QVERIFY(v.undoButton()->isEnabled());

        pane->setFocus();
        pane->setCursorPosition(0, 1);
        // The typed text is not flushed, so it stays inside the pause as the pane's own edit.
        QTest::keyClicks(pane, "\"k\":1,");
        QVERIFY(v.jsonEditor()->hasOwnEdits());
        // The first Ctrl+Z takes back only the typing; the card stays "x".
        QTest::keyClick(pane, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(pane->text(), reported);
        QCOMPARE(order(*m_controller), QStringLiteral("x"));

        // With no typing left, the next Ctrl+Z steps the card back to a|b|c and reloads the pane
        // with its formatted text.
        QTest::keyClick(pane, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(order(*m_controller), QStringLiteral("a|b|c"));
        QCOMPARE(pane->text(), JsonEditor::format(m_controller->showMap().get()));
        QTRY_COMPARE(preview().rowCount(), 3);
        QVERIFY(v.redoButton()->isEnabled());

        // From anywhere in the window.
        canvas()->setFocus();
        // Sent to the canvas, not the pane: Ctrl+Shift+Z redoes, and Ctrl+Y after Ctrl+Z redoes as
        // well, leaving nothing to redo.
        QTest::keyClick(canvas(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(order(*m_controller), QStringLiteral("x"));
        QTest::keyClick(canvas(), Qt::Key_Z, Qt::ControlModifier);
        QTest::keyClick(canvas(), Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(order(*m_controller), QStringLiteral("x"));
        QVERIFY(!v.redoButton()->isEnabled());
    }

    // After every undo and redo the pane's text is the card the preview shows, whatever
    // the pauses between typing and the keys.
    void paneAndPreviewAgreeAfterEveryUndoAndRedo() {
        HomeView& v = open();
        QsciScintilla* pane = v.jsonEditor()->editor();
        // The pane's parsed text and the controller's map must dump to the same compact JSON, and
        // the preview must have one row per child.
        const auto agree = [&] {
            const std::string text = pane->text().toStdString();
            QCOMPARE(dumpCompact(parseCardText(text)), dumpCompact(*m_controller->showMap()));
            QCOMPARE(preview().rowCount(), int(m_controller->showMap()->at("children").size()));
        };
        const auto typeIntoFirstText = [&] {
            pane->setFocus();
            // indexOf finds the opening quote of "a"; +2 puts the caret after the a, so typing x
            // makes "ax".
            const int at = pane->text().indexOf(QStringLiteral("\"a\"")) + 2;
            int line = 0;
            int index = 0;
            // Turns the character offset into a line and index for the caret; the formatted card
            // is ASCII here, so characters and positions agree.
            pane->lineIndexFromPosition(at, &line, &index);
            pane->setCursorPosition(line, index);
            QTest::keyClicks(pane, "x");
        };
        typeIntoFirstText();
        // Waits long enough for the typing to pass the pause and reach the controller as ax.
        QTest::qWait(500);
        QCOMPARE(order(*m_controller), QStringLiteral("ax|b|c"));
        QTest::keyClick(pane, Qt::Key_Z, Qt::ControlModifier);
        agree();
        QCOMPARE(order(*m_controller), QStringLiteral("a|b|c"));
        typeIntoFirstText();
        // The longer wait gives the same result: one Ctrl+Z takes back the whole typed step, and
        // nothing is left to undo.
        QTest::qWait(1000);
        QTest::keyClick(pane, Qt::Key_Z, Qt::ControlModifier);
        agree();
        QCOMPARE(order(*m_controller), QStringLiteral("a|b|c"));
        QVERIFY(!v.undoButton()->isEnabled());
        QTest::keyClick(pane, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        agree();
        QCOMPARE(order(*m_controller), QStringLiteral("ax|b|c"));

        // An edit of white space only is the author's last edit too: Ctrl+Z takes it back,
        // not the card's change before it, and Ctrl+Shift+Z brings it again.
        const QString typed = pane->text();
        // A tab at the start of the second line changes only white space.
        pane->setCursorPosition(1, 0);
        QTest::keyClick(pane, Qt::Key_Tab);
        QTest::qWait(500);
        const QString indented = pane->text();
        QVERIFY(indented != typed);
        // Ctrl+Z first takes back the indent, leaving the card at ax.
        QTest::keyClick(pane, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(pane->text(), typed);
        QCOMPARE(order(*m_controller), QStringLiteral("ax|b|c"));
        QTest::keyClick(pane, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(pane->text(), indented);
        agree();
        // Two more undos go back through the indent and then the typing, to a|b|c.
        QTest::keyClick(pane, Qt::Key_Z, Qt::ControlModifier);
        QTest::keyClick(pane, Qt::Key_Z, Qt::ControlModifier);
        agree();
        QCOMPARE(order(*m_controller), QStringLiteral("a|b|c"));
    }

    // Text in the pane that never reached the card is a step of its own once something
    // replaces it: Ctrl+Z brings it back exactly, with its error.
    void replacedTextThatDidNotParseComesBack_data() {
        // 0 replaces the text by loading a template, 1 by the clear button, 2 by appending a
        // palette component.
        QTest::addColumn<int>("replacement");
        QTest::newRow("template") << 0;
        QTest::newRow("清空") << 1;
        QTest::newRow("component") << 2;
    }
    void replacedTextThatDidNotParseComesBack() {
        QFETCH(int, replacement);
        HomeView& v = open();
        QTRY_VERIFY(v.templatesLoaded());
        QsciScintilla* pane = v.jsonEditor()->editor();
        // chopped(2) drops the closing "]}" and a half-written node is added, so the text never
        // parses and the card stays a|b|c.
        const QString broken =
            QString::fromUtf8(card({textNode("a"), textNode("new one")})).chopped(2) +
            QStringLiteral(",{\"type\":");
        pane->setText(broken);
        QTRY_VERIFY(!v.jsonEditor()->errorText().isEmpty());
        switch (replacement) {
        case 0:
            QTest::mouseClick(v.templateEntries().at(0), Qt::LeftButton, {}, QPoint(5, 5));
            QCOMPARE(order(*m_controller), QStringLiteral("t1a|t1b"));
            break;
        case 1:
            v.clearButton()->click();
            QCOMPARE(order(*m_controller), QString());
            break;
        case 2:
            v.paletteButtons().at(0)->click();
            QTRY_COMPARE(order(*m_controller), QStringLiteral("a|b|c|new"));
            break;
        }
        // After the replacement the error is gone and the step can be undone.
        QVERIFY(v.jsonEditor()->errorText().isEmpty());
        QVERIFY(v.undoButton()->isEnabled());
        // The first undo brings back the broken text exactly, with the card a|b|c behind it, and
        // its error after the pause.
        v.undo();
        QCOMPARE(pane->text(), broken);
        QCOMPARE(order(*m_controller), QStringLiteral("a|b|c"));
        QTRY_VERIFY(!v.jsonEditor()->errorText().isEmpty());
        // And once more: the card before the typing.
        v.undo();
        QCOMPARE(pane->text(), JsonEditor::format(m_controller->showMap().get()));
        QVERIFY(!v.undoButton()->isEnabled());
        v.redo();
        QCOMPARE(pane->text(), broken);
    }

    // A completion chosen in one-line text inserts at the caret and keeps what follows.
    void completionKeepsTheRestOfAOneLineCard() {
        HomeView& v = open();
        QsciScintilla* pane = v.jsonEditor()->editor();
        const QString head =
            R"({"type":"column","children":[{"type":"text","param":{"text":"补全",)";
        pane->setText(head + R"(}}]})");
        v.jsonEditor()->flush();
        pane->setFocus();
        // Scintilla positions count UTF-8 bytes, and head holds non-ASCII characters, so the byte
        // length is used rather than the character count.
        pane->SendScintilla(QsciScintilla::SCI_GOTOPOS, (unsigned long)(head.toUtf8().size()));
        // The list opens only under a caret that is on a screen (the offscreen one is small).
        const QPoint caret = pane->viewport()->mapToGlobal(
            QPoint(int(pane->SendScintilla(QsciScintilla::SCI_POINTXFROMPOSITION, 0UL,
                                           pane->SendScintilla(QsciScintilla::SCI_GETCURRENTPOS))),
                   0));
        // Moves the window left until the caret is at most 200 pixels from the screen's left edge.
        v.move(v.pos() - QPoint(std::max(0, caret.x() - 200), 0));
        QCoreApplication::processEvents();
        // Ctrl+Space asks for completion at the caret.
        QTest::keyClick(pane, Qt::Key_Space, Qt::ControlModifier);
        QTRY_VERIFY(v.jsonEditor()->assist()->completionVisible());
        // "line" leads the list of a text's "param" here.
        QTest::keyClick(pane, Qt::Key_Return);
        // Return takes the first entry and inserts it with its value at the caret; the braces
        // after it stay.
        QCOMPARE(pane->text(), head + R"("line": 0}}]})");
        v.jsonEditor()->flush();
        QVERIFY2(v.jsonEditor()->errorText().isEmpty(), qPrintable(v.jsonEditor()->errorText()));
        // The inserted property reaches the controller as "line": 0.
        QVERIFY(m_controller->showMap()->at("children").at(0).at("param").at("line") == Json(0));
    }

    void replacingUnsavedWorkSaysHowToGetItBack() {
        HomeView& v = open();
        QTRY_VERIFY(v.templatesLoaded());
        // Nothing changed yet: no toast.
        QTest::mouseClick(v.templateEntries().at(0), Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(m_toast.shown.isEmpty());
        // Removing a row marks the window modified, so clearing now replaces unsaved work.
        m_controller->removeIndex(0);
        QVERIFY(v.window()->isWindowModified());
        v.clearButton()->click();
        // Exactly one toast, and it names Ctrl+Z; the undo then brings back t1b, the card as it
        // was before clearing.
        QCOMPARE(m_toast.shown.size(), 1);
        QVERIFY2(m_toast.shown.first().contains("Ctrl+Z"), qPrintable(m_toast.shown.first()));
        v.undo();
        QCOMPARE(order(*m_controller), QStringLiteral("t1b"));
    }

    // The first "保存" of a new card makes its entry the card's home: the title names it,
    // the next "保存" updates it in place.
    void savingANewCardTwiceKeepsOneEntry() {
        HomeView& v = open();
        // The edit marks the window modified, so the first save has something to store.
        m_controller->removeIndex(0);
        QVERIFY(v.isWindowModified());
        v.saveButton()->click();
        QTRY_COMPARE(v.savedEntries().size(), 1);
        QTRY_VERIFY2(v.windowTitle().startsWith(QStringLiteral("创建于")),
                     qPrintable(v.windowTitle()));
        QVERIFY(!v.isWindowModified());
        // The second edit and save update the same entry: one entry is shown and one is stored,
        // holding c after two rows were removed.
        m_controller->removeIndex(0);
        v.saveButton()->click();
        QTRY_VERIFY(!v.isWindowModified());
        QTRY_COMPARE(v.savedEntries().size(), 1);
        QCOMPARE(int(awaitTask(m_controller->getSave()).size()), 1);
        QCOMPARE(order(*m_controller), QStringLiteral("c"));
    }

    void savedEntryMenuManagesTheList() {
        HomeView& v = open();
        awaitTask(m_controller->save());
        QTRY_COMPARE(v.savedEntries().size(), 1);
        // Fetched again after each change, since the entries are rebuilt when the list changes.
        QMenu* menu = v.savedEntryMenu(0);
        QVERIFY(menu);
        QStringList names;
        for (QAction* a : menu->actions())
            names << a->text();
        QCOMPARE(names, (QStringList{"重命名", "复制一份", "删除"}));
        // Action 1 copies the card into a second entry.
        menu->actions().at(1)->trigger();
        QTRY_COMPARE(v.savedEntries().size(), 2);
        menu = v.savedEntryMenu(0);
        // Action 2 opens a confirmation whose text names the entry; the button labelled 删除
        // confirms, leaving one entry.
        menu->actions().at(2)->trigger();
        auto* box = v.findChild<QMessageBox*>("deleteSavedDialog");
        QVERIFY(box);
        QVERIFY(box->text().contains(QStringLiteral("创建于")));
        for (QAbstractButton* b : box->buttons())
            if (b->text() == QStringLiteral("删除"))
                b->click();
        QTRY_COMPARE(v.savedEntries().size(), 1);
        menu = v.savedEntryMenu(0);
        // Action 0 opens the rename dialog; the accepted text becomes the stored card's name.
        menu->actions().at(0)->trigger();
        auto* rename = v.findChild<QInputDialog*>("renameSavedDialog");
        QVERIFY(rename);
        rename->setTextValue(QStringLiteral("周报卡片"));
        rename->accept();
        QTRY_COMPARE(QString::fromStdString(*awaitTask(m_controller->getSave()).at(0).text),
                     QStringLiteral("周报卡片"));
    }

    void buttonToastsByMethod_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("toast");
        QTest::newRow("mini_program") << QByteArray("mini_program") << "information:打开小程序";
        QTest::newRow("html_page") << QByteArray("html_page") << "information:打开html";
        QTest::newRow("bot_api") << QByteArray("bot_api") << "information:打开机器人";
        QTest::newRow("detail_page") << QByteArray("detail_page") << "information:打开详情页";
        QTest::newRow("request") << QByteArray("request") << "information:发送请求";
        // A method outside the five known ones raises no toast.
        QTest::newRow("other") << QByteArray("share") << "";
    }
    // Each toast is recorded as level:text, and the entries are joined with commas for the check.
    void buttonToastsByMethod() {
        QFETCH(QByteArray, method);
        QFETCH(QString, toast);
        setStartCard(card({buttonNode(method)}));
        open();
        // The tap signal fires once for every method, including an unknown one.
        QSignalSpy tapped(&preview(), &DynamicWidget::messageOnTap);
        CardView* button = firstTapTarget(*preview().canvas()->rootView());
        QVERIFY(button);
        // rootRect is taken as canvas coordinates for the click.
        click(canvas(), button->rootRect().center());
        QTRY_COMPARE(tapped.count(), 1);
        QCOMPARE(m_toast.shown.join(','), toast);
    }

    // An entry is one button: a click anywhere on its thumbnail, on a card button or a
    // radio item inside it too, loads the template; the thumbnail itself takes nothing.
    void thumbnailClicksLoadTheTemplate() {
        HomeView& v = open();
        QTRY_VERIFY(v.templatesLoaded());
        // Entry 1 is the third template, t2, since the missing one has no entry, so its thumbnail
        // holds a button.
        DynamicWidget* thumb = v.templateEntries().at(1)->thumbnail();
        QVERIFY(thumb);
        CardView* button = firstTapTarget(*thumb->canvas()->rootView());
        QVERIFY(button);
        // Through the window, as the platform delivers a click: to the widget under it.
        const QPoint at = thumb->canvas()->mapTo(
            &v, (button->rootRect().center() * thumb->canvas()->scale()).toPoint());
        QVERIFY(v.rect().contains(at));
        // Clicked through the window handle, so the click goes to whichever widget lies under the
        // point.
        QTest::mouseClick(v.windowHandle(), Qt::LeftButton, {}, at);
        // The click loads t2 instead of tapping the card button, so no toast follows.
        QTRY_COMPARE(order(*m_controller), QStringLiteral("t2|?"));
        QVERIFY(m_toast.shown.isEmpty());
        QCOMPARE(thumb->canvas()->focusPolicy(), Qt::NoFocus);
    }

    void selectionAndHoverRepaintOnly() {
        open();
        // Parse and build counts before selecting and hovering; they must not change.
        const int parses = preview().parseCount();
        const int builds = preview().buildCount();
        selectRow(2);
        // NoButton makes these plain hover moves: the hover passes from row 0 to row 1.
        moveTo(canvas(), centreOf(0, &EditRowView::baseRect), Qt::NoButton);
        QVERIFY(preview().row(0)->hover().hovering());
        moveTo(canvas(), centreOf(1, &EditRowView::baseRect), Qt::NoButton);
        QVERIFY(!preview().row(0)->hover().hovering());
        QVERIFY(preview().row(1)->hover().hovering());
        // Setting the very map object the preview already shows neither parses nor builds again.
        preview().setJson(m_controller->showMap()); // the same map object
        QCOMPARE(preview().parseCount(), parses);
        QCOMPARE(preview().buildCount(), builds);
    }

    void thumbnailSpacerRule_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("editable");
        QTest::addColumn<QString>("root");
        // A read-only card starting with a text gets a Stack root; a title first gives a
        // ColumnWidget root instead.
        QTest::newRow("text first") << card({textNode("a")}) << false << "Stack";
        QTest::newRow("title first")
            << card({R"({"type":"title","param":{"text":"t"}})"}) << false << "ColumnWidget";
        // An editable card always gets an EditList with one row per child; an empty editable card
        // gets a ColumnWidget with no rows.
        QTest::newRow("editor never") << card({textNode("a")}) << true << "EditList";
        QTest::newRow("no children") << card({}) << true << "ColumnWidget";
        // An unknown root kind still yields a root view, a ContainerWidget.
        QTest::newRow("root not a column")
            << QByteArray(R"({"type":"no_such_kind"})") << true << "ContainerWidget";
    }
    void thumbnailSpacerRule() {
        QFETCH(QByteArray, json);
        QFETCH(bool, editable);
        QFETCH(QString, root);
        // The editable flag fills both of the last two constructor parameters.
        DynamicWidget w(std::make_shared<const Json>(Json::parse(json.toStdString())), nullptr, {},
                        editable, editable);
        QVERIFY(w.canvas()->rootView());
        QCOMPARE(QString::fromLatin1(w.canvas()->rootView()->viewName()), root);
        if (root == "Stack")
            QCOMPARE(w.canvas()->rootView()->children().at(0).view->layout(100), 8.0);
        QCOMPARE(w.rowCount(), root == "EditList" ? 1 : 0);
    }

    void overlayEventsArriveAfterTheHandler() {
        open();
        selectRow(1);
        // The event does not clear the selection at once; the clearing happens later while events
        // are processed.
        RemoveOverlayNotifier::instance().emitEvent();
        QCOMPARE(preview().selectIndex(), 1);
        QTRY_COMPARE(preview().selectIndex(), -1);
        const int listeners = RemoveOverlayNotifier::instance().listenerCount();
        {
            // Each DynamicWidget adds one listener while it lives and removes it when destroyed.
            DynamicWidget extra(m_controller->showMap(), nullptr);
            QCOMPARE(RemoveOverlayNotifier::instance().listenerCount(), listeners + 1);
        }
        QCOMPARE(RemoveOverlayNotifier::instance().listenerCount(), listeners);
    }

    void sendOpensADialogWithCancel() {
        HomeView& v = open();
        v.sendButton()->click();
        QVERIFY(v.openDialog());
        // The first push button in the dialog is the cancel button; clicking it closes the dialog.
        auto* cancel = v.openDialog()->findChild<QPushButton*>();
        QCOMPARE(cancel->text(), QStringLiteral("取消"));
        cancel->click();
        QTRY_VERIFY(!v.openDialog());
    }
};

// Builds the QApplication and runs every private slot; the moc include supplies the Q_OBJECT code
// for the class declared in this file.
QTEST_MAIN(TstHomeView)
#include "tst_home_view.moc"
