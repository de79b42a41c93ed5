/*
 * Builds three white card blocks: a picture block whose height follows the record's type and holds
 * one LoadingImage child, a divider with a thin line along its top edge, and a gap of the record's
 * height. ImageWidget creates its child once, in the constructor through getLayout; doLayout then
 * only gives that child a width and places it inside the padding. The child's decode width comes
 * from the static decodeWidth, so it depends only on the device pixel ratio. Each block paints its
 * white fill in paintBackground.
 */
#include "render/image_widgets.h"

#include "card/diagnostics.h"
#include "render/loading_image.h"
#include "render/painting.h"
#include "render/style.h"

#include <QPainter>

#include <cmath>

ImageWidget::ImageWidget(std::shared_ptr<ImageData> data, std::shared_ptr<TempWidgetConfig> config)
    : BlockView(std::move(config)), m_data(std::move(data)) {
    getLayout();
}

void ImageWidget::getLayout() {
    // A type outside 0..2 is logged with the record's dump but still built, at the default height
    // that blockHeight gives it.
    if (m_data->type < 0 || m_data->type > 2)
        diagnosticLine(std::string(style::unknownImageLog) + std::to_string(m_data->type) +
                       style::unknownImageJson + dumpCompact(m_data->toJson()));
    // The child's height is fixed here at construction; later layouts pass it only a width.
    buildImage(blockHeight());
}

void ImageWidget::buildImage(double height) {
    // The picture fills the block inside its padding: (W - 24) x (height - 14).
    addChild(std::make_shared<LoadingImage>(
        QString::fromStdString(m_data->image), &ImageWidget::decodeWidth, -1,
        std::max(0.0, height - style::imagePadding.vertical()), LoadingImage::Fit::Cover,
        style::imageRadius, nullptr, style::imageSpinnerStroke));
}

int ImageWidget::decodeWidth(double dpr) {
    // NaN fails every comparison, so it is tested on its own; NaN and ratios below the minimum
    // both use the minimum. The int cast then truncates toward zero.
    if (std::isnan(dpr) || dpr < style::imageDecodeMinRatio)
        dpr = style::imageDecodeMinRatio;
    // The hint is the same whatever the card width.
    return int(style::imageDecodeBaseWidth * dpr);
}

double ImageWidget::blockHeight() const {
    switch (m_data->type) {
    case 1:
        return style::imageHeightType1;
    case 2:
        return style::imageHeightType2;
    default:
        return style::imageHeightType0;
    }
}

// The cast relies on the LoadingImage added in buildImage being the first child.
LoadingImage& ImageWidget::picture() const {
    return static_cast<LoadingImage&>(*children().front().view);
}

QSizeF ImageWidget::doLayout(double availableWidth) {
    const double w = blockWidth(availableWidth);
    const auto& pad = style::imagePadding;
    // The child gets the block width less the horizontal padding, clamped at zero. The block's own
    // height still comes from blockHeight.
    children()[0].view->layout(std::max(0.0, w - pad.horizontal()));
    setChildPos(0, QPointF(pad.left, pad.top));
    return QSizeF(w, blockHeight());
}

void ImageWidget::paintBackground(QPainter& p, const QRectF& rect) {
    painting::fillBlock(p, rect, style::white);
}

DividerWidget::DividerWidget(std::shared_ptr<TempWidgetConfig> config)
    : BlockView(std::move(config)) {}

QRectF DividerWidget::lineRect() const {
    // Inset dividerSide on each side and clamped at zero, so a block narrower than twice the inset
    // gets an empty line.
    return QRectF(style::dividerSide, 0, std::max(0.0, width() - 2 * style::dividerSide),
                  style::dividerLine);
}

QSizeF DividerWidget::doLayout(double availableWidth) {
    return QSizeF(blockWidth(availableWidth), style::dividerHeight);
}

void DividerWidget::paintBackground(QPainter& p, const QRectF& rect) {
    painting::fillBlock(p, rect, style::white);
    // lineRect is relative to the block, so it is moved to the painted rect's corner.
    p.fillRect(lineRect().translated(rect.topLeft()), QColor::fromRgba(style::grey20));
}

GapDividerWidget::GapDividerWidget(std::shared_ptr<GapDividerData> data,
                                   std::shared_ptr<TempWidgetConfig> config)
    : BlockView(std::move(config)), m_data(std::move(data)) {}

QSizeF GapDividerWidget::doLayout(double availableWidth) {
    // A height that is no finite positive number takes no room rather than breaking the
    // card's layout.
    const double h = m_data->height;
    // NaN and infinity fail isfinite. For example, a height of -3 or inf takes no room, while 6
    // takes 6.
    return QSizeF(blockWidth(availableWidth), std::isfinite(h) && h > 0 ? h : 0.0);
}

void GapDividerWidget::paintBackground(QPainter& p, const QRectF& rect) {
    painting::fillBlock(p, rect, style::white);
}
