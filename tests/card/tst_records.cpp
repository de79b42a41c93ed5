// Reading and writing rules of the data records, numeric reading, node answers.

#include <QTest>

#include "card/card.h"
#include "card_test_util.h"

namespace {

// Reads one node object (not a whole card) the way the parser does.
std::shared_ptr<AstNode> read(const Json& node) {
    // Goes through the parser's shared instance with null for both trailing arguments, so each row
    // is built from the single node object it passes in.
    return JsonToNodeParser::instance().toNode(node, nullptr, nullptr);
}

// Names the visit operation that accept() reaches.
class RecordingVisitor final : public AstVisitor {
public:
    // Each override returns its own name wrapped in std::any, so nodeAnswers can cast the result
    // back to std::string and compare it with the row's expected visit name; the returned text
    // must match the override's name, not the node class.
    std::any visitColumn(ColumnNode&) override { return std::string("visitColumn"); }
    std::any visitTitleNode(TitleNode&) override { return std::string("visitTitleNode"); }
    std::any visitIconTitleNode(IconTitleNode&) override {
        return std::string("visitIconTitleNode");
    }
    // The returned text is the override name, so it reads "visitVoteTitle" even though the
    // argument type is VoteTitleNode.
    std::any visitVoteTitle(VoteTitleNode&) override { return std::string("visitVoteTitle"); }
    std::any visitTextNode(TextNode&) override { return std::string("visitTextNode"); }
    std::any visitHintTextNode(HintTextNode&) override { return std::string("visitHintTextNode"); }
    std::any visitTitleTextNode(TitleTextNode&) override {
        return std::string("visitTitleTextNode");
    }
    std::any visitMultiTextNode(MultiTextNode&) override {
        return std::string("visitMultiTextNode");
    }
    std::any visitContentTextNode(ContentTextNode&) override {
        return std::string("visitContentTextNode");
    }
    std::any visitVoteTextNode(VoteTextNode&) override { return std::string("visitVoteTextNode"); }
    std::any visitRadioNode(RadioNode&) override { return std::string("visitRadioNode"); }
    std::any visitInputNode(InputNode&) override { return std::string("visitInputNode"); }
    // A DropdownButtonNode reaches this override, and the expected visit text in nodeAnswers_data
    // is "visitDropdownNode".
    std::any visitDropdownNode(DropdownButtonNode&) override {
        return std::string("visitDropdownNode");
    }
    std::any visitButtonNode(ButtonNode&) override { return std::string("visitButtonNode"); }
    std::any visitImageNode(ImageNode&) override { return std::string("visitImageNode"); }
    std::any visitGapDividerNode(GapDividerNode&) override {
        return std::string("visitGapDividerNode");
    }
    std::any visitDividerNode(DividerNode&) override { return std::string("visitDividerNode"); }
    // Rows for an empty object and for an unrecognised type name both expect this override, so the
    // parser's fallback node visits as a container.
    std::any visitContainer(ContainerNode&) override { return std::string("visitContainer"); }
};

} // namespace

// Qt Test runs each private slot as a test; every slot ending in _data fills a table, and its
// partner slot runs once per row, reading the columns with QFETCH in the same order they were
// added.
class TestRecords : public QObject {
    Q_OBJECT

private slots:
    void handleNumReads_data();
    void handleNumReads();
    void readingRules_data();
    void readingRules();
    // Checks that a radio item whose type has no record shape is kept with no data and one
    // diagnostic line is written.
    void radioItemTypeWithoutRecordIsLogged();
    void radioDerivedValues_data();
    void radioDerivedValues();
    void nodeAnswers_data();
    void nodeAnswers();
    void isDataEmpty_data();
    void isDataEmpty();
    // Checks that writes through a child's record() pointer are seen by the parent column's
    // emptiness check and data dump.
    void mutatedRecordsAreSeen();
    // Checks which children a column leaves out when it builds its own record.
    void columnDataSkipsChildrenWithoutRecord();
    // Checks that getFormIdData looks only at direct children whose formId matches and that have a
    // record.
    void formIdDataCollectsDirectChildren();
};

