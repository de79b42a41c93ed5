/*
 * Builds and paints a radio option group from a RadioData record, with a selection mark and, for
 * vote-style options, a share bar. RadioWidget::create constructs the group and then calls build,
 * which reads the record's selection into m_selectSet and wraps the option list in a tap-absorbing
 * view, a form-enabled view, or nothing. buildRadio makes one item view per list entry, chosen by
 * its type, inside a row or column container. A tap goes from an item (or its mark) to
 * RadioWidget::onValueChange, which applies the single- or multi-select rules to the list values
 * and m_selectSet. refresh then has every live item re-read its entry through syncFromRecord. The
 * list values and m_selectSet are the shared state, and the item views hold only weak links back
 * to the group.
 */
#include "render/radio_widget.h"

#include "card/node_controller.h"
#include "render/card_fonts.h"
#include "render/loading_image.h"
#include "render/painting.h"
#include "render/style.h"
#include "render/text_widgets.h"
#include "render/widget_config.h"

#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>

namespace {

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

// Returns an empty string when the option has no type data, so callers can concatenate the result
// without a null check.
std::string typeText(const RadioDetail& d) {
    return d.data ? d.data->text : std::string();
}

// The Material check glyph, in its 24 x 24 design box.
QPainterPath checkGlyph(const QRectF& box) {
    QPainterPath path;
    // Scales the 24-unit design box to the given box, using its width for both axes. For a 12-wide
    // box s is 0.5, so the first point (9, 16.17) lands at left+4.5, top+8.085.
    const double s = box.width() / 24.0;
    auto pt = [&](double x, double y) { return QPointF(box.left() + x * s, box.top() + y * s); };
    path.moveTo(pt(9, 16.17));
    path.lineTo(pt(4.83, 12));
    path.lineTo(pt(3.41, 13.41));
    path.lineTo(pt(9, 19));
    path.lineTo(pt(21, 7));
    path.lineTo(pt(19.59, 5.59));
    path.closeSubpath();
    return path;
}

// Keeps one renderer per colour for the life of the process. A null result for a missing or
// invalid asset is cached too, so the lookup is tried only once and paintCheck falls back to
// drawing the check itself.
QSvgRenderer* checkRenderer(bool blue) {
    static QHash<bool, QSvgRenderer*> cache;
    if (auto it = cache.constFind(blue); it != cache.constEnd())
        return *it;
    QSvgRenderer* r = nullptr;
    const QString path =
        assetFilePath(QLatin1String(blue ? style::checkBlueAsset : style::checkRedAsset));
    if (!path.isEmpty()) {
        // Lives as long as the process, like the other shared picture objects.
        r = new QSvgRenderer(path);
        if (!r->isValid()) {
            delete r;
            r = nullptr;
        }
    }
    cache.insert(blue, r);
    return r;
}

// Swallows every tap inside it ("enable": 0).
class AbsorbView final : public CardView {
public:
    // Wraps exactly one child. Layout and hit testing both assume that single child.
    explicit AbsorbView(CardViewPtr child) { addChild(std::move(child)); }
    const char* viewName() const override { return "AbsorbPointer"; }
    // Returning null means no view below this one is found for a tap, so the whole subtree stops
    // responding.
    CardView* hitTest(QPointF) override { return nullptr; }

protected:
    // Lays the child out at the full width at the origin and takes its size.
    QSizeF doLayout(double w) override {
        const double h = children()[0].view->layout(w);
        setChildPos(0, QPointF());
        return QSizeF(children()[0].view->width(), h);
    }
};

// The options laid out in a row (layout 1) or stacked.
class RadioItemsView final : public CardView {
public:
    RadioItemsView(std::vector<CardViewPtr> items, bool horizontal, double cardWidth)
        : m_horizontal(horizontal), m_cardWidth(cardWidth) {
        for (auto& i : items)
            addChild(std::move(i));
        // Only stacked children are placed at increasing y, so the flag is set for the column
        // alone.
        setChildrenSortedByY(!horizontal);
    }
    const char* viewName() const override { return m_horizontal ? "RadioRow" : "RadioColumn"; }

protected:
    QSizeF doLayout(double available) override {
        // Never wider than the card or narrower than 0. With 400 available and a card width of
        // 360, the options get 360.
        const double w = std::max(0.0, std::min(m_cardWidth, available));
        const size_t n = children().size();
        if (!m_horizontal) {
            double y = 0;
            for (size_t i = 0; i < n; ++i) {
                const double h = children()[i].view->layout(w);
                setChildPos(i, QPointF(0, y));
                y += h;
            }
            return QSizeF(w, y);
        }
        // Each option gets an equal slot, and an empty list gives a slot of 0 instead of a
        // division by zero. For w 360 and 3 options each slot is 120. The first and last slots use
        // the outer side padding on their outer edge and the inner padding elsewhere.
        const double slot = n ? w / double(n) : 0;
        double rowH = 0;
        for (size_t i = 0; i < n; ++i) {
            const double left = i == 0 ? style::radioRowSideOuter : style::radioRowSideInner;
            const double right = i + 1 == n ? style::radioRowSideOuter : style::radioRowSideInner;
            // The child's width is the slot less both side paddings, clamped at 0 when the padding
            // exceeds the slot.
            const double h = children()[i].view->layout(std::max(0.0, slot - left - right));
            setChildPos(i, QPointF(slot * double(i) + left, style::radioRowVertical));
            rowH = std::max(rowH, h);
        }
        // The row is as tall as its tallest option, plus the vertical padding above and below.
        return QSizeF(w, rowH + 2 * style::radioRowVertical);
    }
    void paintBackground(QPainter& p, const QRectF& rect) override {
        // Only the row fills a background. In the column each item paints its own white block.
        if (m_horizontal)
            painting::fillBlock(p, rect, style::white);
    }

private:
    bool m_horizontal;
    double m_cardWidth;
};

} // namespace

