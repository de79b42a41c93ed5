/*
 * Shows a tree of card views in a widget. It lays the root out at the widget's width divided by
 * the scale, paints only the exposed part, and places the real child controls for the region in
 * sight through syncEmbedded. Views call back through the CardHost methods to ask for repaints, a
 * deferred layout or animation ticks. Mouse input goes to the view hitTest returns, held by weak
 * pointer so a tap that replaces the tree leaves nothing dangling. Tasks a node controller queues
 * through the frame hook run after the next paint; renderCardImage draws a card with no widget,
 * lending it an offscreen host.
 */
#include "render/card_canvas.h"

#include "card/node_controller.h"
#include "render/accessibility.h"
#include "render/card_fonts.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QToolTip>

#include <cmath>

namespace {
// 16 ms, roughly 62 ticks a second; each tick repaints the rectangle of every view still
// animating.
constexpr int kAnimationIntervalMs = 16;
}

CardCanvas::CardCanvas(QWidget* parent) : QWidget(parent) {
    // Called before any layout or paint here, as renderCardImage and the diff picture's paint also
    // do.
    ensureCardFonts();
    // Needed so mouseMoveEvent updates the hover target and pointing cursor with no button held.
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_animationTimer.setInterval(kAnimationIntervalMs);
    connect(&m_animationTimer, &QTimer::timeout, this, &CardCanvas::animationTick);
    setUpKeyboard();
}

// The frame hook holds only a weak copy of m_alive, which expires when this member is destroyed;
// the hook is also removed from the controller, so a controller that outlives the canvas cannot
// push a task into it.
CardCanvas::~CardCanvas() {
    *m_alive = false;
    setNodeController(nullptr);
    // Detached so the old tree no longer points at a widget that is going away.
    if (m_root)
        m_root->setHost(nullptr);
}

// Every weak pointer the canvas keeps (hover, press, animating views) refers to the old tree, so
// all of them are dropped before the swap.
void CardCanvas::setRootView(CardViewPtr root) {
    if (m_root)
        m_root->setHost(nullptr);
    // Also restores the cursor, which the old hovered view may have set to the pointing hand.
    setHoverTarget(nullptr);
    m_pressed.reset();
    m_animating.clear();
    m_animationTimer.stop();
    // The old tree goes now, with its input fields; the new one creates its own.
    m_root = std::move(root);
    if (m_root)
        m_root->setHost(this);
    // Forces syncEmbedded in relayout even when the width is unchanged, so the new tree gets its
    // controls placed.
    m_embeddedDirty = true;
    relayout();
    update();
    // Assistive technology is told of the new tree only after it is laid out.
    cardaccess::treeChanged(*this);
}

// Repaints only the changed part, but still resyncs the embedded controls, since children may have
// moved.
void CardCanvas::rootChanged(const QRectF& changed) {
    m_embeddedDirty = true;
    relayout();
    requestRepaint(changed);
    cardaccess::treeChanged(*this);
}

// Only one controller's hook points at this canvas at a time: the previous one is cleared first.
void CardCanvas::setNodeController(std::shared_ptr<NodeController> controller) {
    if (auto old = m_controller.lock())
        old->setFrameHook(nullptr);
    m_controller = controller;
    if (!controller)
        return;
    // The lambda captures this raw; the weak flag is what tells it the canvas is gone.
    std::weak_ptr<bool> alive = m_alive;
    controller->setFrameHook([this, alive](std::function<void()> task) {
        if (alive.expired())
            return;
        m_frameTasks.push_back(std::move(task));
        if (isVisible()) {
            // A paint must follow; the least of one, so a change that repaints only its own
            // part of the card is not made to repaint all of it.
            const QRect seen = visibleRegion().boundingRect();
            // Any update guarantees a paintEvent, which schedules runFrameTasks; e.g. a visible
            // part bounded by (0, 200, 800, 600) asks for only (0, 200, 1, 1). An empty visible
            // region falls back to the whole widget.
            update(seen.isEmpty() ? rect() : QRect(seen.topLeft(), QSize(1, 1)));
        } else
            // Nothing will be painted; run it as soon as the caller is done.
            QTimer::singleShot(0, this, &CardCanvas::runFrameTasks);
    });
}

// The queue is moved out before running, so a task that queues another through the hook adds it to
// the fresh vector, where it waits for the next paint instead of running in this loop.
void CardCanvas::runFrameTasks() {
    auto tasks = std::move(m_frameTasks);
    // A moved-from vector is valid but unspecified; clearing makes it surely empty.
    m_frameTasks.clear();
    for (auto& t : tasks)
        if (t)
            t();
}

double CardCanvas::cardHeight() const {
    return m_root ? m_root->height() : 0;
}

