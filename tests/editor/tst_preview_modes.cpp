// The preview as a bot author uses it: the card width (the chat client's, the pane's, a
// custom one), the events a bot would receive on each press, why a form button waits,
// and thumbnails drawn at the chat client's width.

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QScopeGuard>
#include <QScreen>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <functional>

#include "editor_screen.h"

#include "base/message_keys.h"
#include "base/sp_service.h"
#include "card/json_text.h"
#include "editor/data/data_pane.h"
#include "editor/json_pane/json_editor.h"
#include "editor/preview/card_preview_widget.h"
#include "editor/screen/screen_tab_bar.h"
#include "editor/home_controller.h"
#include "editor/home_view.h"
#include "editor/preview/card_preview_widget.h"
#include "editor/preview/events_panel.h"
#include "editor/preview/events_splitter.h"
#include "editor/preview/preview_rows.h"
#include "editor/preview/width_control.h"
#include "render/accessibility.h"
#include "render/button_widget.h"
#include "render/card_canvas.h"

namespace {

// Every shipped component in one card, pictures pointed at a closed port.
QByteArray everyKind() {
    // The card is built from every .json file in assets/json/child beside the test executable. The
    // files are listed sorted by name, so the order of the rows stays the same from run to run.
    // blocksTakeTheChosenWidth expects more than forty rows, so that folder must hold more than
    // forty readable files.
    QDir dir(QCoreApplication::applicationDirPath() + "/assets/json/child");
    Json card = Json::parse(R"({"type":"column","children":[]})");
    for (const QString& name : dir.entryList({"*.json"}, QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(name));
        // A file that cannot be opened is passed over. A file that opens but does not read as card
        // text throws JsonSyntaxError out of parseCardText, which ends the test that called
        // everyKind.
        if (!f.open(QIODevice::ReadOnly))
            continue;
        card["children"].push_back(parseCardText(f.readAll().toStdString()));
    }
    // The lambda is kept in a std::function, captured by reference, so that it can call itself on
    // nested objects and arrays.
    std::function<void(Json&)> offline = [&](Json& v) {
        if (v.is_object()) {
            for (auto& [key, value] : v.items()) {
                // rfind with position 0 is a starts-with test, so "https" values match too. Each
                // matching member value becomes an address on port 1 of the loopback host, where
                // picture loads fail at once instead of going out to the network. Only member
                // values of objects are tested: a string placed directly in an array reaches
                // offline, which neither replaces nor descends into it, so it stays as it is.
                if (value.is_string() && value.get<std::string>().rfind("http", 0) == 0)
                    value = "http://127.0.0.1:1/p.jpg";
                else
                    offline(value);
            }
        } else if (v.is_array()) {
            // Arrays are walked element by element, so objects nested inside lists of options or
            // children are made offline too.
            for (auto& e : v)
                offline(e);
        }
    };
    offline(card);
    // The card goes back as compact text because open() reads a card from text, exactly as an
    // author's file would be read.
    return QByteArray::fromStdString(dumpCompact(card));
}

// One form, f1, has four members in this order: a radio group whose two options both start at
// value 0, a named input with an external tag and no text, an input already holding text, and the
// form's button row with a bot_api event. A plain button outside the form follows with a
// detail_page event. The form tests index members by this order, and findView counts
// NormalButtonItem 0 as the form's button and 1 as the plain one.
const char* const kForm =
    "{\"type\":\"column\",\"children\":["
    "{\"type\":\"radio\",\"formId\":\"f1\",\"external\":{\"q\":\"city\"},\"param\":{\"list\":["
    "{\"pre\":\"A. \",\"value\":0,\"data\":{\"text\":\"千岛湖\"}},"
    "{\"pre\":\"B. \",\"value\":0,\"data\":{\"text\":\"莫干山\"}}]}},"
    "{\"type\":\"input\",\"formId\":\"f1\",\"external\":{\"q\":\"name\"},"
    "\"param\":{\"hint\":\"你的名字\"}},"
    "{\"type\":\"input\",\"formId\":\"f1\",\"param\":{\"text\":\"已填\",\"hint\":\"备注\"}},"
    "{\"type\":\"button\",\"formId\":\"f1\",\"param\":{\"list\":[{\"type\":3,\"text\":\"提交\","
    "\"event\":{\"method\":\"bot_api\",\"param\":{\"action\":\"vote\"}}}]}},"
    "{\"type\":\"button\",\"param\":{\"list\":[{\"type\":0,\"text\":\"详情\","
    "\"event\":{\"method\":\"detail_page\",\"param\":{\"id\":7}}}]}}]}";

// The search is depth first over root through visit() and returns the nth view whose viewName
// equals name, or nullptr if fewer match. nth is decremented only when the name matches, because
// && stops early otherwise. For example, with nth 1 the first match turns 1 into 0 and fails the
// comparison, and the second match compares 0 with 0 and is taken. After that, found stops any
// further counting.
CardView* findView(CardView& root, const char* name, int nth = 0) {
    CardView* found = nullptr;
    root.visit([&](CardView& v) {
        if (!found && QByteArray(v.viewName()) == name && nth-- == 0)
            found = &v;
    });
    return found;
}

// kForm's form spread over blocks with text blocks between them.
Json spreadForm() {
    // The result has ten blocks: radio, t0, named input, t1, t2, filled input, t3, form button
    // row, plain button row, t4. changedBlocksAmongKeptOnes edits, inserts and removes at these
    // indexes, for example index 5 is the filled input whose hint it changes.
    const Json form = parseCardText(kForm);
    const auto& c = form.at("children");
    auto text = [](const char* t) { return Json{{"type", "text"}, {"param", {{"text", t}}}}; };
    return Json{{"type", "column"},
                {"children",
                 {c[0], text("t0"), c[1], text("t1"), text("t2"), c[2], text("t3"), c[3], c[4],
                  text("t4")}}};
}

// Collects what a widget is asked to paint.
class PaintLog : public QObject {
public:
    // The log filters the widget's events from construction on, so it sees only the paints that
    // follow the step under test. It must not outlive the widget it watches.
    explicit PaintLog(QWidget& widget) { widget.installEventFilter(this); }
    QRegion region;

protected:
    // Every Paint event's region is added to the union, and false is returned so that the widget
    // still paints normally.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            region += static_cast<QPaintEvent*>(event)->region();
        return false;
    }
};

} // namespace

