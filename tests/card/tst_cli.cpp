// The hv-card contract: exact standard output, standard error and exit codes.

#include "../test_platform.h"
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Pairs of file name and content that initTestCase writes into m_dir, and which rows name as
// "{dir}/name". A null content marks deep.json, which is generated there. A "*.data.json" beside a
// card holds its sample data sets, keyed by set name, and the rows expect "fill" to use the first
// set by default.
const char* const kFiles[][2] = {
    {"form.json",
     R"({"type":"column","children":[{"type":"radio","formId":"f1","param":{"list":[{"value":1}]}},)"
     R"({"type":"input","formId":"f1","external":{"k":1}},{"type":"button","formId":"f1"}]})"},
    {"plain.json", R"({"type":"column","children":[{"type":"divider"}]})"},
    {"bad_line.json", "{\"type\":\"column\",\"children\":[{\"type\":\"text\"},{\"type\":\"text\","
                      "\"param\":{\"line\":\"three\"}}]}"},
    {"not_json.json", "{\n  \"type\": \"column\",\n  \"children\": [,]\n}\n"},
    {"text_root.json", R"({"type":"text","param":{"text":"hi"}})"},
    {"unknown.json", R"({"type":"column","children":[{"type":"chart"}]})"},
    {"deep.json", nullptr},
    // Cards with data: the sample data beside the card, and a data file given by --data.
    {"greet.json",
     R"({"type":"column","children":[{"type":"text","param":{"text":"你好，${name}"}}]})"},
    {"greet.data.json", R"({"A":{"name":"周敏"},"B":{}})"},
    {"other.data.json", R"({"X":{"name":"王璐"},"Y":{"name":"陈晨"}})"},
    {"bad_sets.data.json", R"({"A":{},"B":[1]})"},
    {"vote.json",
     R"({"type":"column","children":[{"type":"title","param":{"text":"${title}"}},)"
     R"({"$data":"${options}","type":"vo_text","param":{"text":"${name}","total":"${votes}"}}]})"},
    {"vote.data.json", R"({"进行中":{"title":"午餐","options":[{"name":"面馆","votes":3}]},)"
                       R"("已截止":{"options":[{"name":"沙拉","votes":"many"}]}})"},
};

// A card of one text block in the canonical layout, as "fill" prints it.
QString textCard(const QString& text) {
    // Builds the exact output "fill" prints for a one-text card: two-space indentation and a
    // trailing newline. Rows compare stdout byte for byte against it.
    return "{\n  \"type\": \"column\",\n  \"children\": [\n    {\n      \"type\": \"text\",\n"
           "      \"param\": {\n        \"text\": \"" +
           text + "\"\n      }\n    }\n  ]\n}\n";
}

} // namespace

class TestCli : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void contract_data();
    void contract();
    void fmtRewritesInPlace();
    void helpColumns();
    void syntaxErrors_data();
    void syntaxErrors();

private:
    // One temporary directory shared by every row of contract(). It holds the kFiles cards and is
    // removed when the test object is destroyed.
    QTemporaryDir m_dir;
};

void TestCli::initTestCase() {
    QVERIFY(m_dir.isValid());
    for (const auto& file : kFiles) {
        QFile out(m_dir.filePath(file[0]));
        QVERIFY(out.open(QIODevice::WriteOnly));
        if (file[1]) {
            out.write(file[1]);
        } else {
            out.write(QByteArray(300, '[') + QByteArray(300, ']'));
        }
    }
}

