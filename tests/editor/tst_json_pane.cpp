/*
 * Tests the JSON pane's text services: locating a path's name and value spans, completion at a
 * caret and the span it replaces, hover explanations in each language, fixes built from reader
 * errors or lint warnings, and the scan of the root's "children" array. Most cases lay the card
 * out with formatted() so offsets match the pane's text. A "|" marks the caret and caretIn removes
 * it. Produced text is then checked by both the reader (readerError) and the linter. Tests that
 * switch the locale restore the saved one before asserting, so a failed comparison cannot leave
 * later cases in the wrong language.
 */
#include <QTest>

#include <algorithm>

#include "base/message_keys.h"
#include "card/card_error.h"
#include "card/diagnostics.h"
#include "card/json_text.h"
#include "card/json_to_node.h"
#include "card/lint/lint.h"
#include "card/node_controller.h"
#include "editor/json_pane/card_assist.h"
#include "editor/json_pane/pane_messages.h"

#include <QRegularExpression>

// What the JSON pane knows of the card format, on text: where a path's token is, what is
// offered at a caret, and fixes that mend a card.
class TestJsonPane : public QObject {
    Q_OBJECT

private slots:
    // Each *_data slot fills rows for the slot of the same name, and QTest runs that slot once per
    // row.
    void locatesPaths_data();
    void locatesPaths();
    void completes_data();
    void completes();
    void choosingAKindInAnEmptyObjectGivesAValidNode();
    void choosingReplacesOnlyWhatWasTyped_data();
    void choosingReplacesOnlyWhatWasTyped();
    void explainsOnHover_data();
    void explainsOnHover();
    void everyExplanationHasItsChinese();
    void completionDetailsSpeakTheInterfacesLanguage();
    void fixesMendTheCard_data();
    void fixesMendTheCard();
    void noFixForANumberNoIntegerCanHold();
    void textNestedThousandsDeepIsWalkedWithinBounds_data();
    void textNestedThousandsDeepIsWalkedWithinBounds();
    void findsTheRootsBlocks_data();
    void findsTheRootsBlocks();
};

namespace {

// A card as the pane shows it (two-space layout), so positions are those of real text.
std::string formatted(const char* compact) {
    // Only the dump(2) layout is used, with ": " after each name, which is why hover needles such
    // as "\"type\": 1" carry a space after the colon.
    return Json::parse(compact).dump(2);
}

// The text with "|" removed, and where it was.
std::pair<std::string, std::size_t> caretIn(std::string text) {
    // The text must hold a "|", and only the first one is taken: "ab|c" gives {"abc", 2}.
    const auto at = text.find('|');
    text.erase(at, 1);
    return {text, at};
}

QStringList labels(const jsonpane::Completion& completion) {
    // Labels keep the items' order, so comparing with a QStringList checks order as well as
    // content.
    QStringList list;
    for (const auto& item : completion.items) {
        list << QString::fromStdString(item.label);
    }
    return list;
}

// The reader's verdict: "" for a card it takes, else "PATH: MESSAGE".
std::string readerError(const std::string& text) {
    try {
        // Diagnostics raised while reading are swallowed so that only the thrown verdict counts.
        const ScopedDiagnosticSink quiet([](const std::string&) {});
        // A fresh config and NodeController on each call keep one card's reading from affecting
        // the next.
        auto config = std::make_shared<TempWidgetConfig>();
        config->nodeController = std::make_shared<NodeController>();
        JsonToNodeParser::instance().toNode(parseCardText(text), nullptr, config, true);
    } catch (const CardError& error) {
        // The message is the "PATH: MESSAGE" form that fixesMendTheCard splits at its first ": ".
        return error.what();
    } catch (const JsonSyntaxError& error) {
        return error.what();
    }
    // Any exception other than these two is not caught here and fails the calling test.
    return {};
}

// Nested two columns deep, with list items whose "type" is an integer and member names "tag[s]"
// and "n[…]" that hold brackets, so locate must tell names from indexes.
const char* kNested =
    R"({"type":"column","children":[{"type":"text","param":{"text":"a","line":"x"}},)"
    R"({"type":"column","children":[{"type":"radio","param":{"list":[{"type":0,"data":{"text":"b"}},)"
    R"({"type":2,"data":{"text":"c","select":"s"}}]}}]}],)"
    R"("tag[s]":[5],"n[99999999999999999999]":1})";

} // namespace

