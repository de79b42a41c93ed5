// Block sizes and positions as the views lay them out (double precision).

#include "card/diagnostics.h"
#include "render/button_widget.h"
#include "render/card_fonts.h"
#include "render/column_widget.h"
#include "render/image_widgets.h"
#include "render/loading_image.h"
#include "render/radio_widget.h"
#include "render/text_block.h"
#include "render/text_widgets.h"
#include "render/title_widgets.h"
#include "render_test_util.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QtTest>

// Checks the sizes and positions that card views compute in layout(), read back as doubles and
// mostly compared exactly. Each test builds a card from JSON nodes with the shared helpers,
// sometimes with a configured card width, lays it out for a container width and inspects the
// blocks or their accessors. Data tables cover per-node heights and widths; the remaining tests
// cover padding, line limits, button and option rows, vote and pk statistics, number formatting,
// decode widths and the diagnostic lines written for unknown types. ScopedDiagnosticSink catches
// or silences those lines while it is in scope.
class TstRenderGeometry : public QObject {
    Q_OBJECT
private slots:
    void blockHeight_data();
    void blockHeight();
    void everyBlockTakesTheCardWidth_data();
    void everyBlockTakesTheCardWidth();
    void unknownNodeLeavesNoGap();
    void emptyColumnIsOneCardWide();
    void columnConfigurationWins();
    void narrowContainerWins();
    void imagePictureBox();
    void unknownImageTypeIsLogged();
    void dividerLine();
    void twoButtonsIn304();
    void textButtonsShareTheRow();
    void unknownButtonTypeIsLogged();
    void multiTextColumnsAreEqual();
    void titleTextRowPadding();
    void textLineLimit();
    void iconTitleLineLimit();
    void hintLabelWiderThanCard();
    void voteTitleMode_data();
    void voteTitleMode();
    void voteTextCountAndBar_data();
    void voteTextCountAndBar();
    void pkRowSplitsTheWidth();
    void pkPictureDecodesAtItsBox();
    void pkStats_data();
    void pkStats();
    void plainOptionLabel();
    void unknownOptionTypeTakesNoRoom();
    void formatOneDecimal_data();
    void formatOneDecimal();
    void breakWordMarksEveryCharacter();
    void relayoutAtNewWidth();
    void cardFamilyResolves();
};

