// Taps, typing and presses on a live CardCanvas (offscreen platform).

#include "card/diagnostics.h"
#include "render/button_widget.h"
#include "render/card_canvas.h"
#include "render/dropdown_button_widget.h"
#include "render/input_widget.h"
#include "render/radio_widget.h"
#include "render_test_util.h"

#include <QLineEdit>
#include <QMenu>
#include <QtTest>

namespace {

// Drives a real CardCanvas with mouse clicks and key presses, then checks what the taps changed in
// the parsed card's records and in its views. Live builds one card per test. It wires one
// NodeController into both the widget config and the canvas, parses the children JSON with the
// given button callback, builds the view tree, and shows the canvas at 304 by 600 before any tap.
// Each tap lands at the centre of a view's root rectangle. Checks read back the node records the
// widgets write, or the form's enable notifier held by the controller. options() writes radio JSON
// with chosen starting values, and selectionRules_data lists tap sequences with the values
// expected after them.
struct Live {
    // The constructor shares this with the config and the canvas. viewGoneWhilePressPending copies
    // it so the notifier can still be read after Live is destroyed.
    std::shared_ptr<NodeController> controller = std::make_shared<NodeController>();
    std::shared_ptr<TempWidgetConfig> config = std::make_shared<TempWidgetConfig>();
    std::shared_ptr<AstNode> node;
    // Declared last, so it is destroyed first: the canvas and its views go before node, config and
    // controller.
    std::unique_ptr<CardCanvas> canvas = std::make_unique<CardCanvas>();

    // The controller is set on the config and the canvas before parsing, so the nodes and views
    // built here already see it. A failing QVERIFY here records the failure and returns from the
    // constructor only.
    explicit Live(const std::string& children, ButtonCallback callback = nullptr) {
        config->nodeController = controller;
        canvas->setNodeController(controller);
        node = JsonToNodeParser::instance().toNode(parseCardText(cardOf(children)),
                                                   std::move(callback), config, true);
        canvas->setRootView(DynaWidgetVisitor::instance().visitNode(*node));
        // 304 is the same width the pixel tests render at by default.
        canvas->resize(304, 600);
        canvas->show();
        QVERIFY(QTest::qWaitForWindowExposed(canvas.get()));
    }
    CardView& root() const { return *canvas->rootView(); }
    // Returns the nth view of type V that findViews finds under the root. An index past the end
    // stops the whole run with qFatal instead of failing one test.
    template <typename V> V& view(size_t nth = 0) const {
        auto all = findViews<V>(root());
        if (nth >= all.size())
            qFatal("no such view");
        return *all[nth];
    }
    // Assumes the root node is a ColumnNode and child i is a RadioNode. A wrong type throws
    // std::bad_cast from the reference dynamic_cast, and a bad index throws std::out_of_range from
    // at().
    RadioData& radio(size_t i = 0) const {
        return *dynamic_cast<RadioNode&>(*dynamic_cast<ColumnNode&>(*node).children.at(i)).record();
    }
    // Clicks the left button at the centre of the view's rootRect, which is used directly as
    // canvas coordinates.
    void tap(const CardView& v) const {
        QTest::mouseClick(canvas.get(), Qt::LeftButton, {}, v.rootRect().center().toPoint());
    }
    // Always uses the first RadioWidget in the card.
    void tapItem(size_t i) const { tap(*view<RadioWidget>().items().at(i)); }
    // Reads the record, not the widget, so comparisons show what the taps wrote into the model.
    std::vector<std::int64_t> values(size_t radioIndex = 0) const {
        std::vector<std::int64_t> out;
        for (const auto& d : radio(radioIndex).list)
            out.push_back(d.value);
        return out;
    }
};

using Values = std::vector<std::int64_t>;

// Builds an unclosed radio object. Item i takes character i of values as its value, and items past
// its length get 0; for options(2, "", "10") the list is value 1 then value 0. extra must carry
// its own trailing comma. The result ends right after the list, so callers append ,"max":n}} or }}
// to close param and the object.
std::string options(int n, const std::string& extra = "", const std::string& values = "") {
    std::string list;
    for (int i = 0; i < n; ++i) {
        if (i)
            list += ",";
        const std::string v = i < int(values.size()) ? std::string(1, values[size_t(i)]) : "0";
        list += R"({"value":)" + v + R"(,"data":{"text":"option )" + std::to_string(i) + R"("}})";
    }
    return R"({"type":"radio",)" + extra + R"("param":{"list":[)" + list + "]";
}

} // namespace