// ---- CustomRadio ------------------------------------------------------------------------

CustomRadio::CustomRadio(bool value, std::function<void(bool)> onChanged, RadioType type,
                         std::shared_ptr<TempWidgetConfig> config)
    : m_flag(value), m_lastValue(value), m_onChanged(std::move(onChanged)), m_type(type) {
    // A configured mark view replaces the painted selected mark. The factory is chosen by type,
    // and the view is used only when the factory exists and returns a non-null view. Otherwise
    // m_customMark stays false and the selected state is painted.
    if (auto rc = radioConfigOf(config)) {
        const ViewFactory& f =
            type == RadioType::single ? rc->singleSelectedMark : rc->groupSelectedMark;
        if (f) {
            if (CardViewPtr v = f()) {
                addChild(std::move(v));
                m_customMark = true;
            }
        }
    }
}

void CustomRadio::rebuild(bool value) {
    // The local flag follows the record only when the record's value differs from the one given to
    // the previous rebuild. An unchanged value leaves whatever tap() set.
    if (value != m_lastValue)
        m_flag = value;
    m_lastValue = value;
    update();
}

void CustomRadio::tap() {
    // Toggles the local flag first, so the handler and the repaint both see the new state.
    m_flag = !m_flag;
    // The group may redraw (and rebuild this mark) from inside the handler.
    auto self = shared_from_this();
    if (m_onChanged)
        m_onChanged(m_flag);
    update();
}

QSizeF CustomRadio::doLayout(double) {
    // The mark is always a markBox square whatever width it is offered. A custom mark is laid out
    // in that box at the origin.
    if (m_customMark) {
        children()[0].view->layout(style::markBox);
        setChildPos(0, QPointF());
    }
    return QSizeF(style::markBox, style::markBox);
}

void CustomRadio::paintBackground(QPainter& p, const QRectF& rect) {
    const QRectF box(rect.topLeft(), QSizeF(style::markBox, style::markBox));
    // Selected with a custom mark: nothing is painted here, and the child shows through
    // paintChildren. Unselected: the painted ring is drawn even when a custom mark exists.
    if (m_flag) {
        if (!m_customMark)
            buildSelected(p, box);
    } else {
        buildUnselected(p, box);
    }
}

void CustomRadio::paintChildren(QPainter& p, QPointF origin, const QRectF& clip) {
    // The custom child is painted only in the selected state.
    if (m_flag && m_customMark)
        CardView::paintChildren(p, origin, clip);
}

