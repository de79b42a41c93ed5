/*
 * Painting helpers shared by card views that keep no state of their own. They build
 * rounded-rectangle paths with separate corner radii, fill blocks snapped to device pixels, draw
 * strokes kept inside their box, fit pictures by cover or contain, and draw a spinner timed by one
 * process-wide clock. drawCover takes a scaled image owned by the caller and rebuilds it only when
 * the device size changes.
 */
#include "render/painting.h"

#include <QElapsedTimer>
#include <QLinearGradient>
#include <QPaintDevice>
#include <QPainter>

#include <cmath>

namespace painting {

QPainterPath roundedRect(const QRectF& r, double tl, double tr, double br, double bl) {
    QPainterPath path;
    // Each radius is capped at half the shorter side so arcs never overlap. For example, a 100x20
    // rect asked for radius 30 gets 10.
    const double maxR = std::min(r.width(), r.height()) / 2;
    tl = std::min(tl, maxR);
    tr = std::min(tr, maxR);
    br = std::min(br, maxR);
    bl = std::min(bl, maxR);
    path.moveTo(r.left() + tl, r.top());
    path.lineTo(r.right() - tr, r.top());
    if (tr > 0)
        path.arcTo(QRectF(r.right() - 2 * tr, r.top(), 2 * tr, 2 * tr), 90, -90);
    path.lineTo(r.right(), r.bottom() - br);
    if (br > 0)
        path.arcTo(QRectF(r.right() - 2 * br, r.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
    path.lineTo(r.left() + bl, r.bottom());
    if (bl > 0)
        path.arcTo(QRectF(r.left(), r.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
    path.lineTo(r.left(), r.top() + tl);
    if (tl > 0)
        path.arcTo(QRectF(r.left(), r.top(), 2 * tl, 2 * tl), 180, -90);
    path.closeSubpath();
    return path;
}

QRectF snapToDevice(const QPainter& p, const QRectF& r) {
    const QTransform t = p.deviceTransform();
    // Under rotation the mapped rect would only be a bounding box, so the rect is left unsnapped.
    if (t.isRotating() || !t.isInvertible())
        return r;
    const QRectF d = t.mapRect(r);
    const QRectF s(QPointF(std::round(d.left()), std::round(d.top())),
                   QPointF(std::round(d.right()), std::round(d.bottom())));
    // Mapped back to logical coordinates.
    return t.inverted().mapRect(s);
}

namespace {
void fillBlockWith(QPainter& p, const QRectF& r, const QBrush& brush, double topRadius) {
    const QRectF s = snapToDevice(p, r);
    // Snapping can collapse a sub-pixel rect to empty.
    if (s.isEmpty())
        return;
    if (topRadius <= 0) {
        p.fillRect(s, brush);
        return;
    }
    // Only the top corners are rounded, so blocks stack below one another.
    p.fillPath(roundedRect(s, topRadius, topRadius, 0, 0), brush);
}
} // namespace

void fillBlock(QPainter& p, const QRectF& r, QRgb color, double topRadius) {
    fillBlockWith(p, r, QColor::fromRgba(color), topRadius);
}

void fillBlockGradient(QPainter& p, const QRectF& r, QRgb left, QRgb right, double topRadius) {
    // Equal colours skip building a gradient.
    if (left == right) {
        fillBlock(p, r, left, topRadius);
        return;
    }
    QLinearGradient g(r.topLeft(), r.topRight());
    g.setColorAt(0, QColor::fromRgba(left));
    g.setColorAt(1, QColor::fromRgba(right));
    fillBlockWith(p, r, g, topRadius);
}

void fill(QPainter& p, const QRectF& r, QRgb color, double radius) {
    if (r.isEmpty())
        return;
    if (radius <= 0) {
        p.fillRect(r, QColor::fromRgba(color));
        return;
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(color));
    p.drawRoundedRect(r, radius, radius);
    p.setBrush(Qt::NoBrush);
}

void fillPath(QPainter& p, const QPainterPath& path, QRgb color) {
    p.fillPath(path, QColor::fromRgba(color));
}

void border(QPainter& p, const QRectF& r, double width, QRgb color, double radius) {
    // Nothing is drawn for an empty box, a width of zero or less, or a fully transparent colour.
    if (r.isEmpty() || width <= 0 || qAlpha(color) == 0)
        return;
    // A stroke centred half a width inside r lies wholly inside the box, as the chat
    // client draws borders; far cheaper than subtracting one shape from another.
    const double h = width / 2;
    // For example, width 2 on a 100x40 box strokes a 98x38 rect at (1,1), so the ink covers 0..2
    // on each side.
    const QRectF mid = r.adjusted(h, h, -h, -h);
    if (mid.width() <= 0 || mid.height() <= 0)
        return;
    p.save();
    p.setPen(QPen(QColor::fromRgba(color), width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    // The radius is reduced by half the width so the stroke's outer edge follows the given radius,
    // and capped at half the mid rect's shorter side. For example, 8 with width 2 gives 7.
    const double rr = std::max(0.0, std::min(radius - h, std::min(mid.width(), mid.height()) / 2));
    if (rr > 0)
        p.drawRoundedRect(mid, rr, rr);
    else
        p.drawRect(mid);
    p.restore();
}

void strokeInside(QPainter& p, const QRectF& r, double width, QRgb color, double topLeft,
                  double topRight, double bottomRight, double bottomLeft) {
    if (r.isEmpty() || width <= 0 || qAlpha(color) == 0)
        return;
    const double h = width / 2;
    // Same rule as border, applied per corner and clamped at zero.
    auto in = [h](double radius) { return std::max(0.0, radius - h); };
    p.save();
    p.setPen(QPen(QColor::fromRgba(color), width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(roundedRect(r.adjusted(h, h, -h, -h), in(topLeft), in(topRight), in(bottomRight),
                           in(bottomLeft)));
    p.restore();
}

QRectF coverSource(const QSizeF& image, const QSizeF& box) {
    // Empty inputs return the whole image.
    if (image.isEmpty() || box.isEmpty())
        return QRectF(QPointF(), image);
    // The larger ratio makes the box fully covered. For example, a 400x200 image in a 100x100 box
    // gives scale 0.5 and a 200x200 source at (100,0).
    const double scale = std::max(box.width() / image.width(), box.height() / image.height());
    const QSizeF src(box.width() / scale, box.height() / scale);
    return QRectF(QPointF((image.width() - src.width()) / 2, (image.height() - src.height()) / 2),
                  src);
}

QRectF containTarget(const QSizeF& image, const QRectF& r) {
    // Empty inputs give a zero-size rect at the centre.
    if (image.isEmpty() || r.isEmpty())
        return QRectF(r.center(), QSizeF());
    // Capped at 1 so it never enlarges. For example, a 50x50 image in 200x100 stays 50x50,
    // centred.
    const double scale =
        std::min(1.0, std::min(r.width() / image.width(), r.height() / image.height()));
    const QSizeF s(image.width() * scale, image.height() * scale);
    return QRectF(QPointF(r.center().x() - s.width() / 2, r.center().y() - s.height() / 2), s);
}

qint64 animationClockMs() {
    // Started on first use, so every spinner shares one time base and turns in step.
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

void spinner(QPainter& p, const QRectF& box, double stroke, QRgb color, qint64 phaseMs) {
    const double side = std::min(box.width(), box.height());
    // A box no larger than the stroke draws nothing.
    if (side <= stroke)
        return;
    // Inset by half the stroke so the ink stays inside the box.
    const QRectF r(box.center().x() - side / 2 + stroke / 2,
                   box.center().y() - side / 2 + stroke / 2, side - stroke, side - stroke);
    // The arc grows and shrinks while the whole indicator turns.
    const double t = double(phaseMs % 1333) / 1333.0;
    const double turn = double(phaseMs % 2000) / 2000.0 * 360.0;
    // The sweep cycles every 1333 ms from 20 degrees at t 0 up to 270 at t 0.5, while the start
    // also rotates once every 2000 ms.
    const double sweep = 20 + 250 * (0.5 - 0.5 * std::cos(t * 2 * M_PI));
    const double start = 90 - turn - t * 270;
    QPen pen(QColor::fromRgba(color), stroke, Qt::SolidLine, Qt::SquareCap);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Qt arc angles are in sixteenths of a degree; the negative sweep runs clockwise.
    p.drawArc(r, int(start * 16), int(-sweep * 16));
    p.restore();
}

void drawCover(QPainter& p, const QImage& image, const QRectF& target, double radius,
               QImage& scaled) {
    if (image.isNull() || target.isEmpty())
        return;
    const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    // Device size is rounded up, at least 1 pixel each way.
    const QSize device(std::max(1, int(std::ceil(target.width() * dpr))),
                       std::max(1, int(std::ceil(target.height() * dpr))));
    // Repeated paints at the same device size reuse the cached image.
    if (scaled.size() != device) {
        const QRectF src = coverSource(image.size(), target.size());
        // Crops the cover source, widened to whole pixels, then scales it to exactly the device
        // size.
        scaled = image.copy(src.toAlignedRect())
                     .scaled(device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QBrush brush(scaled);
    QTransform t;
    t.translate(target.x(), target.y());
    // The brush transform maps the device-sized texture back onto target in logical units,
    // starting at its corner.
    t.scale(target.width() / device.width(), target.height() / device.height());
    brush.setTransform(t);
    p.setPen(Qt::NoPen);
    p.setBrush(brush);
    // Filling the shape with the image brush crops the picture to the rounded corners.
    if (radius > 0)
        p.drawRoundedRect(target, radius, radius);
    else
        p.drawRect(target);
    p.restore();
}

} // namespace painting