void TstRenderGeometry::blockHeight_data() {
    QTest::addColumn<QString>("node");
    QTest::addColumn<double>("height");
    QTest::newRow("empty title is 40") << R"({"type":"title","param":{"text":""}})" << 40.0;
    QTest::newRow("one-line title") << R"({"type":"title","param":{"text":"Hi"}})" << 40.0;
    // Image heights depend on the type: the type-1 picture box is 280 × 140 with 14 below it,
    // giving 154.
    QTest::newRow("image type 0") << R"({"type":"image","param":{"type":0}})" << 84.0;
    QTest::newRow("image type 1") << R"({"type":"image","param":{"type":1}})" << 154.0;
    QTest::newRow("image type 2") << R"({"type":"image","param":{"type":2}})" << 171.0;
    QTest::newRow("divider") << R"({"type":"divider"})" << 8.5;
    QTest::newRow("gap default") << R"({"type":"g_divider"})" << 8.5;
    // A g_divider without a height falls back to the same 8.5 as a divider.
    QTest::newRow("gap 20") << R"({"type":"g_divider","param":{"height":20}})" << 20.0;
    // 18.75 of text in 8 + 8 of padding, then the 8-high white strip.
    QTest::newRow("vote title") << R"({"type":"vo_title","param":{"text":"Vote"}})" << 42.75;
    // The 20-high icon box sets the row; the band is followed by a 12-high strip.
    QTest::newRow("icon band title without icon")
        << R"({"type":"ic_bg_tt","param":{"text":"T"}})" << (16 + 18.75 + 12);
    // With an icon the 20-high icon box is taller than the 18.75 text line, giving 16 + 20 = 36; a
    // badge without an icon keeps the text height, 16 + 18.75.
    QTest::newRow("icon title with icon")
        << R"({"type":"ic_title","param":{"text":"T","icon":"http://127.0.0.1:9/x.png"}})" << 36.0;
    QTest::newRow("icon title with badge")
        << R"({"type":"ic_title","param":{"text":"T","status":1}})" << (16 + 18.75);
    // One text line is 21 high plus 12 of padding; an empty or missing text still reserves that
    // line.
    QTest::newRow("one text line") << R"({"type":"text","param":{"text":"a"}})" << 33.0;
    QTest::newRow("empty text still one line") << R"({"type":"text","param":{}})" << 33.0;
    QTest::newRow("con_text type 0") << R"({"type":"con_text","param":{"text":"a"}})" << 28.0;
    QTest::newRow("con_text type 1")
        << R"({"type":"con_text","param":{"text":"a","type":1}})" << 29.5;
    QTest::newRow("hin_text") << R"({"type":"hin_text","param":{"title":"a","text":"b"}})"
                              << (8 + 16.25 + 14);
    QTest::newRow("vo_text without header")
        << R"({"type":"vo_text","param":{"total":3,"ratio":0.5}})" << (13.75 + 3 + 4 + 14);
    // A picture header adds 8 + 48 + 8 above the same count line, gap, 4-high bar and bottom
    // padding that the row above uses.
    QTest::newRow("vo_text with picture")
        << R"({"type":"vo_text","param":{"pre":"A","image":"http://127.0.0.1:9/a.png","text":"x"}})"
        << (8 + 48 + 8 + 13.75 + 3 + 4 + 14);
    QTest::newRow("input") << R"({"type":"input","param":{}})" << 52.0;
    QTest::newRow("dropdown") << R"({"type":"dropdown","param":{"list":["a"]}})" << 54.0;
    QTest::newRow("normal buttons")
        << R"({"type":"button","param":{"list":[{"text":"a"}]}})" << 54.0;
    QTest::newRow("text buttons")
        << R"({"type":"button","param":{"list":[{"type":1,"text":"a"},{"type":2,"text":"b"}]}})"
        << 48.0;
    // Each plain option takes 36, so two take 72.
    QTest::newRow("plain options")
        << R"({"type":"radio","param":{"list":[{"data":{"text":"a"}},{"data":{"text":"b"}}]}})"
        << 72.0;
    QTest::newRow("picture option") << R"({"type":"radio","param":{"list":[{"type":1}]}})" << 64.0;
    // A radio with no list, an unknown kind and an empty node all take no height.
    QTest::newRow("radio without items") << R"({"type":"radio","param":{}})" << 0.0;
    QTest::newRow("unknown kind") << R"({"type":"nope"})" << 0.0;
    QTest::newRow("empty node") << R"({})" << 0.0;
}

void TstRenderGeometry::blockHeight() {
    QFETCH(QString, node);
    QFETCH(double, height);
    // Unknown kinds write diagnostic lines, so a sink that drops them keeps the output quiet.
    ScopedDiagnosticSink quiet([](const std::string&) {});
    const BuiltCard b = buildCard(cardOf(node.toStdString()));
    b.view->layout(304);
    QCOMPARE(block(b).height(), height);
}

void TstRenderGeometry::everyBlockTakesTheCardWidth_data() {
    QTest::addColumn<QString>("node");
    for (const char* n :
         {R"({"type":"title"})", R"({"type":"ic_bg_tt"})", R"({"type":"vo_title"})",
          R"({"type":"text"})", R"({"type":"hin_text"})", R"({"type":"mul_text"})",
          R"({"type":"tit_text","param":{"list":[{}]}})", R"({"type":"con_text"})",
          R"({"type":"vo_text"})", R"({"type":"radio","param":{"list":[{}]}})",
          R"({"type":"radio","param":{"layout":1,"list":[{},{}]}})", R"({"type":"input"})",
          R"({"type":"dropdown"})", R"({"type":"button","param":{"list":[{},{}]}})",
          R"({"type":"button","param":{"list":[{"type":1}]}})", R"({"type":"image"})",
          R"({"type":"divider"})", R"({"type":"g_divider"})"})
        QTest::newRow(n) << QString::fromUtf8(n);
}

