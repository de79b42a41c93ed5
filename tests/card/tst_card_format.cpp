/*
 * Checks the card format table from cardformat::nodeKinds() against JsonToNodeParser in four ways:
 * both list the same kinds in the same order, each member's default is what the parser writes
 * back, a wrong-typed value throws for exactly the members marked as read, and every kind's
 * minimal example parses and draws no lint warning. A data-driven test then runs
 * cardlint::lintCard over small cards. Each warning is flattened to "path|kind|subject|suggestion"
 * and compared with the expected rows. Each parse runs inside a ScopedDiagnosticSink whose lambda
 * drops every message, so parser console lines do not reach the test log.
 */
#include <QTest>

#include "card/card_error.h"
#include "card/card_format.h"
#include "card/json_to_node.h"
#include "card/lint/lint.h"
#include "card/widget_nodes.h"
#include "card_test_util.h"

// The card format table against the reader that reads through it, and the warnings.
class TestCardFormat : public QObject {
    Q_OBJECT

private slots:
    void kindsAreTheParsersKinds();
    void defaultsAreWhatTheReaderGives();
    void waysAreWhatTheReaderRefuses();
    void minimalNodesAreValidAndQuiet();
    void warnings_data();
    void warnings();
};

namespace {

// Parses one bare node with no controller and returns its data record as JSON. When the node
// yields no record, it returns a null Json, so callers must check contains() before indexing.
Json parseNode(const Json& node) {
    const ScopedDiagnosticSink silence([](const std::string&) {});
    auto parsed = JsonToNodeParser::instance().toNode(node, nullptr, nullptr);
    const auto record = parsed->data();
    return record ? record->toJson() : Json();
}

// A value of the wrong type for a way, or null when the way takes anything.
Json wrongValue(cardformat::Way way) {
    using cardformat::Way;
    // Each case picks a value that the way cannot take. integer and decimal get a text that holds
    // no number. strictInteger gets "1", a text that holds one, which separates it from integer.
    // Ways with no case fall to default and return null, and the caller skips them.
    switch (way) {
    case Way::text:
        return 5;
    case Way::integer:
    case Way::decimal:
        return "many";
    case Way::strictInteger:
        return "1";
    case Way::object:
    case Way::record:
    case Way::recordList:
    case Way::textList:
        return 3;
    case Way::height:
        return true;
    default:
        return nullptr;
    }
}

} // namespace

void TestCardFormat::kindsAreTheParsersKinds() {
    std::vector<std::string_view> table;
    for (const auto& kind : cardformat::nodeKinds()) {
        table.push_back(kind.type);
    }
    // QCOMPARE on vectors compares element by element, so the table must follow the parser's
    // order, not only hold the same set of kinds.
    QCOMPARE(table, JsonToNodeParser::nodeTypes());
}

void TestCardFormat::defaultsAreWhatTheReaderGives() {
    for (const auto& kind : cardformat::nodeKinds()) {
        if (!kind.param) {
            continue;
        }
        // A param with one unknown member: not empty, so every missing member takes its
        // default (an empty param is read by a rule of its own).
        const Json written = parseNode(Json{{"type", kind.type}, {"param", {{"unknown", 0}}}});
        // A member is checked only if it is read, has a default and appears in the parsed output.
        // Record members are skipped too. Anything else passes through without a comparison.
        for (const auto& member : kind.param->members) {
            if (!member.read || !member.defaultValue || !written.contains(member.name) ||
                member.way == cardformat::Way::record) {
                continue;
            }
            // On a mismatch, the message names kind.member and the value the parser actually
            // wrote, in compact JSON.
            QVERIFY2(written[member.name] == *member.defaultValue,
                     qPrintable(qs(kind.type + "." + member.name + ": " +
                                   dumpCompact(written[member.name]))));
        }
    }
}

void TestCardFormat::waysAreWhatTheReaderRefuses() {
    int checked = 0;
    for (const auto& kind : cardformat::nodeKinds()) {
        if (!kind.param) {
            continue;
        }
        for (const auto& member : kind.param->members) {
            const Json wrong = wrongValue(member.way);
            if (wrong.is_null()) {
                continue;
            }
            // The node is wrapped in a root column, so any error path starts at children[0]. The
            // expected prefix below relies on this wrapping.
            const Json card{
                {"type", "column"},
                {"children", {{{"type", kind.type}, {"param", {{member.name, wrong}}}}}}};
            const std::string where = kind.type + "." + member.name;
            const ScopedDiagnosticSink silence([](const std::string&) {});
            try {
                JsonToNodeParser::instance().toNode(card, nullptr, nullptr, true);
                // Reaching this line means the parser accepted the wrong value. That is correct
                // only for members the table marks as not read.
                QVERIFY2(!member.read, qPrintable(qs(where + " took " + dumpCompact(wrong))));
            } catch (const CardError& error) {
                QVERIFY2(member.read, qPrintable(qs(where + " is read after all")));
                // rfind(prefix, 0) == 0 is a starts-with test. It lets the reported path go deeper
                // than the member itself, for example into a list item.
                QVERIFY2(error.path().rfind("children[0].param." + member.name, 0) == 0,
                         qPrintable(qs(where + ": " + error.what())));
            }
            ++checked;
        }
    }
    // Guards against a pass with nothing checked, which would happen if the table lost its members
    // or wrongValue returned null for every way.
    QVERIFY(checked > 40);
}