void CustomRadio::buildSelected(QPainter& p, const QRectF& box) {
    // Single select draws a circle ring, since the radius is half the inset width. Group select
    // draws a filled rounded square with a white check.
    const QRectF shape =
        box.adjusted(style::markInset, style::markInset, -style::markInset, -style::markInset);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (m_type == RadioType::single) {
        painting::border(p, shape, style::markSingleSelectedRing, style::accent, shape.width() / 2);
    } else {
        painting::fill(p, shape, style::accent, style::markGroupRadius);
        const double s = style::markCheckSize;
        // A markCheckSize square centred on the shape, into which the check glyph is scaled.
        const QRectF glyph(shape.center().x() - s / 2, shape.center().y() - s / 2, s, s);
        p.fillPath(checkGlyph(glyph), QColor::fromRgba(style::white));
    }
    p.restore();
}

// The unselected mark is a grey ring: a circle for single select and a rounded square for group
// select.
void CustomRadio::buildUnselected(QPainter& p, const QRectF& box) {
    const QRectF shape =
        box.adjusted(style::markInset, style::markInset, -style::markInset, -style::markInset);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (m_type == RadioType::single)
        painting::border(p, shape, style::markUnselectedRing, style::grey, shape.width() / 2);
    else
        painting::border(p, shape, style::markUnselectedRing, style::grey, style::markGroupRadius);
    p.restore();
}

// ---- items ------------------------------------------------------------------------------

const RadioDetail* RadioItemView::detail() const {
    auto g = group();
    // Null when the group is gone or the index is outside its list. Otherwise the pointer points
    // into the group's list and holds only until that list changes size.
    if (!g || m_index < 0 || size_t(m_index) >= g->data()->list.size())
        return nullptr;
    return &g->data()->list[size_t(m_index)];
}

void RadioItemView::changeValue() {
    // Does nothing once the group has been destroyed. The group decides the new value from its own
    // record.
    if (auto g = group())
        g->onValueChange(m_index);
}

CommonRadioItem::CommonRadioItem(std::weak_ptr<RadioWidget> group, int index, const RadioData& data,
                                 std::shared_ptr<TempWidgetConfig> config)
    : RadioItemView(group, index) {
    // The list is indexed without a check, so the caller must pass an index within data.list.
    const RadioDetail& d = data.list[size_t(index)];
    std::weak_ptr<RadioWidget> weak = group;
    auto mark = std::make_shared<CustomRadio>(
        d.value == 1,
        [weak, index](bool) {
            if (auto g = weak.lock())
                g->onValueChange(index);
        },
        data.maxSelect() == 1 ? RadioType::single : RadioType::group, std::move(config));
    // The mark refuses taps while the group is gone or a multi-select group is full. The row then
    // takes the tap instead.
    mark->setIgnoring([weak] {
        auto g = weak.lock();
        return !g || g->disableChangeValue();
    });
    addChild(std::move(mark));
    // Only type 0 builds its label here from "pre" plus the text. ImageRadioItem replaces it with
    // the text alone.
    if (d.type == 0)
        m_label = TextBlock(qs(d.pre) + qs(typeText(d)), style::baseTextStyle, 1,
                            TextBlock::Overflow::Ellipsis);
}

CustomRadio& CommonRadioItem::mark() const {
    // Relies on the CustomRadio being the first child, added in the constructor. Subclasses add
    // their children after it.
    return static_cast<CustomRadio&>(*children().front().view);
}

void CommonRadioItem::syncFromRecord() {
    // Pushes the record's value into the mark, which applies its own rule for whether to follow
    // it.
    if (const RadioDetail* d = detail())
        mark().rebuild(d->value == 1);
    update();
}

// The row is as tall as the taller of the mark and the label, including the label's bottom gap,
// and both are centred in it. With the 20-pixel mark and a label of 28, the row is 28 tall, the
// mark sits 4 below pad.top and the label sits at pad.top.
QSizeF CommonRadioItem::doLayout(double w) {
    const auto& pad = style::radioItemPadding;
    const double rowW = std::max(0.0, w - pad.horizontal());
    children()[0].view->layout(style::markBox);
    const double labelX = style::markBox + style::radioMarkGap;
    const double labelW = std::max(0.0, rowW - labelX);
    const double labelH = m_label.layout(labelW) + style::radioLabelBottom;
    const double rowH = std::max(style::markBox, labelH);
    setChildPos(0, QPointF(pad.left, pad.top + (rowH - style::markBox) / 2));
    m_labelRect = QRectF(pad.left + labelX, pad.top + (rowH - labelH) / 2, labelW, labelH);
    return QSizeF(w, rowH + pad.vertical());
}