// Rows cover handleNum for both std::int64_t and double. Strings are trimmed, hex is accepted only
// for integers, JSON decimals fail an integer read and JSON integers fail a decimal read. Null,
// booleans, arrays, objects and the empty string come back absent rather than failing.
void TestRecords::handleNumReads_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("decimal");
    // "absent", "error", or the number's JSON text
    QTest::addColumn<QString>("expected");

    QTest::newRow("integer string") << R"("3")" << false << "3";
    QTest::newRow("empty string is absent") << R"("")" << false << "absent";
    QTest::newRow("white space around") << R"(" 42 ")" << false << "42";
    // Hex is read by value, for example "0x1F" is 1*16 + 15 = 31, and a leading minus applies to
    // the hex value, giving -16 for "-0x10".
    QTest::newRow("hex") << R"("0x1F")" << false << "31";
    QTest::newRow("negative hex") << R"("-0x10")" << false << "-16";
    QTest::newRow("plus sign") << R"("+7")" << false << "7";
    // The two bounds are exactly 2^63 - 1 and -2^63, so both ends of the int64 range must
    // round-trip unchanged.
    QTest::newRow("largest integer")
        << R"("9223372036854775807")" << false << "9223372036854775807";
    QTest::newRow("smallest integer")
        << R"("-9223372036854775808")" << false << "-9223372036854775808";
    // One past the largest int64 must fail rather than wrap around to a negative number.
    QTest::newRow("integer out of range") << R"("9223372036854775808")" << false << "error";
    QTest::newRow("fraction for integer") << R"("1.5")" << false << "error";
    QTest::newRow("exponent for integer") << R"("1e3")" << false << "error";
    QTest::newRow("words") << R"("three")" << false << "error";
    QTest::newRow("bare 0x") << R"("0x")" << false << "error";
    QTest::newRow("bad hex digit") << R"("0x1G")" << false << "error";
    // Unlike the empty string, which is absent, a string that is empty only after trimming counts
    // as a failed read.
    QTest::newRow("only spaces") << R"("   ")" << false << "error";
    QTest::newRow("json integer") << "3" << false << "3";
    QTest::newRow("negative json integer") << "-5" << false << "-5";
    QTest::newRow("json decimal for integer") << "3.0" << false << "error";
    // This is 2^64 - 1, which a JSON parser can hold as an unsigned integer but which does not fit
    // in int64, so it fails instead of being truncated.
    QTest::newRow("unsigned beyond int64") << "18446744073709551615" << false << "error";
    // The four non-number, non-string JSON kinds are absent, not errors, so callers fall back to
    // their defaults.
    QTest::newRow("null") << "null" << false << "absent";
    QTest::newRow("boolean") << "true" << false << "absent";
    QTest::newRow("array") << "[1]" << false << "absent";
    QTest::newRow("object") << R"({"a":1})" << false << "absent";

    QTest::newRow("decimal string") << R"("1.5")" << true << "1.5";
    // A decimal read needs a fraction or an exponent, and the result is dumped as a JSON double,
    // so "1e3" becomes 1000.0 and "1." becomes 1.0.
    QTest::newRow("decimal with exponent") << R"("1e3")" << true << "1000.0";
    QTest::newRow("leading dot") << R"(" .5 ")" << true << "0.5";
    QTest::newRow("trailing dot") << R"("1.")" << true << "1.0";
    QTest::newRow("negative exponent") << R"("-2.5E-1")" << true << "-0.25";
    // Plain integer text is rejected by the decimal read, just as the integer read rejects "1.5".
    QTest::newRow("integer string for decimal") << R"("1")" << true << "error";
    QTest::newRow("hex for decimal") << R"("0x10")" << true << "error";
    QTest::newRow("dangling exponent") << R"("1e")" << true << "error";
    // Text such as NaN does not count as a number even where a string-to-double routine might
    // accept it.
    QTest::newRow("NaN is no number") << R"("NaN")" << true << "error";
    // 1e400 is beyond the largest double (about 1.8e308), so it fails rather than becoming
    // infinity.
    QTest::newRow("overflowing decimal") << R"("1e400")" << true << "error";
    QTest::newRow("json decimal") << "0.5" << true << "0.5";
    QTest::newRow("json integer for decimal") << "1" << true << "error";
    QTest::newRow("empty string decimal") << R"("")" << true << "absent";
}

// Both reads are wrapped back into Json so one dumped-text comparison covers integer and decimal
// rows alike.
void TestRecords::handleNumReads() {
    QFETCH(QString, value);
    QFETCH(bool, decimal);
    QFETCH(QString, expected);
    // J parses the row's text into a Json value; string rows carry their own quotes in the raw
    // literal.
    const Json json = J(value);
    try {
        std::optional<Json> result;
        if (decimal) {
            if (const auto number = handleNum<double>(json)) {
                result = Json(*number);
            }
        } else {
            if (const auto number = handleNum<std::int64_t>(json)) {
                result = Json(*number);
            }
        }
        // An empty optional stands for absent, and the dump of a present value is compared as
        // text, so 3 and 3.0 differ.
        QCOMPARE(result ? dumped(*result) : QString("absent"), expected);
    } catch (const CardError& error) {
        // A CardError is only allowed on rows expecting "error", and the error's what() is shown
        // if the check fails.
        QVERIFY2(expected == "error", error.what());
        // The value is read at the root of the Json, so the reported path is "$".
        QCOMPARE(qs(error.path()), QString("$"));
        QVERIFY(qs(error.message()).startsWith("expected "));
    }
}

