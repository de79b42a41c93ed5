/*
 * Draws the screen's icons from SVG path data: each icon's path is wrapped in a 24-unit SVG
 * document filled with a given colour, and the renderer is cached per icon and colour.
 * paintScreenIcon draws that renderer into any box, screenIcon rasterises it at 1x and 2x into a
 * QIcon, and IconView paints its icon as its background.
 */
#include "editor/screen/screen_icons.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

#include <map>
#include <memory>
#include <utility>

namespace {

// The paths are in a 0 to 24 viewBox, so they scale to whatever box the renderer is given.
const char* pathOf(ScreenIcon icon) {
    switch (icon) {
    case ScreenIcon::remove:
        return "M6 19c0 1.1.9 2 2 2h8c1.1 0 2-.9 2-2V7H6v12zM19 4h-3.5l-1-1h-5l-1 1H5v2h14V4z";
    case ScreenIcon::refresh:
        return "M17.65 6.35C16.2 4.9 14.21 4 12 4c-4.42 0-7.99 3.58-7.99 8s3.57 8 7.99 8c3.73 0 "
               "6.84-2.55 7.73-6h-2.08c-.82 2.33-3.04 4-5.65 4-3.31 0-6-2.69-6-6s2.69-6 6-6c1.66 "
               "0 3.14.69 4.22 1.78L13 11h7V4l-2.35 2.35z";
    case ScreenIcon::copy:
        return "M16 1H4c-1.1 0-2 .9-2 2v14h2V3h12V1zm3 4H8c-1.1 0-2 .9-2 2v14c0 1.1.9 2 2 2h11c1.1 "
               "0 2-.9 2-2V7c0-1.1-.9-2-2-2zm0 16H8V7h11v14z";
    case ScreenIcon::dragHandle:
        return "M20 9H4v2h16V9zM4 15h16v-2H4v2z";
    case ScreenIcon::radioChecked:
        return "M12 7c-2.76 0-5 2.24-5 5s2.24 5 5 5 5-2.24 5-5-2.24-5-5-5zm0-5C6.48 2 2 6.48 2 "
               "12s4.48 "
               "10 10 10 10-4.48 10-10S17.52 2 12 2zm0 18c-4.42 0-8-3.58-8-8s3.58-8 8-8 8 3.58 8 "
               "8-3.58 8-8 8z";
    case ScreenIcon::radioCheckedSharp:
        return "M12 2C6.48 2 2 6.48 2 12s4.48 10 10 10 10-4.48 10-10S17.52 2 12 2zm0 18c-4.42 "
               "0-8-3.58-8-8s3.58-8 8-8 8 3.58 8 8-3.58 8-8 8zm0-13c-2.76 0-5 2.24-5 5s2.24 5 5 5 "
               "5-2.24 5-5-2.24-5-5-5z";
    case ScreenIcon::arrowDropDown:
        return "M7 10l5 5 5-5z";
    case ScreenIcon::image:
        return "M21 19V5c0-1.1-.9-2-2-2H5c-1.1 0-2 .9-2 2v14c0 1.1.9 2 2 2h14c1.1 0 2-.9 "
               "2-2zM8.5 13.5l2.5 3.01L14.5 12l4.5 6H5l3.5-4.5z";
    case ScreenIcon::undo:
        return "M12.5 8c-2.65 0-5.05.99-6.9 2.6L2 7v9h9l-3.62-3.62c1.39-1.16 3.16-1.88 5.12-1.88 "
               "3.54 0 6.55 2.31 7.6 5.5l2.37-.78C21.08 11.03 17.15 8 12.5 8z";
    case ScreenIcon::redo:
        return "M18.4 10.6C16.55 8.99 14.15 8 11.5 8c-4.65 0-8.58 3.03-9.96 7.22L3.9 16c1.05-3.19 "
               "4.05-5.5 7.6-5.5 1.95 0 3.73.72 5.12 1.88L13 16h9V7l-3.6 3.6z";
    }
    return "";
}

QSvgRenderer& rendererFor(ScreenIcon icon, QRgb color) {
    // Keyed by icon and full ARGB value, so one icon in two colours or two opacities gets two
    // renderers; entries stay for the life of the process.
    static std::map<std::pair<int, QRgb>, std::unique_ptr<QSvgRenderer>> cache;
    auto& slot = cache[{int(icon), color}];
    if (!slot) {
        // The colour is split: the low 24 bits become a zero-padded six-digit hex fill and alpha
        // becomes fill-opacity; e.g. 0x80FF0000 gives fill #ff0000 with opacity 0.502.
        const QString svg =
            QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24'>"
                           "<path fill='#%1' fill-opacity='%2' d='%3'/></svg>")
                .arg(color & 0xFFFFFF, 6, 16, QLatin1Char('0'))
                .arg(QString::number(qAlpha(color) / 255.0, 'f', 3))
                .arg(QString::fromLatin1(pathOf(icon)));
        slot = std::make_unique<QSvgRenderer>(svg.toUtf8());
    }
    return *slot;
}

} // namespace

void paintScreenIcon(QPainter& p, ScreenIcon icon, const QRectF& box, QRgb color) {
    rendererFor(icon, color).render(&p, box);
}

QIcon screenIcon(ScreenIcon icon, QRgb color, int size) {
    QIcon result;
    for (int scale : {1, 2}) {
        // Each pixmap is size times scale pixels with that device pixel ratio, so both paint the
        // same logical box and the sharper one can serve high-density screens.
        QPixmap pm(size * scale, size * scale);
        pm.setDevicePixelRatio(scale);
        // A new QPixmap's contents are undefined, so it is cleared to transparent before painting.
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        paintScreenIcon(p, icon, QRectF(0, 0, size, size), color);
        p.end();
        result.addPixmap(pm);
    }
    return result;
}

void IconView::paintBackground(QPainter& p, const QRectF& rect) {
    paintScreenIcon(p, m_icon, rect, m_color);
}
