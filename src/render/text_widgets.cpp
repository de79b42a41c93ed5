/*
 * Card blocks that show text: plain text, a label and value hint row, columns of short entries,
 * title and text rows, a bold content paragraph, and a vote option with its count and progress
 * bar. Each widget builds its TextBlocks once in the constructor from its data. doLayout() lays
 * them out for the block width, stores rectangles relative to the block and returns the size. The
 * paint methods translate those stored rectangles by the rectangle they receive, so a layout must
 * run before painting. formatOneDecimal and getRatio produce the one-decimal percentage that the
 * vote count shows.
 */
#include "render/text_widgets.h"

#include "render/loading_image.h"
#include "render/painting.h"

#include <QPainter>

#include <cmath>

namespace {

// QString::fromStdString reads the bytes as UTF-8.
QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

void fillWhite(QPainter& p, const QRectF& r) {
    painting::fillBlock(p, r, style::white);
}

} // namespace

// Rounds to one decimal with halves away from zero: 12.345 gives "12.3", 0.25 gives "0.3" and
// -1.25 gives "-1.3". NaN and infinities give "0.0".
QString formatOneDecimal(double value) {
    if (!std::isfinite(value))
        return QStringLiteral("0.0");
    // value * 10 is exact in long double, so roundl sees the true tie cases and rounds
    // them away from zero.
    const long double tenths = roundl(static_cast<long double>(value) * 10.0L);
    // Larger tenths are left to the general number formatter instead of being converted to long
    // long.
    if (fabsl(tenths) > 9.0e17L)
        return QString::number(double(tenths / 10.0L), 'f', 1);
    const long long t = static_cast<long long>(tenths);
    // Digits come from the absolute value, so a value that rounds to zero, such as -0.04, prints
    // as "0.0" with no minus sign.
    const long long whole = (t < 0 ? -t : t) / 10;
    const long long digit = (t < 0 ? -t : t) % 10;
    return QStringLiteral("%1%2.%3")
        .arg(t < 0 ? QStringLiteral("-") : QString())
        .arg(whole)
        .arg(digit);
}

// ratio is a fraction: 0.4567 becomes 45.67, formatted as "45.7%".
QString getRatio(double ratio) {
    return formatOneDecimal(ratio * 100) + QLatin1Char('%');
}

// ---- TextWidget -------------------------------------------------------------------------

TextWidget::TextWidget(std::shared_ptr<TextData> data, std::shared_ptr<TempWidgetConfig> config)
    : BlockView(std::move(config)), m_data(std::move(data)),
      m_text(qs(m_data->text),
             style::textBody.withColor(m_data->type != 0 ? style::grey : style::bodyText),
             m_data->line != 0 ? style::textMaxLinesCut : style::textMaxLines) {}

// The constructor picked grey for a nonzero type and a one-line limit for a nonzero line, with cut
// lines dropped rather than elided. The height is the wrapped text plus textPadding's top and
// bottom. A width under 24 gives a negative text width, which TextBlock::layout treats as 0.
QSizeF TextWidget::doLayout(double availableWidth) {
    const double w = blockWidth(availableWidth);
    const auto& pad = style::textPadding;
    return QSizeF(w, m_text.layout(w - pad.horizontal()) + pad.vertical());
}

void TextWidget::paintBackground(QPainter& p, const QRectF& rect) {
    fillWhite(p, rect);
    m_text.paint(p, rect.topLeft() + QPointF(style::textPadding.left, style::textPadding.top));
}

// ---- HintTextWidget ---------------------------------------------------------------------

HintTextWidget::HintTextWidget(std::shared_ptr<HintTextData> data,
                               std::shared_ptr<TempWidgetConfig> config)
    : BlockView(std::move(config)), m_data(std::move(data)),
      m_label(qs(m_data->title), style::hintText, 1, TextBlock::Overflow::Clip,
              TextBlock::Wrap::None),
      m_value(qs(m_data->text), style::hintText, 1, TextBlock::Overflow::Ellipsis) {}