// Each row is one node object; expected is the dump of the node's record, or "error: " followed by
// what(), which puts the path inside the node (such as param.list[1]) before the message. Unknown
// keys are dropped, null counts as missing, and output keys follow the record's own order, not the
// input's.
void TestRecords::readingRules_data() {
    QTest::addColumn<QString>("node");
    // the record's toJson, or "error: " + what()
    QTest::addColumn<QString>("expected");

    // title, vo_title
    QTest::newRow("title defaults") << R"({"type":"title"})"
                                    << R"({"text":""})";
    // Only the keys the title record knows are kept, so "x" disappears from the dump.
    QTest::newRow("title unknown keys dropped") << R"({"type":"title","param":{"text":"T","x":1}})"
                                                << R"({"text":"T"})";
    // A null text is read as missing, giving the empty-string default.
    QTest::newRow("title null text") << R"({"type":"title","param":{"text":null}})"
                                     << R"({"text":""})";
    QTest::newRow("title text not a string") << R"({"type":"title","param":{"text":5}})"
                                             << "error: param.text: expected a string, got 5";
    // vo_title reads numbers leniently, so "2" becomes 2; output order is text, type, bg whatever
    // the input order.
    QTest::newRow("vo_title numbers from strings")
        << R"({"type":"vo_title","param":{"bg":1,"type":"2","text":"a"}})"
        << R"({"text":"a","type":2,"bg":1})";
    // Lenient integer reads still reject a JSON decimal, matching the "json decimal for integer"
    // row of handleNumReads.
    QTest::newRow("vo_title decimal type") << R"({"type":"vo_title","param":{"type":1.5}})"
                                           << "error: param.type: expected an integer, got 1.5";

    // ic_title / ic_bg_tt read different keys
    QTest::newRow("ic_title ignores bg and colours")
        << R"({"type":"ic_title","param":{"text":"a","icon":"i","bg":3,"line":2,"status":1,"textColorHex":4294967295,"bgColorHex":1}})"
        << R"({"text":"a","icon":"i","bg":0,"line":2,"status":1})";
    // An empty param gives every default, and ic_title never writes the colour keys.
    QTest::newRow("ic_title empty") << R"({"type":"ic_title","param":{}})"
                                    << R"({"text":"","icon":"","bg":0,"line":0,"status":0})";
    // ic_title's line uses a strict reader that accepts only JSON integers, so "3" fails here
    // although the text node accepts it.
    QTest::newRow("ic_title line is a strict integer")
        << R"({"type":"ic_title","param":{"line":"3"}})"
        << R"(error: param.line: expected an integer, got "3")";
    // Strict reads reject 3.0 even though its value is whole.
    QTest::newRow("ic_title line 3.0") << R"({"type":"ic_title","param":{"line":3.0}})"
                                       << "error: param.line: expected an integer, got 3.0";
    QTest::newRow("ic_title line 3") << R"({"type":"ic_title","param":{"line":3}})"
                                     << R"({"text":"","icon":"","bg":0,"line":3,"status":0})";
    // ic_bg_tt keeps bg and both colour values but leaves status at 0, the reverse of ic_title.
    QTest::newRow("ic_bg_tt ignores status, keeps colours")
        << R"({"type":"ic_bg_tt","param":{"bg":2,"status":5,"textColorHex":4294901760,"bgColorHex":16777215}})"
        << R"({"text":"","icon":"","bg":2,"line":0,"status":0,"textColorHex":4294901760,"bgColorHex":16777215})";
    // Colours are strict too, so hex text fails here although handleNum would read it.
    QTest::newRow("ic_bg_tt colour as text")
        << R"({"type":"ic_bg_tt","param":{"textColorHex":"0xFF"}})"
        << R"(error: param.textColorHex: expected an integer, got "0xFF")";
    // Both values are bad; the error names bg because bg is read before line, so changing the read
    // order changes which error is reported.
    QTest::newRow("ic_bg_tt bg checked before line")
        << R"({"type":"ic_bg_tt","param":{"line":"x","bg":"y"}})"
        << R"(error: param.bg: expected an integer, got "y")";

    // text and friends
    QTest::newRow("text without param") << R"({"type":"text"})"
                                        << R"({"text":"","type":0,"line":0})";
    // The text node's line is lenient, so "3" becomes 3.
    QTest::newRow("text line from string") << R"({"type":"text","param":{"line":"3"}})"
                                           << R"({"text":"","type":0,"line":3})";
    // An empty string is absent to handleNum, so the default 0 is kept rather than failing.
    QTest::newRow("text empty line string") << R"({"type":"text","param":{"line":""}})"
                                            << R"({"text":"","type":0,"line":0})";
    // A boolean is also absent, so it falls back to the default instead of failing.
    QTest::newRow("text line boolean gives default") << R"({"type":"text","param":{"line":true}})"
                                                     << R"({"text":"","type":0,"line":0})";
    QTest::newRow("text line three") << R"({"type":"text","param":{"line":"three"}})"
                                     << R"(error: param.line: expected an integer, got "three")";
    // 3.0 fails the lenient integer read as well.
    QTest::newRow("text line 3.0") << R"({"type":"text","param":{"line":3.0}})"
                                   << "error: param.line: expected an integer, got 3.0";
    QTest::newRow("text all keys") << R"({"type":"text","param":{"line":2,"type":1,"text":"x"}})"
                                   << R"({"text":"x","type":1,"line":2})";
    // hin_text writes title before text in its dump.
    QTest::newRow("hin_text") << R"({"type":"hin_text","param":{"text":"x","title":"t"}})"
                              << R"({"title":"t","text":"x"})";
    QTest::newRow("hin_text empty") << R"({"type":"hin_text","param":{}})"
                                    << R"({"title":"","text":""})";
    // Each list item is read with the same lenient rules, so "1" becomes 1, and an empty item gets
    // all defaults.
    QTest::newRow("tit_text")
        << R"({"type":"tit_text","param":{"list":[{"type":"1","title":"b","text":"a"},{}]}})"
        << R"({"list":[{"text":"a","title":"b","type":1},{"text":"","title":"","type":0}]})";
    // A null list reads as missing and gives an empty array.
    QTest::newRow("tit_text null list") << R"({"type":"tit_text","param":{"list":null}})"
                                        << R"({"list":[]})";
    // Item errors carry the index, so the second element is reported as list[1].
    QTest::newRow("tit_text item not an object")
        << R"({"type":"tit_text","param":{"list":[{},1]}})"
        << "error: param.list[1]: expected an object, got 1";
    QTest::newRow("tit_text list not an array") << R"({"type":"tit_text","param":{"list":{}}})"
                                                << "error: param.list: expected an array, got {}";
    // Paths nest through item keys, so a bad type inside the first item reads param.list[0].type.
    QTest::newRow("tit_text bad item key")
        << R"({"type":"tit_text","param":{"list":[{"type":"x"}]}})"
        << R"(error: param.list[0].type: expected an integer, got "x")";
    // mul_text is a list of rows, each with its own list of cells; a row without one gets an empty
    // list.
    QTest::newRow("mul_text rows")
        << R"({"type":"mul_text","param":{"list":[{"list":[{"type":1,"text":"a"}]},{}]}})"
        << R"({"list":[{"list":[{"text":"a","type":1}]},{"list":[]}]})";
    // Cell errors carry both indexes, row then cell.
    QTest::newRow("mul_text cell not an object")
        << R"({"type":"mul_text","param":{"list":[{"list":["a"]}]}})"
        << R"(error: param.list[0].list[0]: expected an object, got "a")";
    QTest::newRow("con_text") << R"({"type":"con_text","param":{"type":2,"text":"a"}})"
                              << R"({"text":"a","type":2})";
    // With an empty param, pre and image stay null in the dump.
    QTest::newRow("vo_text empty leaves pre and image absent")
        << R"({"type":"vo_text","param":{}})"
        << R"({"total":0,"ratio":0.0,"type":0,"pre":null,"image":null,"text":""})";
    // Once param has any key, missing pre and image come out as empty strings instead of null.
    QTest::newRow("vo_text missing keys give empty text")
        << R"({"type":"vo_text","param":{"text":"x"}})"
        << R"({"total":0,"ratio":0.0,"type":0,"pre":"","image":"","text":"x"})";
    // ratio uses the decimal read, so a JSON integer fails just as in handleNumReads.
    QTest::newRow("vo_text ratio 1 is no decimal")
        << R"({"type":"vo_text","param":{"ratio":1}})"
        << "error: param.ratio: expected a decimal number, got 1";
    // 1.0 is a JSON decimal, so it is accepted and the other keys get their defaults.
    QTest::newRow("vo_text ratio 1.0")
        << R"({"type":"vo_text","param":{"ratio":1.0}})"
        << R"({"total":0,"ratio":1.0,"type":0,"pre":"","image":"","text":""})";
    // Strings are read leniently for both ratio and total, giving 0.5 and 12.
    QTest::newRow("vo_text numbers from strings")
        << R"({"type":"vo_text","param":{"ratio":"0.5","total":"12","pre":"A"}})"
        << R"({"total":12,"ratio":0.5,"type":0,"pre":"A","image":"","text":""})";

    // radio
    QTest::newRow("radio empty") << R"({"type":"radio","param":{}})"
                                 << R"({"max":1,"layout":0,"enable":1,"list":[]})";
    // layout is strict, so "1" fails although max and value accept strings.
    QTest::newRow("radio layout strict") << R"({"type":"radio","param":{"layout":"1"}})"
                                         << R"(error: param.layout: expected an integer, got "1")";
    // An empty item reads no type, so its data stays null.
    QTest::newRow("radio empty item")
        << R"({"type":"radio","param":{"list":[{}]}})"
        << R"({"max":1,"layout":0,"enable":1,"list":[{"pre":"","value":0,"type":0,"data":null}]})";
    // An item with any key but no data gets type 0 and a text-only data record.
    QTest::newRow("radio item without data")
        << R"({"type":"radio","param":{"list":[{"pre":"A"}]}})"
        << R"({"max":1,"layout":0,"enable":1,"list":[{"pre":"A","value":0,"type":0,"data":{"text":""}}]})";
    // The item type picks the data shape: 0 keeps text only (image dropped), 1 adds image, 2 adds
    // select and total, 3 has all four. max "2", value "1", total "10" and select "4" are all read
    // leniently.
    QTest::newRow("radio item kinds")
        << R"({"type":"radio","param":{"max":"2","enable":0,"list":[
              {"value":"1","data":{"text":"a","image":"x"}},
              {"type":1,"data":{"image":"u","text":"b"}},
              {"type":2,"data":{"text":"c","total":"10","select":3}},
              {"type":3,"data":{"image":"v","total":9,"select":"4","text":"d"}}]}})"
        << R"({"max":2,"layout":0,"enable":0,"list":[)"
           R"({"pre":"","value":1,"type":0,"data":{"text":"a"}},)"
           R"({"pre":"","value":0,"type":1,"data":{"text":"b","image":"u"}},)"
           R"({"pre":"","value":0,"type":2,"data":{"text":"c","select":3,"total":10}},)"
           R"({"pre":"","value":0,"type":3,"data":{"text":"d","select":4,"total":9,"image":"v"}}]})";
    // Type 2 without data still builds its record, but select and total stay null.
    QTest::newRow("radio pk without data")
        << R"({"type":"radio","param":{"list":[{"type":2}]}})"
        << R"({"max":1,"layout":0,"enable":1,"list":[{"pre":"","value":0,"type":2,"data":{"text":"","select":null,"total":null}}]})";
    // external is copied as-is and written after data.
    QTest::newRow("radio item external kept")
        << R"({"type":"radio","param":{"list":[{"external":{"k":[1,2]},"pre":"p"}]}})"
        << R"({"max":1,"layout":0,"enable":1,"list":[{"pre":"p","value":0,"type":0,"data":{"text":""},"external":{"k":[1,2]}}]})";
    QTest::newRow("radio item external not an object")
        << R"({"type":"radio","param":{"list":[{"external":1}]}})"
        << "error: param.list[0].external: expected an object, got 1";
    // The error names list[1] because the first, empty item reads without error.
    QTest::newRow("radio item data not an object")
        << R"({"type":"radio","param":{"list":[{},{"data":[]}]}})"
        << "error: param.list[1].data: expected an object, got []";
    QTest::newRow("radio item data text")
        << R"({"type":"radio","param":{"list":[{"data":{"text":true}}]}})"
        << "error: param.list[0].data.text: expected a string, got true";

    // input, dropdown
    QTest::newRow("input empty") << R"({"type":"input","param":{}})"
                                 << R"({"text":"","hint":"请输入..."})";
    // When hint is missing the input record uses its own default hint text.
    QTest::newRow("input text only") << R"({"type":"input","param":{"text":"a"}})"
                                     << R"({"text":"a","hint":"请输入..."})";
    // A null text counts as missing and gives "".
    QTest::newRow("input hint") << R"({"type":"input","param":{"hint":"h","text":null}})"
                                << R"({"text":"","hint":"h"})";
    // An empty dropdown gets its default hint, an empty list and select 0.
    QTest::newRow("dropdown empty") << R"({"type":"dropdown","param":{}})"
                                    << R"({"hint":"请选择","list":[],"select":0})";
    // Non-string list elements are turned into their compact JSON text, so {"k":2} becomes the
    // string {"k":2} and 1.5 becomes "1.5"; select "2" is read leniently.
    QTest::newRow("dropdown list elements become text")
        << R"({"type":"dropdown","param":{"list":[1,"b",{"k":2},true,1.5],"select":"2"}})"
        << R"({"hint":"请选择","list":["1","b","{\"k\":2}","true","1.5"],"select":2})";
    QTest::newRow("dropdown list not an array")
        << R"({"type":"dropdown","param":{"list":"a"}})"
        << R"(error: param.list: expected an array, got "a")";

    // button
    QTest::newRow("button empty entry has no event")
        << R"({"type":"button","param":{"list":[{}]}})"
        << R"({"list":[{"type":0,"text":"","enable":1}]})";
    // An entry with any key but no event gets an empty event, while the fully empty entry in the
    // previous row writes no event at all.
    QTest::newRow("button entry without event has an empty one")
        << R"({"type":"button","param":{"list":[{"text":"a"}]}})"
        << R"({"list":[{"type":0,"text":"a","enable":1,"event":{"method":"","param":{}}}]})";
    // enable "0" is read as 0, and the event's param object is kept unchanged.
    QTest::newRow("button event")
        << R"({"type":"button","param":{"list":[{"enable":"0","event":{"param":{"a":[1]},"method":"m"},"type":3}]}})"
        << R"({"list":[{"type":3,"text":"","enable":0,"event":{"method":"m","param":{"a":[1]}}}]})";
    // An empty event object gives method "" and an empty param.
    QTest::newRow("button empty event")
        << R"({"type":"button","param":{"list":[{"event":{}}]}})"
        << R"({"list":[{"type":0,"text":"","enable":1,"event":{"method":"","param":{}}}]})";
    QTest::newRow("button event param not an object")
        << R"({"type":"button","param":{"list":[{"event":{"param":[]}}]}})"
        << "error: param.list[0].event.param: expected an object, got []";
    QTest::newRow("button event not an object")
        << R"({"type":"button","param":{"list":[{"event":"go"}]}})"
        << R"(error: param.list[0].event: expected an object, got "go")";

    // image, g_divider
    QTest::newRow("image") << R"({"type":"image","param":{"type":"2","image":"u"}})"
                           << R"({"image":"u","type":2})";
    // The image type rejects a JSON decimal just like the other integer fields.
    QTest::newRow("image decimal type") << R"({"type":"image","param":{"type":1.5}})"
                                        << "error: param.type: expected an integer, got 1.5";
    // An empty param gives the default height 8.5.
    QTest::newRow("g_divider empty") << R"({"type":"g_divider","param":{}})"
                                     << R"({"height":8.5})";
    // Unknown keys do not count as a height, so the default holds.
    QTest::newRow("g_divider missing height") << R"({"type":"g_divider","param":{"x":1}})"
                                              << R"({"height":8.5})";
    // Height accepts numeric text and integers and is always written as a double, so "12" and 8
    // become 12.0 and 8.0.
    QTest::newRow("g_divider height text") << R"({"type":"g_divider","param":{"height":"12"}})"
                                           << R"({"height":12.0})";
    QTest::newRow("g_divider integer height") << R"({"type":"g_divider","param":{"height":8}})"
                                              << R"({"height":8.0})";
    QTest::newRow("g_divider decimal height") << R"({"type":"g_divider","param":{"height":9.25}})"
                                              << R"({"height":9.25})";
    // Unlike the text node's line, a boolean height fails instead of falling back to the default.
    QTest::newRow("g_divider boolean height") << R"({"type":"g_divider","param":{"height":true}})"
                                              << "error: param.height: expected a number, got true";
    // Text must be a whole number; trailing units make it fail.
    QTest::newRow("g_divider height with units")
        << R"({"type":"g_divider","param":{"height":"8px"}})"
        << R"(error: param.height: expected a number, got "8px")";
}

