/*
 * Lays out and paints three heading blocks: a plain title, an icon title with an optional status
 * badge that may sit on a coloured band, and a vote title on a band. Each constructor builds the
 * TextBlocks from the card data. Each doLayout stores rectangles relative to the view's own
 * origin, and the paint methods shift them by the paint rect's top-left, so painting depends on an
 * earlier doLayout. Colours come either from JSON integers through low32 or from style::bandFor
 * keyed on the data's bg value.
 */
#include "render/title_widgets.h"

#include "render/loading_image.h"
#include "render/painting.h"

#include <QLinearGradient>
#include <QPainter>

#include <cmath>

namespace {

// Colours are ARGB values held in JSON integers; only the low 32 bits count.
QRgb low32(std::int64_t v) {
    // Casting to unsigned keeps the low 32 bits even of negative values, so -1 becomes 0xFFFFFFFF,
    // and bits above the 32nd are dropped.
    return QRgb(std::uint64_t(v) & 0xFFFFFFFFu);
}

} // namespace

// ---- TitleWidget ------------------------------------------------------------------------

TitleWidget::TitleWidget(std::shared_ptr<TitleData> data, std::shared_ptr<TempWidgetConfig> config)
    : BlockView(std::move(config)), m_data(std::move(data)),
      m_text(QString::fromStdString(m_data->text), style::titleText) {}

QSizeF TitleWidget::doLayout(double availableWidth) {
    const double w = blockWidth(availableWidth);
    const auto& pad = style::titlePadding;
    // Height is the text's laid-out height at the padded width plus the vertical padding. If, for
    // example, text 20 high meets padding of 8 top and 8 bottom, h is 36, and titleMinHeight
    // applies when it is larger.
    const double h = m_text.layout(w - pad.horizontal()) + pad.vertical();
    return QSizeF(w, std::max(style::titleMinHeight, h));
}

void TitleWidget::paintBackground(QPainter& p, const QRectF& rect) {
    painting::fillBlock(p, rect, style::white, style::titleTopRadius);
    p.save();
    // Clipping keeps text that overflows the block from painting outside it.
    p.setClipRect(rect);
    m_text.paint(p, rect.topLeft() + QPointF(style::titlePadding.left, style::titlePadding.top));
    p.restore();
}

// ---- IconTitleWidget --------------------------------------------------------------------

IconTitleWidget::IconTitleWidget(std::shared_ptr<IconTitleData> data,
                                 std::shared_ptr<TempWidgetConfig> config)
    : BlockView(std::move(config)), m_data(std::move(data)) {
    // textColor() reads m_data, which the initialiser list has already set. A "line" of 0 picks
    // iconTitleMaxLines and any other value picks iconTitleMaxLinesCut, with extra text cut to an
    // ellipsis.
    m_text =
        TextBlock(QString::fromStdString(m_data->text), style::iconTitleText.withColor(textColor()),
                  m_data->line == 0 ? style::iconTitleMaxLines : style::iconTitleMaxLinesCut,
                  TextBlock::Overflow::Ellipsis);
    // Only status 1 or 2 gives a badge. For any other status m_badgeFill stays 0, and layout,
    // painting and badgeText() all treat a zero fill as having no badge.
    if (m_data->status == 1) {
        m_badge = TextBlock(QString::fromUtf8(style::badgeRunningText),
                            style::badgeText.withColor(style::badgeRunningColor), 1,
                            TextBlock::Overflow::Clip, TextBlock::Wrap::None);
        m_badgeColor = style::badgeRunningColor;
        m_badgeFill = style::badgeRunningFill;
    } else if (m_data->status == 2) {
        m_badge = TextBlock(QString::fromUtf8(style::badgeEndedText),
                            style::badgeText.withColor(style::badgeEndedColor), 1,
                            TextBlock::Overflow::Clip, TextBlock::Wrap::None);
        m_badgeColor = style::badgeEndedColor;
        m_badgeFill = style::badgeEndedFill;
    }
    // The icon is the only child, so doLayout reaches it as children()[0]. The size callback asks
    // for side × dpr pixels, treating dpr below 1 as 1 and rounding up: a side of 20 at dpr 1.5
    // requests 30.
    if (hasIcon()) {
        const double side = style::iconTitleIconSize;
        addChild(std::make_shared<LoadingImage>(
            QString::fromStdString(m_data->icon),
            [side](double dpr) { return int(std::ceil(side * std::max(1.0, dpr))); }, side, side,
            LoadingImage::Fit::Contain, 0, nullptr, style::imageSpinnerStroke));
    }
}

