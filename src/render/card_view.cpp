/*
 * Holds the shared mechanics of the view tree: layout cached on the offered width, depth-first
 * painting limited to the clip, parent-link walks for root position and host, hit-testing, and the
 * press and hover flags. Parents own their children through shared pointers, while m_parent is a
 * raw back pointer that clearChildren and the destructor clear only in children that still name
 * this view. markNeedsLayout invalidates the cache from a view up to its root before asking the
 * root's host for a new layout.
 */
#include "render/card_view.h"

#include <QPainter>

#include <algorithm>

CardView::~CardView() {
    for (auto& c : m_children)
        if (c.view && c.view->m_parent == this)
            c.view->m_parent = nullptr;
}

double CardView::layout(double availableWidth) {
    // Negative widths are clamped to 0, which also keeps them apart from the -1 that marks a stale
    // cache.
    availableWidth = std::max(0.0, availableWidth);
    // A repeated width returns the cached height without calling doLayout.
    if (availableWidth == m_layoutWidth)
        return m_size.height();
    m_layoutWidth = availableWidth;
    m_size = doLayout(availableWidth);
    return m_size.height();
}

void CardView::paint(QPainter& p, QPointF origin, const QRectF& clip) {
    const QRectF rect(origin, m_size);
    if (!rect.intersects(clip))
        return;
    paintBackground(p, rect);
    paintChildren(p, origin, clip);
    paintForeground(p, rect);
}

void CardView::paintChildren(QPainter& p, QPointF origin, const QRectF& clip) {
    auto first = m_children.begin();
    // The binary search needs children ordered by position; with eight or fewer children a plain
    // walk is used. Example: with the clip top at 300 and the origin y at 100, top is 200, so a
    // child at y 150 with height 40 ends at 190 and is skipped.
    if (m_sortedByY && m_children.size() > 8) {
        // Skip every child that ends above the visible part.
        const double top = clip.top() - origin.y();
        first = std::partition_point(m_children.begin(), m_children.end(), [top](const Child& c) {
            return c.pos.y() + c.view->height() <= top;
        });
    }
    const double bottom = clip.bottom() - origin.y();
    for (auto it = first; it != m_children.end(); ++it) {
        // With sorted children, the first child that starts at or below the clip's bottom ends the
        // loop.
        if (m_sortedByY && it->pos.y() >= bottom)
            break;
        it->view->paint(p, origin + it->pos, clip);
    }
}

QPointF CardView::rootPos() const {
    QPointF pos;
    const CardView* v = this;
    while (v->m_parent) {
        for (const auto& c : v->m_parent->m_children) {
            // The position is found by scanning the parent's children for this view, once per
            // level.
            if (c.view.get() == v) {
                pos += c.pos;
                break;
            }
        }
        v = v->m_parent;
    }
    return pos;
}

void CardView::setHost(CardHost* host) {
    m_host = host;
}

CardHost* CardView::host() const {
    const CardView* v = this;
    while (v->m_parent)
        v = v->m_parent;
    // Only the root's host counts; a host set on an inner view is ignored.
    return v->m_host;
}

CardView* CardView::hitTest(QPointF local) {
    if (local.x() < 0 || local.y() < 0 || local.x() >= m_size.width() ||
        local.y() >= m_size.height())
        return nullptr;
    // Later children paint over earlier ones, so they are asked first.
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) {
        const QPointF p = local - it->pos;
        if (CardView* hit = it->view->hitTest(p))
            return hit;
    }
    return acceptsTaps() ? this : nullptr;
}

void CardView::setPressed(bool on) {
    if (m_pressed == on)
        return;
    m_pressed = on;
    pressedChanged();
}

void CardView::setHovered(bool on) {
    if (m_hovered == on)
        return;
    m_hovered = on;
    hoveredChanged();
}

void CardView::syncEmbedded(QPointF origin) {
    for (auto& c : m_children)
        c.view->syncEmbedded(origin + c.pos);
}

void CardView::update() {
    if (CardHost* h = host())
        h->requestRepaint(rootRect());
}

void CardView::markNeedsLayout() {
    for (CardView* v = this; v; v = v->m_parent)
        v->m_layoutWidth = -1;
    if (CardHost* h = host())
        h->requestLayout();
}

void CardView::clearChildren() {
    for (auto& c : m_children)
        if (c.view->m_parent == this)
            c.view->m_parent = nullptr;
    m_children.clear();
}

void CardView::addChild(std::shared_ptr<CardView> child) {
    if (!child)
        return;
    child->m_parent = this;
    m_children.push_back({std::move(child), QPointF()});
}

PaddedView::PaddedView(CardViewPtr child, double left, double top, double right, double bottom)
    : m_l(left), m_t(top), m_r(right), m_b(bottom) {
    addChild(std::move(child));
}

QSizeF PaddedView::doLayout(double w) {
    double h = m_t + m_b;
    if (!children().empty()) {
        h += children()[0].view->layout(std::max(0.0, w - m_l - m_r));
        setChildPos(0, QPointF(m_l, m_t));
    }
    return QSizeF(w, h);
}

QSizeF SpacerView::doLayout(double availableWidth) {
    return QSizeF(m_w < 0 ? availableWidth : std::min(m_w, availableWidth), m_h);
}