// A successful read must give a node with a record; otherwise the error text must equal the row's
// expected string.
void TestRecords::readingRules() {
    QFETCH(QString, node);
    QFETCH(QString, expected);
    try {
        const auto built = read(J(node));
        QVERIFY(built->data());
        QCOMPARE(dumped(built->data()->toJson()), expected);
    } catch (const CardError& error) {
        QCOMPARE(QString("error: ") + error.what(), expected);
    }
}

// Type 7 has no data shape, so the item is kept, its data stays empty, and exactly one diagnostic
// line is captured.
void TestRecords::radioItemTypeWithoutRecordIsLogged() {
    DiagnosticCapture capture;
    const auto node =
        read(J(R"({"type":"radio","param":{"list":[{"type":7,"data":{"text":"a"}}]}})"));
    const auto radio = std::dynamic_pointer_cast<RadioNode>(node);
    QVERIFY(radio);
    // The item is not dropped; only its data is missing.
    QCOMPARE(radio->record()->list.size(), std::size_t(1));
    QVERIFY(!radio->record()->list[0].data);
    // The line is compared exactly, including its run of spaces.
    QCOMPARE(capture.qlines(), QStringList{"Radio type:7    can not find"});

    // An empty item reads no type at all, so nothing is written.
    DiagnosticCapture quiet;
    // A second capture checks that an item with no type writes nothing.
    read(J(R"({"type":"radio","param":{"list":[{}]}})"));
    QVERIFY(quiet.lines.empty());
}

