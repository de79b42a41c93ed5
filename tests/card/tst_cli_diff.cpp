// hv-card diff: the words, exit codes and messages for pairs of cards, and the git set-up
// the README gives, run in a real repository.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A small card whose blocks the rows below move, change, add and remove.
const QByteArray kTitle = R"({"type":"title","param":{"text":"午餐"}})";
// kText lists "text" before "type" inside param; the "reordered members only" row swaps exactly
// these two members and expects that order change to be reported.
const QByteArray kText = R"({"type":"text","param":{"text":"投票","type":0}})";
// kRadio has two list entries, so the "deep in a radio list" row's edit of the second text is
// reported at param.list[1].data.text.
const QByteArray kRadio =
    R"({"type":"radio","formId":"f","param":{"max":1,"list":[{"value":0,"data":{"text":"面"}},{"value":0,"data":{"text":"饭"}}]}})";
// kDivider has no param; as the last of kBase's four blocks it sits at children[3], the index the
// moved rows report as the old place.
const QByteArray kDivider = R"({"type":"divider"})";

// card wraps blocks in a root column, joined by bare commas, so the files are compact and the only
// layout difference comes from the row that adds line breaks.
QByteArray card(const QList<QByteArray>& blocks) {
    return R"({"type":"column","children":[)" + blocks.join(',') + "]}";
}

// kBase holds title, text, radio and divider at indices 0 to 3; most rows state their expected
// output in these indices.
const QByteArray kBase = card({kTitle, kText, kRadio, kDivider});

// Unlike kText, a textBlock has no param.type, so two textBlock blocks differ only in their text.
QByteArray textBlock(const QString& text) {
    return R"({"type":"text","param":{"text":")" + text.toUtf8() + R"("}})";
}

// The outcome of one child process; exitCode is -1 when the process did not exit normally, so a
// crash never matches an expected 0, 1 or 2.
struct Run {
    int exitCode;
    QByteArray out;
    QByteArray err;
};