void CommonRadioItem::paintBackground(QPainter& p, const QRectF& rect) {
    painting::fillBlock(p, rect, style::white);
    // The label is painted at its layout rectangle, offset to where the item is drawn.
    m_label.paint(p, rect.topLeft() + m_labelRect.topLeft());
}

ImageRadioItem::ImageRadioItem(std::weak_ptr<RadioWidget> group, int index, const RadioData& data,
                               std::shared_ptr<TempWidgetConfig> config)
    : CommonRadioItem(std::move(group), index, data, std::move(config)) {
    const RadioDetail& d = data.list[size_t(index)];
    // "pre" is kept as a separate single line without wrapping, so it can be capped and clipped
    // apart from the text.
    m_pre = TextBlock(qs(d.pre), style::baseTextStyle, 1, TextBlock::Overflow::Clip,
                      TextBlock::Wrap::None);
    m_label = TextBlock(qs(typeText(d)), style::baseTextStyle, 1, TextBlock::Overflow::Ellipsis);
    // The image address stays empty unless the type data is ImageRadioTypeData.
    std::string image;
    if (auto* img = dynamic_cast<const ImageRadioTypeData*>(d.data.get()))
        image = img->image;
    addChild(std::make_shared<LoadingImage>(
        qs(image), &ImageRadioItem::decodeWidth, style::radioImageSize, style::radioImageSize,
        LoadingImage::Fit::Cover, style::radioImageRadius, nullptr, style::imageSpinnerStroke));
}

int ImageRadioItem::decodeWidth(double dpr) {
    // Below 1 the integer part would be 0, which is no usable hint.
    return int(style::radioImageSize * std::max(1.0, std::floor(dpr)));
}

QSizeF ImageRadioItem::doLayout(double w) {
    const auto& pad = style::radioItemPadding;
    const double rowW = std::max(0.0, w - pad.horizontal());
    // The row height is fixed by the mark and the picture, so long text never makes the row
    // taller.
    const double rowH = std::max(style::markBox, style::radioImageSize);
    children()[0].view->layout(style::markBox);
    setChildPos(0, QPointF(pad.left, pad.top + (rowH - style::markBox) / 2));
    // x advances left to right: mark, gap, "pre" (its natural width capped by what is left), gap,
    // picture, gap, and then the label takes the rest. An empty text gets a null rectangle, which
    // the paint step skips.
    double x = style::markBox + style::radioMarkGap;
    if (!m_pre.text().isEmpty()) {
        m_pre.layout(rowW);
        const double pw = std::min(m_pre.width(), std::max(0.0, rowW - x));
        m_preRect = QRectF(pad.left + x, pad.top + (rowH - m_pre.height()) / 2, pw, m_pre.height());
        x += pw + style::radioPreGap;
    } else {
        m_preRect = QRectF();
    }
    children()[1].view->layout(style::radioImageSize);
    setChildPos(1, QPointF(pad.left + x, pad.top + (rowH - style::radioImageSize) / 2));
    x += style::radioImageSize;
    if (!m_label.text().isEmpty()) {
        x += style::radioImageTextGap;
        const double lw = std::max(0.0, rowW - x);
        m_label.layout(lw);
        m_labelRect =
            QRectF(pad.left + x, pad.top + (rowH - m_label.height()) / 2, lw, m_label.height());
    } else {
        m_labelRect = QRectF();
    }
    return QSizeF(w, rowH + pad.vertical());
}

void ImageRadioItem::paintBackground(QPainter& p, const QRectF& rect) {
    painting::fillBlock(p, rect, style::white);
    if (!m_preRect.isNull()) {
        p.save();
        // The clip matters because "pre" does not wrap and its width may be capped below its
        // natural width.
        p.setClipRect(m_preRect.translated(rect.topLeft()));
        m_pre.paint(p, rect.topLeft() + m_preRect.topLeft());
        p.restore();
    }
    if (!m_labelRect.isNull())
        m_label.paint(p, rect.topLeft() + m_labelRect.topLeft());
}

// ---- two-sided items --------------------------------------------------------------------

PkRadioItem::PkRadioItem(std::weak_ptr<RadioWidget> group, int index, const RadioData& data,
                         QRgb color)
    : PkRadioItem(std::move(group), index, data, color, style::pkTextMaxLines) {}

