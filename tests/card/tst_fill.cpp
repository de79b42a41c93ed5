// Filling cards with data: every case of tests/fixtures/fill (the language's reference
// cases), cards without placeholders filling to themselves, sample data files, and the
// bounds that keep hostile cards and data from crashing or hanging the fill.

#include <QDir>
#include <QFile>
#include <QTest>

#include "card/card_error.h"
#include "card/fill/fill.h"
#include "card/json_text.h"
#include "card/fill/sample_data.h"
#include "card_test_util.h"

// Lets Json serve as a QTest column type, used by bounds_data.
Q_DECLARE_METATYPE(Json)

namespace {

// Fixtures and sample cards are read from the source tree under HV_SOURCE_DIR.
QString sourcePath(const QString& relative) {
    return QString(HV_SOURCE_DIR) + "/" + relative;
}

// Returns a null Json when the file cannot be opened, which cases() then rejects through its
// is_object check.
Json readJsonFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return nullptr;
    }
    const QByteArray bytes = file.readAll();
    return parseCardText(std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

// A diagnostic as the fixtures write it.
Json describe(const cardfill::Diagnostic& diagnostic) {
    // severity is written as "error" or "warning"; column is added only when non-zero, so a
    // fixture without a column matches diagnostics whose column is 0.
    Json json{{"severity",
               diagnostic.severity == cardfill::Diagnostic::Severity::error ? "error" : "warning"},
              {"path", diagnostic.path}};
    if (diagnostic.column != 0) {
        json["column"] = diagnostic.column;
    }
    json["message"] = diagnostic.message;
    return json;
}

// Keeps the order of the diagnostics, so a fixture must list them in the order fill reports them.
Json describeAll(const std::vector<cardfill::Diagnostic>& diagnostics) {
    Json list = Json::array();
    for (const auto& diagnostic : diagnostics) {
        list.push_back(describe(diagnostic));
    }
    return list;
}

// A root column of n blocks, each text a placeholder.
Json placeholderCard(std::size_t blocks) {
    // Every block is a tit_text with one list entry holding two placeholders, one of them mixed
    // with literal text; bounds expects all 1000 blocks to survive the fill.
    Json children = Json::array();
    for (std::size_t i = 0; i < blocks; ++i) {
        children.push_back(
            Json{{"type", "tit_text"},
                 {"param",
                  {{"list", Json::array({Json{{"title", "${rows[0].title}"},
                                              {"text", "第 ${n} 项：${rows[0].text}"}}})}}}});
    }
    return Json{{"type", "column"}, {"children", std::move(children)}};
}

// One text child repeated over ${over}; its text uses $index and each element's name, so the
// filled card has one child per element.
Json repeatedBlock(const std::string& over) {
    return Json{{"type", "column"},
                {"children", Json::array({Json{{"$data", "${" + over + "}"},
                                               {"type", "text"},
                                               {"param", {{"text", "${$index}: ${name}"}}}}})}};
}

// Wraps 1 in depth objects, each with a single member "a": nested(2) is {"a":{"a":1}}.
Json nested(std::size_t depth) {
    Json value = 1;
    for (std::size_t i = 0; i < depth; ++i) {
        value = Json{{"a", std::move(value)}};
    }
    return value;
}

} // namespace

// Calls the fill functions directly, with no child process.
class TestFill : public QObject {
    Q_OBJECT

private slots:
    void cases_data();
    void cases();
    void cardsWithoutPlaceholdersFillToThemselves_data();
    void cardsWithoutPlaceholdersFillToThemselves();
    void sampleData();
    void childSources();
    void places_data();
    void places();
    void bounds_data();
    void bounds();
};

// One row per .json file in the fill fixtures, sorted by name; at least 30 are required, so a
// wrong source path fails instead of running no rows.
void TestFill::cases_data() {
    QTest::addColumn<QString>("path");
    const QDir dir(sourcePath("tests/fixtures/fill"));
    const auto files = dir.entryList({"*.json"}, QDir::Files, QDir::Name);
    QVERIFY2(files.size() >= 30, qPrintable(dir.path()));
    for (const auto& file : files) {
        QTest::newRow(qPrintable(file)) << dir.filePath(file);
    }
}

