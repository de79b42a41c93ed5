// Colours as they come out of a rendered image.

#include "render/button_widget.h"
#include "render/card_canvas.h"
#include "render/dropdown_button_widget.h"
#include "render/painting.h"
#include "render/radio_widget.h"
#include "render/text_widgets.h"
#include "render/title_widgets.h"
#include "render/widget_config.h"
#include "render_test_util.h"

#include <QPainter>
#include <QtTest>

namespace {

// Renders cards to images and compares chosen pixels with expected ARGB colours. render() builds a
// card from children JSON and paints it at a given device pixel ratio, 304 wide unless a width is
// given. It keeps both the built card and the image, so a test can ask views for their rectangles
// and then sample pixels there. QCOMPARE_COLOR accepts colours within kTolerance of each other.
// The helpers inkIn, pixelAt and overWhite come from the shared test utilities. Swatch is a plain
// square view, handed in through a widget config in place of the built-in radio mark and dropdown
// arrow.
struct Rendered {
    BuiltCard card;
    QImage image;
};

// A negative width is passed to buildCard as given, while the image is painted 304 wide.
Rendered render(const std::string& children, double dpr = 2.0, double width = -1) {
    Rendered r;
    r.card = buildCard(cardOf(children), width);
    r.image = renderCardImage(*r.card.view, width < 0 ? 304 : width, dpr);
    return r;
}

// Colours within this distance count as equal (antialiasing, gradient steps).
constexpr int kTolerance = 3;

// Evaluates each argument once into a local and fails with both colours in #AARRGGBB form when
// colorDistance exceeds kTolerance. The do/while(0) makes the macro a single statement.
#define QCOMPARE_COLOR(actual, expected)                                                           \
    do {                                                                                           \
        const QRgb a_ = (actual);                                                                  \
        const QRgb e_ = (expected);                                                                \
        if (colorDistance(a_, e_) > kTolerance)                                                    \
            QFAIL(qPrintable(QStringLiteral("colour %1, expected %2")                              \
                                 .arg(QColor::fromRgba(a_).name(QColor::HexArgb),                  \
                                      QColor::fromRgba(e_).name(QColor::HexArgb))));               \
    } while (0)

// A flat square of one colour, for configured marks and arrows.
class Swatch final : public CardView {
public:
    // Lays out as a square of the given side whatever width is offered, and paints only a fill of
    // its colour.
    Swatch(QRgb color, double side) : m_color(color), m_side(side) {}
    const char* viewName() const override { return "Swatch"; }

protected:
    QSizeF doLayout(double) override { return QSizeF(m_side, m_side); }
    void paintBackground(QPainter& p, const QRectF& rect) override {
        p.fillRect(rect, QColor::fromRgba(m_color));
    }

private:
    QRgb m_color;
    double m_side;
};

} // namespace

class TstRenderPixels : public QObject {
    Q_OBJECT
private slots:
    void titleIsWhiteWithRoundedTop();
    void noSeamsBetweenBlocks_data();
    void noSeamsBetweenBlocks();
    void textColour_data();
    void textColour();
    void iconTitleIgnoresBandKeys();
    void iconBandColours_data();
    void iconBandColours();
    void voteTitleBand_data();
    void voteTitleBand();
    void voteBarColours_data();
    void voteBarColours();
    void dividerLineColour();
    void primaryButtonColours_data();
    void primaryButtonColours();
    void radioMarks_data();
    void radioMarks();
    void pkSelectedFrame();
    void configuredMarksAndArrow();
    void badge_data();
    void badge();
};

// At ratio 2 the 40-high title gives an 80-row image, so pixelAt takes card units. The point (0.2,
// 0.2) falls in the transparent rounded corner, while (0.2, 39.8) at the bottom is opaque.
void TstRenderPixels::titleIsWhiteWithRoundedTop() {
    const Rendered r = render(R"({"type":"title","param":{"text":"Heading"}})");
    QCOMPARE(r.image.height(), 80);
    QCOMPARE(qAlpha(pixelAt(r.image, 0.2, 0.2)), 0); // rounded corner
    QCOMPARE_COLOR(pixelAt(r.image, 300, 38), 0xFFFFFFFF);
    QCOMPARE(qAlpha(pixelAt(r.image, 0.2, 39.8)), 255); // square bottom corner
    QCOMPARE_COLOR(inkIn(r.image, QRectF(12, 8, 100, 18.75)), 0xFF1F2329);
}