// Rows show that maxSelect is the smaller of max and the item count (max 3 with two items gives 2,
// no items gives 0), single is true only when that value is 1, and hasDetail follows whether the
// list has items.
void TestRecords::radioDerivedValues_data() {
    QTest::addColumn<QString>("param");
    QTest::addColumn<int>("maxSelect");
    QTest::addColumn<bool>("single");
    QTest::addColumn<bool>("hasDetail");

    QTest::newRow("max 3, two items") << R"({"max":3,"list":[{},{}]})" << 2 << false << true;
    QTest::newRow("max 1") << R"({"max":1,"list":[{},{}]})" << 1 << true << true;
    QTest::newRow("default max") << R"({"list":[{},{}]})" << 1 << true << true;
    QTest::newRow("no items") << R"({"max":3})" << 0 << false << false;
    QTest::newRow("one item, max 5") << R"({"max":5,"list":[{}]})" << 1 << true << true;
}

// RadioData is built straight from the param object, without a node.
void TestRecords::radioDerivedValues() {
    QFETCH(QString, param);
    QFETCH(int, maxSelect);
    QFETCH(bool, single);
    QFETCH(bool, hasDetail);
    const RadioData data = RadioData::fromJson(J(param));
    QCOMPARE(data.maxSelect(), std::int64_t(maxSelect));
    QCOMPARE(data.isSingleRadio(), single);
    // type() must agree with isSingleRadio, so the two cannot drift apart.
    QCOMPARE(data.type() == RadioType::single, single);
    QCOMPARE(data.hasDetail(), hasDetail);
}