// In widget pixels, rounded up; e.g. a 300 by 451.2 card at scale 0.5 hints 150 by 226.
QSize CardCanvas::sizeHint() const {
    if (!m_root)
        return QSize(0, 0);
    return QSize(int(std::ceil(m_root->width() * m_scale)),
                 int(std::ceil(m_root->height() * m_scale)));
}

// Lays the root out for a width that may not be the widget's; relayout lays it out again at the
// real width before painting or hit testing. E.g. width 400 at scale 0.5 lays out at 800; a height
// of 1000 gives 500.
int CardCanvas::heightForWidth(int width) const {
    if (!m_root)
        return 0;
    return int(std::ceil(m_root->layout(width / m_scale) * m_scale));
}

// A scale of zero or below is ignored, since toRoot divides by it.
void CardCanvas::setScale(double scale) {
    if (scale <= 0 || scale == m_scale)
        return;
    m_scale = scale;
    m_embeddedDirty = true;
    relayout();
    updateGeometry();
    update();
}

void CardCanvas::setInert(bool inert) {
    m_inert = inert;
    setAttribute(Qt::WA_TransparentForMouseEvents, inert);
    // Inert canvases need no hover tracking, as they take no mouse events at all.
    setMouseTracking(!inert);
    if (inert)
        setFocusPolicy(Qt::NoFocus);
    cardaccess::treeChanged(*this);
}

void CardCanvas::relayout() {
    // Clearing this turns a layout queued by requestLayout into a no-op.
    m_layoutPending = false;
    if (!m_root)
        return;
    // Cached when nothing changed; heightForWidth() may have laid the card out for another
    // width meanwhile, and painting must use this widget's own.
    const double w = width() / m_scale;
    const double h = m_root->layout(w);
    // The controls are placed again only when asked or the layout width changed.
    if (m_embeddedDirty || w != m_embeddedWidth) {
        m_embeddedDirty = false;
        m_embeddedWidth = w;
        syncEmbedded();
    }
    // Geometry and the signal follow only a real change of height.
    if (h != m_laidOutHeight) {
        m_laidOutHeight = h;
        updateGeometry();
        emit cardHeightChanged(h);
    }
}

// During the tree walk every view asking visibleRootRect gets this one cached rectangle.
void CardCanvas::syncEmbedded() {
    m_embeddedVisible = visibleRootRect();
    m_syncVisible = m_embeddedVisible;
    m_root->syncEmbedded(QPointF());
    m_syncVisible.reset();
}

// Root to widget coordinates, widened one pixel each side for antialiased edges; e.g. (10.3, 20,
// 50, 10) at scale 2 becomes (20.6, 40, 100, 20), aligned (20, 40, 101, 20), then (19, 39, 103,
// 22).
void CardCanvas::requestRepaint(const QRectF& rootRect) {
    const QRectF shown(rootRect.topLeft() * m_scale, rootRect.size() * m_scale);
    update(shown.toAlignedRect().adjusted(-1, -1, 1, 1));
}

// Any number of requests in one event-loop turn cost one relayout; a paint or resize that relays
// out first makes the queued one do nothing.
void CardCanvas::requestLayout() {
    m_embeddedDirty = true;
    if (m_layoutPending)
        return;
    m_layoutPending = true;
    QTimer::singleShot(0, this, [this] {
        if (m_layoutPending) {
            relayout();
            update();
        }
    });
}

// Erasing the view and every expired entry first keeps each view in the list at most once; the
// timer runs only while the list is non-empty.
void CardCanvas::setAnimating(CardView* view, bool on) {
    std::erase_if(m_animating, [view](const std::weak_ptr<CardView>& w) {
        auto v = w.lock();
        return !v || v.get() == view;
    });
    if (on && view)
        m_animating.push_back(view->weak_from_this());
    if (m_animating.empty())
        m_animationTimer.stop();
    else if (!m_animationTimer.isActive())
        m_animationTimer.start();
}

void CardCanvas::animationTick() {
    // Views destroyed without turning their animation off are dropped here.
    std::erase_if(m_animating, [](const std::weak_ptr<CardView>& w) { return w.expired(); });
    if (m_animating.empty()) {
        m_animationTimer.stop();
        return;
    }
    for (const auto& w : m_animating)
        if (auto v = w.lock())
            requestRepaint(v->rootRect());
}

// Reached past the first check only at scale 1, so widget and root coordinates coincide.
QRectF CardCanvas::visibleRootRect() const {
    if (m_syncVisible)
        return *m_syncVisible;
    // A card drawn smaller than it is (a thumbnail) is only looked at: no real controls.
    if (m_scale != 1)
        return QRectF();
    // A canvas not on screen yet gets its controls with its first paint.
    if (!isVisible())
        return QRectF();
    // A screen's height of room each way, so scrolling rarely outruns the controls.
    const double room = 1000;
    return QRectF(visibleRegion().boundingRect()).adjusted(-room, -room, room, room);
}

