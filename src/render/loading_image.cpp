/*
 * Shows a picture obtained through ImageLoader. On first paint, paintBackground calls
 * ensureRequested, which asks the loader once for an entry at a decode width taken from the
 * painter's device ratio and registers a listener if the entry is still loading. When the entry
 * leaves Loading, the listener stops the host's animation and repaints. While loading, the
 * placeholder child is painted if there is one, and otherwise a spinner that keeps the host
 * animating. Loaded pictures are drawn by cover or contain; failed ones draw nothing.
 */
#include "render/loading_image.h"

#include "render/painting.h"
#include "render/style.h"

#include <QPaintDevice>
#include <QPainter>

#include <cmath>

LoadingImage::LoadingImage(QString url, DecodeWidth decodeWidth, double width, double height,
                           Fit fit, double radius, CardViewPtr placeholder, double spinnerStroke)
    : m_url(std::move(url)), m_decodeWidth(std::move(decodeWidth)), m_w(width), m_h(height),
      m_fit(fit), m_radius(radius), m_stroke(spinnerStroke) {
    if (placeholder)
        addChild(std::move(placeholder));
}

LoadingImage::~LoadingImage() {
    // The listener captures this, so it is removed here. An entry that was already finished when
    // requested never got a listener.
    if (m_entry)
        m_entry->removeListener(m_listener);
}

ImageEntry::State LoadingImage::state() const {
    return m_entry ? m_entry->state() : ImageEntry::State::Loading;
}

int LoadingImage::decodeWidthFor(double dpr) const {
    if (m_decodeWidth)
        return m_decodeWidth(dpr);
    // Without a callback, the box width is multiplied by the ratio, with non-finite ratios and
    // ratios below 1 treated as 1, and rounded up. For example, 100.5 at ratio 2 gives 201. Before
    // layout the width is 0, which the loader takes as the picture's own size.
    return int(std::ceil(width() * std::max(1.0, std::isfinite(dpr) ? dpr : 1.0)));
}

int LoadingImage::ensureRequested(double dpr) {
    // Only the first call asks the loader; later calls return that first width even if the ratio
    // has changed.
    if (m_entry)
        return m_requestedWidth;
    m_requestedWidth = decodeWidthFor(dpr);
    m_entry = ImageLoader::instance().request(m_url, m_requestedWidth);
    // An entry that is already Loaded or Failed from the cache needs no listener.
    if (m_entry->state() == ImageEntry::State::Loading)
        m_listener = m_entry->addListener([this] { entryChanged(); });
    return m_requestedWidth;
}

void LoadingImage::entryChanged() {
    if (CardHost* h = host())
        h->setAnimating(this, false);
    update();
}

QSizeF LoadingImage::doLayout(double availableWidth) {
    // Negative sizes mean as wide as offered and as high as wide. For example, m_w and m_h of -1
    // with 300 offered gives 300x300.
    const double w = m_w < 0 ? availableWidth : std::min(m_w, availableWidth);
    const double h = m_h < 0 ? w : m_h;
    for (size_t i = 0; i < children().size(); ++i) {
        // Children overlay the box from its corner at the same width.
        children()[i].view->layout(w);
        setChildPos(i, QPointF());
    }
    return QSizeF(w, h);
}

void LoadingImage::paintBackground(QPainter& p, const QRectF& rect) {
    // A painter without a device counts as ratio 1.
    const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    ensureRequested(dpr);
    switch (m_entry->state()) {
    case ImageEntry::State::Loading:
        if (children().empty()) {
            const double side = std::min({style::spinnerSize, rect.width(), rect.height()});
            const QRectF box(rect.center().x() - side / 2, rect.center().y() - side / 2, side,
                             side);
            CardHost* h = host();
            // Keeps the host repainting so the spinner turns until entryChanged clears the flag.
            if (h)
                h->setAnimating(this, true);
            painting::spinner(p, box, m_stroke, style::spinnerColor,
                              h && h->hostWidget() ? painting::animationClockMs() : 0);
        }
        break;
    case ImageEntry::State::Loaded: {
        const QImage& img = m_entry->image();
        if (m_fit == Fit::Cover) {
            // m_scaled keeps the scaled copy between paints.
            painting::drawCover(p, img, rect, m_radius, m_scaled);
        } else {
            // Logical size of the decoded picture: it was decoded for this device.
            const QSizeF own(img.width() / std::max(1.0, dpr), img.height() / std::max(1.0, dpr));
            const QRectF target = painting::containTarget(own, rect);
            p.save();
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(target, img);
            p.restore();
        }
        break;
    }
    case ImageEntry::State::Failed:
        break;
    }
}

void LoadingImage::paintChildren(QPainter& p, QPointF origin, const QRectF& clip) {
    // The placeholder shows only while loading.
    if (state() == ImageEntry::State::Loading)
        CardView::paintChildren(p, origin, clip);
}