// Each row gives a node's widgetType string, the visit it reaches, and whether it has a record and
// a root param. title and vo_title have a record but no root param, divider has neither, and
// ic_title and ic_bg_tt share one visit.
void TestRecords::nodeAnswers_data() {
    QTest::addColumn<QString>("node");
    QTest::addColumn<QString>("widgetType");
    QTest::addColumn<QString>("visit");
    QTest::addColumn<bool>("hasData");
    QTest::addColumn<bool>("hasRootParam");

    QTest::newRow("column") << R"({"type":"column"})"
                            << "column"
                            << "visitColumn" << true << true;
    QTest::newRow("title") << R"({"type":"title","formId":"f"})"
                           << "title"
                           << "visitTitleNode" << true << false;
    QTest::newRow("ic_title") << R"({"type":"ic_title"})"
                              << "ic_title"
                              << "visitIconTitleNode" << true << true;
    QTest::newRow("ic_bg_tt") << R"({"type":"ic_bg_tt"})"
                              << "ic_bg_tt"
                              << "visitIconTitleNode" << true << true;
    QTest::newRow("vo_title") << R"({"type":"vo_title"})"
                              << "vo_title"
                              << "visitVoteTitle" << true << false;
    QTest::newRow("text") << R"({"type":"text"})"
                          << "text"
                          << "visitTextNode" << true << true;
    QTest::newRow("hin_text") << R"({"type":"hin_text"})"
                              << "hin_text"
                              << "visitHintTextNode" << true << true;
    QTest::newRow("tit_text") << R"({"type":"tit_text"})"
                              << "tit_text"
                              << "visitTitleTextNode" << true << true;
    QTest::newRow("mul_text") << R"({"type":"mul_text"})"
                              << "mul_text"
                              << "visitMultiTextNode" << true << true;
    QTest::newRow("con_text") << R"({"type":"con_text"})"
                              << "con_text"
                              << "visitContentTextNode" << true << true;
    QTest::newRow("vo_text") << R"({"type":"vo_text"})"
                             << "vo_text"
                             << "visitVoteTextNode" << true << true;
    QTest::newRow("radio") << R"({"type":"radio"})"
                           << "radio"
                           << "visitRadioNode" << true << true;
    QTest::newRow("input") << R"({"type":"input"})"
                           << "input"
                           << "visitInputNode" << true << true;
    QTest::newRow("dropdown") << R"({"type":"dropdown"})"
                              << "dropdown"
                              << "visitDropdownNode" << true << true;
    QTest::newRow("button") << R"({"type":"button"})"
                            << "button"
                            << "visitButtonNode" << true << true;
    QTest::newRow("image") << R"({"type":"image"})"
                           << "image"
                           << "visitImageNode" << true << true;
    QTest::newRow("g_divider") << R"({"type":"g_divider"})"
                               << "g_divider"
                               << "visitGapDividerNode" << true << true;
    // A formId does not give the divider a record.
    QTest::newRow("divider") << R"({"type":"divider","formId":"f"})"
                             << "divider"
                             << "visitDividerNode" << false << false;
    QTest::newRow("empty object") << "{}"
                                  << "contain"
                                  << "visitContainer" << false << false;
    // Type names are matched case-sensitively, so "Text" falls back to a container like an empty
    // object.
    QTest::newRow("unknown kind") << R"({"type":"Text"})"
                                  << "contain"
                                  << "visitContainer" << false << false;
}

