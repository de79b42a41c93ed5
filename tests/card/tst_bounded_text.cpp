// Outside text laid out within bounds: ordinary JSON exactly as the canonical layout, and
// hostile shapes (deep, wide, long strings, many lines) small whatever their size, with
// what was left out named.

#include <QTest>

#include "card/bounded_text.h"
#include "card/json_text.h"
#include "card_test_util.h"

#include <algorithm>

using boundedtext::Limits;
using boundedtext::Shown;

namespace {

// Reserving the full size up front avoids repeated growth for the 1 MB inputs.
std::string repeated(std::string_view part, std::size_t times) {
    std::string out;
    out.reserve(part.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        out += part;
    return out;
}

// deepArrays(2) gives "[[]]".
std::string deepArrays(std::size_t depth) {
    return repeated("[", depth) + repeated("]", depth);
}

// deepObjects(2) gives {"a":{"a":1}}.
std::string deepObjects(std::size_t depth) {
    return repeated("{\"a\":", depth) + "1" + repeated("}", depth);
}

// wideArray(3) gives "[0,1,2]".
std::string wideArray(std::size_t items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items; ++i)
        out += (i ? "," : "") + std::to_string(i);
    return out + "]";
}

// The keys of the omitted sentences, in order, so a test can compare them with its expected list.
QStringList keys(const Shown& shown) {
    QStringList out;
    for (const auto& sentence : shown.omitted)
        out << QString::fromUtf8(sentence.key);
    return out;
}

// Invalid UTF-8 changes in the round trip through QString, so text cut inside a multibyte
// character fails this check.
bool validUtf8(const std::string& text) {
    return QString::fromUtf8(text).toUtf8().toStdString() == text;
}

} // namespace

class TestBoundedText : public QObject {
    Q_OBJECT

private slots:
    void ordinaryJsonIsTheCanonicalLayout_data();
    void ordinaryJsonIsTheCanonicalLayout();
    void hostileShapesStaySmall_data();
    void hostileShapesStaySmall();
    void deepContainersCollapse();
    void cutLinesAreCounted();
    void longValuesKeepTheirQuotes();
    void oneLineIsCutBetweenCharacters();
    void plainTextLineByLine();
};

void TestBoundedText::ordinaryJsonIsTheCanonicalLayout_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("answer") << R"({"ok":true,"vote":"B"})";
    QTest::newRow("empty containers") << R"({"a":[],"b":{},"c":[{}]})";
    QTest::newRow("numbers") << R"([1.0, 0.5, -3, 12345678901234567890])";
    QTest::newRow("escapes") << R"({"t\"q":"第一\n\\"})";
    QTest::newRow("scalar") << R"("just a text")";
    QTest::newRow("form") << R"({"method":"vote","form":{"f":[{"type":"radio","param":{"v":1}}]}})";
}

void TestBoundedText::ordinaryJsonIsTheCanonicalLayout() {
    QFETCH(QString, text);
    const std::string source = text.toStdString();
    // The canonical layout is the card text parsed and formatted again; both the text path and the
    // value path must match it and report the whole value shown.
    const std::string canonical = formatCardText(parseCardText(source));
    const Shown fromText = boundedtext::json(source);
    QCOMPARE(qs(fromText.text), qs(canonical));
    QVERIFY(fromText.whole());
    const Shown fromValue = boundedtext::value(parseCardText(source));
    QCOMPARE(qs(fromValue.text), qs(canonical));
    QVERIFY(fromValue.whole());
}