void TestCli::contract_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err"); // "usage*" : starts with "usage:"

    // The expected "parse" output for form.json: the node tree with defaults filled in, plus a
    // "forms" object keyed by formId. It is used both for the file and for the same text given on
    // stdin, so the two inputs must produce the same bytes.
    const QString form =
        R"({"node":{"type":"column","param":{"list":[{"max":1,"layout":0,"enable":1,"list":[{"pre":"","value":1,"type":0,"data":{"text":""}}]},)"
        R"({"text":"","hint":"请输入..."},{"list":[]}]},"empty":true,"children":[)"
        R"({"type":"radio","param":{"max":1,"layout":0,"enable":1,"list":[{"pre":"","value":1,"type":0,"data":{"text":""}}]},"empty":false,"formId":"f1"},)"
        R"({"type":"input","param":{"text":"","hint":"请输入..."},"empty":true,"external":{"k":1},"formId":"f1"},)"
        R"({"type":"button","param":{"list":[]},"empty":false,"formId":"f1"}]},)"
        R"("forms":{"f1":{"checks":2,"empty":true}}})"
        "\n";

    // Good files print nothing and exit 0.
    QTest::newRow("validate good")
        << QStringList{"validate", "{dir}/form.json", "{dir}/plain.json"} << QByteArray() << 0 << ""
        << "";
    // Each bad file gets one stderr line, in argument order, and checking goes on after a failure.
    // The not_json position 3:16 is the comma right after "[" on the line `  "children": [,]`.
    QTest::newRow("validate mixed")
        << QStringList{"validate",
                       "{dir}/form.json",
                       "{dir}/bad_line.json",
                       "{dir}/not_json.json",
                       "{dir}/text_root.json",
                       "{dir}/deep.json"}
        << QByteArray() << 1 << ""
        << "{dir}/bad_line.json: error: children[1].param.line: expected an integer, got "
           "\"three\"\n"
           "{dir}/not_json.json:3:16: error: a value is missing here\n"
           "{dir}/text_root.json: error: type: expected \"column\" at the root of a card with "
           "form state, got \"text\"\n"
           "{dir}/deep.json:1:257: error: nested deeper than 256 levels\n";
    // Unknown kinds are lint warnings, which this command prints only with --warnings, so the exit
    // stays 0.
    QTest::newRow("validate is quiet about unknown kinds")
        << QStringList{"validate", "{dir}/unknown.json"} << QByteArray() << 0 << ""
        << "";
    // An unreadable file raises the exit code to 2, above the 1 of a content error, yet the other
    // file is still checked and reported.
    QTest::newRow("validate unreadable")
        << QStringList{"validate", "{dir}/missing.json", "{dir}/bad_line.json"} << QByteArray() << 2
        << ""
        << "{dir}/missing.json: error: cannot read file: No such file or directory\n"
           "{dir}/bad_line.json: error: children[1].param.line: expected an integer, got "
           "\"three\"\n";
    // stdin is labelled "-", and "$" names the root in an error path.
    QTest::newRow("validate stdin") << QStringList{"validate", "-"} << QByteArray("[1]") << 1 << ""
                                    << "-: error: $: expected an object, got [1]\n";
    QTest::newRow("validate without files") << QStringList{"validate"} << QByteArray() << 2 << ""
                                            << "hv-card validate: no input files\nusage*";
    // Warnings go to stderr, but the exit stays 0 because no error occurred.
    QTest::newRow("validate warnings, exit code unchanged")
        << QStringList{"validate", "--warnings", "-"}
        << QByteArray("{\"type\":\"column\",\"children\":[{\"type\":\"hin_text\","
                      "\"param\":{\"tittle\":\"a\"}},{\"type\":\"imgae\"}]}")
        << 0 << ""
        << "-: warning: children[0].param.tittle: \"tittle\" is no member here; it is ignored "
           "(did you mean \"title\"?)\n"
           "-: warning: children[1].type: unknown node kind \"imgae\"; the node draws nothing "
           "(did you mean \"image\"?)\n";
    // When the card fails to read, no warnings are printed; only the error line appears.
    QTest::newRow("validate warnings of a bad card: the error alone")
        << QStringList{"validate", "--warnings", "{dir}/bad_line.json"} << QByteArray() << 1 << ""
        << "{dir}/bad_line.json: error: children[1].param.line: expected an integer, got "
           "\"three\"\n";
    QTest::newRow("validate unknown option")
        << QStringList{"validate", "--warn", "-"} << QByteArray() << 2 << ""
        << "hv-card validate: unknown option: --warn\nusage*";
    // Without --set, every data set is checked and each message is tagged with [set]. The first
    // set is clean. The second lacks "title" (a warning) and has "many" for an integer (an error),
    // so the exit is 1.
    QTest::newRow("validate every data set, naming the set")
        << QStringList{"validate", "{dir}/vote.json"} << QByteArray() << 1 << ""
        << "{dir}/vote.json[已截止]: warning: children[0].param.text: no value for \"title\" in "
           "the "
           "data; ${title} is left as written\n"
           "{dir}/vote.json[已截止]: error: children[1].param.total: expected an integer, got "
           "\"many\"\n";
    // --set limits checking to the named set, which is clean, so nothing is printed.
    QTest::newRow("validate one data set")
        << QStringList{"validate", "--set", "进行中", "{dir}/vote.json"} << QByteArray() << 0 << ""
        << "";
    // --strict turns a missing data value into an error. Set A has "name", so only set B is
    // reported.
    QTest::newRow("validate strict")
        << QStringList{"validate", "--strict", "{dir}/greet.json"} << QByteArray() << 1 << ""
        << "{dir}/greet.json[B]: error: children[0].param.text: no value for \"name\" in the "
           "data; ${name} is left as written\n";
    // --data replaces the data file beside the card. Both of its sets have "name", so even
    // --strict passes.
    QTest::newRow("validate with a data file")
        << QStringList{"validate", "--data", "{dir}/other.data.json", "--strict",
                       "{dir}/greet.json"}
        << QByteArray() << 0 << ""
        << "";
    // The error names the data file and the offending set key, not the card.
    QTest::newRow("validate with data sets that are no objects")
        << QStringList{"validate", "--data", "{dir}/bad_sets.data.json", "{dir}/greet.json"}
        << QByteArray() << 1 << ""
        << "{dir}/bad_sets.data.json: error: B: expected an object (a data set), got [1]\n";
    // Without data, the placeholder syntax is still checked. The column counts from the start of
    // the text value, not of the file.
    QTest::newRow("validate a card with placeholders and no data")
        << QStringList{"validate", "-"}
        << QByteArray(R"({"type":"column","children":[{"type":"text","param":{"text":"${a"}}]})")
        << 1 << ""
        << "-: error: children[0].param.text: column 1: \"${\" without its closing \"}\"\n";

    // With no --set, the first set of the data beside the card fills the placeholder.
    QTest::newRow("fill with the first set beside the card")
        << QStringList{"fill", "{dir}/greet.json"} << QByteArray() << 0 << textCard("你好，周敏")
        << "";
    // A missing value keeps the placeholder as written, warns on stderr and still exits 0.
    QTest::newRow("fill a set that lacks a value")
        << QStringList{"fill", "--set", "B", "{dir}/greet.json"} << QByteArray() << 0
        << textCard("你好，${name}")
        << "{dir}/greet.json[B]: warning: children[0].param.text: no value for \"name\" in the "
           "data; ${name} is left as written\n";
    // Under --strict the same case exits 1 with nothing on stdout, and options may follow the card
    // path.
    QTest::newRow("fill strict")
        << QStringList{"fill", "{dir}/greet.json", "--set", "B", "--strict"} << QByteArray() << 1
        << ""
        << "{dir}/greet.json[B]: error: children[0].param.text: no value for \"name\" in the "
           "data; ${name} is left as written\n";
    QTest::newRow("fill with a data file")
        << QStringList{"fill", "--data", "{dir}/other.data.json", "--set", "Y", "{dir}/greet.json"}
        << QByteArray() << 0 << textCard("你好，陈晨") << "";
    // "$$" writes a literal "$", so "$${x}" comes out as "${x}" and needs no data at all.
    QTest::newRow("fill standard input without data")
        << QStringList{"fill", "-"}
        << QByteArray(R"({"type":"column","children":[{"type":"text","param":{"text":"$${x}"}}]})")
        << 0 << textCard("${x}") << "";
    // An unknown set exits 2 and lists the set names the data file does have.
    QTest::newRow("fill an unknown set")
        << QStringList{"fill", "--set", "C", "{dir}/greet.json"} << QByteArray() << 2 << ""
        << "hv-card: no data set \"C\" in {dir}/greet.data.json (its sets: A, B)\n";
    QTest::newRow("fill a card that is no JSON")
        << QStringList{"fill", "{dir}/not_json.json"} << QByteArray() << 1 << ""
        << "{dir}/not_json.json:3:16: error: a value is missing here\n";
    QTest::newRow("fill without a card")
        << QStringList{"fill", "--strict"} << QByteArray() << 2 << ""
        << "hv-card fill: no card file\nusage*";
    QTest::newRow("fill option without its value")
        << QStringList{"fill", "{dir}/greet.json", "--set"} << QByteArray() << 2 << ""
        << "hv-card fill: --set needs a value\nusage*";
    // An unreadable data file exits 2, the same as an unreadable card.
    QTest::newRow("render with an unreadable data file")
        << QStringList{"render", "--data", "{dir}/missing.data.json", "{dir}/greet.json"}
        << QByteArray() << 2 << ""
        << "{dir}/missing.data.json: error: cannot read file: No such file or directory\n";

    QTest::newRow("schema takes no arguments")
        << QStringList{"schema", "x"} << QByteArray() << 2 << ""
        << "hv-card schema: takes no arguments\nusage*";

    QTest::newRow("parse form") << QStringList{"parse", "{dir}/form.json"} << QByteArray() << 0
                                << form << "";
    QTest::newRow("parse stdin") << QStringList{"parse", "-"} << QByteArray(kFiles[0][1]) << 0
                                 << form << "";
    // --no-controller allows a root that is not a column; defaults are filled into the text's
    // param.
    QTest::newRow("parse without controller")
        << QStringList{"parse", "--no-controller", "{dir}/text_root.json"} << QByteArray() << 0
        << R"({"node":{"type":"text","param":{"text":"hi","type":0,"line":0},"empty":false},"forms":{}})"
           "\n"
        << "";
    // Without --no-controller, the root must be a column, since form state lives there.
    QTest::newRow("parse text root with controller")
        << QStringList{"parse", "{dir}/text_root.json"} << QByteArray() << 1 << ""
        << "error: type: expected \"column\" at the root of a card with form state, got "
           "\"text\"\n";
    QTest::newRow("parse read failure")
        << QStringList{"parse", "{dir}/bad_line.json"} << QByteArray() << 1 << ""
        << "error: children[1].param.line: expected an integer, "
           "got \"three\"\n";
    // parse prefixes syntax and read errors with no file name, while an unreadable file below
    // still gets its path.
    QTest::newRow("parse not json")
        << QStringList{"parse", "{dir}/not_json.json"} << QByteArray() << 1 << ""
        << "3:16: error: a value is missing here\n";
    // The parser's console line for an unknown kind goes to stderr, so stdout stays pure JSON. The
    // unknown node becomes "contain" with a null param, and the exit is 0.
    QTest::newRow("parse console lines on stderr")
        << QStringList{"parse", "{dir}/unknown.json"} << QByteArray() << 0
        << R"({"node":{"type":"column","param":{"list":[]},"empty":false,"children":[{"type":"contain","param":null,"empty":false}]},"forms":{}})"
           "\n"
        << "未知的Node类型:chart      json:{\"type\":\"chart\"}\n";
    QTest::newRow("parse empty card")
        << QStringList{"parse", "-"} << QByteArray("{}") << 0
        << R"({"node":{"type":"contain","param":null,"empty":false},"forms":{}})"
           "\n"
        << "";
    QTest::newRow("parse unreadable")
        << QStringList{"parse", "{dir}/missing.json"} << QByteArray() << 2 << ""
        << "{dir}/missing.json: error: cannot read file: No such "
           "file or directory\n";
    QTest::newRow("parse two files") << QStringList{"parse", "a", "b"} << QByteArray() << 2 << ""
                                     << "hv-card parse: one input at a time\nusage*";
    QTest::newRow("parse unknown option")
        << QStringList{"parse", "--fast", "a"} << QByteArray() << 2 << ""
        << "hv-card parse: unknown option: --fast\nusage*";

    // fmt keeps member order and writes 1.0 as given, not as 1.
    QTest::newRow("fmt stdin")
        << QStringList{"fmt", "-"} << QByteArray("{\"type\":\"column\",\"n\":1.0,\"children\":[]}")
        << 0 << "{\n  \"type\": \"column\",\n  \"n\": 1.0,\n  \"children\": []\n}\n"
        << "";
    // --check prints the name of each file that would change and exits 1, writing nothing else.
    QTest::newRow("fmt check stdin")
        << QStringList{"fmt", "--check", "-"} << QByteArray("{\"type\":\"column\"}") << 1 << "-\n"
        << "";
    QTest::newRow("fmt not a card")
        << QStringList{"fmt", "{dir}/bad_line.json"} << QByteArray() << 1 << ""
        << "{dir}/bad_line.json: error: children[1].param.line: expected an integer, got "
           "\"three\"\n";
    // A card with placeholders is filled with its first data set before it is checked. vote.json
    // is compact, so it is listed.
    QTest::newRow("fmt checks a card with data filled with its first set")
        << QStringList{"fmt", "--check", "{dir}/vote.json"} << QByteArray() << 1
        << "{dir}/vote.json\n"
        << "";
    QTest::newRow("fmt no files") << QStringList{"fmt"} << QByteArray() << 2 << ""
                                  << "hv-card fmt: no input files\nusage*";

    QTest::newRow("no command") << QStringList{} << QByteArray() << 2 << ""
                                << "usage*";
    // An unknown command prints a blank line between the message and the usage.
    QTest::newRow("unknown command") << QStringList{"render2"} << QByteArray() << 2 << ""
                                     << "hv-card: unknown command: render2\n\nusage*";
    // Requested help goes to stdout with exit 0, unlike usage shown after an error, which goes to
    // stderr with exit 2.
    QTest::newRow("help") << QStringList{"--help"} << QByteArray() << 0 << "usage*"
                          << "";
    QTest::newRow("command help") << QStringList{"parse", "--help"} << QByteArray() << 0 << "usage*"
                                  << "";
}

