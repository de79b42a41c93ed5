// The picture of `hv-card diff --png`: its size, and each frame drawn where its block is,
// read from the PNG the tool writes and placed with the layout CardDiffPicture uses.

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "card/card_diff.h"
#include "render/card_diff_picture.h"
#include "render_test_util.h"

namespace {

const QByteArray kOld = R"({"type":"column","children":[
  {"type":"title","param":{"text":"午餐"}},
  {"type":"text","param":{"text":"今天中午吃什么？","type":0}},
  {"type":"hin_text","param":{"title":"截止","text":"11:30"}},
  {"type":"g_divider","param":{"height":8}},
  {"type":"text","param":{"text":"不再提供","type":0}}]})";
const QByteArray kNew = R"({"type":"column","children":[
  {"type":"hin_text","param":{"title":"截止","text":"11:30"}},
  {"type":"title","param":{"text":"午餐"}},
  {"type":"text","param":{"text":"今天晚上吃什么？","type":0}},
  {"type":"g_divider","param":{"height":8}},
  {"type":"divider"}]})";

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class TestDiffPicture : public QObject {
    Q_OBJECT

private slots:
    void framesWhereBlocksAre_data();
    void framesWhereBlocksAre();
};

void TestDiffPicture::framesWhereBlocksAre_data() {
    QTest::addColumn<double>("scale");
    QTest::addColumn<double>("width");
    QTest::newRow("chat width") << 1.0 << 0.0;
    QTest::newRow("wider, scale 2") << 2.0 << 420.5;
}

void TestDiffPicture::framesWhereBlocksAre() {
    QFETCH(double, scale);
    QFETCH(double, width);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeFile(dir.filePath("old.json"), kOld));
    QVERIFY(writeFile(dir.filePath("new.json"), kNew));
    const QString png = dir.filePath("diff.png");
    QStringList args{"diff", "--png", png, "--scale", QString::number(scale)};
    if (width > 0) {
        args << "--width" << QString::number(width);
    }
    QProcess p;
    p.setWorkingDirectory(dir.path());
    p.start(QStringLiteral(HV_BINARY_DIR "/bin/hv-card"), args << "old.json"
                                                               << "new.json");
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 1);
    const QImage image(png);
    QVERIFY(!image.isNull());

    // The same cards, compared and laid out as the tool does.
    const Json before = parseCardText(kOld.toStdString());
    const Json after = parseCardText(kNew.toStdString());
    const carddiff::CardDiff diff = carddiff::diffCards(before, after);
    const double cardWidth = width > 0 ? width : 304;
    BuiltCard oldCard = buildCard(kOld.toStdString(), width > 0 ? width : -1);
    BuiltCard newCard = buildCard(kNew.toStdString(), width > 0 ? width : -1);
    CardDiffPicture picture(*oldCard.node, *newCard.node, diff, cardWidth, "OLD old.json",
                            "NEW new.json");

    const QSizeF size = picture.size();
    QVERIFY(size.width() > 2 * cardWidth);
    QCOMPARE(image.size(),
             QSize(int(std::ceil(size.width() * scale)), int(std::ceil(size.height() * scale))));

    using Side = CardDiffPicture::Side;
    using carddiff::BlockKind;
    // Left edge of a block's frame, half way down, in device pixels.
    const auto frameColour = [&](Side side, std::size_t index) {
        const QRectF rect = picture.blockRect(side, index);
        return image.pixelColor(int((rect.left() + 1) * scale), int(rect.center().y() * scale));
    };
    const auto colour = [](BlockKind kind) { return CardDiffPicture::colour(kind); };
    QCOMPARE(frameColour(Side::before, 1), colour(BlockKind::changed)); // the text
    QCOMPARE(frameColour(Side::after, 2), colour(BlockKind::changed));
    QCOMPARE(frameColour(Side::before, 2), colour(BlockKind::moved)); // the hint line
    QCOMPARE(frameColour(Side::after, 0), colour(BlockKind::moved));
    QCOMPARE(frameColour(Side::before, 4), colour(BlockKind::removed));
    QCOMPARE(frameColour(Side::after, 4), colour(BlockKind::added));
    // Blocks that stayed as they were have no frame.
    for (const auto kind :
         {BlockKind::added, BlockKind::removed, BlockKind::moved, BlockKind::changed}) {
        QVERIFY(frameColour(Side::before, 0) != colour(kind));
        QVERIFY(frameColour(Side::after, 3) != colour(kind));
    }
}

QTEST_MAIN(TestDiffPicture)
#include "tst_diff_picture.moc"
