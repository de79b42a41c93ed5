/*
 * Implements a self-painted tab bar whose titles split the width equally. m_index holds the
 * selection and m_hovered the tab under the mouse, or -1. Mouse release, the arrow keys and
 * ScreenKeys' Ctrl+1/2/3 all go through setCurrentIndex, which repaints and emits currentChanged
 * only on a real change.
 */
#include "editor/screen/screen_tab_bar.h"

#include "editor/screen/screen_style.h"
#include "render/card_focus.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

using screen::Role;

ScreenTabBar::ScreenTabBar(QStringList titles, QWidget* parent)
    : QWidget(parent), m_titles(std::move(titles)) {
    setFixedHeight(screen::tabBarHeight);
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    // The white background comes from paintEvent rather than from a style sheet.
    setAttribute(Qt::WA_StyledBackground, false);
    // Reached by Tab; a click picks the tab without taking the keyboard, as QTabBar does.
    setFocusPolicy(Qt::TabFocus);
}

void ScreenTabBar::setCurrentIndex(int index) {
    // Out-of-range and unchanged indices are ignored, so currentChanged fires once per actual
    // change. Right on the last tab, clamped to the same index, emits nothing.
    if (index < 0 || index >= count() || index == m_index)
        return;
    m_index = index;
    update();
    emit currentChanged(index);
}

QRect ScreenTabBar::tabRect(int index) const {
    if (count() == 0)
        return QRect();
    // The tab is centred vertically: (48 − 32) / 2 = 8 pixels from the top.
    const int top = (height() - screen::tabHeight) / 2;
    // Edges come from cumulative integer division, so the widths add up exactly to width(). With a
    // width of 331 and three tabs the edges are 0, 110, 220 and 331, so the last tab is 111 wide.
    const int x0 = width() * index / count();
    const int x1 = width() * (index + 1) / count();
    return QRect(x0, top, x1 - x0, screen::tabHeight);
}

void ScreenTabBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), Qt::white);
    const QFont font = screen::font(Role::titleSmall);
    const QFontMetricsF fm(font);
    p.setFont(font);
    for (int i = 0; i < count(); ++i) {
        const QRect r = tabRect(i);
        // The hover tint is drawn only on tabs that are not selected.
        if (i == m_hovered && i != m_index)
            p.fillRect(r.adjusted(4, 2, -4, -2), QColor(0, 0, 0, 8));
        p.setPen(QColor::fromRgba(i == m_index ? screen::blueAccent : screen::tabUnselected));
        p.drawText(r, Qt::AlignCenter, m_titles[i]);
        if (i == m_index) {
            const double w = fm.horizontalAdvance(m_titles[i]);
            // The + 0.5 compensates for QRect::center() rounding down on an even width.
            const double left = r.center().x() + 0.5 - w / 2;
            // The underline is the label's width, inset 5 at the sides and the bottom.
            const QRectF line(left + 5, r.bottom() + 1 - 5 - 3, std::max(0.0, w - 10), 3);
            p.fillRect(line, QColor::fromRgba(screen::blueAccent));
        }
    }
    // This is the half-pixel hairline along the bar's bottom.
    p.fillRect(QRectF(0, height() - 0.5, width(), 0.5), QColor::fromRgba(0x1A8F959E));
    // The ring marks the selected tab, because keys move the selection rather than a separate
    // focused tab.
    if (hasFocus())
        cardfocus::paintRing(p, QRectF(tabRect(m_index)).adjusted(2, 0, -2, 0));
}

void ScreenTabBar::keyPressEvent(QKeyEvent* event) {
    const int last = count() - 1;
    // Any modifier turns the key into 0, so Ctrl+Left and similar keys go to QWidget's handler.
    switch (event->modifiers() == Qt::NoModifier ? event->key() : 0) {
    case Qt::Key_Left:
        // Movement clamps at the ends instead of wrapping. With no tabs, last is -1 and
        // setCurrentIndex rejects it.
        setCurrentIndex(std::max(0, m_index - 1));
        break;
    case Qt::Key_Right:
        setCurrentIndex(std::min(last, m_index + 1));
        break;
    case Qt::Key_Home:
        setCurrentIndex(0);
        break;
    case Qt::Key_End:
        setCurrentIndex(last);
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}

// The selection changes on release only; the bar has no press handler.
void ScreenTabBar::mouseReleaseEvent(QMouseEvent* event) {
    for (int i = 0; i < count(); ++i)
        if (tabRect(i).contains(event->position().toPoint()))
            setCurrentIndex(i);
}

void ScreenTabBar::mouseMoveEvent(QMouseEvent* event) {
    // The hover index stays -1 outside every tab, for example in the 8-pixel margin above the
    // tabs.
    int hovered = -1;
    for (int i = 0; i < count(); ++i)
        if (tabRect(i).contains(event->position().toPoint()))
            hovered = i;
    // The bar repaints only when the hovered tab changes.
    if (hovered != m_hovered) {
        m_hovered = hovered;
        update();
    }
}

void ScreenTabBar::leaveEvent(QEvent*) {
    m_hovered = -1;
    update();
}