// The label gets its natural width, capped at the row. The value fills what remains after
// hintTextGap, is right-aligned and ends in an ellipsis when too long. For a row of 280 and a
// label of 60, the value area is 204 wide starting at 76, and a value 100 wide is placed from 12 +
// 280 - 100 = 192.
QSizeF HintTextWidget::doLayout(double availableWidth) {
    const double w = blockWidth(availableWidth);
    const auto& pad = style::hintTextPadding;
    const double rowW = std::max(0.0, w - pad.horizontal());
    m_label.layout(rowW);
    const double labelW = std::min(m_label.width(), rowW);
    const double valueX = labelW + style::hintTextGap;
    const double valueW = std::max(0.0, rowW - valueX);
    m_value.layout(valueW);
    // Both items are centred vertically on the taller of the two.
    const double rowH = std::max(m_label.height(), m_value.height());
    m_labelRect =
        QRectF(pad.left, pad.top + (rowH - m_label.height()) / 2, labelW, m_label.height());
    const double shownValueW = std::min(m_value.width(), valueW);
    m_valueRect = QRectF(pad.left + rowW - shownValueW, pad.top + (rowH - m_value.height()) / 2,
                         shownValueW, m_value.height());
    // When the label leaves no room, the value rect is nulled and paintBackground skips the value.
    if (valueW <= 0)
        m_valueRect = QRectF();
    return QSizeF(w, rowH + pad.vertical());
}

void HintTextWidget::paintBackground(QPainter& p, const QRectF& rect) {
    fillWhite(p, rect);
    p.save();
    // The label never wraps, so it is clipped to its capped width.
    p.setClipRect(m_labelRect.translated(rect.topLeft()));
    m_label.paint(p, rect.topLeft() + m_labelRect.topLeft());
    p.restore();
    if (!m_valueRect.isNull())
        m_value.paint(p, rect.topLeft() + m_valueRect.topLeft());
}

// ---- MultiTextWidget --------------------------------------------------------------------

MultiTextWidget::MultiTextWidget(std::shared_ptr<MultiTextData> data,
                                 std::shared_ptr<TempWidgetConfig> config)
    : BlockView(std::move(config)), m_data(std::move(data)) {
    m_columns.reserve(m_data->list.size());
    // Each entry is one unwrapped line, bold when its type is nonzero.
    for (const auto& col : m_data->list) {
        Column c;
        c.entries.reserve(col.list.size());
        for (const auto& e : col.list)
            c.entries.emplace_back(
                qs(e.text),
                style::baseTextStyle.withWeight(e.type != 0 ? style::multiTextBoldWeight : 400), 1,
                TextBlock::Overflow::Clip, TextBlock::Wrap::None);
        m_columns.push_back(std::move(c));
    }
}

// Columns share the width equally: 304 split into two gives 152 each, and 128 for text after
// padding. A column's height is its padding plus each entry's height and gap, with the gap counted
// after the last entry too. The row takes the tallest column, and shorter columns are centred
// vertically. With no columns the block has zero height.
QSizeF MultiTextWidget::doLayout(double availableWidth) {
    const double w = blockWidth(availableWidth);
    if (m_columns.empty())
        return QSizeF(w, 0);
    const auto& pad = style::multiTextColumnPadding;
    const double colW = w / double(m_columns.size());
    std::vector<double> heights;
    double rowH = 0;
    for (auto& c : m_columns) {
        double h = pad.vertical();
        for (auto& e : c.entries)
            h += e.layout(colW - pad.horizontal()) + style::multiTextEntryGap;
        heights.push_back(h);
        rowH = std::max(rowH, h);
    }
    for (size_t i = 0; i < m_columns.size(); ++i)
        m_columns[i].rect = QRectF(colW * double(i), (rowH - heights[i]) / 2, colW, heights[i]);
    return QSizeF(w, rowH);
}