PkRadioItem::PkRadioItem(std::weak_ptr<RadioWidget> group, int index, const RadioData& data,
                         QRgb color, int maxLines)
    : RadioItemView(std::move(group), index), m_color(color) {
    const RadioDetail& d = data.list[size_t(index)];
    std::string image;
    // The counts come from either vote data type. Any other data leaves them at 0, which hides the
    // stats bar.
    if (auto* pk = dynamic_cast<const PkRadioTypeData*>(d.data.get())) {
        m_select = pk->select.value_or(0);
        m_total = pk->total.value_or(0);
    } else if (auto* pki = dynamic_cast<const PkImageRadioTypeData*>(d.data.get())) {
        m_select = pki->select.value_or(0);
        m_total = pki->total.value_or(0);
        image = pki->image;
    }
    m_text = TextBlock(qs(typeText(d)), style::baseTextStyle, maxLines);
    // A missing total counts as 1 in the share (the bar only shows with a total).
    const double share = double(m_select) / double(m_total != 0 ? m_total : 1) * 100.0;
    m_stats = TextBlock(QString::number(m_select) + QString::fromUtf8(style::pkVotesUnit) +
                            formatOneDecimal(share) + QString::fromUtf8(style::pkShareEnd),
                        style::baseTextStyle.withColor(style::pkStatsText), 1,
                        TextBlock::Overflow::Clip, TextBlock::Wrap::None);
    // Only type 3 gets a picture child. The -1 sizes leave its decode size to the box it is laid
    // out in.
    if (d.type == 3)
        // Decoded at its own box's width: a two-sided picture is far larger than 48.
        addChild(std::make_shared<LoadingImage>(qs(image), nullptr, -1, -1,
                                                LoadingImage::Fit::Cover, 0, nullptr,
                                                style::imageSpinnerStroke));
}

bool PkRadioItem::selected() const {
    // Read from the record, not from a local flag, so it changes only after the group has applied
    // a tap.
    const RadioDetail* d = detail();
    return d && d->value == 1;
}

double PkRadioItem::layoutStats(double width, double top) {
    // Returns the height added below the card. It gives 0 and a null rectangle when there is no
    // total, which makes paintStats draw nothing.
    if (!hasStats()) {
        m_statsRect = QRectF();
        return 0;
    }
    m_stats.layout(width);
    m_statsRect = QRectF(0, top, width, style::pkStatsHeight);
    return style::pkStatsHeight;
}

QSizeF PkRadioItem::doLayout(double w) {
    // The card is a w-by-w square with the text centred inside the side padding, horizontally and
    // vertically. For w 150, side padding 12 and text 100 wide, textW is 126 and the text starts
    // at x 25. The stats bar starts at y = w.
    m_cardRect = QRectF(0, 0, w, w);
    const double textW = std::max(0.0, w - 2 * style::pkTextSide);
    const double th = m_text.layout(textW);
    m_textRect =
        QRectF(style::pkTextSide + (textW - m_text.width()) / 2, (w - th) / 2, m_text.width(), th);
    const double h = w + layoutStats(w, w);
    return QSizeF(w, h);
}

void PkRadioItem::paintFrame(QPainter& p, const QRectF& card) const {
    const bool sel = selected();
    const double r = style::pkRadius;
    // Selected cards lose their rounded bottom corners and get an inside border in the full item
    // colour. The fill is always the item colour at pkFillOpacity.
    const QPainterPath shape =
        sel ? painting::roundedRect(card, r, r, 0, 0) : painting::roundedRect(card, r, r, r, r);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(shape, QColor::fromRgba(style::withOpacityPercent(m_color, style::pkFillOpacity)));
    if (sel)
        painting::strokeInside(p, card, style::pkBorder, m_color, r, r, 0, 0);
    p.restore();
}

void PkRadioItem::paintCheck(QPainter& p, QPointF at) const {
    if (!selected())
        return;
    // Items alternate between accent and red, so any colour other than accent uses the red
    // artwork. The artwork is drawn at its own default size.
    const bool blue = m_color == style::accent;
    if (QSvgRenderer* r = checkRenderer(blue)) {
        r->render(&p, QRectF(at, QSizeF(r->defaultSize())));
        return;
    }
    // Without the artwork: a filled circle with a white check.
    const double s = style::pkCheckFallbackSize;
    const QRectF box(at, QSizeF(s, s));
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(m_color));
    p.drawEllipse(box);
    p.fillPath(checkGlyph(box.adjusted(3, 3, -3, -3)), QColor::fromRgba(style::white));
    p.restore();
}