QString IconTitleWidget::badgeText() const {
    return m_badgeFill ? m_badge.text() : QString();
}

QRgb IconTitleWidget::textColor() const {
    // A nonzero hex value overrides the band's text colour. A value of 0 counts as unset.
    if (m_data->textColorHex && *m_data->textColorHex != 0)
        return low32(*m_data->textColorHex);
    return style::bandFor(m_data->bg).text;
}

std::pair<QRgb, QRgb> IconTitleWidget::bgColors() const {
    // One explicit colour is returned as both ends, so the gradient paints flat.
    if (m_data->bgColorHex && *m_data->bgColorHex != 0) {
        const QRgb c = low32(*m_data->bgColorHex);
        return {c, c};
    }
    const style::Band b = style::bandFor(m_data->bg);
    return {b.left, b.right};
}

QSizeF IconTitleWidget::doLayout(double availableWidth) {
    const double w = blockWidth(availableWidth);
    const auto& pad = style::iconTitlePadding;
    const double rowW = std::max(0.0, w - pad.horizontal());
    double x = pad.left;
    double rowH = 0;
    if (hasIcon()) {
        // The icon gets its fixed square size at the padded top-left, and the text starts after
        // the icon plus the gap.
        children()[0].view->layout(style::iconTitleIconSize);
        setChildPos(0, QPointF(x, pad.top));
        x += style::iconTitleIconSize + style::iconTitleIconGap;
        rowH = style::iconTitleIconSize;
    }
    double badgeW = 0;
    double badgeH = 0;
    if (m_badgeFill) {
        // A huge width lets the single unwrapped badge line take its natural width.
        m_badge.layout(1e6);
        const auto& bp = style::badgePadding;
        const auto& bm = style::badgeMargin;
        // The reserved width includes the badge margins, but m_badgeRect below holds only the
        // padded box.
        badgeW = m_badge.width() + bp.horizontal() + bm.horizontal();
        badgeH = m_badge.height() + bp.vertical() + bm.vertical();
    }
    // pad.left + rowW is the padded row's right edge. With w 300, side padding 12 each, and x 40
    // after the icon, rowW is 276, and a badge of 50 leaves 12 + 276 − 40 − 50 = 198. The result
    // is clamped at 0.
    const double textW = std::max(0.0, pad.left + rowW - x - badgeW);
    const double textH = m_text.layout(textW);
    m_textRect = QRectF(x, pad.top, textW, textH);
    if (m_badgeFill) {
        const auto& bp = style::badgePadding;
        const auto& bm = style::badgeMargin;
        // The text box takes all remaining width, so the badge sits at the right end of the row,
        // inside its margins.
        m_badgeRect = QRectF(x + textW + bm.left, pad.top + bm.top,
                             m_badge.width() + bp.horizontal(), m_badge.height() + bp.vertical());
    } else {
        m_badgeRect = QRectF();
    }
    // The row is as tall as the tallest of the icon, the text and the badge with its margins.
    rowH = std::max({rowH, textH, badgeH});
    const double blockH = pad.vertical() + rowH;
    m_bandRect = QRectF(0, 0, w, blockH);
    // m_bandRect excludes the strip. Only the band variant adds iconBgTitleStrip below the block.
    return QSizeF(w, blockH + (isBand() ? style::iconBgTitleStrip : 0));
}

void IconTitleWidget::paintBackground(QPainter& p, const QRectF& rect) {
    const QRectF block = m_bandRect.translated(rect.topLeft());
    if (isBand()) {
        const auto [left, right] = bgColors();
        // The band lies on white, so a translucent colour looks as it does in the client.
        painting::fillBlock(p, block, style::white);
        // The band gradient runs from bgColors().first to second, drawn over the white fill.
        painting::fillBlockGradient(p, block, left, right);
        // Fills the strip from the band's bottom to the view's bottom in white.
        painting::fillBlock(
            p, QRectF(rect.left(), block.bottom(), rect.width(), rect.bottom() - block.bottom()),
            style::white);
    } else {
        painting::fillBlock(p, rect, style::white);
    }
}