void TstRenderPixels::noSeamsBetweenBlocks_data() {
    QTest::addColumn<double>("dpr");
    QTest::newRow("1") << 1.0;
    QTest::newRow("1.5") << 1.5;
    QTest::newRow("2") << 2.0;
}

void TstRenderPixels::noSeamsBetweenBlocks() {
    QFETCH(double, dpr);
    // Blocks meeting at fractional positions (38.25, 46.75, 8.5, ...) still cover every
    // pixel row between them completely.
    const Rendered r = render(R"({"type":"hin_text","param":{"title":"a","text":"b"}},)"
                              R"({"type":"divider"},{"type":"vo_title","param":{"text":"v"}},)"
                              R"({"type":"ic_bg_tt","param":{"text":"t","bg":1}},)"
                              R"({"type":"g_divider","param":{"height":3.3}},)"
                              R"({"type":"tit_text","param":{"list":[{},{}]}},)"
                              R"({"type":"con_text"},{"type":"vo_text"},{"type":"input"},)"
                              R"({"type":"button","param":{"list":[{}]}})",
                              dpr);
    // The last, partial row is the card's own edge.
    const int rows = int(std::floor(r.card.view->height() * dpr));
    // Only the middle column is sampled. For example, a height of 100.25 at ratio 2 gives
    // floor(200.5) = 200 rows to check, and the partly covered row 200 is left out.
    for (int y = 0; y < rows; ++y)
        QVERIFY2(qAlpha(r.image.pixel(r.image.width() / 2, y)) == 255,
                 qPrintable(QStringLiteral("row %1 is not covered").arg(y)));
}

void TstRenderPixels::textColour_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<uint>("color");
    QTest::newRow("type 0") << 0 << 0xFF1F2125u;
    QTest::newRow("type 2 is grey") << 2 << 0xFF8F959Eu;
}

// The text opens with solid blocks, so inkIn has plenty of glyph pixels to read in the first 21
// rows.
void TstRenderPixels::textColour() {
    QFETCH(int, type);
    QFETCH(uint, color);
    const Rendered r = render(R"({"type":"text","param":{"text":"█████ Body","type":)" +
                              std::to_string(type) + "}}");
    QCOMPARE_COLOR(inkIn(r.image, QRectF(12, 0, 280, 21)), color);
}

// bg, textColorHex and bgColorHex are all set, with 4294901760 being 0xFFFF0000 in decimal. Even
// so, the corner stays white and the text keeps 0xFF198CFE.
void TstRenderPixels::iconTitleIgnoresBandKeys() {
    const Rendered r = render(
        R"({"type":"ic_title","param":{"text":"█████","bg":2,"textColorHex":4294901760,"bgColorHex":4294901760}})");
    QCOMPARE_COLOR(pixelAt(r.image, 2, 2), 0xFFFFFFFF);
    QCOMPARE_COLOR(inkIn(r.image, QRectF(12, 8, 200, 18)), 0xFF198CFE);
}