// The bar has rounded bottom corners, and its text is centred and clipped to the bar.
void PkRadioItem::paintStats(QPainter& p, const QRectF& rect) const {
    if (m_statsRect.isNull())
        return;
    const QRectF bar = m_statsRect.translated(rect.topLeft());
    const double r = style::pkRadius;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(painting::roundedRect(bar, 0, 0, r, r), QColor::fromRgba(m_color));
    p.setClipRect(bar);
    m_stats.paint(p, QPointF(bar.center().x() - m_stats.width() / 2,
                             bar.center().y() - m_stats.height() / 2));
    p.restore();
}

void PkRadioItem::paintBackground(QPainter& p, const QRectF& rect) {
    const QRectF card = m_cardRect.translated(rect.topLeft());
    paintFrame(p, card);
    // The text colour is reset on every paint: the item colour when selected, the base colour
    // otherwise.
    m_text.setColor(selected() ? m_color : style::baseTextStyle.color);
    p.save();
    // Clipped to the card because up to pkTextMaxLines lines of text can overflow the square.
    p.setClipRect(card);
    m_text.paint(p, rect.topLeft() + m_textRect.topLeft());
    p.restore();
    paintStats(p, rect);
}

void PkRadioItem::paintForeground(QPainter& p, const QRectF& rect) {
    // The check is drawn in the foreground so it sits above any child picture, offset inward past
    // the border.
    const double inset = style::pkBorder + style::pkCheckOffset;
    paintCheck(p, rect.topLeft() + m_cardRect.topLeft() + QPointF(inset, inset));
}

PkImageRadioItem::PkImageRadioItem(std::weak_ptr<RadioWidget> group, int index,
                                   const RadioData& data, QRgb color)
    : PkRadioItem(std::move(group), index, data, color, 0) {}

// A square picture inside the margins, the text below it, and then the card's bottom gap. The
// stats bar is added below the card. For w 160 with margins of 8 on each side, the picture is 144
// square, and the child is laid out at 144 less twice the border.
QSizeF PkImageRadioItem::doLayout(double w) {
    const auto& m = style::pkImageMargin;
    const double side = std::max(0.0, w - m.horizontal());
    m_pictureRect = QRectF(m.left, m.top, side, side);
    // The picture child exists only when the record's type is 3.
    if (!children().empty()) {
        const double b = style::pkImageBorder;
        children()[0].view->layout(std::max(0.0, side - 2 * b));
        setChildPos(0, m_pictureRect.topLeft() + QPointF(b, b));
    }
    const double textW = std::max(0.0, w - 2 * style::pkTextSide);
    const double th = m_text.layout(textW);
    const double textTop = m.top + side + m.bottom;
    m_textRect = QRectF(style::pkTextSide, textTop, textW, th);
    const double cardH = textTop + th + style::pkImageBottomGap;
    m_cardRect = QRectF(0, 0, w, cardH);
    return QSizeF(w, cardH + layoutStats(w, cardH));
}

void PkImageRadioItem::paintBackground(QPainter& p, const QRectF& rect) {
    const QRectF card = m_cardRect.translated(rect.topLeft());
    paintFrame(p, card);
    // The picture's white frame; the picture itself is the child drawn over it.
    p.fillRect(m_pictureRect.translated(rect.topLeft()), QColor::fromRgba(style::white));
    m_text.setColor(selected() ? m_color : style::baseTextStyle.color);
    m_text.paint(p, rect.topLeft() + m_textRect.topLeft());
    paintStats(p, rect);
}

void PkImageRadioItem::paintForeground(QPainter& p, const QRectF& rect) {
    const double inset = style::pkBorder + style::pkCheckOffset;
    paintCheck(p, rect.topLeft() + m_cardRect.topLeft() + QPointF(inset, inset));
}

// ---- FormRadioItem ----------------------------------------------------------------------