void TestJsonPane::locatesPaths_data() {
    QTest::addColumn<QString>("path");
    // A key of "" also stands for a path ending in an index, since array elements have no name
    // token.
    QTest::addColumn<QString>("key");   // the member name token, "" for none
    QTest::addColumn<QString>("value"); // the value's text (first line for containers)
    // "$" is the root path: no name, and its value begins with the opening brace.
    QTest::newRow("root") << "$"
                          << ""
                          << "{";
    QTest::newRow("member of a child") << "children[0].param.line"
                                       << "\"line\""
                                       << "\"x\"";
    // list[1] is the second radio option, the only one with "select", so the value found must be
    // "\"s\"".
    QTest::newRow("inside a nested column and a list")
        << "children[1].children[0].param.list[1].data.select"
        << "\"select\""
        << "\"s\"";
    QTest::newRow("list element") << "children[1].children[0].param.list[0]"
                                  << ""
                                  << "{";
    QTest::newRow("kind") << "children[1].type"
                          << "\"type\""
                          << "\"column\"";
    // Warnings name members as written: a name may hold brackets that are no index.
    QTest::newRow("member name with brackets, then an index") << "tag[s][0]"
                                                              << ""
                                                              << "5";
    // The bracketed number cannot be an index, so the whole "n[…]" is one member name, quoted as
    // its key.
    QTest::newRow("member name with a number too large for an index")
        << "n[99999999999999999999]"
        << "\"n[99999999999999999999]\""
        << "1";
}

void TestJsonPane::locatesPaths() {
    QFETCH(QString, path);
    QFETCH(QString, key);
    QFETCH(QString, value);
    // All rows share one laid-out text, so a span found for one path is a real offset into the
    // same string the others use.
    const std::string text = formatted(kNested);
    const auto located = jsonpane::locate(text, jsonpane::parsePath(path.toStdString()));
    QVERIFY(located);
    // Only the span's first line is compared, so an object or array compares by its opening
    // bracket alone.
    const auto cut = [&](jsonpane::Span span) {
        const std::string part = text.substr(span.begin, span.end - span.begin);
        return QString::fromStdString(part.substr(0, part.find('\n')));
    };
    QCOMPARE(located->key ? cut(*located->key) : QString(), key);
    QCOMPARE(cut(located->value), value);
    // The root's "children" has two elements, so index 7 must locate nothing rather than the
    // nearest node.
    QVERIFY(!jsonpane::locate(text, jsonpane::parsePath("children[7].param")));
}