// left and right are the band's colours at its two ends. Where they differ, the band shifts
// between them across its width. A decimal colour key such as 4294901760 (0xFFFF0000) replaces the
// bg colour, and a key of 0 keeps the bg default. An unknown bg gives a translucent blue over
// white that is stronger at the left than at the right.
void TstRenderPixels::iconBandColours_data() {
    QTest::addColumn<QString>("param");
    QTest::addColumn<uint>("left");
    QTest::addColumn<uint>("right");
    QTest::addColumn<uint>("text");
    QTest::newRow("bg 2: light grey band, dark text")
        << R"("bg":2)" << 0xFFF5F5F8u << 0xFFE9EAECu << 0xFF1F2329u;
    QTest::newRow("bg 1") << R"("bg":1)" << 0xFF4E83FDu << 0xFF3371FFu << 0xFFFFFFFFu;
    QTest::newRow("opaque red band")
        << R"("bg":1,"bgColorHex":4294901760)" << 0xFFFF0000u << 0xFFFF0000u << 0xFFFFFFFFu;
    QTest::newRow("bgColorHex 0 falls back")
        << R"("bg":3,"bgColorHex":0)" << 0xFF6179F2u << 0xFF5562F2u << 0xFFFFFFFFu;
    QTest::newRow("textColorHex 0 falls back")
        << R"("bg":2,"textColorHex":0)" << 0xFFF5F5F8u << 0xFFE9EAECu << 0xFF1F2329u;
    QTest::newRow("textColorHex green")
        << R"("bg":2,"textColorHex":4278255360)" << 0xFFF5F5F8u << 0xFFE9EAECu << 0xFF00FF00u;
    QTest::newRow("unknown bg: faint blue")
        << R"("bg":9)" << overWhite(0x26198CFE) << overWhite(0x07198CFE) << 0xFF198CFEu;
}

// Rendered at ratio 1, so card units and pixels match and y 30 lies inside the band. The band is
// 16 + 18.75 high, and the whole title is 12 more. The text is read with the band colour sampled
// at (20, 30) passed to inkIn, since the ink sits over the band and not over white.
void TstRenderPixels::iconBandColours() {
    QFETCH(QString, param);
    QFETCH(uint, left);
    QFETCH(uint, right);
    QFETCH(uint, text);
    const Rendered r =
        render(R"({"type":"ic_bg_tt","param":{"text":"██",)" + param.toStdString() + "}}", 1.0);
    auto& title = blockAs<IconTitleWidget>(r.card);
    const QRectF band = title.bandRect();
    QCOMPARE(band.height(), 16 + 18.75);
    QCOMPARE_COLOR(pixelAt(r.image, 0, 30), left);
    QCOMPARE_COLOR(pixelAt(r.image, 303, 30), right);
    // The strip under the band is white and 12 high.
    QCOMPARE(title.height() - band.height(), 12.0);
    QCOMPARE_COLOR(pixelAt(r.image, 150, band.bottom() + 6), 0xFFFFFFFF);
    QCOMPARE_COLOR(inkIn(r.image, QRectF(12, 9, 30, 16), pixelAt(r.image, 20, 30)), text);
}

void TstRenderPixels::voteTitleBand_data() {
    QTest::addColumn<int>("bg");
    QTest::addColumn<uint>("left");
    QTest::addColumn<uint>("text");
    QTest::newRow("bg 3") << 3 << 0xFF6179F2u << 0xFFFFFFFFu;
    QTest::newRow("bg 5 faint blue") << 5 << overWhite(0x26198CFE) << 0xFF198CFEu;
}

// Ratio 1 again. A bg of 5 gives the same translucent blue that an unknown bg gives for ic_bg_tt,
// with blue text.
void TstRenderPixels::voteTitleBand() {
    QFETCH(int, bg);
    QFETCH(uint, left);
    QFETCH(uint, text);
    const Rendered r = render(
        R"({"type":"vo_title","param":{"text":"████","bg":)" + std::to_string(bg) + "}}", 1.0);
    QCOMPARE(qAlpha(pixelAt(r.image, 0, 0)), 0); // rounded top corner
    QCOMPARE_COLOR(pixelAt(r.image, 0, 20), left);
    QCOMPARE_COLOR(pixelAt(r.image, 150, 40), 0xFFFFFFFF); // the white strip
    QCOMPARE_COLOR(inkIn(r.image, QRectF(12, 9, 40, 16), pixelAt(r.image, 2, 20)), text);
}

void TstRenderPixels::voteBarColours_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<uint>("fill");
    QTest::newRow("selected: accent") << 0 << 0xFF5562F2u;
    QTest::newRow("other: grey") << 1 << 0xFF8F959Eu;
}