// A case must hold template and expected; data defaults to an empty object, strict to false and
// diagnostics to an empty list.
void TestFill::cases() {
    QFETCH(QString, path);
    const Json test = readJsonFile(path);
    QVERIFY(test.is_object());
    QVERIFY2(test.contains("template") && test.contains("expected"), "a case needs both");
    cardfill::Options options;
    options.strict = test.value("strict", false);
    const auto filled =
        cardfill::fill(test.at("template"), test.value("data", Json::object()), options);
    COMPARE_JSON(describeAll(filled.diagnostics), test.value("diagnostics", Json::array()));
    // Serialized text, so member order and number forms count too.
    QCOMPARE(dumped(filled.card), dumped(test.at("expected")));
}

// Rows are the cards in three folders with no sibling data file; data files themselves are
// skipped. chopped(5) drops ".json", so "vote.json" is checked against "vote.data.json".
void TestFill::cardsWithoutPlaceholdersFillToThemselves_data() {
    QTest::addColumn<QString>("path");
    for (const char* folder : {"tests/fixtures/cards", "assets/json", "assets/json/child"}) {
        const QDir dir(sourcePath(folder));
        for (const auto& file : dir.entryList({"*.json"}, QDir::Files, QDir::Name)) {
            if (!file.endsWith(".data.json") &&
                !QFile::exists(dir.filePath(file.chopped(5) + ".data.json"))) {
                QTest::newRow(qPrintable(folder + QString("/") + file)) << dir.filePath(file);
            }
        }
    }
}

// Such a card must not count as a template and must fill to the same formatted text, with no
// diagnostics, both from an empty object and from data with unrelated members.
void TestFill::cardsWithoutPlaceholdersFillToThemselves() {
    QFETCH(QString, path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const Json card = parseCardText(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    QVERIFY(!cardfill::isTemplate(card));
    for (const Json& data : {Json::object(), Json{{"name", "x"}, {"items", {1, 2}}}}) {
        const auto filled = cardfill::fill(card, data);
        QVERIFY(filled.diagnostics.empty());
        QCOMPARE(qs(formatCardText(filled.card)), qs(formatCardText(card)));
    }
}

// The last two checks show a data path is built by adding ".data.json" after the name without
// ".json", even when nothing is left before ".json".
void TestFill::sampleData() {
    QCOMPARE(qs(sampleDataPath("cards/vote.json")), QString("cards/vote.data.json"));
    QCOMPARE(qs(sampleDataPath("vote")), QString("vote.data.json"));
    QCOMPARE(qs(sampleDataPath(".json")), QString(".json.data.json"));

    // Data sets keep the order of the members as written, and the empty set "a" still counts,
    // giving three.
    const auto sets = readDataSets(J(R"({"进行中":{"n":1},"已截止":{"n":2},"a":{}})"));
    QCOMPARE(sets.size(), std::size_t(3));
    QCOMPARE(qs(sets[0].name), QString("进行中"));
    QCOMPARE(qs(sets[1].name), QString("已截止"));
    COMPARE_JSON(sets[1].data, J(R"({"n":2})"));

    // Each bad text must throw CardError with exactly this message; QFAIL is reached only when
    // nothing was thrown.
    const std::pair<const char*, const char*> bad[] = {
        {"[]", "$: expected an object whose members are data sets, got []"},
        {R"({"a":{},"b":3})", "b: expected an object (a data set), got 3"},
    };
    for (const auto& [text, message] : bad) {
        try {
            readDataSets(J(text));
            QFAIL(text);
        } catch (const CardError& error) {
            QCOMPARE(QString(error.what()), QString(message));
        }
    }
}

// Each ends in a filled card or one clear error, never a crash, an exhausted stack or a
// hang.
void TestFill::childSources() {
    // Rows of the filled card lead back to their template blocks: a repetition makes several
    // from one, a false condition none.
    const Json card = parseCardText(R"({"type":"column","children":[
        {"type":"text","param":{"text":"${title}"}},
        {"$data":"${items}","type":"text","param":{"text":"${name}"}},
        {"$when":"${closed}","type":"text","param":{"text":"x"}},
        {"type":"divider"}]})");
    // items has two elements and closed is false, so the template's child 1 becomes two children,
    // child 2 becomes none and the divider remains.
    const Json data =
        parseCardText(R"({"title":"t","closed":false,"items":[{"name":"a"},{"name":"b"}]})");
    const auto filled = cardfill::fill(card, data);
    // Each filled child names the index of its template child: title 0, two copies of 1, then the
    // divider 3.
    QCOMPARE(filled.childSources, (std::vector<std::size_t>{0, 1, 1, 3}));
    QCOMPARE(filled.card["children"].size(), std::size_t(4));
    // The input is const, so this confirms that a card using $data, $when and placeholders is
    // recognised as a template.
    QVERIFY(cardfill::isTemplate(card));
}