void TestJsonPane::completes_data() {
    QTest::addColumn<QString>("text"); // "|" is the caret
    // Expected lists are exact and in order.
    QTest::addColumn<QStringList>("expected");
    // Members already present (here "type") are left out of the offered names.
    QTest::newRow("node level: members not there yet")
        << R"({"type":"column","children":[{"type":"text","|"}]})"
        << QStringList{"param", "id", "formId", "external"};
    QTest::newRow("param of a text")
        << R"({"type":"column","children":[{"type":"text","param":{"text":"a",|}}]})"
        << QStringList{"line", "type"};
    // The kind is read even when "type" comes after "param", so the image's param members are
    // offered.
    QTest::newRow("param of an image, kind after param")
        << R"({"type":"column","children":[{"param":{"|"},"type":"image"}]})"
        << QStringList{"image", "type"};
    QTest::newRow("a nested list item of a radio")
        << R"({"type":"column","children":[{"type":"radio","param":{"list":[{"pre":"A","|"}]}}]})"
        << QStringList{"value", "type", "data", "external"};
    QTest::newRow("a button's event")
        << R"({"type":"column","children":[{"type":"button","param":{"list":[{"event":{"|"}}]}}]})"
        << QStringList{"method", "param"};
    // The typed "hi" does not filter the list: "text" is still offered beside "hint".
    QTest::newRow("typing a name narrows nothing away")
        << R"({"type":"column","children":[{"type":"input","param":{"hi|"}}]})"
        << QStringList{"text", "hint"};
    QTest::newRow("allowed values inside a value")
        << R"({"type":"column","children":[{"type":"image","param":{"type":|}}]})"
        << QStringList{"0", "1", "2"};
    // Eighteen kinds, the same count choosingAKindInAnEmptyObjectGivesAValidNode expects.
    QTest::newRow("kinds for type")
        << R"({"type":"column","children":[{"type":"te|"}]})"
        << QStringList{"column",   "title",    "vo_title",  "ic_title", "ic_bg_tt", "text",
                       "hin_text", "tit_text", "mul_text",  "con_text", "vo_text",  "radio",
                       "input",    "divider",  "g_divider", "dropdown", "button",   "image"};
    // "timeline" is no known kind, so its param has nothing to offer.
    QTest::newRow("unknown kind: no param members")
        << R"({"type":"column","children":[{"type":"timeline","param":{"|"}}]})" << QStringList{};
    // A caret inside a string value is not a place to complete.
    QTest::newRow("inside a text value: nothing")
        << R"({"type":"column","children":[{"type":"text","param":{"text":"ab|c"}}]})"
        << QStringList{};
}

void TestJsonPane::completes() {
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    const auto [plain, caret] = caretIn(text.toStdString());
    QCOMPARE(labels(jsonpane::completeAt(plain, caret)), expected);
}

void TestJsonPane::choosingAKindInAnEmptyObjectGivesAValidNode() {
    const std::string plain =
        formatted(R"({"type":"column","children":[{"type":"title","param":{"text":"a"}},{}]})");
    // The caret inside the empty object, as the author would put it.
    const std::size_t inside = plain.rfind("{}") + 1;
    const auto completion = jsonpane::completeAt(plain, inside);
    // Eighteen items are expected, one per kind listed in completes_data.
    QCOMPARE(completion.items.size(), std::size_t(18));
    for (const auto& item : completion.items) {
        std::string text = plain;
        // Each kind's inserted text replaces only the completion's span, on a fresh copy of the
        // card.
        text.replace(completion.replace.begin, completion.replace.end - completion.replace.begin,
                     item.insert);
        // The reader must accept the card and the linter must report nothing, so every kind's
        // insert has to carry whatever members its kind requires.
        QVERIFY2(readerError(text).empty(), item.label.c_str());
        const auto warnings = cardlint::lintCard(parseCardText(text));
        QVERIFY2(warnings.empty(), item.label.c_str());
    }
}

