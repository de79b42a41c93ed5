#pragma once

#include "render/card_view.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class NodeController;

// The widget that shows one card: it lays the root view out in its width, paints the
// part that is exposed, routes the mouse to the views, turns the spinners and carries
// the few real child widgets a card needs (input fields, drop-down menus).
class CardCanvas final : public QWidget, public CardHost {
    Q_OBJECT
public:
    explicit CardCanvas(QWidget* parent = nullptr);
    ~CardCanvas() override;

    void setRootView(CardViewPtr root);
    const CardViewPtr& rootView() const { return m_root; }
    // The root view stays but part of it changed (children replaced or moved): laid out
    // again now, and only changed (root coordinates) repainted.
    void rootChanged(const QRectF& changed);

    // Runs the controller's "after the next frame" tasks right after this canvas's next
    // paint. The hook is removed again when the canvas goes or another controller comes.
    void setNodeController(std::shared_ptr<NodeController> controller);

    // Height of the laid-out card in logical pixels (double precision).
    double cardHeight() const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    // CardHost
    void requestRepaint(const QRectF& rootRect) override;
    void requestLayout() override;
    void setAnimating(CardView* view, bool on) override;
    QWidget* hostWidget() override { return this; }
    QRectF visibleRootRect() const override;

    // Draws the card this many times its size (below 1: a thumbnail of the card as it
    // really looks); the card is laid out at the widget's width divided by the scale.
    void setScale(double scale);
    double scale() const { return m_scale; }
    QPointF toRoot(QPointF widgetPos) const { return widgetPos / m_scale; }
    double devicePixelRatio() const override { return devicePixelRatioF(); }

    // The view that takes a tap at a point of the canvas, if any.
    CardView* viewAt(QPointF pos) const;

    // The explanation of the view under a point (root coordinates), or of the nearest
    // view around it that has one; empty for none.
    QString toolTipAt(QPointF pos) const;

    // The keyboard inside the card (render/card_focus.h, card_canvas_focus.cpp): the card
    // control that has the focus (an input while its field has it), or null while the
    // canvas itself has it or it is elsewhere.
    CardView* focusView() const;
    // Moves the focus to a control of the card (scrolled into view), or to the canvas
    // itself (null).
    void setFocusView(CardView* view, Qt::FocusReason reason = Qt::OtherFocusReason);
    // Where the canvas itself stands in the card (the editor's selected row): Tab from there
    // goes to the first control inside or after it, not to the card's first one.
    void setBlockCursor(std::function<CardView*()> cursor) { m_blockCursor = std::move(cursor); }
    // Scrolls the scroll area holding the canvas so that a rectangle (root coordinates) is
    // in view.
    void ensureVisible(const QRectF& rootRect);
    // A list of blocks for assistive technology (the editor's rows), also while it is empty.
    void setHoldsList(bool list) { m_holdsList = list; }
    bool holdsList() const { return m_holdsList; }
    // A picture of the card that takes no pointer or keyboard input of its own (a
    // thumbnail inside a button): presses go to the widget under it.
    void setInert(bool inert);
    bool inert() const { return m_inert; }

signals:
    // The card's height changed after a layout.
    void cardHeightChanged(double height);
    // The keyboard focus moved inside the card, or came to it or left it.
    void keyboardFocusChanged();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void setUpKeyboard();
    void paintFocusRing(QPainter& p);
    void relayout();
    // Places the real controls of the whole tree for the part in sight.
    void syncEmbedded();
    void setHoverTarget(CardView* view);
    void animationTick();
    void runFrameTasks();

    CardViewPtr m_root;
    std::weak_ptr<CardView> m_pressed;
    std::weak_ptr<CardView> m_hovered;
    std::vector<std::weak_ptr<CardView>> m_animating;
    QTimer m_animationTimer;
    bool m_layoutPending = false;
    bool m_embeddedDirty = true;
    double m_embeddedWidth = -1;
    // The visible part the controls were last placed for.
    QRectF m_embeddedVisible;
    // While the controls are placed every view asks for the visible part: asked once.
    std::optional<QRectF> m_syncVisible;
    double m_scale = 1;
    double m_laidOutHeight = 0;
    std::weak_ptr<NodeController> m_controller;
    std::vector<std::function<void()>> m_frameTasks;
    std::weak_ptr<CardView> m_focus;
    std::function<CardView*()> m_blockCursor;
    bool m_holdsList = false;
    bool m_inert = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// A host for drawing a card off screen (images, the command-line tool, benchmarks).
class OffscreenCardHost final : public CardHost {
public:
    void requestRepaint(const QRectF&) override {}
    void requestLayout() override {}
    void setAnimating(CardView*, bool) override {}
};

// Lays a card out at a width and draws all of it into an image at a device pixel ratio;
// transparent where the card paints nothing (the rounded corners of its title).
QImage renderCardImage(CardView& root, double width, double devicePixelRatio);