// Diagnostics written while reading are captured and not checked in this test.
void TestRecords::nodeAnswers() {
    QFETCH(QString, node);
    QFETCH(QString, widgetType);
    QFETCH(QString, visit);
    QFETCH(bool, hasData);
    QFETCH(bool, hasRootParam);
    DiagnosticCapture capture;
    const auto built = read(J(node));
    QCOMPARE(qs(built->widgetType()), widgetType);
    RecordingVisitor visitor;
    // std::any_cast throws std::bad_any_cast if accept returns anything other than a std::string.
    QCOMPARE(qs(std::any_cast<std::string>(built->accept(visitor))), visit);
    QCOMPARE(built->data() != nullptr, hasData);
    QCOMPARE(built->rootParam() != nullptr, hasRootParam);
}

// A radio counts as empty unless some item has value 1 (value 2 does not count), and an input when
// its text is "". Dropdown, text, button and divider are never empty. A column is empty when any
// child, however deep, is empty, and a column with no children is not.
void TestRecords::isDataEmpty_data() {
    QTest::addColumn<QString>("node");
    QTest::addColumn<bool>("empty");

    QTest::newRow("radio without items") << R"({"type":"radio"})" << true;
    QTest::newRow("radio nothing selected")
        << R"({"type":"radio","param":{"list":[{"value":0},{"value":2}]}})" << true;
    QTest::newRow("radio one selected")
        << R"({"type":"radio","param":{"list":[{"value":1}]}})" << false;
    QTest::newRow("radio selected from text")
        << R"({"type":"radio","param":{"list":[{},{"value":"1"}]}})" << false;
    QTest::newRow("input empty text") << R"({"type":"input","param":{"text":""}})" << true;
    QTest::newRow("input text") << R"({"type":"input","param":{"text":"a"}})" << false;
    QTest::newRow("dropdown never") << R"({"type":"dropdown"})" << false;
    QTest::newRow("text never") << R"({"type":"text"})" << false;
    QTest::newRow("button never") << R"({"type":"button"})" << false;
    QTest::newRow("divider never") << R"({"type":"divider"})" << false;
    // The first child is never empty, yet the empty second input makes the whole column empty.
    QTest::newRow("column with empty input second")
        << R"({"type":"column","children":[{"type":"text"},{"type":"input","param":{"text":""}}]})"
        << true;
    QTest::newRow("column filled")
        << R"({"type":"column","children":[{"type":"text"},{"type":"input","param":{"text":"a"}}]})"
        << false;
    QTest::newRow("column nested empty radio")
        << R"({"type":"column","children":[{"type":"column","children":[{"type":"radio"}]}]})"
        << true;
    QTest::newRow("empty column") << R"({"type":"column"})" << false;
}