void TestCli::contract() {
    QFETCH(QStringList, args);
    QFETCH(QByteArray, input);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    const QString dir = m_dir.path();
    // Arguments and expected texts hold "{dir}", which is replaced with the real temporary path
    // before the run.
    for (auto& arg : args) {
        arg.replace("{dir}", dir);
    }
    out.replace("{dir}", dir);
    err.replace("{dir}", dir);

    QProcess process;
    // The messages are the interface's; these rows are the English ones, of an English
    // system (the C locale names no language and gets the interface's Chinese).
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LC_ALL", "en_US.UTF-8");
    process.setProcessEnvironment(env);
    // HV_CARD_EXE is the path of the built program, passed in from outside this file.
    process.start(HV_CARD_EXE, args);
    QVERIFY(process.waitForStarted());
    process.write(input);
    // Closing stdin gives a command reading "-" its end of input. Otherwise it would block until
    // the 30-second wait gave up.
    process.closeWriteChannel();
    QVERIFY(process.waitForFinished(30000));
    // NormalExit rules out a crash, which would still leave some exit code to compare.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    const QString actualOut = QString::fromUtf8(process.readAllStandardOutput());
    const QString actualErr = QString::fromUtf8(process.readAllStandardError());

    auto check = [](const QString& actual, const QString& expected) {
        // chopped(1) drops the "*", so for "hv-card fmt: no input files\nusage*" the actual text
        // must begin with that message, then "usage: hv-card ".
        if (expected.endsWith("usage*")) {
            // The usage text itself is for people; only its start is fixed.
            return actual.startsWith(expected.chopped(1) + ": hv-card ");
        }
        return actual == expected;
    };
    QVERIFY2(check(actualErr, err), qPrintable("stderr: " + actualErr));
    QVERIFY2(check(actualOut, out), qPrintable("stdout: " + actualOut));
    // The exit code is compared last, so output mismatches are the ones reported first, with the
    // actual text in the message.
    QCOMPARE(process.exitCode(), exitCode);
}

