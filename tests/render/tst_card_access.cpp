// The card as assistive technology sees it, through Qt's accessibility interfaces (no
// screen reader needed): the tree over a live CardCanvas, its names, roles and states, the
// actions that operate the card's controls, the keyboard among them, and the tree
// following a redraw.

#include "render/accessibility.h"
#include "render/card_canvas.h"
#include "render/dropdown_button_widget.h"
#include "render/input_widget.h"
#include "render_test_util.h"

#include <QAccessible>
#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

#include <algorithm>

namespace {

// JSON written with single quotes (moc reads this file too, and a raw string literal full
// of braces and quotes can hide the test class from it).
std::string quoted(std::string text) {
    // Every single quote becomes a double quote, so the JSON written through this helper can carry
    // no literal apostrophe of its own in any text.
    std::replace(text.begin(), text.end(), '\'', '"');
    return text;
}

// Every node kind, with a form of a radio group, an input and a button.
const std::string kEveryKind =
    quoted("{'type':'column','children':["
           "  {'type':'title','param':{'text':'月度总结'}},"
           "  {'type':'ic_title','param':{'text':'版本发布','icon':'','line':0,'status':1}},"
           "  {'type':'vo_title','param':{'text':'夏季团建目的地投票','type':0,'bg':3}},"
           "  {'type':'text','param':{'text':'正文内容','type':0,'line':0}},"
           "  {'type':'hin_text','param':{'title':'发起人：','text':'林晓'}},"
           "  {'type':'tit_text','param':{'list':[{'title':'截止：','text':'周五','type':1}]}},"
           "  "
           "{'type':'mul_text','param':{'list':[{'list':[{'text':'新增','type':0},{'text':'328','"
           "type':1}]}]}},"
           "  {'type':'con_text','param':{'text':'小标题文字','type':0}},"
           "  {'type':'vo_text','param':{'total':21,'ratio':0.42,'type':0,'pre':'A. "
           "','image':'http://127.0.0.1:1/a.jpg','text':'抹茶'}},"
           "  {'type':'radio','formId':'f','param':{'max':1,'layout':0,'enable':1,'list':["
           "    {'pre':'A. ','value':0,'type':0,'data':{'text':'千岛湖'}},"
           "    {'pre':'B. ','value':0,'type':0,'data':{'text':'莫干山'}}]}},"
           "  {'type':'radio','param':{'max':2,'layout':0,'enable':1,'list':["
           "    {'pre':'','value':0,'type':0,'data':{'text':'甲'}},"
           "    {'pre':'','value':0,'type':0,'data':{'text':'乙'}},"
           "    {'pre':'','value':0,'type':0,'data':{'text':'丙'}}]}},"
           "  {'type':'input','formId':'f','param':{'hint':'请输入姓名','text':''}},"
           "  {'type':'dropdown','param':{'hint':'请选择城市','list':['北京','上海'],'select':0}},"
           "  "
           "{'type':'button','formId':'f','param':{'list':[{'type':3,'text':'提交','enable':1,'"
           "event':{'method':'request','param':{}}}]}},"
           "  {'type':'image','param':{'image':'http://127.0.0.1:1/b.jpg','type':0}},"
           "  {'type':'divider','param':{}},"
           "  {'type':'g_divider','param':{'height':8}}"
           "]}");

// A second, two-block card that treeFollowsEveryRedraw puts in place of kEveryKind; its two blocks
// are why the canvas must then report exactly two children.
const std::string kOther = quoted("{'type':'column','children':["
                                  "  {'type':'title','param':{'text':'另一张卡片'}},"
                                  "  {'type':'text','param':{'text':'只有正文','type':0,'line':0}}"
                                  "]}");

// A node paired with its parent's Name text, so find can require a particular parent; for the
// canvas's direct children this is the canvas's own name.
struct Node {
    QAccessibleInterface* iface;
    QString parentName;
};

// Depth first, every node with its parent's name.
void walk(QAccessibleInterface* iface, QList<Node>& out) {
    // Pre-order: each child is recorded before its own children, so find returns the first match
    // in card order. A failed check here returns from this call only, but QtTest still records the
    // failure for the running test function.
    for (int i = 0; i < iface->childCount(); ++i) {
        QAccessibleInterface* c = iface->child(i);
        QVERIFY2(c, "a child that does not exist");
        // The tree is consistent both ways.
        QCOMPARE(c->parent(), iface);
        QCOMPARE(iface->indexOfChild(c), i);
        out.push_back({c, iface->text(QAccessible::Name)});
        walk(c, out);
    }
}

// Only these six state bits are reported, always in this order, so every expected state string in
// the tests must list them this way; other bits such as expanded are read directly where needed.
QString flags(const QAccessible::State& s) {
    QStringList out;
    if (s.checked)
        out << "checked";
    if (s.disabled)
        out << "disabled";
    if (s.focusable)
        out << "focusable";
    if (s.focused)
        out << "focused";
    if (s.editable)
        out << "editable";
    if (s.selected)
        out << "selected";
    return out.join(',');
}

} // namespace

