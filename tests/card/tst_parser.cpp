// Node-level reading, dispatch, failure paths, form registration, the deferred refresh,
// nesting limits, card text, and the fixtures' round trip.

#include <QDir>
#include <QFile>
#include <QTest>

#include <functional>
#include <set>

#include "card/card.h"
#include "card_test_util.h"

namespace {

// Bundles a configuration and a controller linked to each other. parse reads a card as a root with
// that configuration. checks counts the checks registered for a form and gives 0 when the form has
// none.
struct Card {
    std::shared_ptr<TempWidgetConfig> config = std::make_shared<TempWidgetConfig>();
    std::shared_ptr<NodeController> controller = std::make_shared<NodeController>();
    // Linking the controller into the configuration is what makes root parses register form
    // members and record the root column.
    Card() { config->nodeController = controller; }

    std::shared_ptr<AstNode> parse(const Json& card, ButtonCallback callback = nullptr) {
        return JsonToNodeParser::instance().toNode(card, std::move(callback), config, true);
    }
    std::size_t checks(const std::string& formId) const {
        const EmptyChecks* checks = controller->getEmptyCallback(formId);
        return checks ? checks->size() : 0;
    }
};

// Parses without a callback or configuration and without the root argument. No controller is
// reached, so nothing is registered.
std::shared_ptr<AstNode> parseNode(const Json& node) {
    return JsonToNodeParser::instance().toNode(node, nullptr, nullptr);
}

QString fixturesDir() {
    return QString(HV_SOURCE_DIR) + "/tests/fixtures/cards";
}

// Returns a null Json when the file cannot be opened, so the caller's is_object check fails
// instead of throwing. Otherwise the text goes through parseCardText, which throws JsonSyntaxError
// on bad text.
Json readFixture(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return nullptr;
    }
    const QByteArray bytes = file.readAll();
    // Wraps the bytes in a view without copying them. The size is converted from Qt's signed size
    // type.
    return parseCardText(std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

// Every record written back equals its "param" (fixtures are written in canonical form),
// and writing is stable when read again.
void checkRoundTrip(const Json& source, const AstNode& node, const QString& where) {
    // For a column, the helper recurses into each child and extends the location with the child's
    // index. QCOMPARE inside a helper returns only from the helper, so currentTestFailed is
    // checked to stop the walk after the first failure.
    if (const auto* column = dynamic_cast<const ColumnNode*>(&node)) {
        const Json& children = source.at("children");
        QCOMPARE(column->children.size(), children.size());
        for (std::size_t i = 0; i < children.size(); ++i) {
            checkRoundTrip(children[i], *column->children[i], where + "/" + QString::number(i));
            if (QTest::currentTestFailed()) {
                return;
            }
        }
        return;
    }
    // Nodes that carry no record have nothing to write and are skipped.
    const auto record = node.data();
    if (!record) {
        return;
    }
    const Json written = record->toJson();
    QVERIFY2(source.contains("param"), qPrintable(where));
    QCOMPARE(dumped(written), dumped(source.at("param")));
    // Reads the written JSON back as a standalone node of the same widget type and checks that
    // writing it again gives byte-identical output.
    const auto again = parseNode(Json{{"type", node.widgetType()}, {"param", written}});
    QCOMPARE(dumped(again->data()->toJson()), dumped(written));
}

} // namespace

class TestParser : public QObject {
    Q_OBJECT

private slots:
    void emptyCardClearsChecksWithoutRefresh();
    void columnWithoutChildren();
    void unknownKindBecomesEmptyNodeWithConsoleLine();
    void nodeLevelFailures_data();
    void nodeLevelFailures();
    void rootKindDependsOnController();
    void formRegistration_data();
    void formRegistration();
    void childrenRegisterBeforeTheirColumn();
    void externalIsKept();
    void everyNodeGetsConfigAndButtonsTheCallback();
    void nonRootParseRegistersDirectly();
    void refreshRunsAtOnceWithoutHook();
    void refreshWaitsForFrameHook();
    void deferredRefreshSurvivesControllerLoss();
    void failedParseKeepsPreviousChecks();
    void failedParseKeepsRootColumn();
    void nestingLimit();
    void cardText_data();
    void cardText();
    void cardTextNestingLimit();
    void fixturesRoundTrip_data();
    void fixturesRoundTrip();
    void fixturesCoverEveryKind();
    void nodeTypesTable();
};

// The first card registers one check for f1, and a refresh makes its flag true. Parsing {} as the
// new root gives the contain node and drops f1's check. The counting hook shows that this parse
// schedules no refresh, so the flag keeps its old value.
void TestParser::emptyCardClearsChecksWithoutRefresh() {
    Card card;
    const auto shown =
        card.parse(J(R"({"type":"column","children":[{"type":"input","formId":"f1"}]})"));
    const auto flag = card.controller->getButtonNotifier("f1");
    card.controller->refreshAllButton();
    QCOMPARE(flag->value(), true);
    QCOMPARE(card.checks("f1"), std::size_t(1));

    int refreshes = 0;
    card.controller->setFrameHook([&](std::function<void()> task) {
        ++refreshes;
        task();
    });
    // An object without a type is no known kind, so the result is a contain node and no root
    // column.
    const auto node = card.parse(J("{}"));
    QCOMPARE(qs(node->widgetType()), QString("contain"));
    QCOMPARE(card.checks("f1"), std::size_t(0));
    QCOMPARE(refreshes, 0);
    QCOMPARE(flag->value(), true); // nothing refreshed
}

// A missing children key gives an empty child list, and the column still becomes the controller's
// root column.
void TestParser::columnWithoutChildren() {
    Card card;
    const auto node = card.parse(J(R"({"type":"column"})"));
    const auto column = std::dynamic_pointer_cast<ColumnNode>(node);
    QVERIFY(column);
    QVERIFY(column->children.empty());
    QCOMPARE(card.controller->rootColumn(), column);
}

// The kind chart, a missing type and the non-text type 5 each become a contain node, while text
// parses normally. Only chart and 5 print a line, which holds the node's JSON in compact form. The
// unknown node keeps no configuration, external value or root param, even though chart had a
// formId and param.
void TestParser::unknownKindBecomesEmptyNodeWithConsoleLine() {
    DiagnosticCapture capture;
    const auto node = parseNode(J(R"({"type":"column","children":[
        {"type":"chart","formId":"f1","param":{"a":[1,2]}},{"type":"text"},{},{"type":5}]})"));
    const auto column = std::dynamic_pointer_cast<ColumnNode>(node);
    QVERIFY(column);
    QCOMPARE(column->children.size(), std::size_t(4));
    QCOMPARE(qs(column->children[0]->widgetType()), QString("contain"));
    QCOMPARE(qs(column->children[1]->widgetType()), QString("text"));
    QCOMPARE(qs(column->children[2]->widgetType()), QString("contain"));
    QCOMPARE(qs(column->children[3]->widgetType()), QString("contain"));
    // The empty object writes nothing; a non-text type matches no kind.
    QCOMPARE(
        capture.qlines(),
        QStringList(
            {R"(未知的Node类型:chart      json:{"type":"chart","formId":"f1","param":{"a":[1,2]}})",
             R"(未知的Node类型:5      json:{"type":5})"}));
    // The unknown node carries nothing.
    QVERIFY(!column->children[0]->config());
    QVERIFY(!column->children[0]->external());
    QVERIFY(!column->children[0]->rootParam());
}