// Lets addColumn and QFETCH carry the vector of expected values.
Q_DECLARE_METATYPE(Values)

class TstRenderInteraction : public QObject {
    Q_OBJECT
private slots:
    void selectionRules_data();
    void selectionRules();
    void markTapCountsOnce();
    void disabledGroupIgnoresTaps();
    void formRadioDrivesItsButtons();
    void formInputDrivesItsButtons();
    void pendingPressLocksTheForm();
    void failedPressIsLogged();
    void viewGoneWhilePressPending();
    void pressWithoutCallback();
    void disabledEntryIgnoresTheForm();
    void textButtonFailureIsLogged();
    void dropdownChoice();
    void inputWritesTheRecord();
    void layoutFollowsTheWidget();
};

// Each row gives a radio card, the items tapped in order, and the values expected after. With max
// 2 and three items, taps 0,1,2 leave {1,1,0} because the third is refused. In the next row,
// tapping 0 again frees a slot, so the last tap on 2 gives {0,1,1}.
void TstRenderInteraction::selectionRules_data() {
    QTest::addColumn<QString>("radio");
    QTest::addColumn<QList<int>>("taps");
    QTest::addColumn<Values>("after");
    QTest::newRow("single moves") << QString::fromStdString(options(2, "", "00") + R"(,"max":1}})")
                                  << QList<int>{0, 1} << Values{0, 1};
    QTest::newRow("single clears") << QString::fromStdString(options(2, "", "00") + R"(,"max":1}})")
                                   << QList<int>{0, 1, 1} << Values{0, 0};
    QTest::newRow("group refuses the third")
        << QString::fromStdString(options(3, "", "000") + R"(,"max":2}})") << QList<int>{0, 1, 2}
        << Values{1, 1, 0};
    QTest::newRow("group frees a slot")
        << QString::fromStdString(options(3, "", "000") + R"(,"max":2}})")
        << QList<int>{0, 1, 2, 0, 2} << Values{0, 1, 1};
    // Two items with max 5 behave as if max were 2: both stay selected.
    QTest::newRow("max beyond the items is a group of all")
        << QString::fromStdString(options(2, "", "00") + R"(,"max":5}})") << QList<int>{0, 1}
        << Values{1, 1};
    // Starts at {1,1,0} with max 1. Tapping item 2 clears only the first selected item, giving
    // {0,1,1}.
    QTest::newRow("single with two preselected clears the first")
        << QString::fromStdString(options(3, "", "110") + R"(,"max":1}})") << QList<int>{2}
        << Values{0, 1, 1};
    // Max 0 refuses every new selection, but the next row shows a set value can still be cleared.
    QTest::newRow("max 0 refuses selecting")
        << QString::fromStdString(options(2, "", "00") + R"(,"max":0}})") << QList<int>{0}
        << Values{0, 0};
    QTest::newRow("max 0 still deselects")
        << QString::fromStdString(options(2, "", "10") + R"(,"max":0}})") << QList<int>{0}
        << Values{0, 0};
}

// After the taps, the record and each item's mark must agree: mark().value() is true exactly where
// the expected value is 1.
void TstRenderInteraction::selectionRules() {
    QFETCH(QString, radio);
    QFETCH(QList<int>, taps);
    QFETCH(Values, after);
    Live live(radio.toStdString());
    for (int i : taps)
        live.tapItem(size_t(i));
    QCOMPARE(live.values(), after);
    // The marks show what the record says.
    auto items = live.view<RadioWidget>().items();
    for (size_t i = 0; i < after.size(); ++i)
        QCOMPARE(static_cast<CommonRadioItem*>(items[i])->mark().value(), after[i] == 1);
}

// A tap on the mark, a child inside the item, toggles the value once and not twice: 0 becomes 1,
// then 1 becomes 0 again.
void TstRenderInteraction::markTapCountsOnce() {
    Live live(options(3, "", "000") + R"(,"max":3}})");
    auto items = live.view<RadioWidget>().items();
    live.tap(static_cast<CommonRadioItem*>(items[1])->mark());
    QCOMPARE(live.values(), (Values{0, 1, 0}));
    live.tap(static_cast<CommonRadioItem*>(items[1])->mark());
    QCOMPARE(live.values(), (Values{0, 0, 0}));
}