void TestJsonPane::choosingReplacesOnlyWhatWasTyped_data() {
    QTest::addColumn<QString>("text"); // "|" is the caret
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("expected");
    const QString head = R"({"type":"column","children":[{"type":"text","param":{"text":"补全",)";
    // head ends after a comma. In each row the span covers only the typed quote or partial name,
    // and the closing braces that follow stay as they were.
    QTest::newRow("one line, after a comma, before the closing braces")
        << head + R"(|}}]})"
        << "line" << head + R"("line": 0}}]})";
    QTest::newRow("one line, a quote typed before the closing braces")
        << head + R"("|}}]})"
        << "line" << head + R"("line": 0}}]})";
    QTest::newRow("one line, part of the name typed") << head + R"("li|}}]})"
                                                      << "line" << head + R"("line": 0}}]})";
    QTest::newRow("one line, before a comma and the next member")
        << head + R"("l|,"type":0}}]})"
        << "line" << head + R"("line": 0,"type":0}}]})";
    QTest::newRow("one line, a quote typed before the next member's quote")
        << R"({"type":"column","children":[{"type":"text","param":{"text":"a","|"type":0}}]})"
        << "line"
        << R"({"type":"column","children":[{"type":"text","param":{"text":"a","line": 0"type":0}}]})";
    // With a name already written after the caret, the whole name token "linx" is replaced and its
    // ":2" kept, so no ": 0" is inserted.
    QTest::newRow("one line, a whole name is replaced, its value kept")
        << head + R"("li|nx":2}}]})"
        << "line" << head + R"("line":2}}]})";
    // In laid-out text the inserted member keeps the line's indentation and the closing lines are
    // left untouched.
    QTest::newRow("multi-line, inside an object")
        << "{\n  \"type\": \"column\",\n  \"children\": [\n    {\n      \"type\": \"text\",\n"
           "      \"param\": {\n        \"text\": \"a\",\n        \"|\n      }\n    }\n  ]\n}"
        << "line"
        << "{\n  \"type\": \"column\",\n  \"children\": [\n    {\n      \"type\": \"text\",\n"
           "      \"param\": {\n        \"text\": \"a\",\n        \"line\": 0\n      }\n    }\n  "
           "]\n}";
    // Inside the "type" value only the partial kind is replaced, leaving the closing quote and
    // braces.
    QTest::newRow("one line, a kind for type")
        << R"({"type":"column","children":[{"type":"ti|"}]})"
        << "title"
        << R"({"type":"column","children":[{"type":"title"}]})";
}

void TestJsonPane::choosingReplacesOnlyWhatWasTyped() {
    QFETCH(QString, text);
    QFETCH(QString, label);
    QFETCH(QString, expected);
    const auto [plain, caret] = caretIn(text.toStdString());
    const auto completion = jsonpane::completeAt(plain, caret);
    // The item is chosen by label. A missing label fails at the next check rather than reading
    // past the end.
    const auto item = std::find_if(completion.items.begin(), completion.items.end(),
                                   [&](const auto& i) { return i.label == label.toStdString(); });
    QVERIFY(item != completion.items.end());
    std::string result = plain;
    // Applied the way the pane would apply it: the span [begin, end) is replaced by the item's
    // insert text.
    result.replace(completion.replace.begin, completion.replace.end - completion.replace.begin,
                   item->insert);
    QCOMPARE(QString::fromStdString(result), expected);
}