// Each row holds a card and the expected CardError text in the form "path: message". Paths join
// keys with dots and indices with brackets, and "$" stands for the card itself. The rows show that
// param is read only by kinds that take it, that id is checked before formId, that null keys count
// as missing and that the first failure in document order is reported.
void TestParser::nodeLevelFailures_data() {
    QTest::addColumn<QString>("card");
    QTest::addColumn<QString>("error"); // empty: the card parses

    QTest::newRow("param not an object")
        << R"({"type":"column","children":[{"type":"text","param":"a"}]})"
        << R"(children[0].param: expected an object, got "a")";
    QTest::newRow("divider param is not read")
        << R"({"type":"column","children":[{"type":"divider","param":"a"}]})"
        << "";
    QTest::newRow("column param is not read") << R"({"type":"column","param":[1]})"
                                              << "";
    QTest::newRow("unknown kind param is not read") << R"({"type":"x","param":3})"
                                                    << "";
    QTest::newRow("numeric id") << R"({"type":"column","children":[{"type":"text","id":7}]})"
                                << "children[0].id: expected a string, got 7";
    QTest::newRow("text id") << R"({"type":"column","children":[{"type":"text","id":"7"}]})"
                             << "";
    QTest::newRow("id checked before formId") << R"({"type":"column","formId":1,"id":2})"
                                              << "id: expected a string, got 2";
    QTest::newRow("formId not a string") << R"({"type":"column","formId":["f"]})"
                                         << R"(formId: expected a string, got ["f"])";
    QTest::newRow("null keys count as missing")
        << R"({"type":"column","id":null,"formId":null,"param":null,"children":null})"
        << "";
    QTest::newRow("children not an array") << R"({"type":"column","children":{"type":"text"}})"
                                           << R"(children: expected an array, got {"type":"text"})";
    QTest::newRow("child not an object") << R"({"type":"column","children":[{},"text"]})"
                                         << R"(children[1]: expected an object, got "text")";
    QTest::newRow("nested record failure")
        << R"({"type":"column","children":[{"type":"text"},{"type":"column","children":[{"type":"image","param":{"type":"big"}}]}]})"
        << R"(children[1].children[0].param.type: expected an integer, got "big")";
    QTest::newRow("card not an object") << "[1,2]"
                                        << "$: expected an object, got [1,2]";
    QTest::newRow("first failure wins")
        << R"({"type":"column","children":[{"type":"text","param":{"line":"x"}},{"type":"text","id":1}]})"
        << R"(children[0].param.line: expected an integer, got "x")";
}