// With "enable":0, neither a tap on the item body nor one on a mark changes any value.
void TstRenderInteraction::disabledGroupIgnoresTaps() {
    Live live(options(2, "", "00") + R"(,"enable":0}})");
    live.tapItem(0);
    live.tap(static_cast<CommonRadioItem*>(live.view<RadioWidget>().items()[1])->mark());
    QCOMPARE(live.values(), (Values{0, 0}));
}

// The radio group and the button share formId f1, and every radio value starts at 0. So the form
// starts disabled and a tap on the button does not reach the callback. Selecting one item enables
// the form, and the callback answers done(nullptr) at once.
void TstRenderInteraction::formRadioDrivesItsButtons() {
    int presses = 0;
    Live live(options(2, R"("formId":"f1",)") + R"(}},)" +
                  R"({"type":"button","formId":"f1","param":{"list":[{"text":"Go"}]}})",
              [&](const ButtonCallbackParam&, std::function<void(std::exception_ptr)> done) {
                  ++presses;
                  done(nullptr);
              });
    auto& form = live.view<FormButtonItem>();
    // The refresh runs right after the first frame.
    QTRY_VERIFY(form.formDisabled());
    QVERIFY(form.item().disabled());
    live.tap(form.item());
    QCOMPARE(presses, 0);

    live.tapItem(0);
    QVERIFY(!form.formDisabled());
    live.tap(form.item());
    QTRY_COMPARE(presses, 1);

    live.tapItem(0); // clears the only selection
    QVERIFY(form.formDisabled());
}

// Two inputs and a button share f1. The form starts disabled because the second input is empty.
// Typing x enables it, and selecting all and deleting disables it again.
void TstRenderInteraction::formInputDrivesItsButtons() {
    Live live(R"({"type":"input","formId":"f1","param":{"text":"abc"}},)"
              R"({"type":"input","formId":"f1","param":{"text":""}},)"
              R"({"type":"button","formId":"f1","param":{"list":[{"text":"Go"}]}})");
    auto& form = live.view<FormButtonItem>();
    QTRY_VERIFY(form.formDisabled()); // the second input is empty
    QLineEdit* second = live.view<InputWidget>(1).lineEdit();
    QVERIFY(second);
    QTest::keyClicks(second, "x");
    QVERIFY(!form.formDisabled());
    second->selectAll();
    QTest::keyClick(second, Qt::Key_Backspace);
    QVERIFY(form.formDisabled());
    // A change of text consults no other member: typing into the first enables again.
    QLineEdit* first = live.view<InputWidget>(0).lineEdit();
    QTest::keyClicks(first, "d");
    QVERIFY(!form.formDisabled());
}

// The callback keeps done without calling it, so the press stays pending until the test calls
// pending[0]. The radio starts at {1,0}, so the form is enabled. After the press the button shows
// loading, the callback has the button's event, and formData holds two f1 entries, the first of
// type radio. The controller's f1 notifier is false until done(nullptr) sets it back to true.
void TstRenderInteraction::pendingPressLocksTheForm() {
    std::vector<std::function<void(std::exception_ptr)>> pending;
    std::optional<ClickEvent> event;
    Json formData;
    Live live(
        options(2, R"("formId":"f1",)", "10") + R"(}},)" +
            R"({"type":"button","formId":"f1","param":{"list":[{"text":"Go","event":{"method":"open","param":{"k":1}}}]}})",
        [&](const ButtonCallbackParam& p, std::function<void(std::exception_ptr)> done) {
            event = p.event;
            formData = p.formData;
            pending.push_back(std::move(done));
        });
    auto& form = live.view<FormButtonItem>();
    auto& button = static_cast<NormalButtonItem&>(form.item());
    QTRY_VERIFY(!form.formDisabled());
    live.tap(button);
    QCOMPARE(pending.size(), size_t(1));
    QVERIFY(button.loading());
    // The method and param come through unchanged from the button entry's "event" JSON.
    QVERIFY(event && event->method == "open" && event->param == Json({{"k", 1}}));
    QVERIFY(formData.contains("f1"));
    QCOMPARE(formData["f1"].size(), size_t(2));
    QCOMPARE(formData["f1"][0]["type"], Json("radio"));
    QVERIFY(!live.controller->getItemEnableNotifier("f1")->value());

    // While pending: the same button and the form's radio groups do not react.
    live.tap(button);
    QCOMPARE(pending.size(), size_t(1));
    // Refused while the press is pending: the values stay {1,0}.
    live.tapItem(1);
    QCOMPARE(live.values(), (Values{1, 0}));

    pending[0](nullptr);
    QVERIFY(!button.loading());
    QVERIFY(live.controller->getItemEnableNotifier("f1")->value());
    // Once unlocked, the same tap moves the selection to item 1.
    live.tapItem(1);
    QCOMPARE(live.values(), (Values{0, 1}));
}