// Runs program in dir with env and waits up to 60 seconds; a hang aborts the whole test binary
// through qFatal instead of failing one row. Standard output and standard error are read only
// after the process has finished, and kept apart.
Run run(const QString& program, const QStringList& args, const QString& dir,
        const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    QProcess p;
    p.setWorkingDirectory(dir);
    p.setProcessEnvironment(env);
    p.start(program, args);
    // waitForFinished also returns false when the program cannot be started, so a missing
    // executable ends in the same qFatal.
    if (!p.waitForFinished(60000)) {
        qFatal("%s did not finish", qPrintable(program));
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

// True only when the file opened and every byte was written; WriteOnly truncates, so writing an
// existing path in gitExternalDiff replaces its content.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

// Each test runs the program at HV_CARD_EXE as a child process on files it writes under m_dir, in
// a folder named after the current data row, so rows do not share files.
class TestCliDiff : public QObject {
    Q_OBJECT

private slots:
    void pairs_data();
    void pairs();
    void badInput_data();
    void badInput();
    void pictureOfTemplates_data();
    void pictureOfTemplates();
    void gitExternalDiff();

private:
    // One temporary directory for the whole test object, removed with it; every slot writes
    // beneath it.
    QTemporaryDir m_dir;
};

// before and after are the two card texts, options go between "diff" and the two paths, exitCode
// is 0 for no difference and 1 for a difference, and out is the exact standard output.
void TestCliDiff::pairs_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");

    // Same members as kText in another order; the diff reports member order as a change of param.
    const QByteArray reordered = R"({"type":"text","param":{"type":0,"text":"投票"}})";
    QByteArray deepRadio = kRadio;
    deepRadio.replace("饭", "粥");
    const QByteArray spacer = R"({"type":"g_divider","param":{"height":8}})";
    QByteArray decimalSpacer = spacer;
    // QByteArray::replace changes every "8", and spacer holds only one; the expected "8 → 8.0"
    // shows numbers are compared as written, not by value.
    decimalSpacer.replace("8", "8.0");
    QByteArray changedTitle = kTitle;
    changedTitle.replace("午餐", "晚餐");

    // The same blocks with line breaks and indentation: exit 0 and no output, so layout alone is
    // no difference.
    QTest::newRow("same, laid out differently")
        << kBase
        << QByteArray("{\n  \"type\": \"column\",\n  \"children\": [" + kTitle + ",\n" + kText +
                      ",\n" + kRadio + ",\n" + kDivider + "]\n}\n")
        << QStringList() << 0 << "";
    QTest::newRow("reordered members only")
        << kBase << card({kTitle, reordered, kRadio, kDivider}) << QStringList() << 1
        << "changed  children[1] text\n"
           "    param: member order \"text\", \"type\" → \"type\", \"text\"\n";
    // The divider goes from index 3 to 0 while the other three keep their order; one move is
    // reported, not three shifted blocks.
    QTest::newRow("moved block") << kBase << card({kDivider, kTitle, kText, kRadio})
                                 << QStringList() << 1
                                 << "moved    children[3] → children[0] divider\n";
    // With --json the whole result is one JSON array on a single line, holding old and new
    // indices.
    QTest::newRow("moved block, as JSON")
        << kBase << card({kDivider, kTitle, kText, kRadio}) << QStringList{"--json"} << 1
        << R"([{"change":"moved","old":3,"new":0,"type":"divider","moved":true}])"
           "\n";
    // A "removed" line uses the old index and an "added" line the new one: the title leaves old
    // index 0 and the image arrives at new index 3.
    QTest::newRow("added and removed")
        << kBase << card({kText, kRadio, kDivider, R"({"type":"image","param":{"url":"a.png"}})"})
        << QStringList() << 1
        << "removed  children[0] title\n"
           "added    children[3] image\n";
    QTest::newRow("deep in a radio list")
        << kBase << card({kTitle, kText, deepRadio, kDivider}) << QStringList() << 1
        << "changed  children[2] radio\n"
           "    param.list[1].data.text: \"饭\" → \"粥\"\n";
    QTest::newRow("integer to decimal")
        << card({kTitle, spacer}) << card({kTitle, decimalSpacer}) << QStringList() << 1
        << "changed  children[1] g_divider\n"
           "    param.height: 8 → 8.0\n";
    // A block is paired as changed only between the same two unchanged blocks.
    QTest::newRow("moved and changed: removed and added")
        << kBase << card({kText, kRadio, kDivider, changedTitle}) << QStringList() << 1
        << "removed  children[0] title\n"
           "added    children[3] title\n";
    // Blocks that keep their order stay, whatever their index; an edit is paired with the
    // block it resembles, not the one at its place.
    QTest::newRow("blocks around an edit")
        << card({textBlock("第一段：旧的说明"), kTitle, textBlock("第二段：会议在三楼")})
        << card({kTitle, textBlock("第二段：会议在四楼"), textBlock("新增：请带电脑")})
        << QStringList() << 1
        << "removed  children[0] text\n"
           "changed  children[2] → children[1] text\n"
           "    param.text: \"第二段：会议在三楼\" → \"第二段：会议在四楼\"\n"
           "added    children[2] text\n";
    // many holds 1000 text blocks whose texts are numbered 0 to 999.
    QList<QByteArray> many;
    for (int i = 0; i < 1000; ++i)
        many << textBlock(QStringLiteral("第%1段").arg(i));
    QList<QByteArray> edited = many;
    // The order of edits sets the expected indices: block 400 is changed first, removing block 100
    // then shifts it to 399, and the insert at 700 comes after both, giving "removed 100",
    // "changed 400 → 399" and "added 700".
    edited[400] = textBlock(QStringLiteral("第400段（改）"));
    edited.removeAt(100);
    edited.insert(700, textBlock(QStringLiteral("新增：请带电脑")));
    QTest::newRow("1000 blocks: one removed, one added, one changed")
        << card(many) << card(edited) << QStringList() << 1
        << "removed  children[100] text\n"
           "changed  children[400] → children[399] text\n"
           "    param.text: \"第400段\" → \"第400段（改）\"\n"
           "added    children[700] text\n";
    // A long text shows where it changed, its shared start and end shortened, quotes kept.
    const QString notice = QStringLiteral("各位同事：本周五下午两点在行政楼开会，会议在三楼东侧的大"
                                          "会议室举行，请提前十分钟到场签到，并带好笔记本电脑和上周"
                                          "的周报材料，谢谢配合。");
    // This and the next two rows use notice; the third expects each side cut to 45 characters
    // before the ellipsis: notice.left(45) on the old side, and the 5-character greeting plus 40
    // of its 60 replacement characters on the new side.
    QTest::newRow("long text changed in its middle")
        << card({textBlock(notice)})
        << card({textBlock(QString(notice).replace(QStringLiteral("三楼"), QStringLiteral("四楼")))})
        << QStringList() << 1
        << "changed  children[0] text\n"
           "    param.text: \"…在行政楼开会，会议在三楼东侧的大会议室举行…\" → "
           "\"…在行政楼开会，会议在四楼东侧的大会议室举行…\"\n";
    QTest::newRow("long text changed at its end")
        << card({textBlock(notice)})
        << card({textBlock(QString(notice).replace(QStringLiteral("谢谢配合。"),
                                                   QStringLiteral("谢谢！")))})
        << QStringList() << 1
        << "changed  children[0] text\n"
           "    param.text: \"…上周的周报材料，谢谢配合。\" → \"…上周的周报材料，谢谢！\"\n";
    // A change longer than is shown: its start (and the shared start before it).
    QTest::newRow("long text whose change is long")
        << card({textBlock(notice)})
        << card({textBlock(QStringLiteral("各位同事：") + QString(60, QChar(u'改')))})
        << QStringList() << 1
        << "changed  children[0] text\n"
           "    param.text: \"" + notice.left(45) + "…\" → \"各位同事：" + QString(40, QChar(u'改')) +
               "…\"\n";
    // A member of the root column itself is reported under "card", with its path from the root and
    // no child index.
    QTest::newRow("the card's own member")
        << kBase
        << QByteArray(R"({"type":"column","formId":"g","children":[)" + kTitle + "," + kText + "," +
                      kRadio + "," + kDivider + "]}")
        << QStringList() << 1
        << "changed  card\n"
           "    formId: added \"g\"\n";
    // A template is compared as written; filled, the same template with other data differs.
    const QByteArray greet =
        R"({"type":"column","children":[{"type":"text","param":{"text":"${name}"}}]})";
    // The same template text on both sides: exit 0 even though the data files beside them differ.
    QTest::newRow("template") << greet << greet << QStringList() << 0 << "";
    // With --set A each side is filled from data set A in its own card.data.json, which pairs()
    // writes with a different name on each side.
    QTest::newRow("filled with each side's data")
        << greet << greet << QStringList{"--set", "A"} << 1
        << "changed  children[0] text\n"
           "    param.text: \"周敏\" → \"王璐\"\n";
}

// Writes old/card.json and new/card.json plus a card.data.json beside each, then runs diff with
// relative paths from the row's folder. Standard error must be empty for every row, then output
// and exit code must match exactly.
void TestCliDiff::pairs() {
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QFETCH(QStringList, options);
    QFETCH(int, exitCode);
    QFETCH(QString, out);

    QVERIFY(m_dir.isValid());
    // The data tag names the folder, so every row needs a distinct tag.
    const QString dir = m_dir.filePath(QTest::currentDataTag());
    QVERIFY(QDir().mkpath(dir + "/old") && QDir().mkpath(dir + "/new"));
    QVERIFY(writeFile(dir + "/old/card.json", before));
    QVERIFY(writeFile(dir + "/new/card.json", after));
    // The data files are written for every row; the template row without --set still expects exit
    // 0, so their presence alone changes nothing.
    QVERIFY(writeFile(dir + "/old/card.data.json", R"({"A":{"name":"周敏"}})"));
    QVERIFY(writeFile(dir + "/new/card.data.json", R"({"A":{"name":"王璐"}})"));

    const Run r =
        run(HV_CARD_EXE,
            QStringList{"diff"} + options + QStringList{"old/card.json", "new/card.json"}, dir);
    // Standard error is compared first, so a failing run shows its message before any output
    // mismatch.
    QCOMPARE(QString::fromUtf8(r.err), QString());
    QCOMPARE(QString::fromUtf8(r.out), out);
    QCOMPARE(r.exitCode, exitCode);
}

// err is a prefix of the expected standard error; each message starts with OLD or NEW and the file
// name as passed.
void TestCliDiff::badInput_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QString>("err");

    // A null QByteArray makes badInput skip writing old.json, so the file does not exist.
    QTest::newRow("old unreadable")
        << QByteArray() << kBase << "OLD old.json: error: cannot read file: No such file";
    // Column 19 is the second of the two commas.
    QTest::newRow("new not JSON") << kBase << QByteArray("{\"type\": \"column\",,}")
                                  << "NEW new.json:1:19: error: ";
    // A single text block as the root; only the start of the message, up to "type: ", is pinned.
    QTest::newRow("new not a card")
        << kBase << QByteArray(R"({"type":"text"})") << "NEW new.json: error: type: ";
    // A template is still checked for shape: a string where a block should stand is an error.
    QTest::newRow("old template not a card")
        << QByteArray(R"({"type":"column","children":["${x}"]})") << kBase
        << "OLD old.json: error: children: every block is a JSON object";
}