// The explanation under the pointer, in the interface's language: Chinese words on a
// Chinese system, the English ones on an English system, and never a class name of ours.
void TestJsonPane::explainsOnHover_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("needle");
    QTest::addColumn<int>("offset");
    // Offsets are counted from the needle's start. For "\"type\": 1", 8 lands on the digit, so the
    // hover is on the value. Offset 2 lands inside a quoted name or kind.
    QTest::addColumn<QStringList>("expected"); // the first one starts the text

    const QString en = "en", zh = "zh";
    QTest::newRow("en value") << en << "\"type\": 1" << 8
                              << QStringList{"1: 154 high", "Default: 0",
                                             "\"type\" (node \"image\", param) — integer"};
    QTest::newRow("en kind") << en << "\"image\"," << 2
                             << QStringList{"\"image\" — A picture block."};
    // "imgae" is no member of the image's param, and the explanation says it is ignored.
    QTest::newRow("en no member")
        << en << "\"imgae\"" << 2
        << QStringList{"\"imgae\" is no member of node \"image\", param; it is ignored."};
    QTest::newRow("en node member")
        << en << "\"param\"" << 2
        << QStringList{"\"param\" (node \"image\") — object", "The kind's own members."};
    QTest::newRow("en nested record")
        << en << "\"text\": \"A\"" << 2
        << QStringList{"\"text\" (node \"radio\", param.list[].data) — text", "The option's text.",
                       "Default: \"\""};
    QTest::newRow("zh value") << zh << "\"type\": 1" << 8
                              << QStringList{"1：高 154", "默认：0",
                                             "\"type\"（\"image\" 节点的 param）— 整数"};
    QTest::newRow("zh kind") << zh << "\"image\"," << 2 << QStringList{"\"image\" — 图片块。"};
    QTest::newRow("zh no member")
        << zh << "\"imgae\"" << 2
        << QStringList{"\"imgae\" 不是 \"image\" 节点的 param 的成员，会被忽略。"};
    QTest::newRow("zh vote title")
        << zh << "\"text\": \"投票\"" << 2
        << QStringList{"\"text\"（\"vo_title\" 节点的 param）— 文字", "标题的文字。", "默认：\"\""};
    // "bg" has listed values. Its explanation gives each value with its meaning and the default.
    QTest::newRow("zh allowed values")
        << zh << "\"bg\"" << 2 << QStringList{"\"bg\"", "取值：", "0  浅蓝底条，蓝字", "默认：0"};
    QTest::newRow("zh nested record")
        << zh << "\"text\": \"A\"" << 2
        << QStringList{"\"text\"（\"radio\" 节点的 param.list[].data）— 文字", "选项的文字。"};
    // "chart" is no known kind, so the hover explains that the node draws nothing.
    QTest::newRow("zh unknown kind")
        << zh << "\"chart\"" << 2 << QStringList{"未知的节点类型：这个节点什么也不画。"};
}

void TestJsonPane::explainsOnHover() {
    QFETCH(QString, language);
    QFETCH(QString, needle);
    QFETCH(int, offset);
    QFETCH(QStringList, expected);
    // One text serves every row: an image with a misspelt member, a vote title with Chinese text,
    // an unknown kind and a radio option. Each needle has to be found somewhere in it.
    const std::string text =
        formatted(R"({"type":"column","children":[{"type":"image","param":{"type":1,"imgae":""}},)"
                  R"({"type":"vo_title","param":{"text":"投票","bg":1}},{"type":"chart"},)"
                  R"({"type":"radio","param":{"list":[{"data":{"text":"A"}}]}}]})");
    const auto saved = currentLocale();
    // Only "en" gets region US; every other language here is paired with CN.
    setCurrentLocale(AppLocale{language, language == "en" ? "US" : "CN", {}});
    const auto at = text.find(needle.toStdString());
    QVERIFY(at != std::string::npos);
    const QString shown =
        panemessages::explanation(jsonpane::explainAt(text, at + std::size_t(offset)));
    setCurrentLocale(saved);
    // Only the first expected part must open the text. The rest may appear anywhere in it.
    QVERIFY2(shown.startsWith(expected.first()), qPrintable(shown));
    for (const QString& part : expected)
        QVERIFY2(shown.contains(part), qPrintable(part + " not in:\n" + shown));
    // The records' class names are ours, not the author's.
    for (const auto* record : cardformat::records())
        QVERIFY2(!shown.contains(QString::fromStdString(record->name)), qPrintable(shown));
    if (language == "zh") {
        // Three Latin letters in a row count as English words leaking into a Chinese explanation.
        static const QRegularExpression english("[A-Za-z]{3,}");
        // Member names, kinds and values are JSON: quoted, or the value under the pointer.
        QString words = shown;
        // Quoted JSON, the "param" path (with its list data suffix) and the word JSON are stripped
        // first, since they stay as written in every language.
        words.remove(QRegularExpression("\"[^\"]*\"|param(\\.list\\[\\]\\.data)?|JSON"));
        QVERIFY2(!words.contains(english), qPrintable(words));
    }
}

