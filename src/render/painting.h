#pragma once

#include <QImage>
#include <QPainterPath>
#include <QRectF>
#include <QtGui/qrgb.h>

class QPainter;

namespace painting {

// A rounded rectangle whose four corners have their own radius (0: square).
QPainterPath roundedRect(const QRectF& r, double topLeft, double topRight, double bottomRight,
                         double bottomLeft);

// A rectangle with its edges moved to the nearest device pixel boundary. Block
// backgrounds are drawn snapped, so two blocks meeting at a fractional position (38.25)
// share one pixel row exactly instead of leaving a half-covered seam between them.
QRectF snapToDevice(const QPainter& p, const QRectF& r);
// Fills a block's background, snapped; the top corners rounded when topRadius > 0.
void fillBlock(QPainter& p, const QRectF& r, QRgb color, double topRadius = 0);
// The same with a left-to-right gradient (one colour when both ends are equal).
void fillBlockGradient(QPainter& p, const QRectF& r, QRgb left, QRgb right, double topRadius = 0);

// Fills a rectangle (rounded when radius > 0) with a colour, antialiased.
void fill(QPainter& p, const QRectF& r, QRgb color, double radius = 0);
void fillPath(QPainter& p, const QPainterPath& path, QRgb color);
// Strokes a border of the given width lying inside r.
void border(QPainter& p, const QRectF& r, double width, QRgb color, double radius);
// The same for a shape whose corners have their own radius.
void strokeInside(QPainter& p, const QRectF& r, double width, QRgb color, double topLeft,
                  double topRight, double bottomRight, double bottomLeft);

// The part of an image that covers a box of the given aspect, centred.
QRectF coverSource(const QSizeF& image, const QSizeF& box);
// The box inside r that shows an image of this size scaled down to fit, centred.
QRectF containTarget(const QSizeF& image, const QRectF& r);

// The indeterminate circular indicator: an arc turning with the clock. phaseMs is the
// animation time; an offscreen render passes 0.
void spinner(QPainter& p, const QRectF& box, double stroke, QRgb color, qint64 phaseMs);
// Milliseconds of a process-wide animation clock.
qint64 animationClockMs();

// Draws `image` scaled to cover `target`, clipped to a rounded rectangle. The scaled
// copy is kept in `scaled` for the next paint at the same device size.
void drawCover(QPainter& p, const QImage& image, const QRectF& target, double radius,
               QImage& scaled);

} // namespace painting