FormRadioItem::FormRadioItem(std::string formId, std::function<CardViewPtr(bool)> builder,
                             std::shared_ptr<NodeController> controller) {
    // Without a form id or a controller, the builder gets false while m_enabled keeps its default
    // of true, so taps still pass.
    if (!formId.empty() && controller) {
        m_flag = controller->getItemEnableNotifier(formId);
        m_enabled = m_flag->value();
        // The listener stores the new flag and repaints. It captures this, which is why the
        // destructor must remove it.
        m_listener = m_flag->addListener([this](const bool& v) {
            m_enabled = v;
            update();
        });
        addChild(builder(m_enabled));
    } else {
        addChild(builder(false));
    }
}

FormRadioItem::~FormRadioItem() {
    if (m_flag)
        m_flag->removeListener(m_listener);
}

// While the form's flag is false, no view in this subtree is returned for a tap.
CardView* FormRadioItem::hitTest(QPointF local) {
    if (!m_enabled)
        return nullptr;
    return CardView::hitTest(local);
}

QSizeF FormRadioItem::doLayout(double w) {
    const double h = children()[0].view->layout(w);
    setChildPos(0, QPointF());
    return QSizeF(children()[0].view->width(), h);
}

// ---- RadioWidget ------------------------------------------------------------------------

RadioWidget::RadioWidget(std::shared_ptr<RadioData> data, std::shared_ptr<TempWidgetConfig> config,
                         RootParam rootParam)
    : BlockView(std::move(config)), m_data(std::move(data)), m_rootParam(std::move(rootParam)) {}

// build calls shared_from_this, so it can run only once a shared_ptr owns the object. That is why
// the constructor does not call it and creation goes through create.
std::shared_ptr<RadioWidget> RadioWidget::create(std::shared_ptr<RadioData> data,
                                                 std::shared_ptr<TempWidgetConfig> config,
                                                 RootParam rootParam) {
    auto w =
        std::make_shared<RadioWidget>(std::move(data), std::move(config), std::move(rootParam));
    w->build();
    return w;
}

void RadioWidget::build() {
    // The selection set is filled from the record before any view is built. A record without
    // details adds no child, and doLayout then returns an empty size.
    updateSelectSet();
    if (!m_data->hasDetail())
        return;
    if (m_data->enable == 0) {
        addChild(std::make_shared<AbsorbView>(buildRadio()));
    } else if (isFormItem()) {
        auto self = std::static_pointer_cast<RadioWidget>(shared_from_this());
        std::weak_ptr<RadioWidget> weak = self;
        addChild(std::make_shared<FormRadioItem>(
            *m_rootParam.formId,
            [weak](bool) -> CardViewPtr {
                auto g = weak.lock();
                return g ? g->buildRadio() : std::make_shared<SpacerView>();
            },
            nodeController()));
    } else {
        addChild(buildRadio());
    }
}

bool RadioWidget::isFormItem() const {
    return m_rootParam.formId && !m_rootParam.formId->empty();
}

bool RadioWidget::enableSelectMore() const {
    // For example, with maxSelect 3, two chosen options still allow more and three do not.
    return std::int64_t(m_selectSet.size()) < m_data->maxSelect();
}

bool RadioWidget::disableChangeValue() const {
    // A single-select group never blocks a tap, because selecting replaces the current choice.
    if (m_data->maxSelect() == 1)
        return false;
    return !enableSelectMore();
}

std::shared_ptr<NodeController> RadioWidget::nodeController() const {
    return nodeControllerOf(config());
}

void RadioWidget::updateSelectSet() {
    // Brings m_selectSet in line with the list values. Existing order is kept, newly selected
    // indices are appended, and deselected ones are removed.
    for (size_t i = 0; i < m_data->list.size(); ++i) {
        const int idx = int(i);
        auto it = std::find(m_selectSet.begin(), m_selectSet.end(), idx);
        if (m_data->list[i].value == 1) {
            if (it == m_selectSet.end())
                m_selectSet.push_back(idx);
        } else if (it != m_selectSet.end()) {
            m_selectSet.erase(it);
        }
    }
}

void RadioWidget::onValueChange(int i) {
    // Indices outside the list are ignored. Otherwise the form is refreshed after the rules run,
    // even when a group rule refused the tap.
    if (i < 0 || size_t(i) >= m_data->list.size())
        return;
    if (m_data->isSingleRadio())
        onValueChangeForSingle(i);
    else
        onValueChangeForGroup(i);
    changeNodeControllerStatus();
}