// path names a place in the template; expected has one line per place found, and names, when
// non-empty, is the space-separated list offered at the first place.
void TestFill::places_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expression");
    // One line per place: the value (or "missing NAME", or "error"), then the pointer.
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("names"); // the names offered at the first place

    // Outside a repetition there is one place, and the names offered are the data's members,
    // meta.owner, $data and $root, with no $index.
    QTest::newRow("outside repetitions") << "children[0].param.text"
                                         << "title" << QStringList{R"("投票" /title)"}
                                         << "title options meta meta.owner $data $root";
    // The repeated child yields one place per element of options; the element's members come
    // first, then $index, then the enclosing names.
    QTest::newRow("inside a repetition, one place per copy")
        << "children[1].param.text"
        << "name" << QStringList{R"("A" /options/0/name)", R"("B" /options/1/name)"}
        << "name votes title options meta meta.owner $index $data $root";
    QTest::newRow("an enclosing scope's name points there")
        << "children[1].param.text"
        << "title" << QStringList{R"("投票" /title)", R"("投票" /title)"} << "";
    // A name found nowhere is reported under the innermost scope, so each copy points into its own
    // element.
    QTest::newRow("a missing value goes to the innermost scope")
        << "children[1].param.image"
        << "avatar"
        << QStringList{"missing avatar /options/0/avatar", "missing avatar /options/1/avatar"}
        << "";
    // $data is evaluated in the scope around the repeated element, so options.length is looked up
    // from the root.
    QTest::newRow("$data is read around its element")
        << "children[1].$data"
        << "options.length" << QStringList{"missing options.length /options/length"} << "";
    QTest::newRow("$root and members")
        << "children[1].param.text"
        << "$root.meta['owner']" << QStringList{R"("周" /meta/owner)", R"("周" /meta/owner)"} << "";
    QTest::newRow("$index has no pointer") << "children[1].param.text"
                                           << "$index" << QStringList{"0 -", "1 -"} << "";
    QTest::newRow("an expression has no pointer")
        << "children[0].param.text"
        << "title == '投票'" << QStringList{"true -"} << "";
    QTest::newRow("a syntax error") << "children[0].param.text"
                                    << "a <" << QStringList{"error -"} << "";
    // Out-of-range paths yield no places; names is empty here, which skips namesAt.
    QTest::newRow("no such place") << "children[7].param.text"
                                   << "title" << QStringList{} << "";
}

void TestFill::places() {
    QFETCH(QString, path);
    QFETCH(QString, expression);
    QFETCH(QStringList, expected);
    QFETCH(QString, names);
    const Json card = parseCardText(R"({"type":"column","children":[
        {"type":"text","param":{"text":"${title}"}},
        {"$data":"${options}","type":"image_text","param":{"text":"${name}","image":"${avatar}"}}]})");
    const Json data = parseCardText(
        R"({"title":"投票","options":[{"name":"A","votes":2},{"name":"B","votes":0}],"meta":{"owner":"周"}})");
    const auto places = cardfill::placesAt(card, data, path.toStdString(), 10);
    QStringList got;
    for (const auto& place : places) {
        const auto evaluation = cardfill::evaluate(expression.toStdString(), place);
        // Each line is "error" when evaluation failed, else the compact value, else "missing" with
        // the name, followed by the pointer or "-".
        QString line = !evaluation.error.empty() ? "error"
                       : evaluation.value        ? qs(dumpCompact(*evaluation.value))
                                                 : "missing " + qs(evaluation.missing);
        line += " " + (evaluation.pointer ? qs(*evaluation.pointer) : QString("-"));
        got << line;
    }
    QCOMPARE(got, expected);
    if (!names.isEmpty()) {
        QStringList offered;
        // Up to 50 names are asked for, and their order must match.
        for (const auto& name : cardfill::namesAt(places.front(), 50))
            offered << qs(name.path);
        QCOMPARE(offered.join(' '), names);
    }
}