// Every command's summary, and each line it goes on to, starts in one column; a usage too
// long to leave it room has its summary on the lines below.
void TestCli::helpColumns() {
    QProcess process;
    process.start(HV_CARD_EXE, {"--help"});
    QVERIFY(process.waitForFinished(30000));
    const QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).split('\n');
    // The command list is expected right after an exact "commands:" line, and it ends at the first
    // empty line.
    const auto from = lines.indexOf("commands:");
    QVERIFY(from >= 0);
    QList<int> columns;
    int rows = 0;
    for (auto i = from + 1; i < lines.size() && !lines[i].isEmpty(); ++i) {
        const QString& line = lines[i];
        // Continuation lines of a summary start with three spaces. Command rows do not, and they
        // are counted.
        const bool commandRow = !line.startsWith("   ");
        rows += commandRow;
        // A summary starts after the first gap of two or more spaces past the usage.
        const auto usageEnd = commandRow ? line.indexOf("  ", 2) : 0;
        if (usageEnd < 0)
            continue; // a usage alone on its line
        int column = int(usageEnd);
        while (column < line.size() && line[column] == ' ')
            ++column;
        // A line made only of spaces would push the column past the end; it fails here rather than
        // adding a bogus column.
        QVERIFY2(column < line.size(), qPrintable(line));
        columns << column;
    }
    // Exactly 11 command rows are expected, so adding or removing a command means updating this
    // count.
    QCOMPARE(rows, 11);
    for (const int column : columns)
        QVERIFY2(column == columns.first(),
                 qPrintable(QString("summary at column %1, not %2:\n%3")
                                .arg(column)
                                .arg(columns.first())
                                .arg(lines.mid(from).join('\n'))));
}