// Rows use folders prefixed with "bad-"; every row expects exit 2 and no standard output, and
// QVERIFY2 prints the whole standard error when the prefix does not match.
void TestCliDiff::badInput() {
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QFETCH(QString, err);

    const QString dir = m_dir.filePath(QStringLiteral("bad-") + QTest::currentDataTag());
    QVERIFY(QDir().mkpath(dir));
    // isNull, not isEmpty: only the default-constructed row skips the file, while an empty array
    // would still write an empty old.json.
    if (!before.isNull()) {
        QVERIFY(writeFile(dir + "/old.json", before));
    }
    QVERIFY(writeFile(dir + "/new.json", after));
    const Run r = run(HV_CARD_EXE, {"diff", "old.json", "new.json"}, dir);
    QVERIFY2(QString::fromUtf8(r.err).startsWith(err), r.err.constData());
    QCOMPARE(r.out, QByteArray());
    QCOMPARE(r.exitCode, 2);
}

// A picture shows cards: templates are drawn filled with the data beside them, as render
// draws them, also where a placeholder stands for a number.
void TestCliDiff::pictureOfTemplates_data() {
    // One card text is used on both sides; only the data beside it differs.
    QTest::addColumn<QByteArray>("card");
    QTest::addColumn<QByteArray>("oldData");
    QTest::addColumn<QByteArray>("newData");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");

    // The shipped live vote card and its data are read from the source tree, and the same data
    // goes to both sides, so both runs expect no difference.
    QFile voteLive(QStringLiteral(HV_SOURCE_DIR "/assets/json/template_vote_live.json"));
    QFile voteLiveData(QStringLiteral(HV_SOURCE_DIR "/assets/json/template_vote_live.data.json"));
    QVERIFY(voteLive.open(QIODevice::ReadOnly) && voteLiveData.open(QIODevice::ReadOnly));
    const QByteArray data = voteLiveData.readAll();
    QTest::newRow("the shipped live vote") << voteLive.readAll() << data << data << 0 << "";
    // bg is filled with 1 and 2; the output shows them unquoted, so a placeholder standing alone
    // keeps the number type of its value.
    QTest::newRow("a number placeholder")
        << card({R"({"type":"vo_title","param":{"text":"投票","bg":"${bg}"}})"})
        << QByteArray(R"({"A":{"bg":1}})") << QByteArray(R"({"A":{"bg":2}})") << 1
        << "changed  children[0] vo_title\n"
           "    param.bg: 1 → 2\n";
}