// One window lives for the whole run; init rebuilds kEveryKind before each test function, so each
// test starts from an untouched card.
class TstCardAccess : public QObject {
    Q_OBJECT

    std::unique_ptr<QWidget> m_window;
    // Owned by m_window through the layout and deleted with it in cleanupTestCase; m_after gives
    // Tab a widget to reach after the card's last control.
    CardCanvas* m_canvas = nullptr;
    QPushButton* m_after = nullptr;
    // The controller and parsed node tree are kept as members so they outlive the views the canvas
    // shows; each call of show replaces both.
    std::shared_ptr<NodeController> m_controller;
    std::shared_ptr<AstNode> m_node;

    // The controller is handed to the canvas before the root view is set, and to the config the
    // parser reads, so the views and the canvas share one controller.
    void show(const std::string& json) {
        auto config = std::make_shared<TempWidgetConfig>();
        m_controller = std::make_shared<NodeController>();
        config->nodeController = m_controller;
        m_canvas->setNodeController(m_controller);
        // The callback is null: pressing the form's button reaches no handler in these tests.
        m_node = JsonToNodeParser::instance().toNode(parseCardText(json), nullptr, config, true);
        m_canvas->setRootView(DynaWidgetVisitor::instance().visitNode(*m_node));
        // The form's buttons take their state right after the first frame.
        m_canvas->repaint();
        QCoreApplication::processEvents();
    }

    // Queried afresh on each call, so after a redraw it answers for the current tree.
    QAccessibleInterface* canvasNode() const {
        return QAccessible::queryAccessibleInterface(m_canvas);
    }

    // A full walk on every call; find and findOrFail therefore always see the current states and
    // children, at the cost of re-walking the tree each time.
    QList<Node> nodes() const {
        QList<Node> out;
        walk(canvasNode(), out);
        return out;
    }

    // The node of a role and name (under a parent of that name, when given).
    QAccessibleInterface* find(int role, const QString& name, const QString& parent = {}) const {
        // A null parent matches any parent; an empty but non-null one matches only a parent whose
        // name is empty. That is how the "picture block" row tells the image block from the vote
        // result's picture, which has the same role and name.
        for (const Node& n : nodes())
            if (n.iface->role() == role && n.iface->text(QAccessible::Name) == name &&
                (parent.isNull() || n.parentName == parent))
                return n.iface;
        return nullptr;
    }

    // Only warns and still returns nullptr; the warning names the role and name so the log says
    // which node was missing when the caller's check or use fails.
    QAccessibleInterface* findOrFail(int role, const QString& name) const {
        QAccessibleInterface* n = find(role, name);
        if (!n)
            qWarning("no node %d %s", role, qPrintable(name));
        return n;
    }

    // Keys go to the application's focus widget, not the canvas, so while an input's QLineEdit
    // holds focus it receives them; with no focus widget the check fails and nothing is sent.
    void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QWidget* target = QApplication::focusWidget();
        QVERIFY(target);
        QTest::keyClick(target, k, mods);
    }