// Text that is not JSON: line, column and what is wrong or missing in the JSON pane's
// words, in the interface's language; never the JSON library's English.
void TestCli::syntaxErrors_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("err");

    const QString en = "en_US.UTF-8";
    // Empty input is reported at 1:1.
    QTest::newRow("empty") << "validate" << QByteArray("") << en
                           << "-:1:1: error: the text is empty or ends before a value is complete";
    QTest::newRow("object not closed")
        << "validate" << QByteArray("{\n  \"type\": \"column\",\n  \"children\": [{}]") << en
        << "-:3:19: error: a \"}\" is missing: the object that begins on line 1 is not closed";
    QTest::newRow("list not closed, bracket in a text")
        << "validate" << QByteArray("{\"a\":\n[\"]\", 2") << en
        << "-:2:8: error: a \"]\" is missing: the list that begins on line 2 is not closed";
    QTest::newRow("cut short after a comma")
        << "validate" << QByteArray("{\"a\":1,") << en
        << "-:1:8: error: a \"}\" is missing: the object that begins on line 1 is not closed";
    QTest::newRow("text not closed") << "validate" << QByteArray("{\"a\":\"x") << en
                                     << "-:1:8: error: a text has no closing quote \"";
    QTest::newRow("colon missing")
        << "validate" << QByteArray("{\"a\" 1}") << en
        << "-:1:6: error: a colon \":\" is missing after the member name";
    QTest::newRow("comma before }") << "validate" << QByteArray("{\"a\":1,}") << en
                                    << "-:1:8: error: there is one comma too many before \"}\"";
    QTest::newRow("name without quotes")
        << "validate" << QByteArray("{a:1}") << en
        << "-:1:2: error: a member name in quotes belongs here, such as \"text\"";
    QTest::newRow("comma between members")
        << "validate" << QByteArray("{\"a\":1 \"b\":2}") << en
        << "-:1:10: error: a comma is missing between two members, or the object lacks its \"}\"";
    QTest::newRow("comma between elements")
        << "validate" << QByteArray("[1 2]") << en
        << "-:1:4: error: a comma is missing between two elements, or the list lacks its \"]\"";
    QTest::newRow("comma before ]") << "validate" << QByteArray("[1,]") << en
                                    << "-:1:4: error: there is one comma too many before \"]\"";
    QTest::newRow("value missing")
        << "validate" << QByteArray("{\"a\":}") << en << "-:1:6: error: a value is missing here";
    QTest::newRow("text after the card")
        << "validate" << QByteArray("{}}") << en
        << "-:1:3: error: the card has ended but more text follows (a bracket too many?)";
    QTest::newRow("bare word") << "validate" << QByteArray("{\"a\":tru}") << en
                               << "-:1:9: error: a value that is not understood: texts need "
                                  "quotes, anything else is a number, true, false or null";
    QTest::newRow("bad escape") << "validate" << QByteArray("{\"a\":\"\\x\"}") << en
                                << "-:1:8: error: a text holds an invalid character or escape";
    QTest::newRow("number too large") << "validate" << QByteArray("[1e999]") << en
                                      << "-:1:2: error: the number is too large to read";
    // Only opening brackets here, yet the depth limit triggers first, at the 257th one.
    QTest::newRow("too deep") << "validate" << QByteArray(300, '[') << en
                              << "-:1:257: error: nested deeper than 256 levels";
    QTest::newRow("chinese") << "validate" << QByteArray("{\"a\":1") << "zh_CN.UTF-8"
                             << "-:1:7: error: 缺少 \"}\"：第 1 行开始的对象没有结束";
    // A C locale names no language and gets the Chinese messages, as the comment in contract()
    // also notes.
    QTest::newRow("no language set: chinese")
        << "validate" << QByteArray("{\"a\":1") << "C.UTF-8"
        << "-:1:7: error: 缺少 \"}\"：第 1 行开始的对象没有结束";
    QTest::newRow("chinese, comma") << "validate" << QByteArray("[1,]") << "zh_CN.UTF-8"
                                    << "-:1:4: error: \"]\" 前多了一个逗号";
    QTest::newRow("fmt") << "fmt" << QByteArray("[1 2]") << en
                         << "-:1:4: error: a comma is missing between two elements, or the list "
                            "lacks its \"]\"";
    // parse and render print no "-:" prefix, only the line and column.
    QTest::newRow("parse") << "parse" << QByteArray("{\"a\" 1}") << en
                           << "1:6: error: a colon \":\" is missing after the member name";
    QTest::newRow("render") << "render" << QByteArray("{\"a\":}") << "zh_CN.UTF-8"
                            << "1:6: error: 这里缺少一个值";
}