// A parse that does not throw is accepted only when the row expects no error. On a throw, what()
// must equal the path and message joined by ": ". The capture takes the console line printed for
// the unknown kind in one row.
void TestParser::nodeLevelFailures() {
    QFETCH(QString, card);
    QFETCH(QString, error);
    DiagnosticCapture capture;
    Card withController;
    try {
        withController.parse(J(card));
        QVERIFY2(error.isEmpty(), "the card parsed");
    } catch (const CardError& failure) {
        QCOMPARE(qs(failure.what()), error);
        QCOMPARE(qs(failure.path() + ": " + failure.message()), error);
    }
}

// Without a configuration, a text root parses. With a controller, the root must be a column, and
// the error points at the path type. An unknown root kind is no error: it gives a contain node and
// clears the recorded root column.
void TestParser::rootKindDependsOnController() {
    const auto node =
        JsonToNodeParser::instance().toNode(J(R"({"type":"text"})"), nullptr, nullptr, true);
    QCOMPARE(qs(node->widgetType()), QString("text"));

    Card card;
    try {
        card.parse(J(R"({"type":"text"})"));
        QFAIL("a text root parsed with a controller");
    } catch (const CardError& error) {
        QCOMPARE(qs(error.path()), QString("type"));
        QCOMPARE(qs(error.message()),
                 QString(R"(expected "column" at the root of a card with form state, got "text")"));
    }

    // An unknown root is no node at all: allowed, and the root column becomes absent.
    DiagnosticCapture capture;
    // This parse first records a root column, so the null after the next parse proves that the
    // unknown root cleared it.
    const auto column = card.parse(J(R"({"type":"column"})"));
    QVERIFY(card.controller->rootColumn());
    const auto unknown = card.parse(J(R"({"type":"board"})"));
    QCOMPARE(qs(unknown->widgetType()), QString("contain"));
    QVERIFY(!card.controller->rootColumn());
}

// Each row gives a list of children, the number of checks expected for f1 and the number of forms
// that hold checks. Radio, input, text, dropdown, divider and column members register, while
// button, unknown kinds, an empty formId and a missing formId do not. A nested column registers
// for its own form, and its members register for theirs.
void TestParser::formRegistration_data() {
    QTest::addColumn<QString>("children");
    QTest::addColumn<int>("checksF1");
    QTest::addColumn<int>("forms");

    QTest::newRow("radio and input")
        << R"([{"type":"radio","formId":"f1"},{"type":"input","formId":"f1"}])" << 2 << 1;
    QTest::newRow("button registers none") << R"([{"type":"button","formId":"f1"}])" << 0 << 0;
    QTest::newRow("empty formId registers none") << R"([{"type":"input","formId":""}])" << 0 << 0;
    QTest::newRow("unknown kind registers none") << R"([{"type":"board","formId":"f1"}])" << 0 << 0;
    QTest::newRow("non-members register too")
        << R"([{"type":"text","formId":"f1"},{"type":"dropdown","formId":"f1"},{"type":"divider","formId":"f1"}])"
        << 3 << 1;
    QTest::newRow("nested members keep their own form")
        << R"([{"type":"column","formId":"f2","children":[{"type":"input","formId":"f1"},{"type":"input"}]}])"
        << 1 << 2;
}