// With --png the sides are filled with their own data before comparing, so the words printed
// reflect the filled cards and diff.png is written. The second run, without --png, compares the
// identical template texts and must print nothing with exit 0, even for the row whose data differ.
void TestCliDiff::pictureOfTemplates() {
    QFETCH(QByteArray, card);
    QFETCH(QByteArray, oldData);
    QFETCH(QByteArray, newData);
    QFETCH(int, exitCode);
    QFETCH(QString, out);

    const QString dir = m_dir.filePath(QStringLiteral("png-") + QTest::currentDataTag());
    QVERIFY(QDir().mkpath(dir + "/old") && QDir().mkpath(dir + "/new"));
    QVERIFY(writeFile(dir + "/old/card.json", card));
    QVERIFY(writeFile(dir + "/new/card.json", card));
    QVERIFY(writeFile(dir + "/old/card.data.json", oldData));
    QVERIFY(writeFile(dir + "/new/card.data.json", newData));
    const Run r = run(HV_CARD_EXE, {"diff", "--png", "diff.png", "old/card.json", "new/card.json"},
                      dir);
    QCOMPARE(QString::fromUtf8(r.err), QString());
    QCOMPARE(QString::fromUtf8(r.out), out);
    QCOMPARE(r.exitCode, exitCode);
    QFile png(dir + "/diff.png");
    QVERIFY(png.open(QIODevice::ReadOnly));
    // Only the first four bytes of the PNG signature are checked, not the image.
    QCOMPARE(png.read(4), QByteArray("\x89PNG"));

    // In words alone, templates are compared as written.
    const Run words = run(HV_CARD_EXE, {"diff", "old/card.json", "new/card.json"}, dir);
    QCOMPARE(words.out, QByteArray());
    QCOMPARE(words.exitCode, 0);
}

