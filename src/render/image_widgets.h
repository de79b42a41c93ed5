#pragma once

#include "card/image_data.h"
#include "render/column_widget.h"

#include <memory>

class LoadingImage;

// "image": a picture in one of three heights, rounded, cropped to cover.
class ImageWidget final : public BlockView {
public:
    ImageWidget(std::shared_ptr<ImageData> data, std::shared_ptr<TempWidgetConfig> config);
    const char* viewName() const override { return "ImageWidget"; }

    // The block height for the record's "type" (84, 154 or 171; 84 for anything else).
    double blockHeight() const;
    LoadingImage& picture() const;
    // The decode width asked for at a device pixel ratio.
    static int decodeWidth(double devicePixelRatio);

protected:
    QSizeF doLayout(double availableWidth) override;
    void paintBackground(QPainter& p, const QRectF& rect) override;

private:
    // Picks the block height by "type" (logging unknown types) and builds the picture.
    void getLayout();
    void buildImage(double height);

    std::shared_ptr<ImageData> m_data;
};

// "divider": 8.5 of white whose top edge is a thin line inset 12 on both sides.
class DividerWidget final : public BlockView {
public:
    explicit DividerWidget(std::shared_ptr<TempWidgetConfig> config);
    const char* viewName() const override { return "DividerWidget"; }
    QRectF lineRect() const;

protected:
    QSizeF doLayout(double availableWidth) override;
    void paintBackground(QPainter& p, const QRectF& rect) override;
};

// "g_divider": a white gap of the record's height.
class GapDividerWidget final : public BlockView {
public:
    GapDividerWidget(std::shared_ptr<GapDividerData> data,
                     std::shared_ptr<TempWidgetConfig> config);
    const char* viewName() const override { return "GapDividerWidget"; }

protected:
    QSizeF doLayout(double availableWidth) override;
    void paintBackground(QPainter& p, const QRectF& rect) override;

private:
    std::shared_ptr<GapDividerData> m_data;
};
