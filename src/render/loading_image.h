#pragma once

#include "render/card_view.h"
#include "render/image_loader.h"

#include <QImage>
#include <QString>

#include <functional>
#include <memory>

// A network picture with its three states: loading (the placeholder, else a centred
// spinner), loaded (the picture fitted to its box) and failed (nothing at all).
// The picture is asked for on first paint, with a decode width computed from the device
// pixel ratio of whatever it is painted on.
class LoadingImage final : public CardView {
public:
    enum class Fit {
        Cover,   // fills the box, cropped, centred
        Contain, // scaled down to fit, centred
    };
    using DecodeWidth = std::function<int(double devicePixelRatio)>;

    // width or height < 0: as wide as offered / as high as wide. Without a decodeWidth
    // the picture is decoded at the box's width in device pixels.
    LoadingImage(QString url, DecodeWidth decodeWidth, double width, double height,
                 Fit fit = Fit::Cover, double radius = 0, CardViewPtr placeholder = nullptr,
                 double spinnerStroke = 4);
    ~LoadingImage() override;

    const char* viewName() const override { return "LoadingImage"; }
    const QString& url() const { return m_url; }
    ImageEntry::State state() const;
    // The decode width this view asks for on a device of the given pixel ratio.
    int decodeWidthFor(double devicePixelRatio) const;
    // Starts loading (as the first paint would); returns the decode width asked for.
    int ensureRequested(double devicePixelRatio);
    int requestedWidth() const { return m_requestedWidth; }

protected:
    QSizeF doLayout(double availableWidth) override;
    void paintBackground(QPainter& p, const QRectF& rect) override;
    void paintChildren(QPainter& p, QPointF origin, const QRectF& clip) override;

private:
    void entryChanged();

    QString m_url;
    DecodeWidth m_decodeWidth;
    double m_w;
    double m_h;
    Fit m_fit;
    double m_radius;
    double m_stroke;
    std::shared_ptr<ImageEntry> m_entry;
    ImageEntry::ListenerId m_listener = 0;
    int m_requestedWidth = -1;
    QImage m_scaled;
};
