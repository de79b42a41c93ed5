// hv-card render: the layout object, the PNG and the errors.

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Runs the render subcommand of the hv-card binary as a child process, with card JSON on stdin
// when the input argument is "-", and checks its exit code, stdout and stderr. hvCard() gathers
// all three into a Run after removing the display variables, so every test also shows that the
// tool renders without a display. kCard mixes an empty title, an unknown node, a type-1 image, a
// divider and a two-button row, whose heights 40, 0, 154, 8.5 and 54 sum to the 256.5 card height
// the tests expect.
struct Run {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

Run hvCard(const QStringList& args, const QByteArray& stdinData = {}) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The tool must manage without a display on its own.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(HV_BINARY_DIR "/bin/hv-card"), QStringList{"render"} + args);
    // Input is written before waiting, and the write channel is closed so the tool sees the end of
    // stdin instead of blocking.
    p.write(stdinData);
    p.closeWriteChannel();
    // A hang past 60 s aborts the whole run through qFatal, not just the current row.
    if (!p.waitForFinished(60000))
        qFatal("hv-card did not finish");
    return {p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
}

// The unknown "mystery" node still appears in the layout, reported with type "contain" and no
// height.
const QByteArray kCard = R"({"type":"column","children":[
  {"type":"title","param":{"text":""}},
  {"type":"mystery"},
  {"type":"image","param":{"type":1}},
  {"type":"divider"},
  {"type":"button","param":{"list":[{"text":"a"},{"text":"b"}]}}]})";

} // namespace

class TstRenderCli : public QObject {
    Q_OBJECT
private slots:
    void layoutObject();
    void widthOption();
    void pngAtScale();
    void errors_data();
    void errors();
};

void TstRenderCli::layoutObject() {
    const Run r = hvCard({"--layout", "-"}, kCard);
    QCOMPARE(r.exitCode, 0);
    // --layout prints the whole layout object on a single line.
    QCOMPARE(r.out.count('\n'), 1);
    const QJsonObject o = QJsonDocument::fromJson(r.out).object();
    QCOMPARE(o.value("width").toDouble(), 304.0);
    QCOMPARE(o.value("height").toDouble(), 40 + 0 + 154 + 8.5 + 54);
    const QJsonArray blocks = o.value("blocks").toArray();
    QCOMPARE(blocks.size(), 5);
    const QStringList types{"title", "contain", "image", "divider", "button"};
    // Each y is the running sum of the heights above it: the unknown node adds nothing, so the
    // image also starts at 40, the divider at 40 + 154 = 194 and the buttons at 194 + 8.5 = 202.5.
    const QList<double> ys{0, 40, 40, 194, 202.5};
    for (int i = 0; i < 5; ++i) {
        const QJsonObject b = blocks[i].toObject();
        // QJsonObject returns its keys sorted, so this checks only which members exist; the raw
        // text checks below cover their order.
        QCOMPARE(b.keys(), (QStringList{"height", "type", "y"}));
        QCOMPARE(b.value("type").toString(), types[i]);
        QCOMPARE(b.value("y").toDouble(), ys[i]);
    }
    QCOMPARE(blocks[3].toObject().value("height").toDouble(), 8.5);
    // Member order of the contract: width, height, blocks; type, y, height.
    QVERIFY(r.out.startsWith(R"({"width":)"));
    // Numbers are written with a decimal point even when whole, as 194.0 shows.
    QVERIFY(r.out.contains(R"({"type":"divider","y":194.0,"height":8.5})"));
}

void TstRenderCli::widthOption() {
    const Run r = hvCard({"--width", "560.25", "-"}, kCard);
    QCOMPARE(r.exitCode, 0);
    const QJsonObject o = QJsonDocument::fromJson(r.out).object();
    // A fractional width passes through unchanged.
    QCOMPARE(o.value("width").toDouble(), 560.25);
}

void TstRenderCli::pngAtScale() {
    QTemporaryDir dir;
    const QString png = dir.filePath("card.png");
    const Run r = hvCard({"--scale", "2", "--png", png, "-"}, kCard);
    QCOMPARE(r.exitCode, 0);
    QVERIFY(r.out.isEmpty()); // --layout only when asked for, once --png is given
    QImage img(png);
    // Width is 304 × 2 = 608, and the height is rounded up: 256.5 × 2 = 513.
    QCOMPARE(img.size(), QSize(608, int(std::ceil((40 + 154 + 8.5 + 54) * 2))));
    // At scale 2 this pixel is logical (150, 50), inside the image block, which must stay white.
    QCOMPARE(QColor(img.pixel(300, 100)), QColor(Qt::white));
}

// Rows that fail on the card's content (JSON syntax, a bad field, an image too large to draw)
// expect exit code 1; bad options and a missing or unreadable input expect 2. Each message is
// matched as a substring of stderr, such as the line:column prefix for broken JSON.
void TstRenderCli::errors_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    QTest::newRow("not JSON") << QStringList{"-"} << QByteArray("{") << 1 << "1:2: error:";
    QTest::newRow("bad record")
        << QStringList{"-"}
        << QByteArray(R"({"type":"column","children":[{"type":"text","param":{"line":"x"}}]})") << 1
        << "error: children[0].param.line:";
    QTest::newRow("bad width") << QStringList{"--width", "-3", "-"} << kCard << 2
                               << "--width needs a positive number";
    QTest::newRow("unknown option")
        << QStringList{"--fast", "-"} << kCard << 2 << "unknown option: --fast";
    QTest::newRow("no input") << QStringList{} << QByteArray() << 2 << "no input file";
    QTest::newRow("missing file") << QStringList{"/nonexistent/card.json"} << QByteArray() << 2
                                  << "/nonexistent/card.json: error:";
    QTest::newRow("huge card")
        << QStringList{"--png", "/dev/null", "-"}
        << QByteArray(
               R"({"type":"column","children":[{"type":"g_divider","param":{"height":1e9}}]})")
        << 1 << "too large";
}

void TstRenderCli::errors() {
    QFETCH(QStringList, args);
    QFETCH(QByteArray, input);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    const Run r = hvCard(args, input);
    QCOMPARE(r.exitCode, exitCode);
    // No output goes to stdout on any error; QVERIFY2 prints stderr if the message check fails.
    QVERIFY(r.out.isEmpty());
    QVERIFY2(QString::fromUtf8(r.err).contains(message), r.err.constData());
}

QTEST_MAIN(TstRenderCli)
#include "tst_render_cli.moc"