// Every kind, member and value with a meaning says it in Chinese as well as in English (the
// English is what English systems and the published schema show).
void TestJsonPane::everyExplanationHasItsChinese() {
    const auto chinese = [](const std::string& text) {
        // A summary counts as Chinese if it holds at least one Han character.
        return QString::fromStdString(text).contains(QRegularExpression("\\p{Han}"));
    };
    // Each kind needs a Chinese summary and a non-empty English one.
    for (const auto& kind : cardformat::nodeKinds())
        QVERIFY2(chinese(kind.summaryZh) && !kind.summary.empty(), kind.type.c_str());
    for (const auto* record : cardformat::records()) {
        for (const auto& member : record->members) {
            const std::string where = record->name + "." + member.name;
            QVERIFY2(chinese(member.summaryZh) && !member.summary.empty(), where.c_str());
            // Allowed values are checked too, and a failure names the record, the member and the
            // value's JSON.
            for (const auto& value : member.values)
                QVERIFY2(chinese(value.meaningZh) && !value.meaning.empty(),
                         (where + " = " + value.value.dump()).c_str());
        }
    }
}

// A completion item's explanation follows the interface's language too.
void TestJsonPane::completionDetailsSpeakTheInterfacesLanguage() {
    const auto [plain, caret] =
        caretIn(formatted(R"({"type":"column","children":[{"type":"|"}]})"));
    const auto completion = jsonpane::completeAt(plain, caret);
    const auto image = std::find_if(completion.items.begin(), completion.items.end(),
                                    [](const auto& i) { return i.label == "image"; });
    QVERIFY(image != completion.items.end());
    const auto saved = currentLocale();
    setCurrentLocale(AppLocale{"zh", "CN", {}});
    // detail() reads the locale when called, so one item gives both languages, as the locale is
    // switched between the calls.
    const QString zh = panemessages::detail(*image);
    setCurrentLocale(AppLocale{"en", "US", {}});
    const QString en = panemessages::detail(*image);
    setCurrentLocale(saved);
    QCOMPARE(zh, QString("图片块。"));
    QCOMPARE(en, QString("A picture block."));
}

void TestJsonPane::fixesMendTheCard_data() {
    // A label is "from->to". An empty "from" means the fix adds a member that was not there.
    QTest::addColumn<QString>("card");
    QTest::addColumn<QString>("label");
    QTest::newRow("a number written as a text")
        << R"({"type":"column","children":[{"type":"ic_title","param":{"text":"a","line":"3"}}]})"
        << "\"3\"->3";
    // A "ratio" given as an integer text is mended to a number written with a fraction, "1.0".
    QTest::newRow("a share written as an integer text")
        << R"({"type":"column","children":[{"type":"column","children":[{"type":"vo_text","param":{"ratio":"1"}}]}]})"
        << "\"1\"->1.0";
    QTest::newRow("a member name one typo away")
        << R"({"type":"column","children":[{"type":"hin_text","param":{"tittle":"a"}}]})"
        << "tittle->title";
    // The button's list item lacks "text", so the fix inserts that member.
    QTest::newRow("a missing required member")
        << R"({"type":"column","children":[{"type":"button","param":{"list":[{"type":0,"enable":1}]}}]})"
        << "->text";
    QTest::newRow("a missing param") << R"({"type":"column","children":[{"type":"image"}]})"
                                     << "->param";
    QTest::newRow("an unknown kind close to a known one")
        << R"({"type":"column","children":[{"type":"dropdwon","param":{"list":[]}}]})"
        << "dropdwon->dropdown";
    QTest::newRow("a root of an unknown kind")
        << R"({"type":"colunm","children":[{"type":"divider"}]})"
        << "colunm->column";
    QTest::newRow("a root column without children") << R"({"type":"column","id":"a"})"
                                                    << "->children";
}