void MultiTextWidget::paintBackground(QPainter& p, const QRectF& rect) {
    fillWhite(p, rect);
    const auto& pad = style::multiTextColumnPadding;
    for (const auto& c : m_columns) {
        const QRectF col = c.rect.translated(rect.topLeft());
        // Each entry is cut off at its column's padded edge.
        p.save();
        p.setClipRect(QRectF(col.left() + pad.left, col.top(),
                             std::max(0.0, col.width() - pad.horizontal()), col.height()));
        double y = col.top() + pad.top;
        for (const auto& e : c.entries) {
            e.paint(p, QPointF(col.left() + pad.left, y));
            // Entries advance by the same step as in doLayout, so the drawing matches the measured
            // heights.
            y += e.height() + style::multiTextEntryGap;
        }
        p.restore();
    }
}

// ---- TitleTextWidget --------------------------------------------------------------------

TitleTextWidget::TitleTextWidget(std::shared_ptr<TitleTextData> data,
                                 std::shared_ptr<TempWidgetConfig> config)
    : BlockView(std::move(config)), m_data(std::move(data)) {
    m_rows.reserve(m_data->list.size());
    for (const auto& d : m_data->list) {
        // The title is one unwrapped line, grey when its type is 1; the text is one line ending in
        // an ellipsis.
        Row r;
        r.title = TextBlock(
            qs(d.title),
            style::baseTextStyle.withColor(d.type == 1 ? style::grey : style::primaryText), 1,
            TextBlock::Overflow::Clip, TextBlock::Wrap::None);
        r.text = TextBlock(qs(d.text), style::baseTextStyle, 1, TextBlock::Overflow::Ellipsis);
        m_rows.push_back(std::move(r));
    }
}

// Rows stack from the top. The title takes its natural width up to the inner width, and the text
// gets the remainder: a width of 304 gives 280 inside, so an 80-wide title leaves 200 for the
// text.
QSizeF TitleTextWidget::doLayout(double availableWidth) {
    const double w = blockWidth(availableWidth);
    double y = 0;
    const size_t n = m_rows.size();
    for (size_t i = 0; i < n; ++i) {
        Row& r = m_rows[i];
        const double top = i == 0 ? style::titleTextFirstTop : style::titleTextOtherTop;
        const double bottom = i + 1 == n ? style::titleTextLastBottom : style::titleTextOtherBottom;
        const double innerW = std::max(0.0, w - 2 * style::titleTextSide);
        r.title.layout(innerW);
        r.titleShown = std::min(r.title.width(), innerW);
        const double textW = std::max(0.0, innerW - r.titleShown);
        r.text.layout(textW);
        // The row's content height is the taller of its two texts; paintBackground centres each of
        // them in it.
        const double h = std::max(r.title.height(), r.text.height());
        r.rect = QRectF(0, y, w, top + h + bottom);
        r.content = QRectF(style::titleTextSide, y + top, innerW, h);
        y += r.rect.height();
    }
    return QSizeF(w, y);
}

void TitleTextWidget::paintBackground(QPainter& p, const QRectF& rect) {
    for (const auto& r : m_rows) {
        const QRectF row = r.rect.translated(rect.topLeft());
        // Only the rows are filled; they stack without gaps, so together they cover the block's
        // laid-out height.
        fillWhite(p, row);
        const QRectF c = r.content.translated(rect.topLeft());
        p.save();
        // The title is clipped to titleShown so that an unwrapped title never runs under the text.
        p.setClipRect(QRectF(c.left(), c.top(), r.titleShown, c.height()));
        r.title.paint(p, QPointF(c.left(), c.top() + (c.height() - r.title.height()) / 2));
        p.restore();
        // The text is drawn only when the title leaves room beside it.
        if (c.width() > r.titleShown)
            r.text.paint(
                p, QPointF(c.left() + r.titleShown, c.top() + (c.height() - r.text.height()) / 2));
    }
}

// ---- ContentTextWidget ------------------------------------------------------------------

ContentTextWidget::ContentTextWidget(std::shared_ptr<ContentTextData> data,
                                     std::shared_ptr<TempWidgetConfig> config)
    : BlockView(std::move(config)), m_data(std::move(data)),
      m_text(qs(m_data->text),
             m_data->type != 0 ? style::contentTextSmall : style::contentTextLarge) {}