void IconTitleWidget::paintForeground(QPainter& p, const QRectF& rect) {
    p.save();
    // Clipping to the band keeps text and badge out of the strip below it.
    p.setClipRect(m_bandRect.translated(rect.topLeft()));
    m_text.paint(p, rect.topLeft() + m_textRect.topLeft());
    if (m_badgeFill) {
        const QRectF b = m_badgeRect.translated(rect.topLeft());
        p.fillRect(b, QColor::fromRgba(m_badgeFill));
        m_badge.paint(p, b.topLeft() + QPointF(style::badgePadding.left, style::badgePadding.top));
    }
    p.restore();
}

// ---- VoteTitleWidget --------------------------------------------------------------------

VoteTitleWidget::VoteTitleWidget(std::shared_ptr<VoteTitleData> data,
                                 std::shared_ptr<TempWidgetConfig> config)
    : BlockView(std::move(config)), m_data(std::move(data)) {
    // One colour serves the title, the mode text and the separator bar painted later.
    const QRgb color = textColor();
    m_text = TextBlock(QString::fromStdString(m_data->text), style::voteTitleText.withColor(color),
                       1, TextBlock::Overflow::Clip, TextBlock::Wrap::None);
    // type 1 shows the multiple-choice label, and any other type shows the single-choice label.
    m_mode = TextBlock(
        QString::fromUtf8(m_data->type == 1 ? style::voteModeMultiple : style::voteModeSingle),
        style::voteTitleModeText.withColor(color), 1, TextBlock::Overflow::Clip,
        TextBlock::Wrap::None);
}

QRgb VoteTitleWidget::textColor() const {
    return style::bandFor(m_data->bg).text;
}

std::pair<QRgb, QRgb> VoteTitleWidget::bgColors() const {
    const style::Band b = style::bandFor(m_data->bg);
    return {b.left, b.right};
}

QSizeF VoteTitleWidget::doLayout(double availableWidth) {
    const double w = blockWidth(availableWidth);
    const auto& pad = style::voteTitlePadding;
    // Both are single unwrapped lines laid out at full width. The clip in paintBackground cuts
    // them at the padded right edge.
    m_text.layout(w);
    m_mode.layout(w);
    // The row fits the tallest of text, separator and mode, and each is centred in it when
    // painted.
    m_rowH = std::max({m_text.height(), style::voteTitleSeparatorHeight, m_mode.height()});
    m_rowY = pad.top;
    const double blockH = pad.vertical() + m_rowH;
    m_bandRect = QRectF(0, 0, w, blockH);
    // The vote title always adds a white strip under its band.
    return QSizeF(w, blockH + style::voteTitleStrip);
}

void VoteTitleWidget::paintBackground(QPainter& p, const QRectF& rect) {
    const QRectF block = m_bandRect.translated(rect.topLeft());
    const double r = style::voteTitleTopRadius;
    const auto [left, right] = bgColors();
    // White goes under the gradient with the same top radius, so translucent band colours blend
    // against white.
    painting::fillBlock(p, block, style::white, r);
    painting::fillBlockGradient(p, block, left, right, r);
    painting::fillBlock(p, QRectF(rect.left(), block.bottom(), rect.width(), style::voteTitleStrip),
                        style::white);

    // One row, vertically centred, cut off at the right of the padded area.
    const auto& pad = style::voteTitlePadding;
    p.save();
    p.setClipRect(QRectF(block.left() + pad.left, block.top(),
                         std::max(0.0, block.width() - pad.horizontal()), block.height()));
    // x advances across text, margin, separator, margin and mode. Each item is centred as rowTop +
    // (m_rowH − h)/2, so text 18 high in a 24 row sits 3 down.
    double x = block.left() + pad.left;
    const double rowTop = block.top() + m_rowY;
    m_text.paint(p, QPointF(x, rowTop + (m_rowH - m_text.height()) / 2));
    x += m_text.width() + style::voteTitleSeparatorMargin;
    p.fillRect(QRectF(x, rowTop + (m_rowH - style::voteTitleSeparatorHeight) / 2,
                      style::voteTitleSeparatorWidth, style::voteTitleSeparatorHeight),
               QColor::fromRgba(textColor()));
    x += style::voteTitleSeparatorWidth + style::voteTitleSeparatorMargin;
    m_mode.paint(p, QPointF(x, rowTop + (m_rowH - m_mode.height()) / 2));
    p.restore();
}