void TestParser::formRegistration() {
    QFETCH(QString, children);
    QFETCH(int, checksF1);
    QFETCH(int, forms);
    DiagnosticCapture capture;
    Card card;
    // Wraps the row's children in a root column that has no formId itself, so only the children
    // can register.
    card.parse(Json{{"type", "column"}, {"children", J(children)}});
    QCOMPARE(int(card.checks("f1")), checksF1);
    QCOMPARE(int(card.controller->emptyCallbacks().size()), forms);
}

// Registration runs children first. The input of form g registers before any member of form f, so
// the forms list g then f. Within f the order is radio, then the inner column, then the root, each
// entry keyed by its node's id.
void TestParser::childrenRegisterBeforeTheirColumn() {
    Card card;
    const auto root = card.parse(J(R"({"type":"column","formId":"f","children":[
        {"type":"input","formId":"g"},
        {"type":"column","formId":"f","children":[{"type":"radio","formId":"f"}]}]})"));
    const auto column = std::dynamic_pointer_cast<ColumnNode>(root);
    const auto inner = std::dynamic_pointer_cast<ColumnNode>(column->children[1]);
    const auto radio = inner->children[0];

    std::vector<std::string> forms;
    for (const auto& entry : card.controller->emptyCallbacks()) {
        forms.push_back(entry.first);
    }
    QCOMPARE(forms, (std::vector<std::string>{"g", "f"}));
    std::vector<NodeKey> order;
    for (const auto& entry : *card.controller->getEmptyCallback("f")) {
        order.push_back(entry.first);
    }
    QCOMPARE(order, (std::vector<NodeKey>{radio->nodeId(), inner->nodeId(), root->nodeId()}));
}

// external is kept as given for any JSON value, including a string and 0, and on columns and
// dividers as well. A null external counts as absent.
void TestParser::externalIsKept() {
    const auto column = std::dynamic_pointer_cast<ColumnNode>(parseNode(J(R"({"type":"column",
        "external":[1],"children":[{"type":"text","external":{"k":1}},{"type":"text","external":null},
        {"type":"divider","external":"d"},{"type":"input","external":0}]})")));
    QVERIFY(column);
    COMPARE_JSON(*column->external(), J("[1]"));
    COMPARE_JSON(*column->children[0]->external(), J(R"({"k":1})"));
    QVERIFY(!column->children[1]->external());
    COMPARE_JSON(*column->children[2]->external(), Json("d"));
    COMPARE_JSON(*column->children[3]->external(), Json(0));
}

// Every node, at every depth, shares the one configuration pointer passed to the parse, and button
// nodes keep the callback. The test calls the button's callback with the event read from its
// record. The callback sees the method go, and passing null to done reports success.
void TestParser::everyNodeGetsConfigAndButtonsTheCallback() {
    Card card;
    int calls = 0;
    ButtonCallback callback = [&](const ButtonCallbackParam& param,
                                  std::function<void(std::exception_ptr)> done) {
        ++calls;
        QCOMPARE(qs(param.event->method), QString("go"));
        done(nullptr);
    };
    const auto root = card.parse(J(R"({"type":"column","children":[{"type":"text"},
        {"type":"column","children":[{"type":"button","param":{"list":[{"event":{"method":"go"}}]}},{"type":"divider"}]}]})"),
                                 callback);
    const auto column = std::dynamic_pointer_cast<ColumnNode>(root);
    const auto inner = std::dynamic_pointer_cast<ColumnNode>(column->children[1]);
    QCOMPARE(column->config(), card.config);
    QCOMPARE(column->children[0]->config(), card.config);
    QCOMPARE(inner->config(), card.config);
    QCOMPARE(inner->children[1]->config(), card.config);
    const auto button = std::dynamic_pointer_cast<ButtonNode>(inner->children[0]);
    QVERIFY(button && button->callback);
    QCOMPARE(button->config(), card.config);
    ButtonCallbackParam param;
    param.event = button->record()->list[0].event;
    bool finished = false;
    button->callback(param, [&](std::exception_ptr error) { finished = !error; });
    QCOMPARE(calls, 1);
    QVERIFY(finished);
}

