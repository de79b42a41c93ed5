// Form state: flags, emptiness checks, refreshes, disposal, and the observable flag.

#include <QTest>

#include "card/card.h"
#include "card_test_util.h"

namespace {

// Parses the text with the parser singleton, passing no button callback and true as the last
// argument. The tests below show this parses as a card root: the resulting column is recorded as
// the controller's root column and the card's form checks are registered with the controller.
std::shared_ptr<AstNode> parseCard(const std::shared_ptr<TempWidgetConfig>& config,
                                   const char* text) {
    return JsonToNodeParser::instance().toNode(J(text), nullptr, config, true);
}

// Builds a fresh configuration that points at the given controller. Parsing with this
// configuration registers form members with that controller.
std::shared_ptr<TempWidgetConfig> configWith(const std::shared_ptr<NodeController>& controller) {
    auto config = std::make_shared<TempWidgetConfig>();
    config->nodeController = controller;
    return config;
}

// Looks up the root's child at the index and casts it to Node. The result is null when that child
// is of another kind, and at() throws when the index is past the end.
template <typename Node>
std::shared_ptr<Node> child(const std::shared_ptr<AstNode>& root, std::size_t index) {
    return std::dynamic_pointer_cast<Node>(
        std::dynamic_pointer_cast<ColumnNode>(root)->children.at(index));
}

} // namespace

// Each private slot is one Qt Test function. A slot ending in _data supplies the rows for the slot
// of the same name without that suffix.
class TestNodeController : public QObject {
    Q_OBJECT

private slots:
    void buttonNotifierNeedsFormId_data();
    void buttonNotifierNeedsFormId();
    void buttonNotifierIsCreatedOnce();
    void changeButtonValueNeverCreates();
    void itemEnableNotifier();
    void emptyCallbacks();
    void refreshButtonValue_data();
    void refreshButtonValue();
    void refreshWithoutChecksEnables();
    void refreshAllFollowsInsertionOrder();
    void disposeEmptiesEverythingButRoot();
    void checksNeverTouchDestroyedNodes();
    void listenerMayDisposeDuringRefresh();
    void radioFormScenario();
    void inputFormScenario();
    void flagNotifiesOnlyOnChange();
    void flagListenersChangeDuringNotification();
    void flagMayDieDuringNotification();
    void configCopyKeepsViewsAndSwapsController();
};

// Covers the two ways a form id can be missing: no value at all, and a value that is an empty
// string. Both rows must behave as "no form".
void TestNodeController::buttonNotifierNeedsFormId_data() {
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("formId");
    QTest::newRow("absent") << false << "";
    QTest::newRow("empty") << true << "";
}

// With no usable id, getButtonNotifier hands back null. changeButtonValue and refreshButtonValue
// then have no effect, and none of these calls leaves a flag behind.
void TestNodeController::buttonNotifierNeedsFormId() {
    QFETCH(bool, present);
    QFETCH(QString, formId);
    const std::optional<std::string> id =
        present ? std::optional<std::string>(formId.toStdString()) : std::nullopt;
    NodeController controller;
    QVERIFY(!controller.getButtonNotifier(id));
    QVERIFY(!controller.getRealButtonNotifier(id));
    controller.changeButtonValue(id, true);
    controller.refreshButtonValue(id);
    QVERIFY(!controller.getRealButtonNotifier(id));
}

// getRealButtonNotifier only looks a flag up. getButtonNotifier creates the flag on first use with
// the value false and returns that same shared pointer on later calls, with one flag for each form
// id.
void TestNodeController::buttonNotifierIsCreatedOnce() {
    NodeController controller;
    QVERIFY(!controller.getRealButtonNotifier("f1"));
    const auto flag = controller.getButtonNotifier("f1");
    QVERIFY(flag);
    QCOMPARE(flag->value(), false);
    QCOMPARE(controller.getButtonNotifier("f1"), flag);
    QCOMPARE(controller.getRealButtonNotifier("f1"), flag);
    QVERIFY(controller.getButtonNotifier("f2") != flag);
}

// changeButtonValue only writes a flag that already exists. The first call therefore leaves
// nothing, and the flag created afterwards starts at false. The second call, made once the flag
// exists, sets it to true.
void TestNodeController::changeButtonValueNeverCreates() {
    NodeController controller;
    controller.changeButtonValue("f1", true);
    QVERIFY(!controller.getRealButtonNotifier("f1"));
    const auto flag = controller.getButtonNotifier("f1");
    QCOMPARE(flag->value(), false);
    controller.changeButtonValue("f1", true);
    QCOMPARE(flag->value(), true);
}

