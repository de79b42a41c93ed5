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
const QByteArray kText = R"({"type":"text","param":{"text":"投票","type":0}})";
const QByteArray kRadio =
    R"({"type":"radio","formId":"f","param":{"max":1,"list":[{"value":0,"data":{"text":"面"}},{"value":0,"data":{"text":"饭"}}]}})";
const QByteArray kDivider = R"({"type":"divider"})";

QByteArray card(const QList<QByteArray>& blocks) {
    return R"({"type":"column","children":[)" + blocks.join(',') + "]}";
}

const QByteArray kBase = card({kTitle, kText, kRadio, kDivider});

struct Run {
    int exitCode;
    QByteArray out;
    QByteArray err;
};

Run run(const QString& program, const QStringList& args, const QString& dir,
        const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    QProcess p;
    p.setWorkingDirectory(dir);
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForFinished(60000)) {
        qFatal("%s did not finish", qPrintable(program));
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class TestCliDiff : public QObject {
    Q_OBJECT

private slots:
    void pairs_data();
    void pairs();
    void badInput_data();
    void badInput();
    void gitExternalDiff();

private:
    QTemporaryDir m_dir;
};

void TestCliDiff::pairs_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");

    const QByteArray reordered = R"({"type":"text","param":{"type":0,"text":"投票"}})";
    QByteArray deepRadio = kRadio;
    deepRadio.replace("饭", "粥");
    const QByteArray spacer = R"({"type":"g_divider","param":{"height":8}})";
    QByteArray decimalSpacer = spacer;
    decimalSpacer.replace("8", "8.0");
    QByteArray changedTitle = kTitle;
    changedTitle.replace("午餐", "晚餐");

    QTest::newRow("same, laid out differently")
        << kBase
        << QByteArray("{\n  \"type\": \"column\",\n  \"children\": [" + kTitle + ",\n" + kText +
                      ",\n" + kRadio + ",\n" + kDivider + "]\n}\n")
        << QStringList() << 0 << "";
    QTest::newRow("reordered members only")
        << kBase << card({kTitle, reordered, kRadio, kDivider}) << QStringList() << 1
        << "changed  children[1] text\n"
           "    param: member order \"text\", \"type\" → \"type\", \"text\"\n";
    QTest::newRow("moved block") << kBase << card({kDivider, kTitle, kText, kRadio})
                                 << QStringList() << 1
                                 << "moved    children[3] → children[0] divider\n";
    QTest::newRow("moved block, as JSON")
        << kBase << card({kDivider, kTitle, kText, kRadio}) << QStringList{"--json"} << 1
        << R"([{"change":"moved","old":3,"new":0,"type":"divider","moved":true}])"
           "\n";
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
    QTest::newRow("moved and changed")
        << kBase << card({kText, kRadio, kDivider, changedTitle}) << QStringList() << 1
        << "moved, changed children[0] → children[3] title\n"
           "    param.text: \"午餐\" → \"晚餐\"\n";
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
    QTest::newRow("template") << greet << greet << QStringList() << 0 << "";
    QTest::newRow("filled with each side's data")
        << greet << greet << QStringList{"--set", "A"} << 1
        << "changed  children[0] text\n"
           "    param.text: \"周敏\" → \"王璐\"\n";
}

void TestCliDiff::pairs() {
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QFETCH(QStringList, options);
    QFETCH(int, exitCode);
    QFETCH(QString, out);

    QVERIFY(m_dir.isValid());
    const QString dir = m_dir.filePath(QTest::currentDataTag());
    QVERIFY(QDir().mkpath(dir + "/old") && QDir().mkpath(dir + "/new"));
    QVERIFY(writeFile(dir + "/old/card.json", before));
    QVERIFY(writeFile(dir + "/new/card.json", after));
    QVERIFY(writeFile(dir + "/old/card.data.json", R"({"A":{"name":"周敏"}})"));
    QVERIFY(writeFile(dir + "/new/card.data.json", R"({"A":{"name":"王璐"}})"));

    const Run r =
        run(HV_CARD_EXE,
            QStringList{"diff"} + options + QStringList{"old/card.json", "new/card.json"}, dir);
    QCOMPARE(QString::fromUtf8(r.err), QString());
    QCOMPARE(QString::fromUtf8(r.out), out);
    QCOMPARE(r.exitCode, exitCode);
}

