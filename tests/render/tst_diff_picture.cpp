// The picture of `hv-card diff --png`: its size, and each frame drawn where its block is,
// read from the PNG the tool writes and placed with the layout CardDiffPicture uses; long
// cards with runs of unchanged blocks as bands and a cap on the height; where a removed
// block stood, a line in room of its own that leaves every block as the card draws it; form
// buttons in the state the preview gives an untouched card, in every picture of a card.

#include <QPainter>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include "card/diff/card_diff.h"
#include "render/button_widget.h"
#include "render/card_canvas.h"
#include "render/card_diff_picture.h"
#include "render/card_picture.h"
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

// Runs hv-card in dir; its exit code.
int hvCard(const QString& dir, const QStringList& args) {
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start(QStringLiteral(HV_BINARY_DIR "/bin/hv-card"), args);
    if (!p.waitForFinished(60000))
        return -1;
    return p.exitCode();
}

// The blocks of the vote card the removals are taken from: a coloured title straight above
// a line list and a text, whose first lines start at the top of their blocks.
const char* const kVoteBlocks[] = {
    R"({"type":"vo_title","param":{"text":"夏季团建目的地投票","type":0,"bg":3}})",
    R"({"type":"tit_text","param":{"list":[{"title":"发起人：","text":"行政部","type":1}]}})",
    R"({"type":"text","param":{"text":"本季度团建定在6月下旬，两天一晚。","type":0,"line":0}})",
    R"({"type":"hin_text","param":{"title":"截止","text":"11:30"}})",
    R"({"type":"text","param":{"text":"投票实名。","type":0}})"};

std::string voteCard(const QSet<int>& without) {
    std::string text = R"({"type":"column","children":[)";
    bool first = true;
    for (int i = 0; i < int(std::size(kVoteBlocks)); ++i) {
        if (without.contains(i))
            continue;
        text += (first ? "" : ",") + std::string(kVoteBlocks[i]);
        first = false;
    }
    return text + "]}";
}

// A form of one member and its button.
std::string formCard(const std::string& member) {
    return cardOf(member + R"(,{"type":"button","formId":"f","param":{"list":[{"text":"提交投票"}]}})");
}

// The ink of a view's rectangle in a card drawn at scale 1 (the picture's coordinates are
// the card's, moved by offset).
QRgb inkOf(const QImage& image, const CardView& view, QPointF offset = {}) {
    return inkIn(image, view.rootRect().translated(offset).adjusted(1, 1, -1, -1));
}

} // namespace