// ScopedDiagnosticSink collects diagnostic lines for this test. Answering with an exception ends
// loading and logs exactly one line that starts with Button:{ and ends with click error: followed
// by the exception's message. A second call to the same done adds no line.
void TstRenderInteraction::failedPressIsLogged() {
    std::vector<std::string> lines;
    ScopedDiagnosticSink sink([&](const std::string& l) { lines.push_back(l); });
    std::function<void(std::exception_ptr)> done;
    Live live(R"({"type":"button","param":{"list":[{"type":3,"text":"Go"}]}})",
              [&](const ButtonCallbackParam&, std::function<void(std::exception_ptr)> d) {
                  done = std::move(d);
              });
    auto& button = live.view<NormalButtonItem>();
    live.tap(button);
    QVERIFY(button.loading());
    done(std::make_exception_ptr(std::runtime_error("boom")));
    done(nullptr); // a second answer is ignored
    QVERIFY(!button.loading());
    QCOMPARE(lines.size(), size_t(1));
    const QString line = QString::fromStdString(lines[0]);
    QVERIFY2(line.startsWith(QStringLiteral("Button:{")), qPrintable(line));
    QVERIFY2(line.endsWith(QStringLiteral(" click error:boom")), qPrintable(line));
    // Idle again: the next press reaches the callback.
    done = nullptr;
    live.tap(button);
    QVERIFY(done);
}

// Live lives on the heap so it can be destroyed while done is still held. Calling done after the
// root view, the node and Live are gone must still set the f1 notifier back to true.
void TstRenderInteraction::viewGoneWhilePressPending() {
    std::function<void(std::exception_ptr)> done;
    auto live = std::make_unique<Live>(
        options(1, R"("formId":"f1",)", "1") + R"(}},)" +
            R"({"type":"button","formId":"f1","param":{"list":[{"text":"Go"}]}})",
        [&](const ButtonCallbackParam&, std::function<void(std::exception_ptr)> d) {
            done = std::move(d);
        });
    // This copy keeps the controller, and its notifier, alive past live.reset().
    auto controller = live->controller;
    QTRY_VERIFY(!live->view<FormButtonItem>().formDisabled());
    live->tap(live->view<FormButtonItem>().item());
    QVERIFY(done);
    QVERIFY(!controller->getItemEnableNotifier("f1")->value());
    // The card is parsed again: the old views go away while the press is pending.
    live->canvas->setRootView(nullptr);
    live->node.reset();
    live.reset();
    done(nullptr);
    // The form is unlocked all the same.
    QVERIFY(controller->getItemEnableNotifier("f1")->value());
}

// With no callback at all, a tap still puts the button into loading, and it leaves loading by
// itself, which QTRY_VERIFY polls for.
void TstRenderInteraction::pressWithoutCallback() {
    Live live(R"({"type":"button","param":{"list":[{"text":"Go"}]}})");
    auto& button = live.view<NormalButtonItem>();
    live.tap(button);
    QVERIFY(button.loading());
    QTRY_VERIFY(!button.loading());
}

// The non-empty input enables the form. Even so, the entry with "enable":0 stays disabled, draws
// its text in 0xFF8F959E, and ignores taps, while the other entry in the same row reaches the
// callback.
void TstRenderInteraction::disabledEntryIgnoresTheForm() {
    int presses = 0;
    Live live(
        R"({"type":"input","formId":"f1","param":{"text":"x"}},)"
        R"({"type":"button","formId":"f1","param":{"list":[{"text":"a","enable":0},{"text":"b"}]}})",
        [&](const ButtonCallbackParam&, std::function<void(std::exception_ptr)> done) {
            ++presses;
            done(nullptr);
        });
    auto& row = live.view<ButtonWidget>();
    QTRY_VERIFY(!live.view<FormButtonItem>().formDisabled());
    auto* off = dynamic_cast<NormalButtonItem*>(row.item(0));
    QVERIFY(off && off->disabled());
    QCOMPARE(off->textColor(), QRgb(0xFF8F959E));
    live.tap(*off);
    QCOMPARE(presses, 0);
    live.tap(*row.item(1));
    QCOMPARE(presses, 1);
}