// Item enable flags start at true and are cached per form id like button flags. A value written
// through the returned pointer is therefore seen by later lookups.
void TestNodeController::itemEnableNotifier() {
    NodeController controller;
    const auto flag = controller.getItemEnableNotifier("f1");
    QCOMPARE(flag->value(), true);
    flag->setValue(false);
    QCOMPARE(controller.getItemEnableNotifier("f1"), flag);
    QCOMPARE(controller.getItemEnableNotifier("f1")->value(), false);
    // Separate from the button flags.
    QVERIFY(!controller.getRealButtonNotifier("f1"));
}

// An empty form id is ignored by setEmptyCallback. Checks are keyed by node key within a form, so
// registering keys 7, 3 and 7 leaves two entries. Key 7 stays first and now holds the last
// callback, which answers true. clearCallback drops the checks of every form.
void TestNodeController::emptyCallbacks() {
    NodeController controller;
    controller.setEmptyCallback(
        "", [] { return true; }, 1);
    QVERIFY(!controller.getEmptyCallback(""));
    QVERIFY(controller.emptyCallbacks().empty());

    controller.setEmptyCallback(
        "f1", [] { return false; }, 7);
    controller.setEmptyCallback(
        "f1", [] { return false; }, 3);
    controller.setEmptyCallback(
        "f1", [] { return true; }, 7); // replaces, keeps its place
    // The entries keep the order in which they were registered rather than the order of their
    // keys: key 7 comes before key 3.
    const EmptyChecks* checks = controller.getEmptyCallback("f1");
    QVERIFY(checks);
    QCOMPARE(checks->size(), std::size_t(2));
    QCOMPARE(checks->begin()->first, NodeKey(7));
    QCOMPARE(checks->begin()->second(), true);
    QVERIFY(!controller.getEmptyCallback("f2"));

    controller.clearCallback();
    QVERIFY(!controller.getEmptyCallback("f1"));
}

// Each row lists what each registered check answers, where true means that member is empty, and
// the flag value expected after a refresh. A button flag of true means the button is disabled, so
// any empty member gives true.
void TestNodeController::refreshButtonValue_data() {
    QTest::addColumn<QList<bool>>("answers");
    QTest::addColumn<bool>("disabled");
    QTest::newRow("all filled") << QList<bool>{false, false} << false;
    QTest::newRow("first empty") << QList<bool>{true, false, false} << true;
    QTest::newRow("last empty") << QList<bool>{false, false, true} << true;
    QTest::newRow("all empty") << QList<bool>{true, true} << true;
}

// The flag is first set to the opposite of the expected value, so the comparison proves that
// refreshButtonValue wrote it. The check keys run 1, 2, 3 through ++key. The count of calls shows
// that the refresh asks every check, even after the first one reports empty.
void TestNodeController::refreshButtonValue() {
    QFETCH(QList<bool>, answers);
    QFETCH(bool, disabled);
    NodeController controller;
    int asked = 0;
    NodeKey key = 0;
    for (const bool answer : answers) {
        controller.setEmptyCallback(
            "f1",
            [&asked, answer] {
                ++asked;
                return answer;
            },
            ++key);
    }
    const auto flag = controller.getButtonNotifier("f1");
    flag->setValue(!disabled);
    controller.refreshButtonValue("f1");
    QCOMPARE(flag->value(), disabled);
    QCOMPARE(asked, int(answers.size())); // every check runs
}

// A single check reporting empty makes the refresh write true, which disables the button. Once
// clearCallback removes the form's checks, a refresh writes false. The form therefore counts as
// filled when it has no checks.
void TestNodeController::refreshWithoutChecksEnables() {
    NodeController controller;
    controller.setEmptyCallback(
        "f1", [] { return true; }, 1);
    const auto flag = controller.getButtonNotifier("f1");
    controller.refreshButtonValue("f1");
    QCOMPARE(flag->value(), true);
    controller.clearCallback();
    controller.refreshButtonValue("f1");
    QCOMPARE(flag->value(), false);

    // A form without a button flag gets none.
    controller.refreshButtonValue("f2");
    // refreshButtonValue on a form that has no flag does not create one.
    QVERIFY(!controller.getRealButtonNotifier("f2"));
}

