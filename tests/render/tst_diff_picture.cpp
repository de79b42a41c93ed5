// The picture of `hv-card diff --png`: its size, and each frame drawn where its block is,
// read from the PNG the tool writes and placed with the layout CardDiffPicture uses; long
// cards with runs of unchanged blocks as bands and a cap on the height.

#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include "card/diff/card_diff.h"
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

// A card of numbered text blocks; the blocks in changed say so in their text.
std::string numberedCard(int blocks, const QSet<int>& changed) {
    std::string text = R"({"type":"column","children":[)";
    for (int i = 0; i < blocks; ++i) {
        text += (i ? "," : "") + std::string(R"({"type":"text","param":{"text":"第 )") +
                std::to_string(i) + (changed.contains(i) ? " 块（改）" : " 块") + R"(","type":0}})";
    }
    return text + "]}";
}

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
    void longCards_data();
    void longCards();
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

void TestDiffPicture::longCards_data() {
    QTest::addColumn<int>("blocks");
    QTest::addColumn<QSet<int>>("changed");
    QTest::addColumn<double>("maxHeight");
    QTest::newRow("one change in 80 blocks") << 80 << QSet<int>{40} << 0.0;
    QTest::newRow("changes at both ends") << 80 << QSet<int>{0, 79} << 0.0;
    QSet<int> all;
    for (int i = 0; i < 300; ++i)
        all.insert(i);
    QTest::newRow("300 changed, capped") << 300 << all << 1500.0;
    QTest::newRow("cut before a band") << 300 << QSet<int>{2, 299} << 150.0;
}

// Every block is either drawn with its frame where the card draws it, in a band (no
// change), or left out by the cut, which the note counts; the picture keeps to its cap.
void TestDiffPicture::longCards() {
    QFETCH(int, blocks);
    QFETCH(QSet<int>, changed);
    QFETCH(double, maxHeight);
    using Side = CardDiffPicture::Side;
    using carddiff::BlockKind;

    const std::string oldText = numberedCard(blocks, {});
    const std::string newText = numberedCard(blocks, changed);
    const carddiff::CardDiff diff =
        carddiff::diffCards(parseCardText(oldText), parseCardText(newText));
    QCOMPARE(diff.blocks.size(), std::size_t(changed.size()));
    BuiltCard oldCard = buildCard(oldText);
    BuiltCard newCard = buildCard(newText);
    CardDiffPicture::Options options;
    options.maxHeight = maxHeight;
    CardDiffPicture picture(*oldCard.node, *newCard.node, diff, 304, "OLD", "NEW", options);
    CardDiffPicture::Options whole;
    whole.collapseRun = 0;
    whole.maxHeight = 0;
    CardDiffPicture full(*oldCard.node, *newCard.node, diff, 304, "OLD", "NEW", whole);
    QVERIFY(picture.size().height() < full.size().height());
    if (maxHeight > 0)
        QVERIFY(picture.size().height() <= maxHeight);
    QCOMPARE(picture.cut().has_value(), maxHeight > 0);

    const QImage image = picture.draw(1.0);
    QCOMPARE(image.size(), picture.size().toSize());
    const QImage fullImage = full.draw(1.0);
    for (const Side side : {Side::before, Side::after}) {
        const std::size_t from = !picture.cut() ? std::size_t(blocks)
                                                : (side == Side::before ? picture.cut()->beforeFrom
                                                                        : picture.cut()->afterFrom);
        for (int i = 0; i < blocks; ++i) {
            const QRectF rect = picture.blockRect(side, std::size_t(i));
            const QRectF band = picture.bandRect(side, std::size_t(i));
            if (std::size_t(i) >= from) {
                QVERIFY2(rect.isEmpty() && band.isEmpty(), qPrintable(QString::number(i)));
                continue;
            }
            if (!changed.contains(i)) {
                // A lone unchanged block between changes is drawn; a run is a band.
                QVERIFY(rect.isEmpty() != band.isEmpty());
                continue;
            }
            QVERIFY2(!rect.isEmpty(), qPrintable(QString::number(i)));
            // The frame is where the block is drawn: the block's own text is inside it.
            QCOMPARE(image.pixelColor(int(rect.left() + 1), int(rect.center().y())),
                     CardDiffPicture::colour(BlockKind::changed));
            QCOMPARE(rect.size(), full.blockRect(side, std::size_t(i)).size());
            const QImage inside = image.copy(rect.adjusted(4, 4, -4, -4).toRect());
            const QImage expected = fullImage.copy(
                full.blockRect(side, std::size_t(i)).adjusted(4, 4, -4, -4).toRect());
            QCOMPARE(inside, expected);
        }
    }
    if (const auto& cut = picture.cut()) {
        // Each change pairs block i with block i: it shows when both sides drew it.
        const int drawn = int(std::min(cut->beforeFrom, cut->afterFrom));
        const auto shown =
            std::count_if(changed.begin(), changed.end(), [drawn](int i) { return i < drawn; });
        QCOMPARE(cut->changes, std::size_t(changed.size() - shown));
    }
}

QTEST_MAIN(TestDiffPicture)
#include "tst_diff_picture.moc"