void TstRenderGeometry::everyBlockTakesTheCardWidth() {
    QFETCH(QString, node);
    const std::string card = cardOf(node.toStdString());
    const BuiltCard b560 = buildCard(card, 560);
    // The configured 560 wins over a wider container of 2000, and the block takes the card's
    // width.
    b560.view->layout(2000);
    QCOMPARE(b560.view->width(), 560.0);
    QCOMPARE(block(b560).width(), 560.0);
    // Without a configuration a card is 304 wide.
    const BuiltCard plain = buildCard(card);
    plain.view->layout(2000);
    QCOMPARE(block(plain).width(), 304.0);
}

void TstRenderGeometry::unknownNodeLeavesNoGap() {
    ScopedDiagnosticSink quiet([](const std::string&) {});
    const BuiltCard b = buildCard(cardOf(
        R"({"type":"text","param":{"text":"a"}},{"type":"mystery"},{"type":"text","param":{"text":"b"}})"));
    b.view->layout(304);
    const auto& c = b.view->children();
    QCOMPARE(c.size(), size_t(3));
    QCOMPARE(c[1].view->height(), 0.0);
    // The unknown node still keeps a child slot, but with height 0 the third block starts right
    // where the first ends.
    QCOMPARE(c[2].pos.y(), c[0].view->height());
}

void TstRenderGeometry::emptyColumnIsOneCardWide() {
    const BuiltCard b = buildCard(R"({"type":"column"})");
    // A container wider than the default card still gives 304, even with no children.
    b.view->layout(1000);
    QCOMPARE(b.view->width(), 304.0);
    QCOMPARE(b.view->height(), 0.0);
}

void TstRenderGeometry::columnConfigurationWins() {
    auto config = std::make_shared<TempWidgetConfig>();
    config->commonConfig.cardWidth = 400;
    auto node = JsonToNodeParser::instance().toNode(parseCardText(cardOf(R"({"type":"divider"})")),
                                                    nullptr, config, true);
    auto& column = dynamic_cast<ColumnNode&>(*node);
    auto other = std::make_shared<TempWidgetConfig>();
    other->commonConfig.cardWidth = 100;
    // The child is given its own 100-wide config, yet it lays out at the column's 400, and
    // afterwards the child's config() returns the column's config again.
    column.children[0]->setConfig(other);
    CardViewPtr view = DynaWidgetVisitor::instance().visitNode(*node);
    view->layout(1000);
    QCOMPARE(view->children()[0].view->width(), 400.0);
    QCOMPARE(column.children[0]->config(), config);
}

void TstRenderGeometry::narrowContainerWins() {
    const BuiltCard b = buildCard(cardOf(R"({"type":"divider"},{"type":"title"})"), 560);
    // The container's 200 is narrower than the configured 560, so the smaller width applies to the
    // column and each block.
    b.view->layout(200);
    QCOMPARE(b.view->width(), 200.0);
    QCOMPARE(block(b, 0).width(), 200.0);
    QCOMPARE(block(b, 1).width(), 200.0);
}

void TstRenderGeometry::imagePictureBox() {
    const BuiltCard b = buildCard(cardOf(R"({"type":"image","param":{"type":1}})"));
    b.view->layout(304);
    auto& image = blockAs<ImageWidget>(b);
    QCOMPARE(image.height(), 154.0);
    QCOMPARE(image.children()[0].pos, QPointF(12, 0));
    // The picture box is inset 12 on each side: 304 − 24 = 280 wide.
    QCOMPARE(image.picture().size(), QSizeF(280, 140));
    // The hint ignores the card width and counts small ratios as 1.5.
    QCOMPARE(ImageWidget::decodeWidth(1.0), 456);
    QCOMPARE(ImageWidget::decodeWidth(2.0), 608);
    // A NaN ratio gets the same 456 as a small ratio.
    QCOMPARE(ImageWidget::decodeWidth(std::nan("")), 456);
}