void TestCardFormat::minimalNodesAreValidAndQuiet() {
    Json card{{"type", "column"}, {"children", Json::array()}};
    for (const auto& kind : cardformat::nodeKinds()) {
        // All minimal nodes go under one column, so a single parse and a single lint cover every
        // kind. A throw from toNode fails the test.
        card["children"].push_back(kind.minimal);
    }
    const ScopedDiagnosticSink silence([](const std::string&) {});
    JsonToNodeParser::instance().toNode(card, nullptr, nullptr, true);
    const auto warnings = cardlint::lintCard(card);
    // Only the first warning's message is shown on failure. The ternary avoids calling front() on
    // an empty vector.
    QVERIFY2(warnings.empty(), warnings.empty() ? "" : warnings.front().message().c_str());
}

void TestCardFormat::warnings_data() {
    QTest::addColumn<QString>("card");
    QTest::addColumn<QStringList>("expected"); // "path|kind|subject|suggestion"
    QTest::newRow("member typo in param")
        << R"({"type":"column","children":[{"type":"hin_text","param":{"tittle":"a","text":"b"}}]})"
        << QStringList{"children[0].param.tittle|0|tittle|title"};
    QTest::newRow("node member typo, nested column")
        << R"({"type":"column","children":[{"type":"column","children":[{"type":"hin_text","parm":{}}]}]})"
        << QStringList{"children[0].children[0].parm|0|parm|param"};
    QTest::newRow("kind typo") << R"({"type":"column","children":[{"type":"buton"}]})"
                               << QStringList{"children[0].type|1|buton|button"};
    QTest::newRow("unknown kind, nothing close")
        << R"({"type":"column","children":[{"type":"timeline"}]})"
        << QStringList{"children[0].type|1|timeline|"};
    QTest::newRow("missing required in a list item")
        << R"({"type":"column","children":[{"type":"button","param":{"list":[{"type":0}]}}]})"
        << QStringList{"children[0].param.list[0]|2|text|"};
    QTest::newRow("missing param with required members")
        << R"({"type":"column","children":[{"type":"image"}]})"
        << QStringList{"children[0]|2|param|"};
    // Only the first image is reported; the second address in the same card draws no warning.
    QTest::newRow("picture address")
        << R"({"type":"column","children":[{"type":"image","param":{"image":"ftp://x/a.png"}},{"type":"image","param":{"image":"https://x/a.png"}}]})"
        << QStringList{"children[0].param.image|3|ftp://x/a.png|"};
    // Input a has an input with formId a, so its button is fine. Only the button of form b, which
    // has no input, is reported.
    QTest::newRow("form button without inputs")
        << R"({"type":"column","children":[{"type":"input","formId":"a"},{"type":"button","formId":"a","param":{"list":[]}},{"type":"button","formId":"b","param":{"list":[]}}]})"
        << QStringList{"children[2].formId|4|b|"};
    // The suggestion column holds the path of the first node that used the id.
    QTest::newRow("duplicate id")
        << R"({"type":"column","children":[{"type":"divider","id":"x"},{"type":"column","children":[{"type":"divider","id":"x"}]}]})"
        << QStringList{"children[1].children[0].id|5|x|children[0].id"};
    QTest::newRow("children outside a column")
        << R"({"type":"column","children":[{"type":"divider","children":[]}]})"
        << QStringList{"children[0].children|6|divider|"};
    QTest::newRow("kind that is not a text")
        << R"({"type":"column","children":[{"type":false},{"type":3},{"type":{"a":1}}]})"
        << QStringList{"children[0].type|7|false|", "children[1].type|7|3|",
                       "children[2].type|7|{\"a\":1}|"};
    // The root's children value 1.5 is not reported, because a root of no kind has its children
    // left unread.
    QTest::newRow("root of no kind, children not read")
        << R"({"type":3,"children":1.5})" << QStringList{"type|8|3|column"};
    QTest::newRow("root of an unknown kind")
        << R"({"type":"colum","children":[]})" << QStringList{"type|8|\"colum\"|column"};
    // A warning on the root itself has an empty path.
    QTest::newRow("root column without children")
        << R"({"type":"column"})" << QStringList{"|2|children|"};
    QTest::newRow("root column with null children")
        << R"({"type":"column","children":null})" << QStringList{"children|9|children|"};
    QTest::newRow("empty card") << R"({})" << QStringList{};
    QTest::newRow("a number read as missing")
        << R"({"type":"column","children":[{"type":"text","param":{"text":"a","line":true,"type":[]}},{"type":"vo_text","param":{"ratio":{}}}]})"
        << QStringList{"children[0].param.line|10|true|integer (or a text holding one)",
                       "children[0].param.type|10|[]|integer (or a text holding one)",
                       "children[1].param.ratio|10|{}|decimal number (or a text holding one)"};
    // Wrong-typed values draw no lint warning. The reader reports them as errors, so lint stays
    // silent on them.
    QTest::newRow("values of the wrong type are the reader's")
        << R"({"type":"column","children":[{"type":"text","param":{"text":"a","line":"x"}},{"type":"radio","param":{"list":3}}]})"
        << QStringList{};
    QTest::newRow("ignored members of the other icon title are no typo")
        << R"({"type":"column","children":[{"type":"ic_title","param":{"text":"a","bg":1}}]})"
        << QStringList{};
}

void TestCardFormat::warnings() {
    QFETCH(QString, card);
    QFETCH(QStringList, expected);
    QStringList found;
    // J parses the card text. found must equal expected in both order and count, so any extra
    // warning fails the row.
    for (const auto& warning : cardlint::lintCard(J(card))) {
        found << qs(warning.path) + "|" + QString::number(int(warning.kind)) + "|" +
                     qs(warning.subject) + "|" + qs(warning.suggestion);
    }
    QCOMPARE(found, expected);
}

QTEST_GUILESS_MAIN(TestCardFormat)
#include "tst_card_format.moc"