void TestJsonPane::fixesMendTheCard() {
    QFETCH(QString, card);
    QFETCH(QString, label);
    const std::string text = formatted(card.toUtf8().constData());
    std::optional<jsonpane::Fix> fix;
    // A card the reader rejects is mended from its error. Otherwise it must have exactly one lint
    // warning, and the fix is built from that warning.
    const std::string error = readerError(text);
    if (!error.empty()) {
        const auto colon = error.find(": ");
        // The error is split at its first ": " into the path and the message, the two parts
        // fixForError takes.
        fix = jsonpane::fixForError(text, error.substr(0, colon), error.substr(colon + 2));
    } else {
        const auto warnings = cardlint::lintCard(parseCardText(text));
        QCOMPARE(warnings.size(), std::size_t(1));
        fix = jsonpane::fixForWarning(text, warnings.front());
    }
    QVERIFY(fix);
    QCOMPARE(QString::fromStdString(fix->from + "->" + fix->to), label);
    const std::string mended = jsonpane::applyFix(text, *fix);
    // The mended card must pass both the reader and the linter, so a fix that trades one fault for
    // another fails here.
    QCOMPARE(QString::fromStdString(readerError(mended)), QString());
    const auto warnings = cardlint::lintCard(parseCardText(mended));
    QVERIFY2(warnings.empty(), warnings.empty() ? "" : warnings.front().message().c_str());
}

// 1e47 is a whole number, but no 64-bit integer: offering one would be a wrong number.
void TestJsonPane::noFixForANumberNoIntegerCanHold() {
    // Three cases, each rejected by the reader: a whole number too large for an integer, the same
    // number written as a text, and a very large negative number. fixForError must offer nothing
    // for any of them.
    for (const char* line : {"3.3e47", "\"3.3e47\"", "-1e300"}) {
        const std::string text = formatted(
            (std::string(R"({"type":"column","children":[{"type":"ic_title","param":{"line":)") +
             line + "}}]}")
                .c_str());
        const std::string error = readerError(text);
        QVERIFY2(!error.empty(), line);
        const auto colon = error.find(": ");
        QVERIFY2(!jsonpane::fixForError(text, error.substr(0, colon), error.substr(colon + 2)),
                 line);
    }
}

// The root's blocks by their spans, for text that is JSON; none where the text is not what
// the scan can vouch for.
void TestJsonPane::findsTheRootsBlocks_data() {
    QTest::addColumn<QString>("text");
    // The list is only compared when found is true. An empty list with found true means an empty
    // "children" array.
    QTest::addColumn<QStringList>("blocks"); // empty with none: no array at all
    QTest::addColumn<bool>("found");
    QTest::newRow("a card") << R"({"type":"column","children":[{"a":1}, {"b":[2,{"c":3}]} ]})"
                            << QStringList{R"({"a":1})", R"({"b":[2,{"c":3}]})"} << true;
    QTest::newRow("laid out, members after")
        << "{\n  \"children\": [\n    {\"x\": \"]}\"}\n  ],\n  \"tag\": [1]\n}"
        << QStringList{R"({"x": "]}"})"} << true;
    // Quotes, braces and brackets inside strings, including an escaped quote, neither end a block
    // nor start the "children" name.
    QTest::newRow("quotes and brackets in strings")
        << R"({"t":"\"children\":[","children":[{"s":"a\"}{["}]})"
        << QStringList{R"({"s":"a\"}{["})"} << true;
    QTest::newRow("values of any kind") << R"({"children":[1, "x", null, [3]]})"
                                        << QStringList{"1", "\"x\"", "null", "[3]"} << true;
    QTest::newRow("empty") << R"({"children":[]})" << QStringList{} << true;
    // "children" counts only as a member of the root object, not of a nested one.
    QTest::newRow("nested children only")
        << R"({"type":"column","p":{"children":[{"a":1}]}})" << QStringList{} << false;
    QTest::newRow("children no array") << R"({"children":{"a":1}})" << QStringList{} << false;
    // A name given twice cannot be vouched for, so the result is nothing rather than either array.
    QTest::newRow("children named twice")
        << R"({"children":[{"a":1}],"children":[{"b":2}]})" << QStringList{} << false;
    // A member name written with an escape gives nothing, since the scan does not read escaped
    // names as names.
    QTest::newRow("a name with escapes") << R"({"children":[{"a":1}],"\u0063hildren":[]})"
                                         << QStringList{} << false;
    QTest::newRow("no object") << R"([{"children":[]}])" << QStringList{} << false;
    // Text that ends before the array closes yields nothing, not the blocks read so far.
    QTest::newRow("cut short") << R"({"children":[{"a":1})" << QStringList{} << false;
    // A closing brace where a block goes stood the scan still (and filled memory).
    QTest::newRow("stray brace among the blocks")
        << R"({"children":[{"a":1},}],"b":2})" << QStringList{} << false;
}