class TstPreviewModes : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    RecordingToast m_toast;
    EditorScreen m_screen;

    // Each call opens a fresh screen through m_screen with the card read from text. The view that
    // open returns is the one that preview() and controller() reach until the next open.
    HomeView& open(const QByteArray& card) {
        return m_screen.open(
            [&](HomeController& c) { c.changgeRoot(parseCardText(card.toStdString())); });
    }
    HomeController* controller() const { return m_screen.controller.get(); }
    DynamicWidget& preview() { return *m_screen.view->preview(); }
    // Press and release both go to the same point, the centre of v's rootRect taken in canvas
    // coordinates, so the canvas sees a click on that view. v must not be null.
    void tap(CardView* v) {
        QWidget* canvas = preview().canvas();
        const QPoint at = v->rootRect().center().toPoint();
        QTest::mousePress(canvas, Qt::LeftButton, {}, at);
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, at);
    }

private slots:
    // This runs once for the whole class, so every test shares the profile under m_home. Values
    // that one test stores, such as the preview width, the panel height and the pane tab, are read
    // by later ones, which is why widthIsRemembered and paneTabAndEventsPanelComeBack put them
    // back.
    void initTestCase() { usePrivateProfile(m_home); }
    // This runs after each test function and each data row, so every row starts from a newly
    // opened screen.
    void cleanup() { m_screen.close(); }

    // Every block as wide as the chosen width; the rows still select, delete and move.
    void blocksTakeTheChosenWidth_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("width"); // 0: the pane's
        // Phone and custom rows give a fixed card width. The desktop row passes 0, meaning the
        // card takes the canvas width minus the row chrome.
        QTest::newRow("手机") << int(PreviewWidthControl::Mode::phone) << 304;
        QTest::newRow("自定义 720 (wider than the pane)")
            << int(PreviewWidthControl::Mode::custom) << 720;
        QTest::newRow("桌面") << int(PreviewWidthControl::Mode::desktop) << 0;
    }
    void blocksTakeTheChosenWidth() {
        QFETCH(int, mode);
        QFETCH(int, width);
        HomeView& v = open(everyKind());
        v.widthControl()->setMode(PreviewWidthControl::Mode(mode), width);
        const int rows = preview().rowCount();
        QVERIFY(rows > 40);
        // For desktop the expected width is the canvas width less rowmetrics::chrome. For example,
        // with a 600 pixel canvas and a chrome of 40, each block is expected to be 560 wide.
        const double expected =
            width > 0 ? width : preview().canvas()->width() - rowmetrics::chrome;
        for (int i = 0; i < rows; ++i) {
            CardView* block = preview().row(i)->child();
            // A half-pixel tolerance allows for fractional layout widths; the message names the
            // row and its view so that a failing kind can be found.
            QVERIFY2(qAbs(block->width() - expected) < 0.5,
                     qPrintable(QStringLiteral("row %1 (%2): %3")
                                    .arg(i)
                                    .arg(block->viewName())
                                    .arg(block->width())));
        }
        // Only the 720 row passes this test; a card that wide is expected to make the canvas wider
        // than the preview, so it scrolls sideways.
        if (width > 560)
            QVERIFY(preview().canvas()->width() > preview().width());
        // Select, delete and move at this width.
        const std::string second = dumpCompact(controller()->showMap()->at("children").at(1));
        QWidget* canvas = preview().canvas();
        // The row rectangles are in row coordinates and toCanvas maps them into the canvas, which
        // is where the mouse events are delivered.
        const QPointF row0 = preview().toCanvas(0, preview().row(0)->baseRect()).center();
        QTest::mousePress(canvas, Qt::LeftButton, {}, row0.toPoint());
        QCOMPARE(preview().selectIndex(), 0);
        const QPointF del = preview().toCanvas(0, preview().row(0)->deleteRect()).center();
        QTest::mouseClick(canvas, Qt::LeftButton, {}, del.toPoint());
        QCOMPARE(int(controller()->showMap()->at("children").size()), rows - 1);
        QCOMPARE(dumpCompact(controller()->showMap()->at("children").at(0)), second);
        preview().onReorder(0, 2);
        QCOMPARE(dumpCompact(controller()->showMap()->at("children").at(1)), second);
    }

    // The width is stored as the text "420" under SP::previewWidth. QTRY waits because the write
    // may complete later.
    void widthIsRemembered() {
        HomeView& v = open(kForm);
        v.widthControl()->setMode(PreviewWidthControl::Mode::custom, 420);
        QTRY_COMPARE(SpService::instance().getString(SP::previewWidth).value_or(""),
                     QStringLiteral("420"));
        // A second open must restore custom mode with a card width of 420 from the stored value.
        // The test then sets desktop again so that later tests do not inherit the custom width
        // through the shared profile.
        HomeView& again = open(kForm);
        QCOMPARE(again.widthControl()->mode(), PreviewWidthControl::Mode::custom);
        QCOMPARE(preview().cardWidth(), 420.0);
        again.widthControl()->setMode(PreviewWidthControl::Mode::desktop);
    }

    // What the bot receives, newest first; a form button carries its form's members.
    // One block changes while the others keep what was drawn: every row still shows its
    // block at its own index, the form still collects all its members and waits for them,
    // and an input field that went leaves no field behind.
    // A block that only turns an integer into a decimal is no block kept: the reader refuses
    // the decimal, so the preview keeps the last card it could draw and says why.
    void aDecimalWhereAnIntegerIsDueIsReadAgain() {
        // The first card reads: the param type is the integer 1, and nothing is refused.
        open(R"({"type":"column","children":[{"type":"text","param":{"text":"a","type":1}},)"
             R"({"type":"divider"}]})");
        QVERIFY(!preview().lastError());
        // Only the integer 1 becomes the decimal 1.0. The returned value is not checked here; the
        // verdict is read from preview().lastError(), which must quote the refused 1.0.
        const auto refusal = controller()->updateShowMap(QStringLiteral(
            R"({"type":"column","children":[{"type":"text","param":{"text":"a","type":1.0}},)"
            R"({"type":"divider"}]})"));
        Q_UNUSED(refusal);
        QVERIFY(preview().lastError());
        QVERIFY2(preview().lastError()->contains(QStringLiteral("1.0")),
                 qPrintable(*preview().lastError()));
    }

    // A block equal to the one drawn keeps its view whichever kind of integer it holds: a
    // card built in code has signed integers, the same card read from text unsigned ones.
    void unchangedBlocksKeepTheirViews_data() {
        QTest::addColumn<bool>("fromText");
        QTest::addColumn<bool>("undo");
        QTest::newRow("built in code, hand edit") << false << false;
        QTest::newRow("built in code, hand edit undone") << false << true;
        QTest::newRow("read from text, hand edit") << true << false;
        QTest::newRow("read from text, hand edit undone") << true << true;
    }
    void unchangedBlocksKeepTheirViews() {
        QFETCH(bool, fromText);
        QFETCH(bool, undo);
        // Built in code, the 1 here is a signed integer. In the fromText rows the card goes
        // through dumpCompact and parseCardText, so the same value comes back unsigned.
        const Json card{
            {"type", "column"},
            {"children",
             {Json{{"type", "text"}, {"param", {{"text", "a"}, {"type", 1}}}},
              Json{{"type", "divider"}}, Json{{"type", "text"}, {"param", {{"text", "b"}}}}}}};
        m_screen.open([&](HomeController& c) {
            c.changgeRoot(fromText ? parseCardText(dumpCompact(card)) : card);
        });
        // Weak pointers watch the views without keeping them alive. If row 0's view is replaced,
        // kept expires, so a reused view is told apart from an equal new one.
        const std::weak_ptr<CardView> kept = preview().row(0)->child()->weak_from_this();
        const std::weak_ptr<CardView> changed = preview().row(2)->child()->weak_from_this();
        Json after = card;
        after["children"][2]["param"]["text"] = "changed";
        // Only block 2's text changes. With undo it is changed back, and the check expects row 2
        // to have a new view even then, while row 0 keeps its original view.
        QVERIFY(!controller()->updateShowMap(QString::fromStdString(dumpCompact(after))));
        if (undo)
            controller()->undo();
        QVERIFY(!kept.expired());
        QCOMPARE(preview().row(0)->child(), kept.lock().get());
        QVERIFY(preview().row(2)->child() != changed.lock().get());
    }

    // An edit repaints the rows it changed and those below it that moved; the rows above
    // it keep their views and are not painted again (a pixel for the frame that follows
    // aside), nor are the rows below an edit that kept its height.
    void anEditRepaintsOnlyWhatChanged_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("belowMoves");
        QTest::newRow("a text, the same height") << "same" << false;
        QTest::newRow("a text grown by lines") << "taller" << true;
        QTest::newRow("a block removed") << "removed" << true;
        QTest::newRow("an edit undone") << "undone" << false;
    }
    void anEditRepaintsOnlyWhatChanged() {
        QFETCH(QString, change);
        QFETCH(bool, belowMoves);
        // Eight text blocks, t0 to t7; block 3 is the one changed.
        Json card{{"type", "column"}, {"children", Json::array()}};
        for (int i = 0; i < 8; ++i)
            card["children"].push_back(
                Json{{"type", "text"}, {"param", {{"text", "t" + std::to_string(i)}}}});
        open(QByteArray::fromStdString(dumpCompact(card)));
        constexpr int changed = 3;
        Json after = card;
        // The taller edit gives three 40-character lines, so the row grows and the rows below
        // move. The same and undone rows get a text of the same length, so no row moves.
        if (change == "taller")
            after["children"][changed]["param"]["text"] =
                std::string(40, 'x') + "\n" + std::string(40, 'y') + "\n" + std::string(40, 'z');
        else if (change == "removed")
            after["children"].erase(after["children"].begin() + changed);
        else
            after["children"][changed]["param"]["text"] = "t9";
        // For the undone row the edit is applied before the snapshot, so the step that is measured
        // is the undo itself. The events are processed so that its layout and paint are done
        // before PaintLog starts.
        if (change == "undone") {
            QVERIFY(!controller()->updateShowMap(QString::fromStdString(dumpCompact(after))));
            QCoreApplication::processEvents();
        }
        QCoreApplication::processEvents();
        // The row views are recorded as weak pointers so that the test can later tell which rows
        // kept their objects.
        std::vector<std::weak_ptr<CardView>> rows;
        for (int i = 0; i < preview().rowCount(); ++i)
            rows.push_back(preview().row(i)->weak_from_this());
        // The top and bottom of the changed row and the card's end are taken before the change.
        // end must fit inside the preview so that the whole card is on screen for the grab below.
        const double top = preview().toCanvas(changed, QRectF()).top();
        const double bottom = top + preview().row(changed)->height();
        const double end = preview().canvas()->cardHeight();
        QVERIFY(end < preview().height());

        // The log starts only now, so paints of the opening are not counted.
        PaintLog painted(*preview().canvas());
        if (change == "undone")
            controller()->undo();
        else
            QVERIFY(!controller()->updateShowMap(QString::fromStdString(dumpCompact(after))));
        QTRY_VERIFY(!painted.region.isEmpty());
        QCoreApplication::processEvents();
        const int width = preview().canvas()->width();
        // The rectangles of a QRegion do not overlap, so the sum of their areas is the area of the
        // region.
        const auto area = [](const QRegion& r) {
            qint64 sum = 0;
            for (const QRect& rect : r)
                sum += qint64(rect.width()) * rect.height();
            return sum;
        };
        // Rows above the change are checked up to two pixels short of its top. For example, with
        // top at 60, rows 0 to 57 are checked. At most one pixel may have been painted there.
        QVERIFY2(area(painted.region & QRect(0, 0, width, int(top) - 2)) <= 1,
                 qPrintable(QStringLiteral("above the change: %1").arg(area(painted.region))));
        // When rows move, painting must reach to within two pixels of the old card end. Otherwise
        // nothing may be painted from two pixels below the changed row onward.
        if (belowMoves)
            QVERIFY(painted.region.boundingRect().bottom() >= int(end) - 2);
        else
            QVERIFY(area(painted.region & QRect(0, int(bottom) + 2, width, int(end))) == 0);
        // What is on screen is what a whole repaint draws: nothing stale is left.
        CardCanvas* canvas = preview().canvas();
        // The grab area starts at the canvas origin in window coordinates. It is as tall as the
        // larger of the old and the new card height, plus 4, so a card that grew or shrank is
        // covered either way.
        const QRect shownPart(canvas->mapTo(canvas->window(), QPoint(0, 0)),
                              QSize(width, int(std::max(end, canvas->cardHeight())) + 4));
        // The pixels are taken from the screen, not rendered again, so they show exactly what the
        // partial repaints left. This needs a real display.
        const auto onScreen = [&] {
            return canvas->screen()
                ->grabWindow(canvas->window()->winId(), shownPart.x(), shownPart.y(),
                             shownPart.width(), shownPart.height())
                .toImage();
        };
        const QImage partly = onScreen();
        // repaint() paints the whole canvas at once. An equal image means that the partial
        // repaints left nothing stale.
        canvas->repaint();
        QVERIFY(partly == onScreen());
        // Rows above the change must still be the same objects; the static_cast lets a row be
        // compared with the CardView pointer that the weak pointer holds.
        for (int i = 0; i < changed; ++i)
            QCOMPARE(static_cast<CardView*>(preview().row(i)), rows[size_t(i)].lock().get());
        // When nothing moved, the rows below the changed one are also the same objects.
        if (!belowMoves) {
            for (int i = changed + 1; i < preview().rowCount(); ++i)
                QCOMPARE(static_cast<CardView*>(preview().row(i)), rows[size_t(i)].lock().get());
        }
    }

    void changedBlocksAmongKeptOnes_data() {
        QTest::addColumn<QString>("change");
        for (const char* change : {"edit", "insert", "remove", "move", "form member", "undo"})
            QTest::newRow(change) << QString::fromLatin1(change);
    }
    void changedBlocksAmongKeptOnes() {
        QFETCH(QString, change);
        const Json before = spreadForm();
        open(QByteArray::fromStdString(dumpCompact(before)));
        Json after = before;
        Json& blocks = after["children"];
        const Json edited{{"type", "text"}, {"param", {{"text", "changed"}}}};
        // Block 4 is t2. The undo row makes the same edit and then undoes it, expecting the card
        // as it was before.
        if (change == "edit" || change == "undo") {
            blocks[4] = edited;
        } else if (change == "insert") {
            blocks.insert(blocks.begin() + 4, edited);
        } else if (change == "remove") {
            blocks.erase(blocks.begin() + 3);
        } else if (change == "move") {
            // The copy is appended before the original is erased. Erasing first would shift the
            // array, and blocks[1] would then be t1 instead of t0.
            blocks.push_back(blocks[1]);
            blocks.erase(blocks.begin() + 1);
        } else {
            // Block 5 is the input that already holds text; only its hint changes, so it stays a
            // filled form member.
            blocks[5]["param"]["hint"] = "备注二";
        }
        QVERIFY(!controller()->updateShowMap(QString::fromStdString(dumpCompact(after))));
        if (change == "undo") {
            controller()->undo();
            after = before;
        }
        // What the preview shows must equal the expected card exactly, including after the undo.
        QVERIFY(*preview().shownMap() == after);

        QCOMPARE(preview().rowCount(), int(after["children"].size()));
        // Each row must carry its own position as its index. For text blocks, the accessible name
        // of the TextWidget must be the block's text, so no row can show a neighbour's block.
        for (int i = 0; i < preview().rowCount(); ++i) {
            EditRowView* row = preview().row(i);
            QCOMPARE(row->index(), i);
            const Json& block = after["children"][size_t(i)];
            if (block["type"] != "text")
                continue;
            CardView* text = findView(*row->child(), "TextWidget");
            QVERIFY(text);
            CardAccess access;
            QVERIFY(text->describeAccess(access));
            QCOMPARE(access.name, QString::fromStdString(block["param"]["text"].get<std::string>()));
        }
        // There must be exactly two fields, one for each input block. QTRY waits until fields of
        // replaced views are gone.
        QTRY_COMPARE(preview().canvas()->findChildren<QLineEdit*>().size(), qsizetype(2));

        CardView* root = preview().canvas()->rootView().get();
        auto* form = dynamic_cast<FormButtonItem*>(findView(*root, "FormButtonItem"));
        QVERIFY(form);
        // At first the form waits: the radio group has no choice and the named input is empty.
        QTRY_VERIFY(form->formDisabled());
        tap(findView(*root, "CommonRadioItem"));
        // The kept input is still empty: the form waits for it.
        QVERIFY(form->formDisabled());
        QLineEdit* edit = nullptr;
        // The first visible field that is still empty is taken. The ternary keeps the first one
        // found, and the filled input is never picked, so edit is the named input.
        for (QLineEdit* field : preview().canvas()->findChildren<QLineEdit*>())
            edit = edit ? edit : (field->isHidden() || !field->text().isEmpty() ? nullptr : field);
        QVERIFY(edit);
        edit->insert(QStringLiteral("小明"));
        QTRY_VERIFY(!form->formDisabled());
        PreviewEventsPanel* events = m_screen.view->eventsPanel();
        // NormalButtonItem 0 is the form's button row, since it comes before the plain button in
        // card order.
        tap(findView(*root, "NormalButtonItem", 0));
        QTRY_COMPARE(events->presses().size(), size_t(1));
        // The form's members are sent under form.f1 in card order. After the tap, the first radio
        // option's value is 1 where the card had 0, and the named input carries the typed text.
        const Json& members = events->presses().front().event.at("form").at("f1");
        QCOMPARE(members.size(), size_t(4));
        QCOMPARE(members.at(0).at("param").at("list").at(0).at("value").get<int>(), 1);
        QCOMPARE(members.at(1).at("param").at("text").get<std::string>(), std::string("小明"));
    }

    void pressesShowTheBotsEvent() {
        HomeView& v = open(kForm);
        PreviewEventsPanel* events = v.eventsPanel();
        CardView* root = preview().canvas()->rootView().get();
        // The first press is on the plain button; it must be recorded with the button's text, the
        // toast shown for a detail_page event and its event unchanged.
        tap(findView(*root, "NormalButtonItem", 1));
        QTRY_COMPARE(events->presses().size(), size_t(1));
        QCOMPARE(events->presses().front().buttonText, QStringLiteral("详情"));
        QCOMPARE(events->presses().front().toast, QStringLiteral("打开详情页"));
        QCOMPARE(dumpCompact(events->presses().front().event),
                 std::string(R"({"method":"detail_page","param":{"id":7}})"));

        // The form button waits until its members are filled.
        auto* form = dynamic_cast<FormButtonItem*>(findView(*root, "FormButtonItem"));
        QVERIFY(form);
        QTRY_VERIFY(form->formDisabled());
        tap(findView(*root, "CommonRadioItem"));
        QLineEdit* edit = nullptr;
        for (QLineEdit* field : preview().canvas()->findChildren<QLineEdit*>())
            edit = edit ? edit : (field->isHidden() ? nullptr : field);
        QVERIFY(edit);
        edit->insert(QStringLiteral("小明")); // typed (keyClicks knows only ASCII)
        QTRY_VERIFY(!form->formDisabled());
        tap(findView(*root, "NormalButtonItem", 0));
        QTRY_COMPARE(events->presses().size(), size_t(2));
        // Presses are kept newest first, so front() is the form press that was just sent.
        const Json event = events->presses().front().event;
        QCOMPARE(event.at("method").get<std::string>(), std::string("bot_api"));
        QCOMPARE(dumpCompact(event.at("param")), std::string(R"({"action":"vote"})"));
        const Json& members = event.at("form").at("f1");
        QCOMPARE(members.size(), size_t(4)); // the radio group, two inputs, the button row
        // Each member carries its external tag, so the bot can tell the answers apart.
        QCOMPARE(dumpCompact(members.at(0).at("external")), std::string(R"({"q":"city"})"));
        QCOMPARE(members.at(0).at("param").at("list").at(0).at("value").get<int>(), 1);
        QCOMPARE(members.at(1).at("param").at("text").get<std::string>(), std::string("小明"));

        // Entry 0 is the newest. It is copied as formatCardText prints the whole event.
        events->copyEntry(0);
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 QString::fromStdString(formatCardText(event)));
        // kMaxEntries plus 5 presses leave exactly kMaxEntries entries, so older entries are
        // dropped from the list.
        for (int i = 0; i < PreviewEventsPanel::kMaxEntries + 5; ++i)
            events->addPress("x", Json::object(), QString());
        QCOMPARE(int(events->presses().size()), PreviewEventsPanel::kMaxEntries);
        events->clearButton()->click();
        QVERIFY(events->presses().empty());
    }

    // The panel is as tall as the author drags it, and stays so in the next session; closed,
    // it keeps only its header.
    void eventsPanelIsDraggedAndRemembered() {
        HomeView& v = open(kForm);
        PreviewEventsPanel* events = v.eventsPanel();
        EventsSplitter* split = v.eventsSplitter();
        events->setExpanded(true);
        QCoreApplication::processEvents();
        // The second splitter size is the panel's height; when open, it is expected to be at least
        // 250.
        const int before = split->sizes().at(1);
        QVERIFY2(before >= 250, qPrintable(QString::number(before)));

        // Dragging the handle up by 150 pixels, as a mouse does.
        QWidget* handle = split->handle(1);
        QVERIFY(handle->isEnabled());
        // Each event is where the pointer is, relative to the handle where it is by then.
        const QPoint start = handle->mapToGlobal(handle->rect().center());
        // Each event's local position is computed again from the global point because the handle
        // moves while the splitter resizes. For example, up 75 is 75 pixels above the press point
        // on the screen, wherever the handle is by then.
        const auto send = [handle, start](QEvent::Type type, int up, Qt::MouseButtons buttons) {
            const QPoint global = start - QPoint(0, up);
            QMouseEvent event(type, handle->mapFromGlobal(global), global, Qt::LeftButton, buttons,
                              {});
            QApplication::sendEvent(handle, &event);
        };
        send(QEvent::MouseButtonPress, 0, Qt::LeftButton);
        send(QEvent::MouseMove, 75, Qt::LeftButton);
        send(QEvent::MouseMove, 150, Qt::LeftButton);
        // The release carries no buttons held, as a real release does; only then is the drag
        // finished.
        send(QEvent::MouseButtonRelease, 150, Qt::NoButton);
        const int dragged = split->sizes().at(1);
        // Dragging the handle up by 150 must make the panel exactly 150 taller. The stored height
        // is then read back, waiting for the write.
        QCOMPARE(dragged, before + 150);
        QTRY_COMPARE(SpService::instance().getInt(SP::eventsHeight).value_or(0), qint64(dragged));

        // Closed, the panel keeps less than 90 pixels, its header, and the handle is disabled so
        // it cannot be dragged.
        events->setExpanded(false);
        QCoreApplication::processEvents();
        QVERIFY2(split->sizes().at(1) < 90, qPrintable(QString::number(split->sizes().at(1))));
        QVERIFY(!handle->isEnabled());
        // Opened again, the panel returns to the dragged height, not to a default.
        events->setExpanded(true);
        QCoreApplication::processEvents();
        QCOMPARE(split->sizes().at(1), dragged);

        // A new screen reads the stored height, both as the size on screen and as its openHeight.
        HomeView& again = open(kForm);
        again.eventsPanel()->setExpanded(true);
        QCoreApplication::processEvents();
        QCOMPARE(again.eventsSplitter()->sizes().at(1), dragged);
        QCOMPARE(again.eventsSplitter()->openHeight(), dragged);
    }

    // A card's param is outside text too: an event nested deep and wide is shown within
    // bounds, and "复制" still copies all of it.
    void aHugeEventIsShownWithinBounds() {
        // The locale is set to Chinese so that the left-out note can be compared with its text.
        // The scope guard restores the previous locale even if a check fails.
        const auto locale = currentLocale();
        setCurrentLocale(AppLocale{QStringLiteral("zh"), QStringLiteral("CN"), {}});
        const auto restore = qScopeGuard([locale] { setCurrentLocale(locale); });
        HomeView& v = open(kForm);
        PreviewEventsPanel* events = v.eventsPanel();
        events->clear();
        Json deep = Json::array();
        // After the loop the empty array sits inside 250 arrays, far deeper than the body shows.
        for (int i = 0; i < 250; ++i)
            deep = Json::array({deep});
        Json wide = Json::array();
        // 20000 numbers make the event wide enough that the body must be cut to stay under 16 KiB.
        for (int i = 0; i < 20000; ++i)
            wide.push_back(i);
        const Json event{{"method", "bot_api"}, {"param", {{"deep", deep}, {"wide", wide}}}};
        events->addPress(QStringLiteral("x"), event, QString());
        auto* entry = events->findChild<QWidget*>(QStringLiteral("eventEntry"));
        QVERIFY(entry);
        auto* body = entry->findChild<QLabel*>(QStringLiteral("eventBody"));
        auto* leftOut = entry->findChild<QLabel*>(QStringLiteral("eventLeftOut"));
        QVERIFY(body && leftOut);
        QVERIFY2(body->text().size() < 16 * 1024, qPrintable(QString::number(body->text().size())));
        QVERIFY(leftOut->isVisibleTo(entry));
        QVERIFY2(leftOut->text().contains(QStringLiteral("嵌套超过 12 层")),
                 qPrintable(leftOut->text()));
        QVERIFY(leftOut->text().contains(QStringLiteral("“复制”可复制全文")));
        // A press that was not sent has no answer to copy.
        QVERIFY(!entry->findChild<QToolButton*>(QStringLiteral("eventCopyAnswer")));
        // The copy gives the whole event, not the shortened body, as the note promises.
        entry->findChild<QToolButton*>(QStringLiteral("eventCopy"))->click();
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 QString::fromStdString(formatCardText(event)));
    }

    // The right pane's tab and the events panel come back after a restart as they were left.
    void paneTabAndEventsPanelComeBack_data() {
        // Tab 1 is the data tab and tab 0 the card tab; each row stores a different pair of
        // states.
        QTest::addColumn<int>("tab");
        QTest::addColumn<bool>("eventsOpen");
        QTest::newRow("数据, events open") << 1 << true;
        QTest::newRow("卡片, events closed") << 0 << false;
        QTest::newRow("数据, events closed") << 1 << false;
    }
    void paneTabAndEventsPanelComeBack() {
        QFETCH(int, tab);
        QFETCH(bool, eventsOpen);
        // The guard stores tab 0 and a closed panel when the test ends, waiting for each write, so
        // later tests start from those.
        const auto reset = qScopeGuard([] {
            awaitTask(SpService::instance().setInt(SP::paneTab, 0));
            awaitTask(SpService::instance().setBool(SP::eventsOpen, false));
        });
        HomeView& v = open(kForm);
        // From the other state, so each row changes both.
        v.paneTabs()->setCurrentIndex(1 - tab);
        v.eventsPanel()->setExpanded(!eventsOpen);
        QCoreApplication::processEvents();
        v.paneTabs()->setCurrentIndex(tab);
        v.eventsPanel()->setExpanded(eventsOpen);
        QTRY_COMPARE(SpService::instance().getInt(SP::paneTab).value_or(-1), qint64(tab));
        QTRY_COMPARE(SpService::instance().getBool(SP::eventsOpen).value_or(!eventsOpen),
                     eventsOpen);

        HomeView& again = open(kForm);
        QCoreApplication::processEvents();
        QCOMPARE(again.paneTabs()->currentIndex(), tab);
        // Only the pane of the chosen tab is visible after reopening.
        QCOMPARE(again.dataPane()->isVisible(), tab == 1);
        QCOMPARE(again.jsonEditor()->isVisible(), tab == 0);
        QCOMPARE(again.eventsPanel()->expanded(), eventsOpen);
        // Open, the panel has its stored height on screen; closed, only its header.
        const int bottom = again.eventsSplitter()->sizes().at(1);
        // Open, the panel uses its stored height; closed, it keeps only its header, under 90
        // pixels.
        QVERIFY2(eventsOpen ? bottom >= 200 : bottom < 90, qPrintable(QString::number(bottom)));
    }

    // An empty panel says what will come; a press sent to the bot shows its answer and its
    // event each under a heading, the answer's above the event's, on the screen.
    void eventsPanelNamesItsParts() {
        HomeView& v = open(kForm);
        PreviewEventsPanel* events = v.eventsPanel();
        events->clear();
        events->setExpanded(true);
        QCoreApplication::processEvents();
        auto* hint = events->findChild<QLabel*>(QStringLiteral("eventsHint"));
        QVERIFY(hint);
        QVERIFY(hint->isVisible());
        QCOMPARE(hint->text(), QStringLiteral("在预览中按下按钮，这里会显示机器人收到的事件"));
        QVERIFY(hint->height() > 0 && hint->width() > 0);

        // This press is added with a timestamp and marked as sent; its returned id is what
        // setAnswer uses to attach the answer.
        const quint64 id = events->addPress(QStringLiteral("投票"),
                                            Json{{"method", "vote"}, {"param", Json::object()}},
                                            QString(), QDateTime::currentDateTime(), true);
        events->setAnswer(id, QStringLiteral("机器人回答 200 · 用时 7 毫秒"), QString(),
                          QStringLiteral(R"({"ok":true})"), true);
        // The second press gets no answer, so exactly one entry has an answer label.
        events->addPress(QStringLiteral("详情"), Json{{"method", "detail"}}, QString());
        QCoreApplication::processEvents();
        QVERIFY(!hint->isVisible());
        const auto entries = events->findChildren<QWidget*>(QStringLiteral("eventEntry"));
        QCOMPARE(entries.size(), 2);
        QWidget* sent = nullptr;
        for (QWidget* e : entries)
            if (e->findChild<QLabel*>(QStringLiteral("eventAnswer")))
                sent = e;
        QVERIFY(sent);
        // The y position is taken within the entry. A label that is missing or hidden gives -1,
        // which fails the ordering checks below.
        const auto y = [sent](const char* name) {
            auto* label = sent->findChild<QLabel*>(QString::fromLatin1(name));
            return label && label->isVisibleTo(sent) ? label->y() : -1;
        };
        auto* answerHeading = sent->findChild<QLabel*>(QStringLiteral("eventAnswerHeading"));
        auto* eventHeading = sent->findChild<QLabel*>(QStringLiteral("eventHeading"));
        QVERIFY(answerHeading && eventHeading);
        QCOMPARE(answerHeading->text(), QStringLiteral("机器人的回答"));
        QCOMPARE(eventHeading->text(), QStringLiteral("事件"));
        QVERIFY(y("eventAnswerHeading") >= 0);
        QVERIFY(y("eventAnswerHeading") < y("eventAnswer"));
        QVERIFY(y("eventAnswer") < y("eventAnswerBody"));
        QVERIFY(y("eventAnswerBody") < y("eventHeading"));
        QVERIFY(y("eventHeading") < y("eventBody"));
        // Drawn: the heading's box holds strokes darker than the entry's background.
        const QImage shot = eventHeading->grab().toImage().convertToFormat(QImage::Format_RGB32);
        int dark = 0;
        for (int py = 0; py < shot.height(); ++py)
            for (int px = 0; px < shot.width(); ++px)
                dark += qGray(shot.pixel(px, py)) < 200;
        QVERIFY2(dark > 20, qPrintable(QString::number(dark)));
        // Cleared, the panel shows the hint again.
        events->clear();
        QCoreApplication::processEvents();
        QVERIFY(hint->isVisible());
    }

    void waitingButtonNamesTheEmptyMembers() {
        open(kForm);
        CardView* root = preview().canvas()->rootView().get();
        auto* form = dynamic_cast<FormButtonItem*>(findView(*root, "FormButtonItem"));
        QTRY_VERIFY(form->formDisabled());
        // Only the empty members are named: the radio group with its options and the named input.
        // The input that already holds text is not listed.
        const QString tip = preview().canvas()->toolTipAt(form->rootRect().center());
        QCOMPARE(tip.split('\n'), (QStringList{"表单还未填完，按钮暂不可用。还需要：",
                                               "· 单选：A. 千岛湖、B. 莫干山（未选择）",
                                               "· 输入框：你的名字（未填写）"}));
        // The plain button explains nothing.
        QVERIFY(preview()
                    .canvas()
                    ->toolTipAt(findView(*root, "NormalButtonItem", 1)->rootRect().center())
                    .isEmpty());
    }

    // At "手机" the white behind a block is exactly the card's width, as the export draws it.
    void phoneWidthWhiteIsTheExportsWidth() {
        HomeView& v = open(kForm);
        v.widthControl()->setMode(PreviewWidthControl::Mode::phone, 304);
        QCoreApplication::processEvents();
        CardCanvas* canvas = preview().canvas();
        const QImage shot = canvas->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const qreal dpr = shot.devicePixelRatio();
        // A line through the first block's margin, above its content.
        const QRectF row = preview().toCanvas(0, preview().row(0)->baseRect());
        // The line lies half a logical pixel below the first row's top, scaled to device pixels,
        // inside the block's margin above its content.
        const int y = int((row.top() + 0.5) * dpr);
        int white = 0;
        for (int x = 0; x < shot.width(); ++x)
            white += shot.pixel(x, y) == qRgb(255, 255, 255);
        // Every pure white pixel on that line counts, so the white must span exactly 304 logical
        // pixels. For example, at a device pixel ratio of 2, 608 white pixels are needed.
        QCOMPARE(double(white) / dpr, 304.0);
    }

    void thumbnailsDrawTheCardAtTheClientsWidth() {
        DynamicWidget thumb(std::make_shared<const Json>(parseCardText(kForm)), nullptr, {}, false,
                            false);
        // The card is laid out at 304 and then drawn into a widget 290 wide, so it is scaled down.
        thumb.setThumbnailCardWidth(304);
        thumb.resize(290, thumb.heightForWidth(290));
        thumb.show();
        QCoreApplication::processEvents();
        QCOMPARE(thumb.canvas()->rootView()->width(), 304.0);
        // The scale is 290 over 304, about 0.954, and the canvas height must be the root's height
        // scaled by it, within one pixel.
        QCOMPARE(thumb.canvas()->scale(), 290.0 / 304.0);
        QVERIFY(qAbs(thumb.canvas()->height() -
                     thumb.canvas()->rootView()->height() * 290.0 / 304.0) <= 1);
        // No real input fields in a picture of the card (earlier ones are going).
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(thumb.canvas()->findChildren<QLineEdit*>().isEmpty());
    }
};

QTEST_MAIN(TstPreviewModes)
#include "tst_preview_modes.moc"