// refreshAllButton visits the forms in the order their first check was registered: zeta, alpha,
// mid, not alphabetical. Each listener fires because its flag changes from false to true.
void TestNodeController::refreshAllFollowsInsertionOrder() {
    NodeController controller;
    QStringList order;
    for (const char* form : {"zeta", "alpha", "mid"}) {
        controller.setEmptyCallback(
            form, [] { return true; }, 1);
        controller.getButtonNotifier(form)->addListener(
            [&order, form](bool) { order << QString(form); });
    }
    // This form has a flag but no checks. Its value of true surviving the refresh shows that
    // refreshAllButton leaves such a flag alone rather than resetting it to false.
    controller.getButtonNotifier("noChecks")->setValue(true);
    controller.refreshAllButton();
    QCOMPARE(order, QStringList({"zeta", "alpha", "mid"}));
    // Only forms with checks are refreshed.
    QCOMPARE(controller.getButtonNotifier("noChecks")->value(), true);
}

// dispose empties the button flags, the item enable flags and the checks, but the root column
// stays recorded. Later lookups create new flags with their initial values: the item flag reads
// true again even though it was set to false before disposing.
void TestNodeController::disposeEmptiesEverythingButRoot() {
    auto controller = std::make_shared<NodeController>();
    const auto config = configWith(controller);
    const auto root =
        parseCard(config, R"({"type":"column","children":[{"type":"input","formId":"f1"}]})");
    const auto button = controller->getButtonNotifier("f1");
    const auto items = controller->getItemEnableNotifier("f1");
    items->setValue(false);
    controller->dispose();
    QVERIFY(!controller->getRealButtonNotifier("f1"));
    QVERIFY(!controller->getEmptyCallback("f1"));
    QCOMPARE(std::static_pointer_cast<AstNode>(controller->rootColumn()), root);
    // Usable again: new flags with their initial values.
    QVERIFY(controller->getButtonNotifier("f1") != button);
    QCOMPARE(controller->getButtonNotifier("f1")->value(), false);
    QCOMPARE(controller->getItemEnableNotifier("f1")->value(), true);
}

// The controller does not keep the parsed tree alive. Once the test drops its root, rootColumn is
// null. While the tree lived, the empty input made the flag true. After it is gone, the refresh
// writes false, so a check whose node no longer exists does not count as empty.
void TestNodeController::checksNeverTouchDestroyedNodes() {
    auto controller = std::make_shared<NodeController>();
    const auto config = configWith(controller);
    auto root =
        parseCard(config, R"({"type":"column","children":[{"type":"input","formId":"f1"}]})");
    const auto flag = controller->getButtonNotifier("f1");
    controller->refreshAllButton();
    QCOMPARE(flag->value(), true);
    root.reset(); // the host dropped the tree; the checks stay registered
    QVERIFY(!controller->rootColumn());
    controller->refreshAllButton();
    QCOMPARE(flag->value(), false);
}

// The listener on form a empties the controller and registers a new check for form x while
// refreshAllButton is still walking its forms. The refresh must finish after its own map is
// cleared, the listener runs once, and the check added during the walk is still there afterwards.
void TestNodeController::listenerMayDisposeDuringRefresh() {
    auto controller = std::make_shared<NodeController>();
    for (const char* form : {"a", "b", "c"}) {
        controller->setEmptyCallback(
            form, [] { return true; }, 1);
    }
    int calls = 0;
    controller->getButtonNotifier("a")->addListener([&](bool) {
        ++calls;
        controller->dispose();
        controller->setEmptyCallback(
            "x", [] { return true; }, 2);
    });
    controller->refreshAllButton();
    QCOMPARE(calls, 1);
    QVERIFY(controller->getEmptyCallback("x"));
}

// The frame hook queues tasks instead of running them, so a root parse schedules its refresh
// rather than running it at once. The input already holds text and the button registers no check,
// so the radio alone decides. No option selected gives true, and setting an option's value to 1
// gives false.
void TestNodeController::radioFormScenario() {
    auto controller = std::make_shared<NodeController>();
    const auto config = configWith(controller);
    std::vector<std::function<void()>> frames;
    controller->setFrameHook([&](std::function<void()> task) { frames.push_back(task); });
    const auto root = parseCard(config, R"({"type":"column","children":[
        {"type":"radio","formId":"f1","param":{"list":[{"pre":"a"},{"pre":"b"}]}},
        {"type":"input","formId":"f1","param":{"text":"name"}},
        {"type":"button","formId":"f1","param":{"list":[{"text":"send"}]}}]})");
    // The button view is shown before the frame completes.
    const auto flag = controller->getButtonNotifier("f1");
    // The parse queued exactly one task, and the flag keeps its initial false until the test runs
    // it.
    QCOMPARE(frames.size(), std::size_t(1));
    frames.front()();
    QCOMPARE(flag->value(), true);

    const auto radio = child<RadioNode>(root, 0);
    radio->record()->list[0].value = 1; // tap selects
    controller->refreshButtonValue("f1");
    QCOMPARE(flag->value(), false);
    radio->record()->list[0].value = 0; // tap clears
    controller->refreshButtonValue("f1");
    QCOMPARE(flag->value(), true);
}