void TestBoundedText::hostileShapesStaySmall_data() {
    QTest::addColumn<QString>("shape");
    QTest::addColumn<QStringList>("omitted");
    // Whether the library's value lays out the same (a number too large for a double does
    // not survive reading).
    QTest::addColumn<bool>("sameAsValue");
    const QString deeper = QString::fromUtf8(boundedtext::kDeeperLeftOut);
    const QString lines = QString::fromUtf8(boundedtext::kMoreLinesLeftOut);
    const QString longValue = QString::fromUtf8(boundedtext::kLongValueLeftOut);
    const QString longLine = QString::fromUtf8(boundedtext::kLongLineLeftOut);
    QTest::newRow("arrays 5000 deep") << "deepArrays" << QStringList{deeper} << true;
    QTest::newRow("objects 5000 deep") << "deepObjects" << QStringList{deeper} << true;
    QTest::newRow("100000 items") << "wide" << QStringList{lines} << true;
    QTest::newRow("a 1 MB string") << "longString" << QStringList{longValue} << true;
    // Digits beyond a double's precision are lost on parsing, so only the text path is compared
    // for this shape.
    QTest::newRow("a 100000-digit number") << "longNumber" << QStringList{longValue} << false;
    QTest::newRow("100000 lines of text") << "manyLines" << QStringList{lines} << true;
    QTest::newRow("one 1 MB line") << "longLine" << QStringList{longLine} << true;
    // 100000 unclosed brackets are not JSON, so the text is shown as one plain line and reported
    // as a long line.
    QTest::newRow("brackets that never close") << "unclosed" << QStringList{longLine} << true;
    QTest::newRow("deep and wide") << "deepWide" << QStringList{deeper, lines} << true;
}

void TestBoundedText::hostileShapesStaySmall() {
    QFETCH(QString, shape);
    QFETCH(QStringList, omitted);
    QFETCH(bool, sameAsValue);
    std::string text;
    if (shape == "deepArrays")
        text = deepArrays(5000);
    else if (shape == "deepObjects")
        text = deepObjects(5000);
    else if (shape == "wide")
        text = wideArray(100000);
    else if (shape == "longString")
        text = "{\"s\":\"" + repeated("长", 1 << 20) + "\"}";
    else if (shape == "longNumber")
        text = "[0." + repeated("7", 100000) + "]";
    else if (shape == "manyLines")
        text = repeated("line\r\n", 100000);
    else if (shape == "longLine")
        text = repeated("x", 1 << 20);
    else if (shape == "unclosed")
        text = repeated("[", 100000);
    else if (shape == "deepWide")
        text = "[" + repeated(deepArrays(40) + ",", 2000) + "1]";

    const Limits limits;
    const Shown shown = boundedtext::json(text, limits);
    QCOMPARE(keys(shown), omitted);
    QVERIFY(validUtf8(shown.text));
    // The bound, a last line and the "…" that marks the cut.
    QVERIFY2(shown.text.size() <= limits.bytes + 8 * limits.tokenChars + 64,
             std::to_string(shown.text.size()).c_str());
    // The count of newlines in the shown text must also stay within the line limit.
    QVERIFY(std::size_t(std::count(shown.text.begin(), shown.text.end(), '\n')) <= limits.lines);

    // The same value given as a value is laid out the same way.
    const Json parsed = Json::parse(text, nullptr, false);
    if (sameAsValue && !parsed.is_discarded()) {
        const Shown again = boundedtext::value(parsed, limits);
        QCOMPARE(qs(again.text), qs(shown.text));
        QCOMPARE(keys(again), omitted);
    }
}

void TestBoundedText::deepContainersCollapse() {
    Limits limits;
    // With depth 2, containers on the third level collapse to […] or {…}; the omitted sentence's
    // argument is that depth.
    limits.depth = 2;
    const Shown shown = boundedtext::json(R"([[[1, [2]], {"a": {"b": 1}}], 3])", limits);
    QCOMPARE(qs(shown.text), QString::fromUtf8("[\n  [\n    […],\n    {…}\n  ],\n  3\n]"));
    QCOMPARE(shown.omitted.size(), std::size_t(1));
    QCOMPARE(shown.omitted[0].args, std::vector<std::string>{"2"});
}