// A parse without the root argument adds its members' checks to the configuration's controller and
// leaves the checks already registered in place.
void TestParser::nonRootParseRegistersDirectly() {
    Card card;
    card.parse(J(R"({"type":"column","children":[{"type":"input","formId":"a"}]})"));
    JsonToNodeParser::instance().toNode(J(R"({"type":"input","formId":"b"})"), nullptr,
                                        card.config);
    // A single node neither clears nor replaces the card's checks.
    QCOMPARE(card.checks("a"), std::size_t(1));
    QCOMPARE(card.checks("b"), std::size_t(1));
}

// The flag exists before the first parse, and there is no frame hook, so each root parse refreshes
// at once. The empty input gives true. The second card replaces the checks and its input holds
// text, giving false, even though the first tree is released only when shown is reassigned.
void TestParser::refreshRunsAtOnceWithoutHook() {
    Card card;
    const auto flag = card.controller->getButtonNotifier("f1");
    auto shown = card.parse(J(
        R"({"type":"column","children":[{"type":"input","formId":"f1"},{"type":"button","formId":"f1"}]})"));
    QCOMPARE(flag->value(), true);
    shown = card.parse(
        J(R"({"type":"column","children":[{"type":"input","formId":"f1","param":{"text":"a"}}]})"));
    QCOMPARE(flag->value(), false);
}

// With a hook, the parse only queues the refresh, and the flag keeps its initial false until the
// task runs. The radio's single option is not selected, so running the task gives true.
void TestParser::refreshWaitsForFrameHook() {
    Card card;
    std::vector<std::function<void()>> pending;
    card.controller->setFrameHook([&](std::function<void()> task) { pending.push_back(task); });
    const auto flag = card.controller->getButtonNotifier("f1");
    const auto shown = card.parse(J(
        R"({"type":"column","children":[{"type":"radio","formId":"f1","param":{"list":[{}]}}]})"));
    QCOMPARE(pending.size(), std::size_t(1));
    QCOMPARE(flag->value(), false); // not before the frame
    pending.front()();
    QCOMPARE(flag->value(), true);
}

// The queued task outlives the Card scope. Running it after the card, its configuration and its
// controller are gone must do nothing.
void TestParser::deferredRefreshSurvivesControllerLoss() {
    std::vector<std::function<void()>> pending;
    {
        Card card;
        card.controller->setFrameHook([&](std::function<void()> task) { pending.push_back(task); });
        card.parse(J(R"({"type":"column","children":[{"type":"input","formId":"f1"}]})"));
        card.controller->dispose();
    }
    QCOMPARE(pending.size(), std::size_t(1));
    // front() is the task queued by the first card. The second card appends its own task, which
    // back() picks up.
    pending.front()(); // the card, its configuration and controller are gone: nothing happens

    // The configuration lost its controller before the frame: nothing to refresh.
    Card card;
    card.controller->setFrameHook([&](std::function<void()> task) { pending.push_back(task); });
    const auto root =
        card.parse(J(R"({"type":"column","children":[{"type":"input","formId":"f1"}]})"));
    const auto flag = card.controller->getButtonNotifier("f1");
    card.config->nodeController = nullptr;
    // The controller is still alive, but the configuration no longer points at it. The flag
    // staying false shows that the task reaches the controller through the configuration when it
    // runs.
    pending.back()();
    QCOMPARE(flag->value(), false);
}

// A parse that throws must leave the registered checks as they were. f1 keeps its one radio check
// from the card on screen, and f2, read only by the failed card, never appears. The later
// refreshes therefore follow the shown radio: no option selected gives true, selecting option 1
// gives false, and clearing it gives true again.
void TestParser::failedParseKeepsPreviousChecks() {
    Card card;
    const auto shown = card.parse(J(R"({"type":"column","children":[
        {"type":"radio","formId":"f1","param":{"list":[{"pre":"a"},{"pre":"b"}]}},
        {"type":"button","formId":"f1","param":{"list":[{"text":"ok"}]}}]})"));
    const auto flag = card.controller->getButtonNotifier("f1");
    card.controller->refreshAllButton();
    QCOMPARE(flag->value(), true);

    // The new card reads a filled member of f1 and of f2, then fails.
    const Json broken = J(R"({"type":"column","children":[
        {"type":"input","formId":"f1","param":{"text":"filled"}},
        {"type":"input","formId":"f2"},
        {"type":"text","param":{"line":"three"}}]})");
    QVERIFY_THROWS_EXCEPTION(CardError, card.parse(broken));
    QCOMPARE(card.checks("f1"), std::size_t(1));
    QVERIFY(!card.controller->getEmptyCallback("f2"));

    // A tap on the card still on screen is judged by that card's own members.
    card.controller->refreshButtonValue("f1");
    QCOMPARE(flag->value(), true);
    const auto radio = std::dynamic_pointer_cast<RadioNode>(
        std::dynamic_pointer_cast<ColumnNode>(shown)->children[0]);
    radio->record()->list[1].value = 1;
    card.controller->refreshButtonValue("f1");
    QCOMPARE(flag->value(), false);
    radio->record()->list[1].value = 0;
    card.controller->refreshButtonValue("f1");
    QCOMPARE(flag->value(), true);
}