void TstRenderGeometry::unknownImageTypeIsLogged() {
    std::vector<std::string> lines;
    ScopedDiagnosticSink sink([&](const std::string& l) { lines.push_back(l); });
    const BuiltCard b = buildCard(cardOf(R"({"type":"image","param":{"type":5,"image":"u"}})"));
    b.view->layout(304);
    // Unknown type 5 lays out as type 0, 84 high, and writes exactly one line holding the type and
    // the param JSON with its keys re-sorted ("image" before "type").
    QCOMPARE(block(b).height(), 84.0);
    QCOMPARE(lines.size(), size_t(1));
    QCOMPARE(QString::fromStdString(lines[0]),
             QStringLiteral(R"(未知图片类型:5    json:{"image":"u","type":5})"));
}

void TstRenderGeometry::dividerLine() {
    const BuiltCard b = buildCard(cardOf(R"({"type":"divider"})"));
    b.view->layout(304);
    auto& d = blockAs<DividerWidget>(b);
    QCOMPARE(d.height(), 8.5);
    // A 0.5-high line inset 12 on both sides of the 8.5-high row.
    QCOMPARE(d.lineRect(), QRectF(12, 0, 280, 0.5));
}

void TstRenderGeometry::twoButtonsIn304() {
    const BuiltCard b =
        buildCard(cardOf(R"({"type":"button","param":{"list":[{"text":"a"},{"text":"b"}]}})"));
    b.view->layout(304);
    auto& row = blockAs<ButtonWidget>(b);
    auto* first = dynamic_cast<NormalButtonItem*>(row.item(0));
    auto* second = dynamic_cast<NormalButtonItem*>(row.item(1));
    QVERIFY(first && second);
    const QRectF a = first->boxRect().translated(row.children()[0].pos);
    const QRectF c = second->boxRect().translated(row.children()[1].pos);
    QCOMPARE(a, QRectF(12, 0, 134, 40));
    QCOMPARE(c, QRectF(158, 0, 134, 40));
    QCOMPARE(304 - c.right(), 12.0);
    // buttonWidth(width, n) is (width − 24 − 12 × (n − 1)) / n: two buttons at 304 give (304 − 36)
    // / 2 = 134, placed at 12 and 12 + 134 + 12 = 158; three give 256 / 3.
    QCOMPARE(NormalButtonItem::buttonWidth(304, 3), (304 - 12 - 36) / 3.0);
    // At width 20 the formula turns negative, (20 − 36) / 2, and the result is clamped to 0.
    QCOMPARE(NormalButtonItem::buttonWidth(20, 2), 0.0);
}

void TstRenderGeometry::textButtonsShareTheRow() {
    const BuiltCard b = buildCard(cardOf(
        R"({"type":"button","param":{"list":[{"type":1,"text":"a"},{"type":1,"text":"b"}]}})"));
    b.view->layout(304);
    auto& row = blockAs<ButtonWidget>(b);
    auto* first = dynamic_cast<TextButtonItem*>(row.item(0));
    auto* second = dynamic_cast<TextButtonItem*>(row.item(1));
    QVERIFY(first && second);
    // Two text buttons split 304 into 152 each. The first box starts after a 12 inset, the second
    // at its item's left edge, and both are 140 wide.
    QCOMPARE(first->width(), 152.0);
    QCOMPARE(first->boxRect(), QRectF(12, 0, 140, 48));
    QCOMPARE(second->boxRect(), QRectF(0, 0, 140, 48));
    QVERIFY(!first->hasLeftLine());
    // Only the second button draws a separating line on its left.
    QVERIFY(second->hasLeftLine());
}

void TstRenderGeometry::unknownButtonTypeIsLogged() {
    std::vector<std::string> lines;
    ScopedDiagnosticSink sink([&](const std::string& l) { lines.push_back(l); });
    const BuiltCard b =
        buildCard(cardOf(R"({"type":"button","param":{"list":[{"type":9,"text":"x"}]}})"));
    b.view->layout(304);
    // Unknown button type 9 falls back to a normal button and writes one line that begins with its
    // type.
    QVERIFY(dynamic_cast<NormalButtonItem*>(blockAs<ButtonWidget>(b).item(0)));
    QCOMPARE(lines.size(), size_t(1));
    QVERIFY(
        QString::fromStdString(lines[0]).startsWith(QStringLiteral("未知按钮类型:9     json:{")));
}