// The external diff driver exactly as the README writes it, in a throw-away repository:
// what a user copies must work.
void TestCliDiff::gitExternalDiff() {
    // The test is skipped, not failed, when git is not on PATH.
    if (QStandardPaths::findExecutable("git").isEmpty()) {
        QSKIP("no git");
    }
    QFile readme(QStringLiteral(HV_SOURCE_DIR "/README.md"));
    QVERIFY(readme.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(readme.readAll());
    // Takes the first README line that starts with "git config diff.hvcard.command", whole;
    // MultilineOption makes ^ and $ match at each line, and captured(0) is later run verbatim by
    // the shell.
    const auto recipe =
        QRegularExpression(QStringLiteral("^git config diff\\.hvcard\\.command .*$"),
                           QRegularExpression::MultilineOption)
            .match(text);
    QVERIFY2(recipe.hasMatch(), "README has no diff.hvcard.command line");

    const QString repo = m_dir.filePath(QStringLiteral("repo"));
    QVERIFY(QDir().mkpath(repo));
    // PATH is prefixed with the executable's folder so the recipe can name the program without a
    // path. GIT_CONFIG_NOSYSTEM and HOME set to the repository keep system and user git settings
    // out, and the author and committer variables let the commit succeed without any user
    // configuration.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PATH",
               QFileInfo(QStringLiteral(HV_CARD_EXE)).absolutePath() + ":" + env.value("PATH"));
    env.insert("GIT_CONFIG_NOSYSTEM", "1");
    env.insert("HOME", repo);
    env.insert("GIT_AUTHOR_NAME", "t");
    env.insert("GIT_AUTHOR_EMAIL", "t@example.com");
    env.insert("GIT_COMMITTER_NAME", "t");
    env.insert("GIT_COMMITTER_EMAIL", "t@example.com");
    // Runs a shell script in the repository with env; on failure it prints the script and its
    // standard error, and returns the Run for the caller to check.
    const auto sh = [&](const QString& script) {
        const Run r = run(QStringLiteral("/bin/sh"), {"-c", script}, repo, env);
        if (r.exitCode != 0) {
            qWarning("%s\n%s", qPrintable(script), r.err.constData());
        }
        return r;
    };
    // .gitattributes sends every .json file through the hvcard driver that the recipe configures.
    QVERIFY(writeFile(repo + "/.gitattributes", "*.json diff=hvcard\n"));
    // Two committed files give three later cases: card.json gets a moved block, gone.json is
    // deleted and new.json is added.
    QVERIFY(writeFile(repo + "/card.json", kBase));
    QVERIFY(writeFile(repo + "/gone.json", kBase));
    QCOMPARE(sh("git init -q . && " + recipe.captured(0) + " && git add . && git commit -qm one")
                 .exitCode,
             0);
    QVERIFY(writeFile(repo + "/card.json", card({kDivider, kTitle, kText, kRadio})));
    QVERIFY(writeFile(repo + "/new.json", card({kTitle})));
    QVERIFY(QFile::remove(repo + "/gone.json"));
    // git add -A also stages the deletion; git diff --cached then compares the index with the
    // commit, running the external driver for each changed file.
    const Run r = sh("git add -A && git diff --cached");
    QCOMPARE(r.exitCode, 0);
    const QString out = QString::fromUtf8(r.out);
    // The file name line is followed by the same move line as the "moved block" row of pairs.
    QVERIFY2(out.contains("card.json\nmoved    children[3] → children[0] divider\n"), r.out);
    QVERIFY2(out.contains("new.json: added"), r.out);
    QVERIFY2(out.contains("gone.json: deleted"), r.out);
}

QTEST_GUILESS_MAIN(TestCliDiff)
#include "tst_cli_diff.moc"