// Neither a failing member nor a non-column root with a controller may replace the recorded root
// column or the checks of the card on screen.
void TestParser::failedParseKeepsRootColumn() {
    Card card;
    const auto shown =
        card.parse(J(R"({"type":"column","children":[{"type":"input","formId":"f1"}]})"));
    QVERIFY_THROWS_EXCEPTION(
        CardError, card.parse(J(R"({"type":"column","children":[{"type":"text","param":[]}]})")));
    QCOMPARE(std::static_pointer_cast<AstNode>(card.controller->rootColumn()), shown);
    QVERIFY_THROWS_EXCEPTION(CardError, card.parse(J(R"({"type":"text"})")));
    QCOMPARE(std::static_pointer_cast<AstNode>(card.controller->rootColumn()), shown);
    QCOMPARE(card.checks("f1"), std::size_t(1));
}

// nested(n) builds n levels: the input sits innermost inside n - 1 columns. At kMaxNestingDepth
// levels the card parses and the input registers. One more level fails at the input, whose path
// holds 256 indices. The successful card's check survives the failure.
void TestParser::nestingLimit() {
    auto nested = [](std::size_t levels) {
        Json node = Json{{"type", "input"}, {"formId", "deep"}};
        for (std::size_t i = 1; i < levels; ++i) {
            node = Json{{"type", "column"}, {"children", Json::array({std::move(node)})}};
        }
        return node;
    };
    Card card;
    const auto root = card.parse(nested(kMaxNestingDepth));
    QVERIFY(root->isDataEmpty());
    QCOMPARE(card.checks("deep"), std::size_t(1));
    try {
        card.parse(nested(kMaxNestingDepth + 1));
        QFAIL("parsed beyond the nesting limit");
    } catch (const CardError& error) {
        QCOMPARE(qs(error.message()), QString("nodes nest deeper than 256 levels"));
        const std::string path = error.path();
        QVERIFY(qs(path).startsWith("children[0].children[0]."));
        QCOMPARE(std::count(path.begin(), path.end(), '['), 256);
    }
    QCOMPARE(card.checks("deep"), std::size_t(1));
}

void TestParser::cardText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected"); // compact JSON, or "L:C: message" start

    QTest::newRow("object") << R"( {"b":1, "a":[1.0, 2]} )"
                            << R"({"b":1,"a":[1.0,2]})";
    QTest::newRow("bad literal") << "{\n  \"a\": tru }"
                                 << "2:11: syntax error";
    QTest::newRow("empty") << ""
                           << "1:1: syntax error";
    QTest::newRow("trailing text") << "{} x"
                                   << "1:4: syntax error";
    QTest::newRow("unterminated string") << R"({"a":"b)"
                                         << "1:8: syntax error";
    QTest::newRow("number overflow") << "{\n \"ratio\": 1e999}"
                                     << "2:11: number overflow";
    QTest::newRow("invalid UTF-8") << QString::fromLatin1("{\"a\":\"\xff\"}") << "";
}

void TestParser::cardText() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    std::string bytes = text.toStdString();
    // QString turns byte 0xff read as Latin-1 into a character that toStdString encodes as valid
    // UTF-8. For that row the raw byte is written back directly.
    if (QTest::currentDataTag() == QByteArray("invalid UTF-8")) {
        bytes = std::string("{\"a\":\"\xff\"}");
    }
    try {
        const Json json = parseCardText(bytes);
        QCOMPARE(dumped(json), expected);
    } catch (const JsonSyntaxError& error) {
        const QString location =
            QString::number(error.line()) + ":" + QString::number(error.column());
        // When the row expects no particular message, any message is accepted. The location prefix
        // is still required, and the message must not contain json.exception.
        QVERIFY2(expected.isEmpty() || qs(error.what()).startsWith(expected), error.what());
        QVERIFY(qs(error.what()).startsWith(location + ": "));
        QVERIFY(!qs(error.message()).contains("json.exception"));
    }
}