// The flag exists before the parse, and there is no frame hook, so the parse refreshes at once and
// the empty input makes the flag true. The lambda plays the role of the input: it stores the text
// and, only when a flag exists, sets it straight from this member's emptiness without asking the
// other checks.
void TestNodeController::inputFormScenario() {
    auto controller = std::make_shared<NodeController>();
    const auto config = configWith(controller);
    const auto flag = controller->getButtonNotifier("f1");
    const auto root = parseCard(config, R"({"type":"column","children":[
        {"type":"input","formId":"f1"},{"type":"button","formId":"f1"}]})");
    QCOMPARE(flag->value(), true);
    // What an input does after each change of its text.
    const auto input = child<InputNode>(root, 0);
    auto type = [&](const std::string& text) {
        input->record()->text = text;
        if (controller->getRealButtonNotifier("f1")) {
            controller->changeButtonValue("f1", text.empty());
        }
    };
    type("a");
    QCOMPARE(flag->value(), false);
    type("");
    QCOMPARE(flag->value(), true);
}

// Listeners hear only real changes. Setting false on false, or true on true, notifies nobody, so
// the values seen are true then false.
void TestNodeController::flagNotifiesOnlyOnChange() {
    auto flag = std::make_shared<ObservableFlag>(false);
    QList<bool> seen;
    flag->addListener([&](bool value) { seen << value; });
    flag->setValue(false);
    flag->setValue(true);
    flag->setValue(true);
    flag->setValue(false);
    QCOMPARE(seen, QList<bool>({true, false}));
}

// self is captured by reference and filled in when addListener returns, which happens before any
// notification. During the first round the listener removes itself and the not-yet-called victim,
// then adds a new listener. The victim is skipped and the new listener waits for the next change.
// After the second change only it runs, and it is the only listener left.
void TestNodeController::flagListenersChangeDuringNotification() {
    auto flag = std::make_shared<ObservableFlag>(false);
    QStringList calls;
    ObservableFlag::ListenerId self = 0;
    ObservableFlag::ListenerId victim = 0;
    self = flag->addListener([&](bool) {
        calls << "self";
        flag->removeListener(self);
        flag->removeListener(victim);
        flag->addListener([&](bool) { calls << "late"; });
    });
    victim = flag->addListener([&](bool) { calls << "victim"; });
    flag->setValue(true);
    QCOMPARE(calls, QStringList{"self"});
    flag->setValue(false);
    QCOMPARE(calls, QStringList({"self", "late"}));
    QCOMPARE(flag->listenerCount(), std::size_t(1));
}

// When the scope ends, the test's copy of the flag goes away and the controller holds the last
// reference. The first listener disposes the controller while the flag is still notifying. The
// second listener must still run exactly once, and no flag remains afterwards.
void TestNodeController::flagMayDieDuringNotification() {
    auto controller = std::make_shared<NodeController>();
    int after = 0;
    {
        const auto flag = controller->getButtonNotifier("f1");
        flag->addListener([&](bool) { controller->dispose(); });
        flag->addListener([&](bool) { ++after; });
    }
    // The controller held the last reference; the listener drops it mid-notification.
    controller->changeButtonValue("f1", true);
    QCOMPARE(after, 1);
    QVERIFY(!controller->getRealButtonNotifier("f1"));
}

// copy returns a new configuration with the same common and view settings, its controller replaced
// by the one passed in. The source configuration keeps its own controller. cardWidth is compared
// with 560.0 because QCOMPARE needs both sides to have the same type.
void TestNodeController::configCopyKeepsViewsAndSwapsController() {
    TempWidgetConfig config;
    config.commonConfig.cardWidth = 560;
    const auto first = std::make_shared<NodeController>();
    config.nodeController = first;
    const auto second = std::make_shared<NodeController>();
    const auto copy = config.copy(second);
    QCOMPARE(copy->commonConfig.cardWidth, 560.0);
    QCOMPARE(copy->nodeController, second);
    QCOMPARE(config.nodeController, first);
    QCOMPARE(copy->radioConfig, config.radioConfig);
    QCOMPARE(copy->buttonConfig, config.buttonConfig);
}

// Runs the tests without creating a Qt application object. The .moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_APPLESS_MAIN(TestNodeController)
#include "tst_node_controller.moc"