// The data's type picks the text style and the padding together: nonzero gives 14 px bold with 8
// on top, zero gives 16 px bold with 4.
style::Insets ContentTextWidget::padding() const {
    return m_data->type != 0 ? style::contentTextPaddingSmall : style::contentTextPaddingLarge;
}

// No line limit is set, so the height grows with the text.
QSizeF ContentTextWidget::doLayout(double availableWidth) {
    const double w = blockWidth(availableWidth);
    const style::Insets pad = padding();
    return QSizeF(w, m_text.layout(w - pad.horizontal()) + pad.vertical());
}

void ContentTextWidget::paintBackground(QPainter& p, const QRectF& rect) {
    fillWhite(p, rect);
    const style::Insets pad = padding();
    m_text.paint(p, rect.topLeft() + QPointF(pad.left, pad.top));
}

// ---- VoteTextWidget ---------------------------------------------------------------------

VoteTextWidget::VoteTextWidget(std::shared_ptr<VoteTextData> data,
                               std::shared_ptr<TempWidgetConfig> config)
    : BlockView(std::move(config)), m_data(std::move(data)) {
    // One colour serves the prefix, the option text and the count; paintForeground makes the same
    // choice for the bar fill.
    const QRgb color = isSelect() ? style::accent : style::grey;
    m_pre =
        TextBlock(qs(m_data->pre.value_or(std::string())), style::baseTextStyle.withColor(color), 1,
                  TextBlock::Overflow::Clip, TextBlock::Wrap::None);
    // breakWord lets the option text wrap between any two characters, not only at spaces.
    m_text = TextBlock(breakWord(qs(m_data->text)), style::baseTextStyle.withColor(color));
    m_count = TextBlock(
        QString::number(m_data->total) + QString::fromUtf8(style::voteCountUnit) + getRatio(),
        style::voteTextCount.withColor(color), 1, TextBlock::Overflow::Clip, TextBlock::Wrap::None);
    // The image is the block's only child, so doLayout reads "has children" as "has image" and
    // addresses it as index 0. The size hint is 48 times the whole part of the pixel ratio: 1.5
    // gives 48 and 2 gives 96.
    const std::string image = m_data->image.value_or(std::string());
    if (!image.empty()) {
        addChild(std::make_shared<LoadingImage>(
            qs(image),
            [](double dpr) {
                // Below 1 the integer part would be 0, which is no usable hint.
                return int(style::voteTextImageSize * std::max(1.0, std::floor(dpr)));
            },
            style::voteTextImageSize, style::voteTextImageSize, LoadingImage::Fit::Cover,
            style::voteTextImageRadius, nullptr, style::imageSpinnerStroke));
    }
}

// The :: qualifier calls the free getRatio rather than this member.
QString VoteTextWidget::getRatio() const {
    return ::getRatio(m_data->ratio);
}

// The header row appears when any of the prefix, the image or the option text is present;
// otherwise only the count and the bar remain.
bool VoteTextWidget::showHeader() const {
    return !m_data->pre.value_or(std::string()).empty() ||
           !m_data->image.value_or(std::string()).empty() || !m_data->text.empty();
}

double VoteTextWidget::fillWidth() const {
    const double r = std::isfinite(m_data->ratio) ? m_data->ratio : 0.0;
    return std::clamp(m_barRect.width() * r, 0.0, m_barRect.width());
}