class TestDiffPicture : public QObject {
    Q_OBJECT

private slots:
    void framesWhereBlocksAre_data();
    void framesWhereBlocksAre();
    void longCards_data();
    void longCards();
    void removedBlocksHaveRoom_data();
    void removedBlocksHaveRoom();
    void formButtonsAsThePreview_data();
    void formButtonsAsThePreview();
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

void TestDiffPicture::removedBlocksHaveRoom_data() {
    QTest::addColumn<QSet<int>>("removed");
    QTest::newRow("under the title") << QSet<int>{1};
    QTest::newRow("the first block") << QSet<int>{0};
    QTest::newRow("the last block") << QSet<int>{4};
    QTest::newRow("two in a row") << QSet<int>{1, 2};
    QTest::newRow("two apart") << QSet<int>{1, 3};
}

// The line where a removed block stood lies in room of its own between the blocks around
// it: every block of the new card is drawn exactly as the card alone draws it, and the
// place's room touches none of them.
void TestDiffPicture::removedBlocksHaveRoom() {
    QFETCH(QSet<int>, removed);
    using Side = CardDiffPicture::Side;
    const std::string oldText = voteCard({});
    const std::string newText = voteCard(removed);
    const carddiff::CardDiff diff =
        carddiff::diffCards(parseCardText(oldText), parseCardText(newText));
    BuiltCard oldCard = buildCard(oldText);
    BuiltCard newCard = buildCard(newText);
    CardDiffPicture::Options whole;
    whole.collapseRun = 0;
    CardDiffPicture picture(*oldCard.node, *newCard.node, diff, 304, "OLD", "NEW", whole);
    const QImage image = picture.draw(1.0);
    // The new card alone, on white as the picture draws it.
    CardPicture alone(*newCard.node, 304);
    QImage aloneImage(QSizeF(alone.root().width(), alone.root().height()).toSize() +
                          QSize(1, 1),
                      QImage::Format_RGB32);
    aloneImage.fill(Qt::white);
    {
        QPainter p(&aloneImage);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        alone.root().paint(p, QPointF(), QRectF(QPointF(), QSizeF(aloneImage.size())));
    }

    const std::size_t blocks = alone.root().children().size();
    QCOMPARE(blocks, std::size_t(int(std::size(kVoteBlocks)) - removed.size()));
    for (std::size_t i = 0; i < blocks; ++i) {
        const QRectF rect = picture.blockRect(Side::after, i);
        QVERIFY(!rect.isEmpty());
        const auto& child = alone.root().children()[i];
        const QRect inCard = QRectF(child.pos, rect.size()).toAlignedRect();
        QVERIFY2(image.copy(rect.toAlignedRect()) == aloneImage.copy(inCard),
                 qPrintable(QStringLiteral("block %1 is covered").arg(i)));
    }
    QSet<std::size_t> places;
    for (const auto& block : diff.blocks) {
        QCOMPARE(block.kind, carddiff::BlockKind::removed);
        places.insert(block.where);
    }
    const QColor red = CardDiffPicture::colour(carddiff::BlockKind::removed);
    for (const std::size_t where : places) {
        const QRectF room = picture.placeRoom(Side::after, where);
        QVERIFY(room.height() >= 12);
        for (std::size_t i = 0; i < blocks; ++i) {
            const QRectF block = picture.blockRect(Side::after, i);
            QVERIFY(room.bottom() <= block.top() || room.top() >= block.bottom());
        }
        // Before the block that followed the removed one, after the one that preceded it.
        if (where < blocks)
            QVERIFY(room.bottom() <= picture.blockRect(Side::after, where).top());
        if (where > 0)
            QVERIFY(room.top() >= picture.blockRect(Side::after, where - 1).bottom());
        const QRectF line = picture.placeLine(Side::after, where);
        QVERIFY(room.contains(line));
        // The dashed line is drawn there.
        int dashes = 0;
        for (int x = int(line.left()); x < int(line.right()); ++x)
            dashes += image.pixelColor(x, int(line.center().y())) == red;
        QVERIFY2(dashes > line.width() / 4, qPrintable(QString::number(dashes)));
    }
}

void TestDiffPicture::formButtonsAsThePreview_data() {
    QTest::addColumn<QString>("member");
    QTest::addColumn<bool>("disabled");
    QTest::newRow("a radio group without a choice")
        << R"({"type":"radio","formId":"f","param":{"max":1,"list":[{"value":0,"data":{"text":"甲"}}]}})"
        << true;
    QTest::newRow("a radio group with a choice")
        << R"({"type":"radio","formId":"f","param":{"max":1,"list":[{"value":1,"data":{"text":"甲"}}]}})"
        << false;
    QTest::newRow("an empty input")
        << R"({"type":"input","formId":"f","param":{"hint":"姓名","text":""}})" << true;
    QTest::newRow("a filled input")
        << R"({"type":"input","formId":"f","param":{"hint":"姓名","text":"林晓"}})" << false;
}

// The preview, `hv-card render --png`, the card's picture, `hv-card diff --png` and the
// compare picture draw a form's button alike: disabled while the form is unfilled. Each card
// of a comparison has its own form state.
void TestDiffPicture::formButtonsAsThePreview() {
    QFETCH(QString, member);
    QFETCH(bool, disabled);
    using Side = CardDiffPicture::Side;
    const std::string text = formCard(member.toStdString());
    // The other side of the comparison has the same form filled the other way.
    const std::string otherMember =
        disabled ? R"({"type":"input","formId":"f","param":{"text":"林晓"}})"
                 : R"({"type":"input","formId":"f","param":{"text":""}})";
    const std::string other = formCard(otherMember);

    // The preview: a canvas with the card's controller, refreshed after its first frame.
    auto config = std::make_shared<TempWidgetConfig>();
    config->nodeController = std::make_shared<NodeController>();
    CardCanvas canvas;
    canvas.setNodeController(config->nodeController);
    auto node = JsonToNodeParser::instance().toNode(parseCardText(text), nullptr, config, true);
    canvas.setRootView(DynaWidgetVisitor::instance().visitNode(*node));
    canvas.resize(304, 300);
    canvas.show();
    QVERIFY(QTest::qWaitForWindowExposed(&canvas));
    auto* previewButton = findView<FormButtonItem>(*canvas.rootView());
    QVERIFY(previewButton);
    QTRY_COMPARE(previewButton->formDisabled(), disabled);
    canvas.repaint();
    const QImage previewImage = canvas.grab().toImage();
    const QRgb ink = inkOf(previewImage, *previewButton);
    QCOMPARE(ink == 0xFF8F959Eu, disabled); // the disabled grey

    // The card's picture (the editor's export and `hv-card render --png`).
    auto pictureNode =
        JsonToNodeParser::instance().toNode(parseCardText(text), nullptr, pictureConfig(304), true);
    CardPicture picture(*pictureNode, 304);
    auto* button = findView<FormButtonItem>(picture.root());
    QCOMPARE(button->formDisabled(), disabled);
    QCOMPARE(QColor(inkOf(picture.draw(1.0), *button)), QColor(ink));

    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath("card.json"), QByteArray::fromStdString(text)));
    QVERIFY(writeFile(dir.filePath("other.json"), QByteArray::fromStdString(other)));
    QCOMPARE(hvCard(dir.path(), {"render", "--png", "card.png", "card.json"}), 0);
    const QImage rendered(dir.filePath("card.png"));
    QCOMPARE(rendered.size(), picture.draw(1.0).size());
    QCOMPARE(QColor(inkOf(rendered, *button)), QColor(ink));

    // The comparison: this card on the right, the other on the left, each with its form.
    QCOMPARE(hvCard(dir.path(), {"diff", "--png", "diff.png", "other.json", "card.json"}), 1);
    const QImage diffImage(dir.filePath("diff.png"));
    auto otherNode =
        JsonToNodeParser::instance().toNode(parseCardText(other), nullptr, pictureConfig(304), true);
    auto sameNode =
        JsonToNodeParser::instance().toNode(parseCardText(text), nullptr, pictureConfig(304), true);
    const carddiff::CardDiff diff =
        carddiff::diffCards(parseCardText(other), parseCardText(text));
    CardDiffPicture compared(*otherNode, *sameNode, diff, 304, "other.json", "card.json");
    QCOMPARE(diffImage.size(), compared.size().toSize());
    for (const Side side : {Side::before, Side::after}) {
        auto* sideButton = findView<FormButtonItem>(compared.card(side).root());
        QCOMPARE(sideButton->formDisabled(), side == Side::after ? disabled : !disabled);
        const QPointF at = compared.blockRect(side, 1).topLeft() -
                           compared.card(side).root().children()[1].pos;
        const QRgb sideInk = inkOf(diffImage, *sideButton, at);
        QCOMPARE(sideInk == ink, side == Side::after);
    }
}

QTEST_MAIN(TestDiffPicture)
#include "tst_diff_picture.moc"