private slots:
    // The window is made 2400 tall so the whole card lies on screen; StrongFocus lets Tab reach
    // the canvas, and the stretch of 1 gives the canvas all height m_after does not need.
    void initTestCase() {
        m_window = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(m_window.get());
        m_canvas = new CardCanvas();
        m_canvas->setFocusPolicy(Qt::StrongFocus);
        m_after = new QPushButton("after");
        column->addWidget(m_canvas, 1);
        column->addWidget(m_after);
        m_window->resize(360, 2400);
        m_window->show();
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    }

    // The card is rebuilt here for every test function, so state left by one test (a checked item,
    // typed text) does not carry into the next.
    void init() {
        // A closed menu leaves the offscreen window inactive.
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        show(kEveryKind);
    }
    // Clearing the observer matters because treeFollowsEveryRedraw's observer captures a local
    // list by reference that is gone once the test returns.
    void cleanup() { cardaccess::setObserver({}); }
    void cleanupTestCase() { m_window.reset(); }

    void everyKindHasItsNode_data() {
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parent"); // null: any
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("description"); // its start; null: not checked
        QTest::addColumn<QString>("state");
        // any is a null QString and none an empty one; find and the description check treat the
        // two differently.
        const QString any;
        const QString none("");
        using QA = QAccessible;
        QTest::newRow("title") << int(QA::Heading) << "月度总结" << any << "" << any << "";
        QTest::newRow("icon title") << int(QA::Heading) << "版本发布" << any << ""
                                    << "进行中"
                                    << "";
        QTest::newRow("vote title")
            << int(QA::Heading) << "夏季团建目的地投票" << any << "" << any << "";
        QTest::newRow("text") << int(QA::StaticText) << "正文内容" << any << "" << any << "";
        // The expected name is the title and the text joined by one space: "发起人：" + " " + "林晓"
        // gives "发起人： 林晓"; mul_text's row expects its two pieces joined the same way.
        QTest::newRow("hint text")
            << int(QA::StaticText) << "发起人： 林晓" << any << "" << any << "";
        QTest::newRow("title text")
            << int(QA::StaticText) << "截止： 周五" << any << "" << any << "";
        QTest::newRow("multi text") << int(QA::StaticText) << "新增 328" << any << "" << any << "";
        QTest::newRow("content text")
            << int(QA::StaticText) << "小标题文字" << any << "" << any << "";
        QTest::newRow("vote result") << int(QA::StaticText) << "A. 抹茶" << any << ""
                                     << "已选 21"
                                     << "";
        // The vote result's picture is a child of the result's node, so its parent name is "A.
        // 抹茶", and its description must start with that same name.
        QTest::newRow("its picture, described by it") << int(QA::Graphic) << "图片"
                                                      << "A. 抹茶"
                                                      << ""
                                                      << "A. 抹茶"
                                                      << "";
        QTest::newRow("single group") << int(QA::Grouping) << "单选" << any << "" << any << "";
        QTest::newRow("radio item") << int(QA::RadioButton) << "A. 千岛湖"
                                    << "单选"
                                    << "" << any << "focusable";
        // The description's number comes from the group's max, 2 in kEveryKind, which is also what
        // makes it a group of check boxes rather than radio buttons.
        QTest::newRow("multi group") << int(QA::Grouping) << "多选" << any << ""
                                     << "最多选 2 项"
                                     << "";
        QTest::newRow("multi item") << int(QA::CheckBox) << "乙"
                                    << "多选"
                                    << "" << any << "focusable";
        QTest::newRow("input with its hint")
            << int(QA::EditableText) << "请输入姓名" << any << "" << any << "focusable,editable";
        QTest::newRow("drop-down")
            << int(QA::ComboBox) << "请选择城市" << any << "" << any << "focusable";
        // Waiting for the form, and saying why.
        QTest::newRow("form button") << int(QA::Button) << "提交" << any << ""
                                     << "表单"
                                     << "disabled";
        QTest::newRow("picture block") << int(QA::Graphic) << "图片" << none << "" << any << "";
        QTest::newRow("divider") << int(QA::Separator) << "分割线" << any << "" << any << "";
    }
    // Value must match exactly, description only by its start and only when the row gives one, and
    // state as the whole flag string from flags.
    void everyKindHasItsNode() {
        QFETCH(int, role);
        QFETCH(QString, name);
        QFETCH(QString, parent);
        QFETCH(QString, value);
        QFETCH(QString, description);
        QFETCH(QString, state);
        QAccessibleInterface* n = find(role, name, parent);
        QVERIFY(n);
        QCOMPARE(n->text(QAccessible::Value), value);
        if (!description.isNull())
            QVERIFY2(n->text(QAccessible::Description).startsWith(description),
                     qPrintable(n->text(QAccessible::Description)));
        QCOMPARE(flags(n->state()), state);
    }

    // kEveryKind has seventeen blocks; dropping g_divider leaves 16, so the last child, index 15,
    // is the divider.
    void blocksAreTheCanvasChildren() {
        // Seventeen blocks; the gap says nothing and the button row is its button.
        QAccessibleInterface* c = canvasNode();
        QCOMPARE(c->role(), QAccessible::Pane);
        QCOMPARE(c->childCount(), 16);
        QCOMPARE(c->child(0)->text(QAccessible::Name), QStringLiteral("月度总结"));
        QCOMPARE(c->child(15)->role(), QAccessible::Separator);
    }

    // Space checks, arrows move within the group, Tab goes from control to control and out
    // of the card, and the form's button follows what was filled in.
    void keyboardOperatesTheControls() {
        // The canvas can hold focus with no control focused; the first Tab is what moves into the
        // card.
        m_canvas->setFocus(Qt::TabFocusReason);
        QVERIFY(m_canvas->hasFocus());
        QCOMPARE(m_canvas->focusView(), nullptr);
        key(Qt::Key_Tab);
        QAccessibleInterface* a = findOrFail(QAccessible::RadioButton, "A. 千岛湖");
        QVERIFY(a);
        QCOMPARE(flags(a->state()), QStringLiteral("focusable,focused"));
        key(Qt::Key_Space);
        QCOMPARE(flags(a->state()), QStringLiteral("checked,focusable,focused"));
        // Down moves focus to B without checking it; the Space that follows checks B, and since
        // max is 1, A loses its check and its focus.
        key(Qt::Key_Down);
        key(Qt::Key_Space);
        QCOMPARE(flags(a->state()), QStringLiteral("focusable"));
        QCOMPARE(flags(findOrFail(QAccessible::RadioButton, "B. 莫干山")->state()),
                 QStringLiteral("checked,focusable,focused"));
        // The single-choice group is one stop: next come the three check boxes.
        for (const char* item : {"甲", "乙", "丙"}) {
            key(Qt::Key_Tab);
            QVERIFY2(findOrFail(QAccessible::CheckBox, item)->state().focused, item);
        }
        // After the third check box the next stop is the input, and real keyboard focus moves into
        // its QLineEdit rather than staying on the canvas.
        key(Qt::Key_Tab);
        auto* input = findViews<InputWidget>(*m_canvas->rootView()).front();
        QVERIFY(input->lineEdit());
        QCOMPARE(QApplication::focusWidget(), input->lineEdit());
        QTest::keyClicks(input->lineEdit(), "Lin");
        QCOMPARE(findOrFail(QAccessible::EditableText, "请输入姓名")->text(QAccessible::Value),
                 QStringLiteral("Lin"));
        // Radio group and input filled: the button no longer waits.
        QAccessibleInterface* button = findOrFail(QAccessible::Button, "提交");
        QCOMPARE(flags(button->state()), QStringLiteral("focusable"));
        QCOMPARE(button->text(QAccessible::Description), QString());
        // Tab follows card order, input then drop-down then button, so the now enabled button
        // comes after the drop-down.
        key(Qt::Key_Tab);
        QAccessibleInterface* combo = findOrFail(QAccessible::ComboBox, "请选择城市");
        QVERIFY(combo->state().focused);
        // With nothing chosen yet, Down selects the first entry; Alt+Down instead opens the menu,
        // which is closed again before moving on.
        key(Qt::Key_Down);
        QCOMPARE(combo->text(QAccessible::Value), QStringLiteral("北京"));
        key(Qt::Key_Down, Qt::AltModifier);
        auto* dropdown = findViews<DropdownButtonWidget>(*m_canvas->rootView()).front();
        QVERIFY(dropdown->menu() && dropdown->menu()->isVisible());
        dropdown->menu()->close();
        key(Qt::Key_Tab);
        QVERIFY(button->state().focused);
        // After the last control the focus leaves the card; Shift+Tab comes back to it.
        key(Qt::Key_Tab);
        // Tab past the button leaves the card for m_after; Shift+Tab returns focus to that same
        // last control.
        QCOMPARE(QApplication::focusWidget(), m_after);
        key(Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY(button->state().focused);
        // Escape leaves the card's controls for the canvas itself, an input's field too.
        key(Qt::Key_Escape);
        QVERIFY(m_canvas->hasFocus());
        QCOMPARE(m_canvas->focusView(), nullptr);
        // Putting focus on the input view passes real focus to its line edit, so the Escape that
        // follows starts from inside the field.
        m_canvas->setFocusView(input);
        QCOMPARE(QApplication::focusWidget(), input->lineEdit());
        key(Qt::Key_Escape);
        QVERIFY(m_canvas->hasFocus());
        QCOMPARE(m_canvas->focusView(), nullptr);
    }

    // Same path as the keyboard test but through the accessibility action and editable-text
    // interfaces; inserting at 0 into the empty field gives exactly "张三".
    void actionsOperateTheControls() {
        QAccessibleInterface* input = findOrFail(QAccessible::EditableText, "请输入姓名");
        input->actionInterface()->doAction(QAccessibleActionInterface::setFocusAction());
        auto* field = findViews<InputWidget>(*m_canvas->rootView()).front()->lineEdit();
        QCOMPARE(QApplication::focusWidget(), field);
        input->editableTextInterface()->insertText(0, "张三");
        QCOMPARE(field->text(), QStringLiteral("张三"));

        QAccessibleInterface* item = findOrFail(QAccessible::CheckBox, "乙");
        item->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QVERIFY(item->state().checked);

        QAccessibleInterface* combo = findOrFail(QAccessible::ComboBox, "请选择城市");
        // The menu must be open and the combo's state expanded before an entry is chosen; entry 1
        // of ['北京','上海'] makes the value "上海".
        combo->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
        auto* dropdown = findViews<DropdownButtonWidget>(*m_canvas->rootView()).front();
        QVERIFY(dropdown->menu());
        QVERIFY(combo->state().expanded);
        dropdown->menu()->actions().at(1)->trigger();
        dropdown->menu()->close();
        QCOMPARE(combo->text(QAccessible::Value), QStringLiteral("上海"));
    }

    // The observer records event types only; the old first child and its id are taken before the
    // swap so both can be checked afterwards.
    void treeFollowsEveryRedraw() {
        QList<QAccessible::Event> events;
        cardaccess::setObserver([&](QAccessibleEvent& e) { events << e.type(); });
        QAccessibleInterface* old = canvasNode()->child(0);
        const QAccessible::Id oldId = QAccessible::uniqueId(old);
        // Parsed with no config, so this card has no controller; the test only needs its views.
        auto other = JsonToNodeParser::instance().toNode(parseCardText(kOther), nullptr, {}, true);
        m_canvas->setRootView(DynaWidgetVisitor::instance().visitNode(*other));
        QVERIFY(events.contains(QAccessible::ObjectReorder));
        // The old interface is invalid right after setRootView, while the id lookup still finds it
        // until processEvents runs below.
        QVERIFY(!old->isValid());
        QCOMPARE(canvasNode()->childCount(), 2);
        QCOMPARE(canvasNode()->child(0)->text(QAccessible::Name), QStringLiteral("另一张卡片"));
        // The nodes of the old tree are gone once control is back in the event loop.
        QCoreApplication::processEvents();
        QCOMPARE(QAccessible::accessibleInterface(oldId), nullptr);
    }
};

// QTEST_MAIN creates the application the widgets need; the .moc include is required because the
// Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TstCardAccess)
#include "tst_card_access.moc"