void TestParser::cardTextNestingLimit() {
    const std::string fine = std::string(256, '[') + std::string(256, ']');
    QCOMPARE(parseCardText(fine).size(), std::size_t(1));
    // Deep enough to overflow a recursive reader many times over.
    const std::string deep = "\n  " + std::string(100000, '[') + std::string(100000, ']');
    try {
        parseCardText(deep);
        QFAIL("parsed beyond the nesting limit");
    } catch (const JsonSyntaxError& error) {
        QCOMPARE(error.line(), std::size_t(2));
        QCOMPARE(error.column(), std::size_t(3 + 256));
        QCOMPARE(qs(error.message()), QString("nesting deeper than 256 levels"));
    }
    // After the comma a key is expected, so the first unquoted bracket is a syntax error at depth
    // 1, well before the limit. The brackets in the string value add no depth.
    const std::string objects = R"({"a":"[[[[",)" + std::string(300, '[') + "]";
    try {
        parseCardText(objects);
        QFAIL("parsed beyond the nesting limit");
    } catch (const JsonSyntaxError& error) {
        // A syntax error before the limit is reported first; brackets inside strings
        // do not count.
        QVERIFY(qs(error.message()).startsWith("syntax error"));
    }
    // Brackets inside strings do not count towards the depth.
    const std::string quoted = "[\"" + std::string(300, '[') + "\"]";
    QCOMPARE(parseCardText(quoted).size(), std::size_t(1));
}

// Adds one row per .json fixture, sorted by name. At least five files are required, and the
// directory is printed when fewer are found.
void TestParser::fixturesRoundTrip_data() {
    QTest::addColumn<QString>("path");
    const QDir dir(fixturesDir());
    const auto files = dir.entryList({"*.json"}, QDir::Files, QDir::Name);
    QVERIFY2(files.size() >= 5, qPrintable(fixturesDir()));
    for (const auto& file : files) {
        QTest::newRow(qPrintable(file)) << dir.filePath(file);
    }
}

// Each fixture must read as an object, parse as a card root with a controller and give a column.
// It must then survive the round trip, with failures located by the file name and the child
// indices.
void TestParser::fixturesRoundTrip() {
    QFETCH(QString, path);
    const Json source = readFixture(path);
    QVERIFY(source.is_object());
    DiagnosticCapture capture;
    Card card;
    const auto root = card.parse(source);
    QVERIFY(std::dynamic_pointer_cast<ColumnNode>(root));
    checkRoundTrip(source, *root, QFileInfo(path).fileName());
}

// Collects the widget type of every node in every fixture, parsed without a controller. Every kind
// listed by nodeTypes must occur, and the fixtures must also hold at least one contain node.
void TestParser::fixturesCoverEveryKind() {
    std::set<std::string> seen;
    std::function<void(const AstNode&)> collect = [&](const AstNode& node) {
        seen.insert(node.widgetType());
        if (const auto* column = dynamic_cast<const ColumnNode*>(&node)) {
            for (const auto& child : column->children) {
                collect(*child);
            }
        }
    };
    DiagnosticCapture capture;
    const QDir dir(fixturesDir());
    for (const auto& file : dir.entryList({"*.json"}, QDir::Files)) {
        collect(*parseNode(readFixture(dir.filePath(file))));
    }
    for (const auto type : JsonToNodeParser::nodeTypes()) {
        QVERIFY2(seen.count(std::string(type)), std::string(type).c_str());
    }
    QVERIFY(seen.count("contain")); // an unknown kind and an empty node object
}

// nodeTypes lists 18 kinds. A node holding only each kind's type parses to that widget type
// without printing any line, so none of the listed kinds needs a param.
void TestParser::nodeTypesTable() {
    const auto types = JsonToNodeParser::nodeTypes();
    QCOMPARE(types.size(), std::size_t(18));
    DiagnosticCapture capture;
    for (const auto type : types) {
        const auto node = parseNode(Json{{"type", std::string(type)}});
        QCOMPARE(qs(node->widgetType()), qs(std::string(type)));
    }
    QVERIFY(capture.lines.empty());
}

// Runs the tests without creating a Qt application object. The .moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_APPLESS_MAIN(TestParser)
#include "tst_parser.moc"