// Children are searched last first, so the one drawn on top wins; then the tip is looked for from
// that view up through its parents.
QString CardCanvas::toolTipAt(QPointF pos) const {
    if (!m_root || !QRectF(QPointF(), m_root->size()).contains(pos))
        return {};
    // Down by geometry alone: a view that refuses taps (a waiting button) still explains.
    CardView* view = m_root.get();
    QPointF local = pos;
    for (bool deeper = true; deeper;) {
        deeper = false;
        const auto& children = view->children();
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            if (QRectF(it->pos, it->view->size()).contains(local)) {
                local -= it->pos;
                view = it->view.get();
                deeper = true;
                break;
            }
        }
    }
    for (; view; view = view->parent()) {
        const QString text = view->toolTip();
        if (!text.isEmpty())
            return text;
    }
    return {};
}

bool CardCanvas::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString text = toolTipAt(toRoot(help->pos()));
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, this);
        // Consumed either way, so the default handling shows no other tip.
        return true;
    }
    return QWidget::event(event);
}

void CardCanvas::paintEvent(QPaintEvent* event) {
    // A queued layout runs before painting so the exposed rectangle matches current geometry.
    relayout();
    // Scrolled: controls for the views that came into sight.
    if (m_root && !m_embeddedVisible.contains(QRectF(visibleRegion().boundingRect())))
        syncEmbedded();
    if (m_root) {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.scale(m_scale, m_scale);
        const QRectF exposed(event->rect());
        // The exposed rectangle in root coordinates, matching the painter's scale.
        m_root->paint(p, QPointF(), QRectF(exposed.topLeft() / m_scale, exposed.size() / m_scale));
        paintFocusRing(p);
    }
    // Frame tasks run after the paint has finished, on the next event-loop turn.
    if (!m_frameTasks.empty())
        QTimer::singleShot(0, this, &CardCanvas::runFrameTasks);
}

void CardCanvas::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

CardView* CardCanvas::viewAt(QPointF pos) const {
    return m_root ? m_root->hitTest(pos) : nullptr;
}

void CardCanvas::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Hit testing must see the current layout, not one left pending.
    relayout();
    // A click puts the keyboard on the canvas itself, not on the control it had before.
    m_focus.reset();
    if (CardView* v = viewAt(toRoot(event->position()))) {
        m_pressed = v->weak_from_this();
        v->setPressed(true);
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void CardCanvas::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // Taken from the weak pointer before it is reset, so a tap that replaces the tree still has a
    // live view.
    auto pressed = m_pressed.lock();
    m_pressed.reset();
    if (!pressed) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    pressed->setPressed(false);
    // The tap may replace the whole tree (a re-parse); the pointer keeps the view alive.
    if (viewAt(toRoot(event->position())) == pressed.get()) {
        pressed->tap();
        cardaccess::stateChanged(*pressed);
    }
    event->accept();
}

void CardCanvas::mouseMoveEvent(QMouseEvent* event) {
    relayout();
    CardView* v = viewAt(toRoot(event->position()));
    setHoverTarget(v);
    if (auto pressed = m_pressed.lock())
        pressed->setPressed(v == pressed.get());
    QWidget::mouseMoveEvent(event);
}

void CardCanvas::leaveEvent(QEvent* event) {
    setHoverTarget(nullptr);
    QWidget::leaveEvent(event);
}

void CardCanvas::changeEvent(QEvent* event) {
    // Repaints on a screen change, where the device pixel ratio may differ.
    if (event->type() == QEvent::ScreenChangeInternal)
        update();
    QWidget::changeEvent(event);
}

void CardCanvas::setHoverTarget(CardView* view) {
    auto old = m_hovered.lock();
    // Same target: no repeated hover calls or cursor changes.
    if (old.get() == view)
        return;
    if (old)
        old->setHovered(false);
    m_hovered = view ? view->weak_from_this() : std::weak_ptr<CardView>();
    if (view) {
        view->setHovered(true);
        setCursor(Qt::PointingHandCursor);
    } else {
        unsetCursor();
    }
}

// A root that already has a host keeps it; otherwise the offscreen host is lent for the call and
// removed before it goes out of scope.
QImage renderCardImage(CardView& root, double width, double dpr) {
    ensureCardFonts();
    OffscreenCardHost host;
    CardHost* previous = root.host();
    if (!previous)
        root.setHost(&host);
    const double h = root.layout(width);
    // At least one device pixel each way; e.g. a 300 wide card 120.4 high at ratio 2 gives 600 by
    // 241.
    const QSize device(std::max(1, int(std::ceil(root.width() * dpr))),
                       std::max(1, int(std::ceil(h * dpr))));
    QImage image(device, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    {
        // The painter is scoped so it ends before the image is returned.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        root.paint(p, QPointF(), QRectF(0, 0, root.width(), h));
    }
    if (!previous)
        root.setHost(nullptr);
    return image;
}