void RadioWidget::onValueChangeForSingle(int i) {
    auto& list = m_data->list;
    // Tapping a selected option clears it, so a single group can end with nothing chosen.
    const std::int64_t next = list[size_t(i)].value == 1 ? 0 : 1;
    const bool selecting = next == 1;
    // Only the front entry of the set is cleared in the record, which relies on a single group
    // holding at most one index. For example, with option 0 chosen, a tap on 2 sets list[0] to 0,
    // the set to {2} and list[2] to 1.
    if (!m_selectSet.empty() && selecting) {
        const int first = m_selectSet.front();
        m_selectSet.clear();
        list[size_t(first)].value = 0;
    }
    if (selecting) {
        if (std::find(m_selectSet.begin(), m_selectSet.end(), i) == m_selectSet.end())
            m_selectSet.push_back(i);
    } else {
        std::erase(m_selectSet, i);
    }
    list[size_t(i)].value = next;
    refresh();
}

void RadioWidget::onValueChangeForGroup(int i) {
    auto& list = m_data->list;
    const std::int64_t next = list[size_t(i)].value == 1 ? 0 : 1;
    const bool selecting = next == 1;
    // Only new selections are refused when the group is full; deselecting always goes through. For
    // example, with a maximum of 2 and {0, 1} chosen, a tap on 3 returns here, while a tap on 1
    // leaves {0}.
    if (disableChangeValue() && selecting)
        return;
    if (selecting) {
        if (std::find(m_selectSet.begin(), m_selectSet.end(), i) == m_selectSet.end())
            m_selectSet.push_back(i);
    } else {
        std::erase(m_selectSet, i);
    }
    list[size_t(i)].value = next;
    refresh();
}

void RadioWidget::changeNodeControllerStatus() {
    // Only form groups that have a controller report their value.
    auto controller = nodeController();
    if (controller && isFormItem())
        controller->refreshButtonValue(m_rootParam.formId);
}

void RadioWidget::refresh() {
    // Items that no longer exist, and the empty entries for unknown types, are skipped.
    for (auto& w : m_items)
        if (auto item = w.lock())
            item->syncFromRecord();
    update();
}

std::vector<RadioItemView*> RadioWidget::items() const {
    // Keeps list order, with null for unknown types and for items that are gone.
    std::vector<RadioItemView*> out;
    for (const auto& w : m_items)
        out.push_back(w.lock().get());
    return out;
}

CardViewPtr RadioWidget::buildRadio() {
    std::vector<CardViewPtr> views;
    // m_items is cleared before rebuilding so its positions keep matching the list indices.
    m_items.clear();
    for (size_t i = 0; i < m_data->list.size(); ++i)
        views.push_back(buildRadioItem(int(i)));
    return std::make_shared<RadioItemsView>(std::move(views), m_data->layout == 1,
                                            cardWidthOf(config()));
}

CardViewPtr RadioWidget::buildRadioItem(int i) {
    auto self = std::static_pointer_cast<RadioWidget>(shared_from_this());
    const RadioDetail& d = m_data->list[size_t(i)];
    // Option colours alternate: even indices get the accent colour and odd ones red.
    const QRgb itemColor = i % 2 == 0 ? style::accent : style::red;
    std::shared_ptr<RadioItemView> item;
    switch (d.type) {
    case 0:
        item = std::make_shared<CommonRadioItem>(self, i, *m_data, config());
        break;
    case 1:
        item = std::make_shared<ImageRadioItem>(self, i, *m_data, config());
        break;
    case 2:
        item = std::make_shared<PkRadioItem>(self, i, *m_data, itemColor);
        break;
    case 3:
        item = std::make_shared<PkImageRadioItem>(self, i, *m_data, itemColor);
        break;
    default:
        // Takes no room; in a row its padded slot stays, empty.
        m_items.emplace_back();
        return std::make_shared<SpacerView>(0);
    }
    m_items.push_back(item);
    return item;
}

QSizeF RadioWidget::doLayout(double availableWidth) {
    if (children().empty())
        return QSizeF(0, 0);
    // The single child is laid out at the block width derived from the available width.
    const double h = children()[0].view->layout(blockWidth(availableWidth));
    setChildPos(0, QPointF());
    return QSizeF(children()[0].view->width(), h);
}