void TstRenderGeometry::multiTextColumnsAreEqual() {
    const BuiltCard b = buildCard(cardOf(
        R"({"type":"mul_text","param":{"list":[{"list":[{"text":"a"}]},{"list":[{"text":"b"},{"text":"c"},{"text":"d"}]},{"list":[]}]}})"));
    b.view->layout(304);
    auto& m = blockAs<MultiTextWidget>(b);
    QCOMPARE(m.columnCount(), size_t(3));
    for (size_t i = 0; i < 3; ++i) {
        // Columns split the width evenly by count, 304 / 3 each, even the one with an empty list.
        QCOMPARE(m.columnRect(i).width(), 304.0 / 3);
        QCOMPARE(m.columnRect(i).left(), 304.0 / 3 * double(i));
    }
    // The tallest column sets the height; the others are centred against it.
    const double tallest = 2 + 3 * (17.5 + 2) + 14;
    QCOMPARE(m.height(), tallest);
    const QRectF first = m.columnRect(0);
    QCOMPARE(first.top(), (tallest - (2 + 19.5 + 14)) / 2);
}

void TstRenderGeometry::titleTextRowPadding() {
    const BuiltCard one =
        buildCard(cardOf(R"({"type":"tit_text","param":{"list":[{"title":"a"}]}})"));
    one.view->layout(304);
    auto& t1 = blockAs<TitleTextWidget>(one);
    QCOMPARE(t1.rowContentRect(0).top(), 6.0);
    // One row: 6 of top padding, a 17.5 line and 14 below, 37.5 in all.
    QCOMPARE(t1.height(), 6 + 17.5 + 14);

    const BuiltCard three =
        buildCard(cardOf(R"({"type":"tit_text","param":{"list":[{"title":"a"},{},{}]}})"));
    three.view->layout(304);
    auto& t3 = blockAs<TitleTextWidget>(three);
    // With three rows, inner rows are followed by 8 and the last by 14, and only the first row has
    // the 6 top padding: row 1 starts at 31.5 and is 25.5 high, while the last row is 31.5 high.
    QCOMPARE(t3.rowRect(1).top(), 6 + 17.5 + 8);
    QCOMPARE(t3.rowContentRect(1).top(), t3.rowRect(1).top());
    QCOMPARE(t3.rowRect(1).height(), 17.5 + 8);
    QCOMPARE(t3.rowRect(2).height(), 17.5 + 14);
}

void TstRenderGeometry::textLineLimit() {
    const std::string longText(400, 'x');
    const std::string words = [] {
        std::string s;
        for (int i = 0; i < 80; ++i)
            s += "word ";
        return s;
    }();
    const BuiltCard one =
        buildCard(cardOf(R"({"type":"text","param":{"line":1,"text":")" + words + R"("}})"));
    one.view->layout(304);
    QCOMPARE(blockAs<TextWidget>(one).text().lineCount(), 1);
    // "line": 1 caps the text at one line, 21 + 12; "line": 0 sets no limit, so the height grows
    // by 21 per wrapped line.
    QCOMPARE(blockAs<TextWidget>(one).height(), 21 + 12.0);
    const BuiltCard many =
        buildCard(cardOf(R"({"type":"text","param":{"line":0,"text":")" + words + R"("}})"));
    many.view->layout(304);
    const int lines = blockAs<TextWidget>(many).text().lineCount();
    QVERIFY(lines > 3);
    QCOMPARE(blockAs<TextWidget>(many).height(), 21.0 * lines + 12);
}

void TstRenderGeometry::iconTitleLineLimit() {
    std::string words;
    for (int i = 0; i < 40; ++i)
        words += "long ";
    const BuiltCard one =
        buildCard(cardOf(R"({"type":"ic_title","param":{"line":1,"text":")" + words + R"("}})"));
    one.view->layout(304);
    const auto& t = blockAs<IconTitleWidget>(one).text();
    QCOMPARE(t.lineCount(), 1);
    QVERIFY(t.isCut());
    // A capped title is marked cut and its shown text ends with an ellipsis character.
    QVERIFY(t.shownText().endsWith(QChar(0x2026)));
    const BuiltCard wrap =
        buildCard(cardOf(R"({"type":"ic_title","param":{"line":0,"text":")" + words + R"("}})"));
    wrap.view->layout(304);
    QVERIFY(blockAs<IconTitleWidget>(wrap).text().lineCount() > 1);
    // Without an icon the text starts at the left padding.
    QCOMPARE(blockAs<IconTitleWidget>(wrap).textRect().left(), 12.0);
}

