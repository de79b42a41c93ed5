#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <memory>
#include <vector>

class QPainter;
class QWidget;
class CardView;
struct CardAccess;

// What a view needs from whoever shows it (the canvas on screen, or an offscreen render).
class CardHost {
public:
    virtual ~CardHost() = default;
    // Repaint a rectangle given in the root view's coordinates.
    virtual void requestRepaint(const QRectF& rootRect) = 0;
    // Some view's size may have changed.
    virtual void requestLayout() = 0;
    // Views with a running indicator ask for regular repaints while it turns.
    virtual void setAnimating(CardView* view, bool on) = 0;
    // The widget real controls are placed on; null when drawing offscreen.
    virtual QWidget* hostWidget() { return nullptr; }
    // The part of the root view that can be seen (root coordinates), with some room around
    // it: real controls are only made for views there. Everything when drawing offscreen.
    virtual QRectF visibleRootRect() const {
        constexpr double far = 1e9;
        return QRectF(-far, -far, 2 * far, 2 * far);
    }
    virtual double devicePixelRatio() const { return 1.0; }
};

// A custom-painted card view. Layout is in doubles and cached per width; painting is a
// plain call with an origin and the visible rectangle, so only what shows is drawn.
// Pointer events arrive by hit-testing: the deepest view that accepts taps gets them.
class CardView : public std::enable_shared_from_this<CardView> {
public:
    struct Child {
        std::shared_ptr<CardView> view;
        QPointF pos; // top-left in this view's coordinates
    };

    CardView() = default;
    CardView(const CardView&) = delete;
    CardView& operator=(const CardView&) = delete;
    virtual ~CardView();

    // Lays the view out in the width its container offers; returns its height.
    double layout(double availableWidth);
    double width() const { return m_size.width(); }
    double height() const { return m_size.height(); }
    QSizeF size() const { return m_size; }

    // Paints with the view's top-left at origin; clip is the part of the painter's
    // coordinates that needs drawing.
    void paint(QPainter& p, QPointF origin, const QRectF& clip);

    const std::vector<Child>& children() const { return m_children; }
    CardView* parent() const { return m_parent; }
    // Position of this view's top-left corner in its root's coordinates.
    QPointF rootPos() const;
    QRectF rootRect() const { return QRectF(rootPos(), m_size); }

    // Installs the host on a root view (null detaches).
    void setHost(CardHost* host);
    CardHost* host() const;

    // The deepest view under the point (local coordinates) that takes taps, or null.
    // A view that swallows taps (a locked form) returns null for its whole area.
    virtual CardView* hitTest(QPointF local);
    virtual bool acceptsTaps() const { return false; }
    // What the view explains while the pointer rests on it (also told to screen readers);
    // empty for nothing.
    virtual QString toolTip() const { return {}; }
    virtual void tap() {}
    void setPressed(bool on);
    void setHovered(bool on);
    bool isPressed() const { return m_pressed; }
    bool isHovered() const { return m_hovered; }

    // Places real child widgets (input fields) of the subtree; origin is this view's
    // top-left in the host widget.
    virtual void syncEmbedded(QPointF origin);
    // Every view below (and including) this one, depth first; for tools and tests.
    template <typename F> void visit(F&& f) {
        f(*this);
        for (auto& c : m_children)
            c.view->visit(f);
    }

    // A short name of the view class, for diagnostics and tests.
    virtual const char* viewName() const = 0;

    // What assistive technology sees of the view (render/accessibility.h); false: no node of
    // its own, its children stand in its place. The card's views are described in one
    // place; views of a host (the editor's rows) describe themselves.
    virtual bool describeAccess(CardAccess& out) const;
    // An action asked for by assistive technology (QAccessibleActionInterface names, or the
    // view's own); false when the view has no such action.
    virtual bool doAccessAction(const QString& action);

    void update();
    void markNeedsLayout();

protected:
    // Computes the size for the width offered and places the children.
    virtual QSizeF doLayout(double availableWidth) = 0;
    // Background and anything under the children, in painter coordinates.
    virtual void paintBackground(QPainter&, const QRectF& /*rect*/) {}
    // Anything over the children.
    virtual void paintForeground(QPainter&, const QRectF& /*rect*/) {}
    virtual void paintChildren(QPainter& p, QPointF origin, const QRectF& clip);
    virtual void pressedChanged() { update(); }
    virtual void hoveredChanged() {}

    void clearChildren();
    void addChild(std::shared_ptr<CardView> child);
    void setChildPos(size_t index, QPointF pos) { m_children[index].pos = pos; }
    // Children are laid out top to bottom without overlaps, so painting can skip to the
    // visible ones by position.
    void setChildrenSortedByY(bool on) { m_sortedByY = on; }

private:
    std::vector<Child> m_children;
    CardView* m_parent = nullptr;
    CardHost* m_host = nullptr;
    QSizeF m_size;
    double m_layoutWidth = -1;
    bool m_pressed = false;
    bool m_hovered = false;
    bool m_sortedByY = false;
};

using CardViewPtr = std::shared_ptr<CardView>;

// A view that lays out one child with padding (or none) and paints a flat background.
class PaddedView : public CardView {
public:
    PaddedView(CardViewPtr child, double left, double top, double right, double bottom);
    const char* viewName() const override { return "Padding"; }

protected:
    QSizeF doLayout(double availableWidth) override;

private:
    double m_l, m_t, m_r, m_b;
};

// An empty box of a fixed height (0 unless given), as wide as offered.
class SpacerView : public CardView {
public:
    explicit SpacerView(double height = 0, double width = -1) : m_h(height), m_w(width) {}
    const char* viewName() const override { return "Spacer"; }

protected:
    QSizeF doLayout(double availableWidth) override;

private:
    double m_h;
    double m_w;
};