void TestJsonPane::findsTheRootsBlocks() {
    QFETCH(QString, text);
    QFETCH(QStringList, blocks);
    QFETCH(bool, found);
    const std::string bytes = text.toStdString();
    // The result is an optional list of spans into bytes; has_value() is what "found" checks.
    const auto spans = jsonpane::rootChildren(bytes);
    QCOMPARE(spans.has_value(), found);
    if (!spans)
        return;
    QStringList got;
    for (const auto& span : *spans)
        got << QString::fromStdString(bytes.substr(span.begin, span.end - span.begin));
    QCOMPARE(got, blocks);
}

// Supplies main() with a QCoreApplication, and no widgets are needed. The moc include follows
// because the Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestJsonPane)
#include "tst_json_pane.moc"

void TestJsonPane::textNestedThousandsDeepIsWalkedWithinBounds_data() {
    QTest::addColumn<QByteArray>("open");
    QTest::addColumn<QByteArray>("close");
    // The same depth is built once from arrays and once from objects that each hold an "a" member.
    QTest::newRow("arrays") << QByteArray("[") << QByteArray("]");
    QTest::newRow("objects") << QByteArray(R"({"a":)") << QByteArray("}");
}

// A bot's answer or a data file nested 5000 deep, pasted into a pane: every frame of a
// caret's context carries its path, so the frames are bounded near the reader's own limit
// (the old walk held one per level, quadratic in the depth, on every key and hover). What
// lies within the bound is still located, and the text after the deep part still is.
void TestJsonPane::textNestedThousandsDeepIsWalkedWithinBounds() {
    QFETCH(QByteArray, open);
    QFETCH(QByteArray, close);
    const int depth = 5000;
    // The nesting starts inside the root's "children", so the deep value is children[0].
    std::string text = R"({"type":"column","children":[)";
    for (int i = 0; i < depth; ++i)
        text += open.toStdString();
    // middle is the offset of the innermost "1", the deepest caret the text has.
    const std::size_t middle = text.size();
    text += "1";
    for (int i = 0; i < depth; ++i)
        text += close.toStdString();
    text += R"(],"tail":"t"})";

    const auto inside = jsonpane::contextAt(text, middle);
    QVERIFY(!inside.frames.empty());
    // kMaxNestingDepth is the bound, with 16 frames of slack for the levels around the deep part.
    QVERIFY2(inside.frames.size() <= kMaxNestingDepth + 16,
             qPrintable(QString::number(inside.frames.size())));
    // The first child is still located, and so is "tail" after all 5000 closers, with its value
    // span being exactly the quoted "t".
    QVERIFY(jsonpane::locate(text, jsonpane::parsePath("children[0]")));
    const auto tail = jsonpane::locate(text, jsonpane::parsePath("tail"));
    QVERIFY(tail);
    QCOMPARE(text.substr(tail->value.begin, tail->value.end - tail->value.begin),
             std::string(R"("t")"));
    // Completion and hover at the deepest caret answer (and do not walk forever).
    (void)jsonpane::completeAt(text, middle);
}