void TstRenderGeometry::hintLabelWiderThanCard() {
    const std::string label(200, 'W');
    const BuiltCard b = buildCard(
        cardOf(R"({"type":"hin_text","param":{"title":")" + label + R"(","text":"value"}})"));
    b.view->layout(304);
    auto& h = blockAs<HintTextWidget>(b);
    // A 200-character label is held to the 280 inside the padding, leaving the value a null rect.
    QCOMPARE(h.labelRect().width(), 280.0);
    QVERIFY(h.valueRect().isNull());

    const BuiltCard longValue = buildCard(cardOf(
        R"({"type":"hin_text","param":{"title":"a","text":")" + std::string(200, 'v') + R"("}})"));
    longValue.view->layout(304);
    auto& lv = blockAs<HintTextWidget>(longValue);
    QVERIFY(lv.value().isCut());
    QVERIFY(lv.value().shownText().endsWith(QChar(0x2026)));
    // A long value is cut with an ellipsis and ends at the right padding, 304 − 12 = 292.
    QCOMPARE(lv.valueRect().right(), 292.0);
}

void TstRenderGeometry::voteTitleMode_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("mode");
    QTest::newRow("1") << 1 << QStringLiteral("多选");
    QTest::newRow("0") << 0 << QStringLiteral("单选");
    QTest::newRow("2") << 2 << QStringLiteral("单选");
}

void TstRenderGeometry::voteTitleMode() {
    QFETCH(int, type);
    QFETCH(QString, mode);
    const BuiltCard b = buildCard(
        cardOf(R"({"type":"vo_title","param":{"text":"t","type":)" + std::to_string(type) + "}}"));
    // Type 1 gets one mode label; types 0 and 2 share the other.
    QCOMPARE(blockAs<VoteTitleWidget>(b).modeText(), mode);
}

void TstRenderGeometry::voteTextCountAndBar_data() {
    QTest::addColumn<QString>("param");
    QTest::addColumn<QString>("count");
    QTest::addColumn<double>("fill");
    // The count text shows the raw ratio as a percent, even above 100 % or below zero, while the
    // bar fill is clamped to 0 to 1 of the 280 bar: 1.7 fills 280 and −0.2 fills nothing. A
    // missing total shows as 0.
    QTest::newRow("half") << R"({"total":3,"ratio":0.5})" << QStringLiteral("3票  50.0%") << 0.5;
    QTest::newRow("over full") << R"({"total":9,"ratio":1.7})" << QStringLiteral("9票  170.0%")
                               << 1.0;
    QTest::newRow("third") << R"({"total":12,"ratio":0.3333})" << QStringLiteral("12票  33.3%")
                           << 0.3333;
    QTest::newRow("negative") << R"({"ratio":-0.2})" << QStringLiteral("0票  -20.0%") << 0.0;
}

void TstRenderGeometry::voteTextCountAndBar() {
    QFETCH(QString, param);
    QFETCH(QString, count);
    QFETCH(double, fill);
    const BuiltCard b =
        buildCard(cardOf(R"({"type":"vo_text","param":)" + param.toStdString() + "}"));
    b.view->layout(304);
    auto& v = blockAs<VoteTextWidget>(b);
    QCOMPARE(v.countText(), count);
    QCOMPARE(v.barRect().width(), 280.0);
    QCOMPARE(v.barRect().height(), 4.0);
    QCOMPARE(v.fillWidth(), 280.0 * fill);
}