void TestBoundedText::cutLinesAreCounted() {
    Limits limits;
    limits.lines = 5;
    // "[", ten items and "]": twelve lines, of which five are shown.
    const Shown shown = boundedtext::json("[1,2,3,4,5,6,7,8,9,10]", limits);
    QCOMPARE(qs(shown.text), QString::fromUtf8("[\n  1,\n  2,\n  3,\n  4,\n…"));
    QCOMPARE(keys(shown), QStringList{QString::fromUtf8(boundedtext::kMoreLinesLeftOut)});
    // Five lines shown and seven of the twelve left out.
    QCOMPARE(shown.omitted[0].args, (std::vector<std::string>{"5", "7"}));

    // Seven lines ending in a newline: five are shown and two left out, and the final newline does
    // not make an eighth line.
    const Shown text = boundedtext::plain("a\nb\nc\nd\ne\nf\ng\n", limits);
    QCOMPARE(qs(text.text), QString::fromUtf8("a\nb\nc\nd\ne\n…"));
    QCOMPARE(text.omitted[0].args, (std::vector<std::string>{"5", "2"}));
}

void TestBoundedText::longValuesKeepTheirQuotes() {
    Limits limits;
    // "éé\n" is three characters, an escape counting as one, so the cut falls after it; 123456
    // becomes 123…, while "abc" fits exactly and is left whole. Two cut values still give a single
    // omitted sentence.
    limits.tokenChars = 3;
    // Neither a character nor an escape is cut in two; the closing quote stays.
    const Shown shown = boundedtext::json(R"({"key":"éé\n\u00e9x","n":123456,"s":"abc"})", limits);
    QCOMPARE(qs(shown.text),
             QString::fromUtf8("{\n  \"key\": \"éé\\n…\",\n  \"n\": 123…,\n  \"s\": \"abc\"\n}"));
    QCOMPARE(keys(shown), QStringList{QString::fromUtf8(boundedtext::kLongValueLeftOut)});
    const Shown value =
        boundedtext::value(Json::parse(R"({"key":"éé\n\u00e9x","n":123456,"s":"abc"})"), limits);
    QCOMPARE(qs(value.text), qs(shown.text));
}

void TestBoundedText::oneLineIsCutBetweenCharacters() {
    Limits limits;
    // Indent 0 gives the compact one-line layout; the whole text is 26 bytes ({"a":" is 6, six
    // characters of 3 bytes are 18, "} is 2), hence the arguments 9 and 26.
    limits.indent = 0;
    limits.bytes = 10;
    const Shown shown = boundedtext::value(Json::parse(R"({"a":"第一第二第三"})"), limits);
    // {"a":"第 is 9 bytes; the next character would not fit.
    QCOMPARE(qs(shown.text), QString::fromUtf8("{\"a\":\"第…"));
    QCOMPARE(keys(shown), QStringList{QString::fromUtf8(boundedtext::kMoreTextLeftOut)});
    QCOMPARE(shown.omitted[0].args, (std::vector<std::string>{"9", "26"}));
    // The compact {"a":[1,{}]} is exactly 12 bytes, so it fits whole.
    limits.bytes = 12;
    const Shown small = boundedtext::value(Json::parse(R"({"a":[1,{}]})"), limits);
    QCOMPARE(qs(small.text), QStringLiteral(R"({"a":[1,{}]})"));
    QVERIFY(small.whole());
}

void TestBoundedText::plainTextLineByLine() {
    Limits limits;
    // Each line is cut to four characters; "\r\n" ends a line like "\n", and "ok" is short enough
    // to stay whole.
    limits.tokenChars = 4;
    // Not JSON: shown as it is, line by line, long lines cut.
    const Shown shown = boundedtext::json("<html>\r\nok\n</html>", limits);
    QCOMPARE(qs(shown.text), QString::fromUtf8("<htm…\nok\n</ht…"));
    QCOMPARE(keys(shown), QStringList{QString::fromUtf8(boundedtext::kLongLineLeftOut)});
}

// The tests need no application object.
QTEST_APPLESS_MAIN(TestBoundedText)
#include "tst_bounded_text.moc"
