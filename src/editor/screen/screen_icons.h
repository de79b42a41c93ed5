#pragma once
// The few material icons of the screen and the preview, drawn from their vector paths so
// they stay sharp at every scale.

#include <QIcon>
#include <QRectF>
#include <QtGui/qrgb.h>

#include "render/card_view.h"

class QPainter;

enum class ScreenIcon {
    remove,
    refresh,
    copy,
    dragHandle,
    radioChecked,
    radioCheckedSharp,
    arrowDropDown,
    image,
    undo,
    redo
};

// Paints the icon (a 24-unit design) scaled into box.
void paintScreenIcon(QPainter& p, ScreenIcon icon, const QRectF& box, QRgb color);
QIcon screenIcon(ScreenIcon icon, QRgb color, int size = 24);

// A card view that shows one icon at a fixed size (the radio marks and drop-down arrow
// the screen hands to the cards it renders).
class IconView final : public CardView {
public:
    IconView(ScreenIcon icon, double size, QRgb color)
        : m_icon(icon), m_size(size), m_color(color) {}
    const char* viewName() const override { return "Icon"; }

protected:
    QSizeF doLayout(double) override { return QSizeF(m_size, m_size); }
    void paintBackground(QPainter& p, const QRectF& rect) override;

private:
    ScreenIcon m_icon;
    double m_size;
    QRgb m_color;
};