void TestCliDiff::badInput_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QString>("err");

    QTest::newRow("old unreadable")
        << QByteArray() << kBase << "OLD old.json: error: cannot read file: No such file";
    QTest::newRow("new not JSON") << kBase << QByteArray("{\"type\": \"column\",,}")
                                  << "NEW new.json:1:19: error: ";
    QTest::newRow("new not a card")
        << kBase << QByteArray(R"({"type":"text"})") << "NEW new.json: error: type: ";
    QTest::newRow("old template not a card")
        << QByteArray(R"({"type":"column","children":["${x}"]})") << kBase
        << "OLD old.json: error: children: every block is a JSON object";
}

void TestCliDiff::badInput() {
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QFETCH(QString, err);

    const QString dir = m_dir.filePath(QStringLiteral("bad-") + QTest::currentDataTag());
    QVERIFY(QDir().mkpath(dir));
    if (!before.isNull()) {
        QVERIFY(writeFile(dir + "/old.json", before));
    }
    QVERIFY(writeFile(dir + "/new.json", after));
    const Run r = run(HV_CARD_EXE, {"diff", "old.json", "new.json"}, dir);
    QVERIFY2(QString::fromUtf8(r.err).startsWith(err), r.err.constData());
    QCOMPARE(r.out, QByteArray());
    QCOMPARE(r.exitCode, 2);
}

// The external diff driver exactly as the README writes it, in a throw-away repository:
// what a user copies must work.
void TestCliDiff::gitExternalDiff() {
    if (QStandardPaths::findExecutable("git").isEmpty()) {
        QSKIP("no git");
    }
    QFile readme(QStringLiteral(HV_SOURCE_DIR "/README.md"));
    QVERIFY(readme.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(readme.readAll());
    const auto recipe =
        QRegularExpression(QStringLiteral("^git config diff\\.hvcard\\.command .*$"),
                           QRegularExpression::MultilineOption)
            .match(text);
    QVERIFY2(recipe.hasMatch(), "README has no diff.hvcard.command line");

    const QString repo = m_dir.filePath(QStringLiteral("repo"));
    QVERIFY(QDir().mkpath(repo));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PATH",
               QFileInfo(QStringLiteral(HV_CARD_EXE)).absolutePath() + ":" + env.value("PATH"));
    env.insert("GIT_CONFIG_NOSYSTEM", "1");
    env.insert("HOME", repo);
    env.insert("GIT_AUTHOR_NAME", "t");
    env.insert("GIT_AUTHOR_EMAIL", "t@example.com");
    env.insert("GIT_COMMITTER_NAME", "t");
    env.insert("GIT_COMMITTER_EMAIL", "t@example.com");
    const auto sh = [&](const QString& script) {
        const Run r = run(QStringLiteral("/bin/sh"), {"-c", script}, repo, env);
        if (r.exitCode != 0) {
            qWarning("%s\n%s", qPrintable(script), r.err.constData());
        }
        return r;
    };
    QVERIFY(writeFile(repo + "/.gitattributes", "*.json diff=hvcard\n"));
    QVERIFY(writeFile(repo + "/card.json", kBase));
    QVERIFY(writeFile(repo + "/gone.json", kBase));
    QCOMPARE(sh("git init -q . && " + recipe.captured(0) + " && git add . && git commit -qm one")
                 .exitCode,
             0);
    QVERIFY(writeFile(repo + "/card.json", card({kDivider, kTitle, kText, kRadio})));
    QVERIFY(writeFile(repo + "/new.json", card({kTitle})));
    QVERIFY(QFile::remove(repo + "/gone.json"));
    const Run r = sh("git add -A && git diff --cached");
    QCOMPARE(r.exitCode, 0);
    const QString out = QString::fromUtf8(r.out);
    QVERIFY2(out.contains("card.json\nmoved    children[3] → children[0] divider\n"), r.out);
    QVERIFY2(out.contains("new.json: added"), r.out);
    QVERIFY2(out.contains("gone.json: deleted"), r.out);
}

QTEST_GUILESS_MAIN(TestCliDiff)
#include "tst_cli_diff.moc"