// Without a header the height is 0 + 13.75 for the count line (11 x 1.25) + 3 gap + 4 bar + 14
// bottom = 34.75. With a header, the row of prefix box, image and text comes first, padded by 8
// above and below.
QSizeF VoteTextWidget::doLayout(double availableWidth) {
    const double w = blockWidth(availableWidth);
    const auto& pad = style::voteTextPadding;
    const double innerW = std::max(0.0, w - pad.horizontal());
    double y = pad.top;
    const bool hasPre = !m_pre.text().isEmpty();
    const bool hasImage = !children().empty();
    const bool hasText = !m_data->text.empty();
    if (showHeader()) {
        const auto& hp = style::voteTextHeaderPadding;
        double x = pad.left;
        double rowH = 0;
        if (hasPre) {
            m_pre.layout(style::voteTextPreWidth);
            m_preRect = QRectF(x, 0, style::voteTextPreWidth, m_pre.height());
            x += style::voteTextPreWidth;
            rowH = std::max(rowH, m_pre.height());
        }
        QRectF imageRect;
        if (hasImage) {
            // The 5 gap applies only when a prefix precedes the image; likewise the 12 gap before
            // the text applies only after an image.
            x += hasPre ? style::voteTextImageGapAfterPre : 0;
            children()[0].view->layout(style::voteTextImageSize);
            imageRect = QRectF(x, 0, style::voteTextImageSize, style::voteTextImageSize);
            x += style::voteTextImageSize;
            rowH = std::max(rowH, style::voteTextImageSize);
        }
        if (hasText) {
            x += hasImage ? style::voteTextTextGapAfterImage : 0;
            // The text runs to the inner right edge, clamped to 0 when earlier items already fill
            // the row.
            const double tw = std::max(0.0, pad.left + innerW - x);
            m_text.layout(tw);
            m_textRect = QRectF(x, 0, tw, m_text.height());
            rowH = std::max(rowH, m_text.height());
        }
        const double rowTop = y + hp.top;
        // Items are centred on the row's middle.
        m_preRect.moveTop(rowTop + (rowH - m_preRect.height()) / 2);
        m_textRect.moveTop(rowTop + (rowH - m_textRect.height()) / 2);
        if (hasImage)
            setChildPos(0, QPointF(imageRect.left(), rowTop + (rowH - imageRect.height()) / 2));
        // Header height is the header padding of 8 + 8 plus the tallest item in the row.
        m_headerRect = QRectF(pad.left, y, innerW, hp.vertical() + rowH);
        y += m_headerRect.height();
    } else {
        m_headerRect = QRectF();
    }
    m_count.layout(innerW);
    m_countRect = QRectF(pad.left, y, innerW, m_count.height());
    y += m_count.height() + style::voteTextBarGap;
    m_barRect = QRectF(pad.left, y, innerW, style::voteTextBarHeight);
    y += style::voteTextBarHeight + pad.bottom;
    return QSizeF(w, y);
}

void VoteTextWidget::paintBackground(QPainter& p, const QRectF& rect) {
    fillWhite(p, rect);
    const QPointF o = rect.topLeft();
    if (showHeader()) {
        if (!m_pre.text().isEmpty()) {
            // Right-aligned in its 18-wide box.
            const QRectF r = m_preRect.translated(o);
            p.save();
            p.setClipRect(r);
            // Right-aligned when the prefix fits its box; otherwise it starts at the left edge and
            // the clip cuts off the rest.
            const double x = m_pre.width() <= r.width() ? r.right() - m_pre.width() : r.left();
            m_pre.paint(p, QPointF(x, r.top()));
            p.restore();
        }
        if (!m_data->text.empty())
            m_text.paint(p, m_textRect.translated(o).topLeft());
    }
    p.save();
    // The count never wraps, so it is clipped to its row.
    p.setClipRect(m_countRect.translated(o));
    m_count.paint(p, m_countRect.translated(o).topLeft());
    p.restore();
}

// The track is painted across the whole bar first, and the fill over it. Antialiasing is set
// inside save/restore, so it does not carry over to later painting.
void VoteTextWidget::paintForeground(QPainter& p, const QRectF& rect) {
    const QRectF bar = m_barRect.translated(rect.topLeft());
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    painting::fill(p, bar, style::grey20, style::voteTextBarRadius);
    const double fw = fillWidth();
    if (fw > 0)
        painting::fill(p, QRectF(bar.topLeft(), QSizeF(fw, bar.height())),
                       isSelect() ? style::accent : style::grey, style::voteTextBarRadius);
    p.restore();
}