// The node's isDataEmpty result is compared directly, with nothing from the record dump.
void TestRecords::isDataEmpty() {
    QFETCH(QString, node);
    QFETCH(bool, empty);
    QCOMPARE(read(J(node))->isDataEmpty(), empty);
}

// record() gives the node's own record, so changes made through it show up in the column's later
// isDataEmpty and data() calls.
void TestRecords::mutatedRecordsAreSeen() {
    const auto node = read(J(R"({"type":"column","children":[
        {"type":"radio","param":{"list":[{"pre":"a"},{"pre":"b"}]}},
        {"type":"input"},{"type":"dropdown","param":{"list":["x","y"]}}]})"));
    const auto column = std::dynamic_pointer_cast<ColumnNode>(node);
    QVERIFY(column);
    const auto radio = std::dynamic_pointer_cast<RadioNode>(column->children[0]);
    const auto input = std::dynamic_pointer_cast<InputNode>(column->children[1]);
    const auto dropdown = std::dynamic_pointer_cast<DropdownButtonNode>(column->children[2]);
    QVERIFY(radio && input && dropdown);
    // At first the radio has no selected item and the input text is empty, so the column is empty.
    QVERIFY(column->isDataEmpty());

    // Views hold the same record objects and write the reader's input into them.
    radio->record()->list[1].value = 1;
    input->record()->text = "typed";
    dropdown->record()->select = 1;
    // After the writes, the radio has item 1 selected and the input has text, so the column is no
    // longer empty.
    QVERIFY(!column->isDataEmpty());
    // The column dump is {"list":[...]} with one entry for each child record, in child order.
    QCOMPARE(dumped(column->data()->toJson()),
             QString(R"({"list":[{"max":1,"layout":0,"enable":1,"list":[)"
                     R"({"pre":"a","value":0,"type":0,"data":{"text":""}},)"
                     R"({"pre":"b","value":1,"type":0,"data":{"text":""}}]},)"
                     R"({"text":"typed","hint":"请输入..."},)"
                     R"({"hint":"请选择","list":["x","y"],"select":1}]})"));
}

// The divider, the empty object and the unknown type "nope" have no record and are left out, while
// the nested column still writes {"list":[]} even though its only child is left out.
void TestRecords::columnDataSkipsChildrenWithoutRecord() {
    DiagnosticCapture capture;
    const auto node = read(J(R"({"type":"column","children":[
        {"type":"divider"},{"type":"title","param":{"text":"t"}},{},{"type":"nope"},
        {"type":"column","children":[{"type":"divider"}]}]})"));
    QCOMPARE(dumped(node->data()->toJson()), QString(R"({"list":[{"text":"t"},{"list":[]}]})"));
    // A new record on every request.
    QVERIFY(node->data() != node->data());
}

// Only direct children with formId f1 and a record are kept: the f2 input, the recordless divider
// and the f1 input inside the nested column are left out. Each entry holds the widget type, the
// record dump as param, and external when the node has one.
void TestRecords::formIdDataCollectsDirectChildren() {
    const auto node = read(J(R"({"type":"column","children":[
        {"type":"radio","formId":"f1","external":{"k":1},"param":{"list":[{"value":1}]}},
        {"type":"input","formId":"f2","param":{"text":"x"}},
        {"type":"divider","formId":"f1"},
        {"type":"column","children":[{"type":"input","formId":"f1"}]},
        {"type":"input","formId":"f1","param":{"text":"y"}},
        {"type":"button","formId":"f1","param":{"list":[]}}]})"));
    const auto column = std::dynamic_pointer_cast<ColumnNode>(node);
    QVERIFY(column);
    QCOMPARE(
        dumped(column->getFormIdData("f1")),
        QString(
            R"({"f1":[)"
            R"({"type":"radio","param":{"max":1,"layout":0,"enable":1,"list":[{"pre":"","value":1,"type":0,"data":{"text":""}}]},"external":{"k":1}},)"
            R"({"type":"input","param":{"text":"y","hint":"请输入..."}},)"
            R"({"type":"button","param":{"list":[]}}]})"));
    // A formId with no match still yields its key, mapped to an empty array.
    QCOMPARE(dumped(column->getFormIdData("none")), QString(R"({"none":[]})"));
}

// Runs the test object without creating a QApplication.
QTEST_APPLESS_MAIN(TestRecords)
#include "tst_records.moc"
