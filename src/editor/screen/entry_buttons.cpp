/*
 * Makes two left-pane controls treat keys as clicks. TapArea turns a left-button press and release
 * inside it, or an unmodified Return, Enter or Space, into its tapped signal, and paints a hover
 * fill and a focus ring. EntryButton adds Return and Enter to the Space press a QPushButton
 * already has.
 */
#include "editor/screen/entry_buttons.h"

#include "render/card_focus.h"

#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

TapArea::TapArea(QWidget* parent) : QWidget(parent) {
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
}

void TapArea::keyPressEvent(QKeyEvent* event) {
    // The keypad modifier is masked out so the keypad's Enter counts as a plain key.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    const int key = event->key();
    if (plain && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space))
        emit tapped();
    else
        QWidget::keyPressEvent(event);
}

void TapArea::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        event->accept();
    }
}

void TapArea::mouseReleaseEvent(QMouseEvent* event) {
    // A tap needs the press and the release both on the left button, with the release inside the
    // widget; dragging out before releasing cancels it.
    const bool tap = m_pressed && event->button() == Qt::LeftButton &&
                     rect().contains(event->position().toPoint());
    m_pressed = false;
    if (tap)
        emit tapped();
}

void TapArea::enterEvent(QEnterEvent*) {
    m_hovered = true;
    update();
}

void TapArea::leaveEvent(QEvent*) {
    m_hovered = false;
    update();
}

void TapArea::paintEvent(QPaintEvent*) {
    // Neither hovered nor focused: nothing is painted, so the entry stays transparent.
    if (!m_hovered && !hasFocus())
        return;
    QPainter p(this);
    if (m_hovered)
        p.fillRect(rect(), QColor::fromRgba(0xFFF7F9FC));
    if (hasFocus())
        cardfocus::paintRing(p, QRectF(rect()));
}

void EntryButton::keyPressEvent(QKeyEvent* event) {
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter))
        animateClick();
    else
        QPushButton::keyPressEvent(event);
}