void TestCli::syntaxErrors() {
    QFETCH(QString, command);
    QFETCH(QByteArray, input);
    QFETCH(QString, locale);
    QFETCH(QString, err);

    // Only rows that need a non-English language are skipped where LC_ALL does not choose it.
    // English rows still run everywhere.
    if (!hvtest::kLcAllChoosesLanguage && !locale.startsWith("en"))
        QSKIP("the language follows the Windows user's locale, which LC_ALL does not set");
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LC_ALL", locale);
    process.setProcessEnvironment(env);
    process.start(HV_CARD_EXE, {command, "-"});
    QVERIFY(process.waitForStarted());
    process.write(input);
    process.closeWriteChannel();
    QVERIFY(process.waitForFinished(30000));
    // A syntax error must print exactly one stderr line, nothing on stdout, and exit 1, for every
    // command.
    QCOMPARE(QString::fromUtf8(process.readAllStandardError()), err + "\n");
    QCOMPARE(process.readAllStandardOutput(), QByteArray());
    QCOMPARE(process.exitCode(), 1);
}

// In place, idempotent, --check lists without writing, and a file that is no card (or
// not JSON) keeps its bytes.
void TestCli::fmtRewritesInPlace() {
    QTemporaryDir dir;
    const auto write = [&](const char* name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    const auto read = [&](const char* name) {
        QFile f(dir.filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    // Runs the program and returns its exit code, storing stdout when out is given. The wait
    // result is not checked here.
    const auto run = [](const QStringList& args, QByteArray* out = nullptr) {
        QProcess p;
        p.start(HV_CARD_EXE, args);
        p.waitForFinished(30000);
        if (out)
            *out = p.readAllStandardOutput();
        return p.exitCode();
    };
    // a.json is compact, holds non-ASCII text and 1.0, and ends with an extra member "z". b.json
    // is already in the canonical layout.
    write("a.json", "{\"type\":\"column\",\"children\":[{\"type\":\"text\",\"param\":"
                    "{\"text\":\"卡片\",\"size\":1.0}}],\"z\":2}");
    write("b.json", "{\n  \"type\": \"column\",\n  \"children\": []\n}\n");
    write("broken.json", "{\"type\":\"column\",\n");
    const QByteArray broken = read("broken.json");
    const QString a = dir.filePath("a.json");
    const QString b = dir.filePath("b.json");

    QByteArray out;
    // Only a.json needs formatting, so --check prints its path alone and exits 1 without writing
    // either file.
    QCOMPARE(run({"fmt", "--check", a, b}, &out), 1);
    QCOMPARE(out, (a + "\n").toUtf8());
    QCOMPARE(run({"fmt", a, b}), 0);
    const QByteArray once = read("a.json");
    // Formatting keeps member order, including the extra "z", writes 1.0 as given and leaves
    // non-ASCII text as raw UTF-8 rather than escapes.
    QCOMPARE(once, QByteArray("{\n  \"type\": \"column\",\n  \"children\": [\n    {\n      "
                              "\"type\": \"text\",\n      \"param\": {\n        \"text\": "
                              "\"卡片\",\n        \"size\": 1.0\n      }\n    }\n  ],\n  "
                              "\"z\": 2\n}\n"));
    QCOMPARE(run({"fmt", a}), 0);
    // A second fmt leaves the bytes unchanged, which shows the formatting is idempotent.
    QCOMPARE(read("a.json"), once);
    QCOMPARE(run({"fmt", "--check", a, b}), 0);
    // A file that is not JSON makes fmt exit 1, and the next check confirms its bytes are
    // untouched.
    QCOMPARE(run({"fmt", dir.filePath("broken.json")}), 1);
    QCOMPARE(read("broken.json"), broken);
    // No stray temporary files.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 3);
}

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