// With ratio 0.5, the fill ends between 70 and 210 from the bar's left edge. The point at 70 shows
// the fill, and the point at 210 shows the translucent track over white. The label in the top
// 13.75 rows takes the fill colour too.
void TstRenderPixels::voteBarColours() {
    QFETCH(int, type);
    QFETCH(uint, fill);
    const Rendered r = render(R"({"type":"vo_text","param":{"total":1,"ratio":0.5,"type":)" +
                              std::to_string(type) + "}}");
    auto& v = blockAs<VoteTextWidget>(r.card);
    const QRectF bar = v.barRect();
    QCOMPARE_COLOR(pixelAt(r.image, bar.left() + 70, bar.center().y()), fill);
    QCOMPARE_COLOR(pixelAt(r.image, bar.left() + 210, bar.center().y()), overWhite(0x338F959E));
    QCOMPARE_COLOR(inkIn(r.image, QRectF(12, 0, 100, 13.75)), fill);
}

void TstRenderPixels::dividerLineColour() {
    // At ratio 2 the 0.5 line fills exactly one row of device pixels.
    const Rendered r = render(R"({"type":"divider"})");
    // 17 rows at ratio 2 make the divider 8.5 high. Its line covers row 0 only, and x 11.5 and
    // 292.5 are already white, so the line stops short of both sides.
    QCOMPARE(r.image.height(), 17);
    QCOMPARE_COLOR(pixelAt(r.image, 150, 0), overWhite(0x338F959E));
    QCOMPARE_COLOR(pixelAt(r.image, 150, 0.6), 0xFFFFFFFF);
    QCOMPARE_COLOR(pixelAt(r.image, 11.5, 0), 0xFFFFFFFF);
    QCOMPARE_COLOR(pixelAt(r.image, 292.5, 0), 0xFFFFFFFF);
}

void TstRenderPixels::primaryButtonColours_data() {
    QTest::addColumn<int>("enable");
    QTest::addColumn<uint>("border");
    QTest::addColumn<uint>("text");
    QTest::newRow("enabled: blue") << 1 << 0xFF5562F2u << 0xFF5562F2u;
    QTest::newRow("disabled: grey") << 0 << overWhite(0x338F959E) << 0xFF8F959Eu;
}

// A type 3 button's border and label colour both follow its enable flag.
void TstRenderPixels::primaryButtonColours() {
    QFETCH(int, enable);
    QFETCH(uint, border);
    QFETCH(uint, text);
    const Rendered r =
        render(R"({"type":"button","param":{"list":[{"type":3,"text":"███","enable":)" +
               std::to_string(enable) + "}]}}");
    // Left border of the one button, halfway down.
    QCOMPARE_COLOR(pixelAt(r.image, 12.25, 20), border);
    QCOMPARE_COLOR(inkIn(r.image, QRectF(100, 10, 104, 20)), text);
}

void TstRenderPixels::radioMarks_data() {
    QTest::addColumn<QString>("radio");
    QTest::addColumn<uint>("ring");
    QTest::newRow("single selected: accent ring")
        << R"({"max":1,"list":[{"value":1}]})" << 0xFF5562F2u;
    QTest::newRow("single unselected: grey ring")
        << R"({"max":1,"list":[{"value":0}]})" << 0xFF8F959Eu;
    QTest::newRow("group selected: accent square")
        << R"({"max":2,"list":[{"value":1},{}]})" << 0xFF5562F2u;
}

void TstRenderPixels::radioMarks() {
    QFETCH(QString, radio);
    QFETCH(uint, ring);
    // The radio rows are complete param objects, so a single closing brace ends the block.
    const Rendered r = render(R"({"type":"radio","param":)" + radio.toStdString() + "}", 4.0);
    // Mark box at (12, 8); its shape starts 2 inside. Sample inside the ring's left edge.
    QCOMPARE_COLOR(pixelAt(r.image, 12 + 2 + 0.5, 8 + 10), ring);
}