// The callback throws instead of calling done. Tapping the type 2 entry, a DisableButtonItem, logs
// nothing. Tapping the type 1 entry, a TextButtonItem, logs one line ending in the thrown message.
void TstRenderInteraction::textButtonFailureIsLogged() {
    std::vector<std::string> lines;
    ScopedDiagnosticSink sink([&](const std::string& l) { lines.push_back(l); });
    Live live(
        R"({"type":"button","param":{"list":[{"type":1,"text":"Go"},{"type":2,"text":"No"}]}})",
        [&](const ButtonCallbackParam&, std::function<void(std::exception_ptr)>) {
            throw std::runtime_error("no handler");
        });
    live.tap(live.view<DisableButtonItem>());
    QVERIFY(lines.empty());
    live.tap(live.view<TextButtonItem>());
    QCOMPARE(lines.size(), size_t(1));
    QVERIFY(QString::fromStdString(lines[0]).endsWith(QStringLiteral(" click error:no handler")));
}

// The list has three entries and select is 2, yet the field shows the placeholder text before any
// choice. Tapping opens a menu with one action per entry. Triggering action 1 writes 1 to the
// record's select and shows green.
void TstRenderInteraction::dropdownChoice() {
    Live live(R"({"type":"dropdown","param":{"list":["red","green","blue"],"select":2}})");
    auto& dd = live.view<DropdownButtonWidget>();
    QCOMPARE(dd.shownText(), QStringLiteral("请选择"));
    live.tap(dd);
    QMenu* menu = dd.menu();
    QVERIFY(menu);
    QCOMPARE(menu->actions().size(), 3);
    menu->actions()[1]->trigger();
    auto& record =
        *dynamic_cast<DropdownButtonNode&>(*dynamic_cast<ColumnNode&>(*live.node).children[0])
             .record();
    QCOMPARE(record.select, std::int64_t(1));
    QCOMPARE(dd.shownText(), QStringLiteral("green"));
    QCOMPARE(dd.chosen(), std::optional<int>(1));
}

// The line edit starts with the record's text and takes the hint as its placeholder. Typing d
// changes the record's text from abc to abcd.
void TstRenderInteraction::inputWritesTheRecord() {
    Live live(R"({"type":"input","param":{"text":"abc","hint":"name"}})");
    auto& input = live.view<InputWidget>();
    QLineEdit* edit = input.lineEdit();
    QVERIFY(edit);
    QCOMPARE(edit->text(), QStringLiteral("abc"));
    QCOMPARE(edit->placeholderText(), QStringLiteral("name"));
    // The field sits inside the painted frame.
    const QRectF frame = input.fieldRect().translated(input.rootPos());
    QVERIFY(frame.contains(QRectF(edit->geometry())));
    QTest::keyClicks(edit, "d");
    auto& record =
        *dynamic_cast<InputNode&>(*dynamic_cast<ColumnNode&>(*live.node).children[0]).record();
    QCOMPARE(record.text, std::string("abcd"));
}

// A 200-character word makes the text wrap, so asking for the height at width 100 gives more than
// the height laid out at 304. values(1) reads child 1 of the column, which is the radio; the text
// is child 0.
void TstRenderInteraction::layoutFollowsTheWidget() {
    Live live(R"({"type":"text","param":{"text":")" + std::string(200, 'w') + R"( x"}},)" +
              options(2) + "}}");
    const double height = live.root().height();
    // A layout pass asks for another width; the canvas keeps drawing at its own.
    const int narrow = live.canvas->heightForWidth(100);
    QVERIFY(narrow > height);
    live.canvas->repaint();
    QCOMPARE(live.root().width(), 304.0);
    QCOMPARE(live.root().height(), height);
    // The tap lands on the item where the 304-wide layout placed it.
    live.tapItem(1);
    QCOMPARE(live.values(1), (Values{0, 1}));
}

QTEST_MAIN(TstRenderInteraction)
#include "tst_render_interaction.moc"