void TstRenderGeometry::pkRowSplitsTheWidth() {
    const BuiltCard b = buildCard(cardOf(
        R"({"type":"radio","param":{"layout":1,"list":[{"type":2,"data":{"text":"a"}},{"type":2,"data":{"text":"b"}}]}})"));
    b.view->layout(304);
    auto items = findViews<PkRadioItem>(*b.view);
    QCOMPARE(items.size(), size_t(2));
    // Side by side, each half of 152 loses the outer 12 and half of a 12 gap, leaving 134; the
    // right item starts at 152 + 6 = 158, both 8 from the top.
    QCOMPARE(items[0]->width(), 152.0 - 12 - 6);
    QCOMPARE(items[1]->width(), 152.0 - 6 - 12);
    QCOMPARE(items[0]->rootPos(), QPointF(12, 8));
    QCOMPARE(items[1]->rootPos(), QPointF(158, 8));
    QCOMPARE(items[0]->cardRect().size(), QSizeF(134, 134));
    QCOMPARE(items[0]->itemColor(), QRgb(0xFF5562F2));
    // The left and right items take two different fixed colours.
    QCOMPARE(items[1]->itemColor(), QRgb(0xFFF24848));
}

void TstRenderGeometry::pkPictureDecodesAtItsBox() {
    const BuiltCard b = buildCard(cardOf(
        R"({"type":"radio","param":{"layout":1,"list":[{"type":3,"data":{"image":"u"}},{"type":1,"data":{"image":"v"}}]}})"));
    b.view->layout(304);
    auto pictures = findViews<LoadingImage>(*b.view);
    QCOMPARE(pictures.size(), size_t(2));
    auto* pk = findView<PkImageRadioItem>(*b.view);
    // The square is (item width - 24) with a 2-wide white frame inside it.
    QCOMPARE(pk->pictureRect(), QRectF(12, 12, 134 - 24, 134 - 24));
    // The 2-wide frame sits inside the 110 square on every side, so the picture is 110 − 4 = 106
    // and decodes at 106 × 2 = 212 for ratio 2.
    QCOMPARE(pictures[0]->size(), QSizeF(106, 106));
    QCOMPARE(pictures[0]->decodeWidthFor(2.0), 212);
    // Picture options use 48 x the integer part of the ratio (at least 1).
    QCOMPARE(pictures[1]->decodeWidthFor(2.5), 96);
    QCOMPARE(pictures[1]->decodeWidthFor(0.5), 48);
}

void TstRenderGeometry::pkStats_data() {
    QTest::addColumn<QString>("data");
    QTest::addColumn<bool>("bar");
    QTest::addColumn<QString>("text");
    // With a positive total the strip shows the selected count and select / total as a percent: 3
    // / 7 gives 42.9 %. A zero or missing total hides the strip.
    QTest::newRow("3 of 7") << R"({"select":3,"total":7})" << true << QStringLiteral("3票 (42.9%)");
    QTest::newRow("total 0") << R"({"select":3,"total":0})" << false << QString();
    QTest::newRow("no total") << R"({"select":3})" << false << QString();
}

void TstRenderGeometry::pkStats() {
    QFETCH(QString, data);
    QFETCH(bool, bar);
    QFETCH(QString, text);
    const BuiltCard b = buildCard(cardOf(R"({"type":"radio","param":{"list":[{"type":2,"data":)" +
                                         data.toStdString() + "}]}}"));
    b.view->layout(304);
    auto* item = findView<PkRadioItem>(*b.view);
    QVERIFY(item);
    QCOMPARE(item->hasStats(), bar);
    // A lone pk item here is 304 high, and the stats strip adds 30.
    QCOMPARE(item->height(), 304.0 + (bar ? 30 : 0));
    if (bar)
        QCOMPARE(item->statsText(), text);
}

void TstRenderGeometry::plainOptionLabel() {
    const BuiltCard b = buildCard(
        cardOf(R"({"type":"radio","param":{"list":[{"pre":"A.","data":{"text":"Yes"}}]}})"));
    b.view->layout(304);
    auto* item = findView<CommonRadioItem>(*b.view);
    QVERIFY(item);
    // The prefix and the text are joined with no separator.
    QCOMPARE(item->label().text(), QStringLiteral("A.Yes"));
    QCOMPARE(item->mark().rootPos(), QPointF(12, 8));
    QCOMPARE(item->mark().size(), QSizeF(20, 20));
}