// diagnostic is the one expected line with its severity prefix, or "" for none; blocks is the
// number of root children after filling, or -1 to skip that check.
void TestFill::bounds_data() {
    QTest::addColumn<Json>("card");
    QTest::addColumn<Json>("data");
    QTest::addColumn<QString>("diagnostic"); // the only one expected, "" for none
    QTest::addColumn<int>("blocks");         // root children of the filled card, -1: any

    // Built once; the rows below take 10000, 100000 or 5000 of its elements.
    Json bigArray = Json::array();
    for (int i = 0; i < 100000; ++i) {
        bigArray.push_back(Json{{"name", "n" + std::to_string(i)}});
    }
    const Json rows = Json::array({Json{{"title", "标题"}, {"text", "内容"}}});
    QTest::newRow("a placeholder in every string of 1000 blocks")
        << placeholderCard(1000) << Json{{"n", 7}, {"rows", rows}} << "" << 1000;
    // 10000 elements are the most a repetition copies; the next row, with 100000, gets the error
    // and no children at all.
    QTest::newRow("repetition over 10000 elements")
        << repeatedBlock("items")
        << Json{{"items", Json(bigArray.begin(), bigArray.begin() + 10000)}} << "" << 10000;
    QTest::newRow("repetition over 100000 elements")
        << repeatedBlock("items") << Json{{"items", bigArray}}
        << "error: children[0].$data: ${items} has 100000 elements; a repetition makes at "
           "most 10000 copies; the element is dropped"
        << 0;

    // 5000 x 5000 copies: far beyond the work a fill may take.
    Json inner = repeatedBlock("items");
    // outer repeats a column over items whose own child repeats over items again: 5000 by 5000 is
    // 25000000 copies, beyond kMaxWork, so the card stays unfilled with its one template child.
    Json outer{{"type", "column"},
               {"children",
                Json::array({Json{
                    {"$data", "${items}"}, {"type", "column"}, {"children", inner["children"]}}})}};
    QTest::newRow("repetition inside repetition over large data")
        << outer << Json{{"items", Json(bigArray.begin(), bigArray.begin() + 5000)}}
        << QString("error: $: filling takes more than %1 steps (repetitions over large data "
                   "inside each other?); the card is left unfilled")
               .arg(cardfill::kMaxWork)
        << 1;

    // Data as deep as card text may be, put where a value goes and into a text.
    const Json deep = nested(kMaxNestingDepth - 1);
    // deep is nested(kMaxNestingDepth - 1); put as the value of children[0].external, it would sit
    // under further levels of the card and pass the 256 limit the message names.
    QTest::newRow("deep data as a value")
        << J(R"({"type":"column","children":[{"type":"input","external":"${deep}"}]})")
        << Json{{"deep", deep}}
        << "error: children[0].external: the value of ${deep} would nest deeper than 256 levels "
           "in the card; it is left as written"
        << 1;
    // Inside a text the deep value gives no diagnostic, and a path four levels into it resolves as
    // well.
    QTest::newRow("deep data in a text")
        << J(R"({"type":"column","children":[{"type":"text","param":{"text":"深: ${deep}"}},)"
             R"({"type":"text","param":{"text":"= ${deep.a.a.a.a}"}}]})")
        << Json{{"deep", deep}} << "" << 2;
    // longPath is "deep" followed by 5000 ".a" segments, longer than the data is deep, so the path
    // finds no value and is left as written with a warning.
    std::string longPath = "deep";
    for (std::size_t i = 0; i < 5000; ++i) {
        longPath += ".a";
    }
    QTest::newRow("a path longer than the data")
        << Json{{"type", "column"},
                {"children", Json::array({Json{{"type", "text"},
                                               {"param", {{"text", "${" + longPath + "}"}}}}})}}
        << Json{{"deep", deep}}
        << QString::fromStdString("warning: children[0].param.text: no value for \"" + longPath +
                                  "\" in the data; ${" + longPath + "} is left as written")
        << 1;

    // Adding " && !a" (7 characters) after "a" until at least 10000 gives 1 + 7 × 1429 = 10004
    // characters; with a true the whole is false, so the divider is dropped and only the text
    // remains.
    std::string longExpression = "a";
    while (longExpression.size() < 10000) {
        longExpression += " && !a";
    }
    QTest::newRow("an expression of 10000 characters")
        << Json{{"type", "column"},
                {"children",
                 Json::array(
                     {Json{{"$when", "${" + longExpression + "}"}, {"type", "divider"}},
                      Json{{"type", "text"}, {"param", {{"text", "${" + longExpression + "}"}}}}})}}
        << Json{{"a", true}} << "" << 1;
    // The column counts from the "${": "${" takes columns 1 and 2, and the 65th "(" falls on
    // column 67, one past the 64-level limit.
    const std::string parentheses = std::string(5000, '(') + "a" + std::string(5000, ')');
    QTest::newRow("parentheses 5000 deep")
        << Json{{"type", "column"},
                {"children", Json::array({Json{{"type", "text"},
                                               {"param", {{"text", "${" + parentheses + "}"}}}}})}}
        << Json{{"a", 1}}
        << "error: children[0].param.text: column 67: parentheses nest deeper than 64 levels" << 1;
    // An even count of negations leaves a true, so the divider stays and one block remains.
    QTest::newRow("10000 negations")
        << Json{{"type", "column"},
                {"children", Json::array({Json{{"$when", "${" + std::string(10000, '!') + "a}"},
                                               {"type", "divider"}}})}}
        << Json{{"a", true}} << "" << 1;

    // Invalid UTF-8 in names, texts and data: bytes are kept as they are.
    const std::string bad = "\xff\xfe\xc3";
    // Columns count bytes: "${" 1 to 2, bad 3 to 5, "}" 6, a space, bad 8 to 10, a space, then the
    // unclosed "${" at column 12.
    QTest::newRow("invalid UTF-8")
        << Json{{"type", "column"},
                {"children",
                 Json::array({Json{{"type", "text"},
                                   {"param", {{"text", "${" + bad + "} " + bad + " ${" + bad}}}}})}}
        << Json{{bad, bad}}
        << "error: children[0].param.text: column 12: \"${\" without its closing \"}\"" << 1;

    // The card itself deeper than card text may be (built in memory, not read from text).
    Json deepCard = Json::array();
    // 2 × kMaxNestingDepth arrays nested inside each other under member x.
    for (std::size_t i = 0; i < 2 * kMaxNestingDepth; ++i) {
        deepCard = Json::array({std::move(deepCard)});
    }
    QTest::newRow("a card deeper than the nesting limit")
        << Json{{"type", "column"}, {"children", Json::array()}, {"x", deepCard}} << Json::object()
        << "error: $: the card nests deeper than 256 levels" << 0;
}

// Each diagnostic is prefixed "error: " or "warning: " and the list must equal the single expected
// line; hasErrors must be true exactly when that line is an error, so a warning alone never counts
// as an error.
void TestFill::bounds() {
    QFETCH(Json, card);
    QFETCH(Json, data);
    QFETCH(QString, diagnostic);
    QFETCH(int, blocks);
    const auto filled = cardfill::fill(card, data);
    QStringList lines;
    for (const auto& d : filled.diagnostics) {
        lines << qs(
            (d.severity == cardfill::Diagnostic::Severity::error ? "error: " : "warning: ") +
            d.text());
    }
    QCOMPARE(lines, diagnostic.isEmpty() ? QStringList() : QStringList{diagnostic});
    QCOMPARE(filled.hasErrors(), diagnostic.startsWith("error"));
    if (blocks >= 0) {
        QCOMPARE(int(filled.card.at("children").size()), blocks);
    }
}

QTEST_GUILESS_MAIN(TestFill)
#include "tst_fill.moc"
