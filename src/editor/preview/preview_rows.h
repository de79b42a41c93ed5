#pragma once
// The editing rows of the interactive preview, as card views: each direct child of the
// card's root sits in a row with its delete slot, its hover and selection frames, the
// replace-picture bar and the drag handle. Selection, hover and drag state are read at
// paint time, so changing them repaints without rebuilding any view.

#include "render/card_view.h"

#include <functional>
#include <limits>
#include <memory>
#include <vector>

// What the rows share with the preview that shows them.
struct PreviewRowState {
    int selectIndex = -1;
    // Row being dragged (-1: none), its pointer offset and the pointer's current y.
    int dragIndex = -1;
    double dragGrabY = 0;
    double dragPointerY = 0;
    // The part of the list the author can see (list coordinates): the lifted row is drawn
    // inside it, however far the pointer goes.
    double dragVisibleTop = 0;
    double dragVisibleBottom = std::numeric_limits<double>::infinity();
    // The canvas itself has the keyboard (not a control of the card): the selected row, or
    // the list when none is, shows the focus ring.
    bool keyboardFocus = false;
    std::function<void(int index)> onDelete;
    std::function<void(int index)> onReplaceImage;
    // Selecting and moving a row by keyboard or assistive technology.
    std::function<void(int index)> onSelect;
    std::function<void(int index, int delta)> onMove;
};

namespace rowmetrics {
inline constexpr double deleteSlot = 20;
inline constexpr double deleteGap = 8;
inline constexpr double rightPadding = 40;
inline constexpr double margin = 1;
// Room for the hover frame (outer) and the selection frame (inner) around the margin, so
// neither frame moves the content when it appears.
inline constexpr double frameRoom = 3;
inline constexpr double selectionInset = 2;
inline constexpr double replaceBarHeight = 30;
inline constexpr double handleIcon = 20;
inline constexpr double frameRadius = 6;
inline constexpr double dash = 5;
// What a row adds around its block: the delete slot and gap, the handle's padding and the
// frames on both sides.
inline constexpr double chrome = deleteSlot + deleteGap + rightPadding + 2 * (frameRoom + margin);
} // namespace rowmetrics

// A box that tracks whether the pointer is over it and repaints only itself when that
// changes; while hovered it draws one more dashed frame around its content.
class MouseHoverStatefulBuilder final : public CardView {
public:
    MouseHoverStatefulBuilder(CardViewPtr content, std::shared_ptr<const PreviewRowState> state,
                              int index, bool isImage);
    const char* viewName() const override { return "MouseHoverStatefulBuilder"; }

    bool hovering() const { return m_hovering; }
    void setHovering(bool on);
    CardView* content() const { return m_content.get(); }
    // The replace-picture bar of an image row, laid over the bottom of the content.
    void setOverlay(CardViewPtr overlay);
    // The content with its margin (the part a press selects), in this view's coordinates.
    QRectF baseRect() const;
    QRectF replaceBarRect() const;

protected:
    QSizeF doLayout(double availableWidth) override;
    void paintBackground(QPainter& p, const QRectF& rect) override;
    void paintForeground(QPainter& p, const QRectF& rect) override;

private:
    CardViewPtr m_content;
    std::shared_ptr<const PreviewRowState> m_state;
    int m_index;
    bool m_isImage;
    bool m_hovering = false;
};

// One editing row: delete slot, gap, content, right padding with the drag handle.
class EditRowView final : public CardView {
public:
    EditRowView(CardViewPtr child, int index, std::shared_ptr<PreviewRowState> state,
                bool reorderable);
    const char* viewName() const override { return "EditRow"; }

    int index() const { return m_index; }
    bool isImage() const { return m_isImage; }
    CardView* child() const { return m_child.get(); }
    // A list item named by what its block shows ("投票标题：夏季团建目的地投票"), with its
    // place ("3 / 12"), its selection and the row operations as actions.
    bool describeAccess(CardAccess& out) const override;
    bool doAccessAction(const QString& action) override;
    MouseHoverStatefulBuilder& hover() const { return *m_hover; }
    // Rectangles in this row's coordinates.
    QRectF deleteRect() const;
    QRectF contentRect() const;
    QRectF baseRect() const;
    QRectF handleRect() const;
    QRectF replaceBarRect() const;

protected:
    QSizeF doLayout(double availableWidth) override;
    void paintForeground(QPainter& p, const QRectF& rect) override;

private:
    CardViewPtr m_child;
    int m_index;
    bool m_isImage;
    bool m_reorderable;
    std::shared_ptr<PreviewRowState> m_state;
    std::shared_ptr<MouseHoverStatefulBuilder> m_hover;
    CardViewPtr m_delete;
};

// The rows top to bottom. While a row is dragged the others make room at the drop place
// and the dragged row follows the pointer.
class EditListView final : public CardView {
public:
    EditListView(std::vector<std::shared_ptr<EditRowView>> rows, CardViewPtr header,
                 std::shared_ptr<PreviewRowState> state);
    const char* viewName() const override { return "EditList"; }

    const std::vector<std::shared_ptr<EditRowView>>& rows() const { return m_rows; }
    const CardViewPtr& header() const { return m_header; }
    // Takes other rows (rows kept from before among them) under the same header; laid out
    // again at the next layout.
    void setRows(std::vector<std::shared_ptr<EditRowView>> rows);
    // Top of row i in this view's coordinates.
    double rowTop(int i) const;
    // The row under a point of this view, or -1.
    int rowAt(QPointF pos) const;
    // Where the dragged row would land: an index in the list before the move.
    int dropIndex() const;
    // Where the dragged row is drawn while it is held: under the pointer, but never outside
    // the list or the visible part of it.
    QRectF liftedRect() const;

protected:
    QSizeF doLayout(double availableWidth) override;
    void paintChildren(QPainter& p, QPointF origin, const QRectF& clip) override;
    void paintForeground(QPainter& p, const QRectF& rect) override;

private:
    // Index among the other rows where the dragged row would be inserted.
    int insertionSlot() const;

    std::vector<std::shared_ptr<EditRowView>> m_rows;
    CardViewPtr m_header;
    std::shared_ptr<PreviewRowState> m_state;
};

// Stacks views top to bottom at the left edge (the thumbnail's spacer over its card).
class StackView final : public CardView {
public:
    explicit StackView(std::vector<CardViewPtr> children);
    const char* viewName() const override { return "Stack"; }

protected:
    QSizeF doLayout(double availableWidth) override;
};

// Shown instead of the card when building its views failed.
class RenderFailureView final : public CardView {
public:
    const char* viewName() const override { return "RenderFailure"; }

protected:
    QSizeF doLayout(double) override { return QSizeF(100, 100); }
    void paintBackground(QPainter& p, const QRectF& rect) override;
};

// Draws a dashed rounded frame of the preview's style inside r.
void paintDashedFrame(QPainter& p, const QRectF& r);