void TstRenderGeometry::unknownOptionTypeTakesNoRoom() {
    ScopedDiagnosticSink quiet([](const std::string&) {});
    const BuiltCard b = buildCard(cardOf(
        R"({"type":"radio","param":{"list":[{"data":{"text":"a"}},{"type":7},{"data":{"text":"b"}}]}})"));
    b.view->layout(304);
    // Unknown option type 7 takes no room: the block stays 72, as for the two plain options alone,
    // and the second plain option sits at 36.
    QCOMPARE(block(b).height(), 72.0);
    auto items = findViews<CommonRadioItem>(*b.view);
    QCOMPARE(items.size(), size_t(2));
    QCOMPARE(items[1]->rootPos().y(), 36.0);
}

void TstRenderGeometry::formatOneDecimal_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("third") << 33.33 << QStringLiteral("33.3");
    QTest::newRow("whole") << 100.0 << QStringLiteral("100.0");
    QTest::newRow("zero") << 0.0 << QStringLiteral("0.0");
    // Exact halves round away from zero in both signs, while 0.35 is stored just below the half
    // and rounds down; NaN prints as 0.0.
    QTest::newRow("exact tie up") << 0.25 << QStringLiteral("0.3");
    QTest::newRow("exact tie negative") << -0.25 << QStringLiteral("-0.3");
    QTest::newRow("not a tie") << 0.35 << QStringLiteral("0.3"); // 0.34999...
    QTest::newRow("3/7") << 3.0 / 7.0 * 100.0 << QStringLiteral("42.9");
    QTest::newRow("nan") << std::nan("") << QStringLiteral("0.0");
}

void TstRenderGeometry::formatOneDecimal() {
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(::formatOneDecimal(value), text);
    // getRatio scales by 100 and appends a percent sign with one decimal.
    QCOMPARE(::getRatio(0.3333), QStringLiteral("33.3%"));
    QCOMPARE(::getRatio(1), QStringLiteral("100.0%"));
    QCOMPARE(::getRatio(0), QStringLiteral("0.0%"));
}

void TstRenderGeometry::breakWordMarksEveryCharacter() {
    const QChar zw(0x200B);
    QCOMPARE(breakWord(QString()), QString());
    QCOMPARE(breakWord(QStringLiteral("ab")), QStringLiteral("a") + zw + QStringLiteral("b") + zw);
    const QString thumbs = QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"); // 👍🏽
    // A mark follows each character as a user perceives it, so the thumb with its skin-tone
    // modifier, several UTF-16 units, gets a single mark at the end; empty input stays empty, and
    // two CJK characters become four units.
    QCOMPARE(breakWord(thumbs), thumbs + zw);
    QCOMPARE(breakWord(QStringLiteral("中文")).size(), 4);
}

void TstRenderGeometry::relayoutAtNewWidth() {
    const BuiltCard b = buildCard(cardOf(R"({"type":"text","param":{"text":")" +
                                         std::string(300, 'a') + R"( b"}},{"type":"divider"})"),
                                  560);
    const double wide = b.view->layout(560);
    const double narrow = b.view->layout(200);
    // Layout returns the height: at 200 the long text wraps onto more lines, so the card grows.
    QVERIFY(narrow > wide);
    QCOMPARE(block(b, 1).width(), 200.0);
    // Laying out at 560 again gives the first height back, so an earlier narrower layout leaves
    // nothing behind.
    QCOMPARE(b.view->layout(560), wide);
}

void TstRenderGeometry::cardFamilyResolves() {
    // Skipped rather than failed when the font family is not installed.
    if (!QFontDatabase::families().contains(QStringLiteral("Noto Sans CJK SC")))
        QSKIP("fonts-noto-cjk is not installed");
    const QFontInfo info(cardFont(14, 700));
    QCOMPARE(info.family(), QStringLiteral("Noto Sans CJK SC"));
    QVERIFY(info.bold());
    // Weight 700 must come out bold, and size 14 as a 14-pixel font.
    QCOMPARE(info.pixelSize(), 14);
}

QTEST_MAIN(TstRenderGeometry)
#include "tst_render_geometry.moc"