// layout 1 with entries of type 2 makes PkRadioItem views. Sample points are offsets from each
// item's rootPos, so they follow the real layout; at ratio 2, x + 0.25 hits the item's left border
// column.
void TstRenderPixels::pkSelectedFrame() {
    const Rendered r = render(
        R"({"type":"radio","param":{"layout":1,"list":[{"type":2,"value":1,"data":{"text":"a"}},{"type":2,"data":{"text":"b"}}]}})",
        2.0);
    auto items = findViews<PkRadioItem>(*r.card.view);
    const QPointF a = items[0]->rootPos();
    const QPointF b = items[1]->rootPos();
    // Selected: blue border; inside, blue at 10 %.
    QCOMPARE_COLOR(pixelAt(r.image, a.x() + 0.25, a.y() + 60), 0xFF5562F2u);
    QCOMPARE_COLOR(pixelAt(r.image, a.x() + 60, a.y() + 120), overWhite(0x1A5562F2));
    // Unselected: red at 10 %, no border.
    QCOMPARE_COLOR(pixelAt(r.image, b.x() + 0.25, b.y() + 60), overWhite(0x1AF24848));
}

// Built by hand rather than through buildCard, so a TempWidgetConfig carrying a RadioConfig and a
// ButtonConfig can be passed in. The selected item gets the 20-square green Swatch, and the
// dropdown gets the 16-square red one as its arrow. The second radio item sits 36 lower, so its
// box centre is at (22, 54): white there, with the ring's colour 2.4 in from the box edge.
void TstRenderPixels::configuredMarksAndArrow() {
    auto radio = std::make_shared<RadioConfig>();
    radio->singleSelectedMark = [] { return std::make_shared<Swatch>(0xFF00AA00, 20); };
    auto button = std::make_shared<ButtonConfig>();
    button->dropdownConfig.arrowIconBuilder = [] {
        return std::make_shared<Swatch>(0xFFAA0000, 16);
    };
    auto config = std::make_shared<TempWidgetConfig>();
    config->radioConfig = radio;
    config->buttonConfig = button;
    auto node = JsonToNodeParser::instance().toNode(
        parseCardText(cardOf(R"({"type":"radio","param":{"list":[{"value":1},{"value":0}]}},)"
                             R"({"type":"dropdown","param":{"list":["a"]}})")),
        nullptr, config, true);
    CardViewPtr view = DynaWidgetVisitor::instance().visitNode(*node);
    const QImage img = renderCardImage(*view, 304, 4.0);
    // Selected: the configured mark fills the 20 x 20 box; unselected: the built-in ring.
    QCOMPARE_COLOR(pixelAt(img, 12 + 10, 8 + 10), 0xFF00AA00);
    QCOMPARE_COLOR(pixelAt(img, 12 + 10, 36 + 8 + 10), 0xFFFFFFFF);
    QCOMPARE_COLOR(pixelAt(img, 12 + 2.4, 36 + 8 + 10), 0xFF8F959E);
    // The arrow sits at the right of the field, inside its content padding.
    auto* dd = findView<DropdownButtonWidget>(*view);
    const QRectF field = dd->fieldRect().translated(dd->rootPos());
    QCOMPARE_COLOR(pixelAt(img, field.right() - 16 - 8, field.center().y()), 0xFFAA0000);
}

void TstRenderPixels::badge_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");
    QTest::addColumn<uint>("fill");
    QTest::newRow("running") << 1 << QStringLiteral("进行中") << overWhite(0x156179F2);
    QTest::newRow("ended") << 2 << QStringLiteral("已结束") << overWhite(0x158F959E);
    QTest::newRow("other") << 3 << QString() << 0u;
}

// Status 1 or 2 shows a label over a translucent fill, and any other status shows no label, so the
// test stops there. The badge's right edge is 304 - 12 - 4 = 288, and its fill is sampled 1 inside
// its top-left corner.
void TstRenderPixels::badge() {
    QFETCH(int, status);
    QFETCH(QString, text);
    QFETCH(uint, fill);
    const Rendered r = render(R"({"type":"ic_title","param":{"text":"t","status":)" +
                              std::to_string(status) + "}}");
    auto& title = blockAs<IconTitleWidget>(r.card);
    QCOMPARE(title.badgeText(), text);
    if (text.isEmpty())
        return;
    const QRectF badge = title.badgeRect();
    // At the right end of the row, with its 4 of outer margin.
    QCOMPARE(badge.right(), 304 - 12 - 4.0);
    QCOMPARE_COLOR(pixelAt(r.image, badge.left() + 1, badge.top() + 1), fill);
}

QTEST_MAIN(TstRenderPixels)
#include "tst_render_pixels.moc"
