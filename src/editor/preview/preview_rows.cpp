/*
 * Builds the views of the editable preview. Each block is wrapped in an EditRowView: a delete slot
 * at the left, the block inside a MouseHoverStatefulBuilder that draws its frames, and a drag
 * handle strip at the right. The rows are stacked by an EditListView, which also paints a drag in
 * progress. Every view holds the same PreviewRowState and reads selection, drag and keyboard focus
 * from it when painting, tapping or describing itself, so a change to the state needs only a
 * repaint, not new views. StackView and RenderFailureView are plain helpers for stacking and for a
 * failed render.
 */
#include "editor/preview/preview_rows.h"

#include "editor/screen/screen_icons.h"
#include "editor/screen/screen_style.h"
#include "render/accessibility.h"
#include "render/card_focus.h"
#include "render/image_widgets.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

using namespace rowmetrics;

namespace {

constexpr QRgb frameBlue = 0xFF2196F3;
constexpr QRgb barColor = 0x80000000; // black at alpha 128
constexpr QRgb handleColor = 0xFFB0B5BF;
constexpr double barIcon = 16;
constexpr double barGap = 4;

// The delete control: a 20-pixel slot that shows and takes taps only on the selected row.
class DeleteSlotView final : public CardView {
public:
    DeleteSlotView(int index, std::shared_ptr<PreviewRowState> state)
        : m_index(index), m_state(std::move(state)) {}
    const char* viewName() const override { return "DeleteSlot"; }
    // Unselected, the slot paints nothing and hitTest returns null, so taps fall through to what
    // lies under it.
    bool acceptsTaps() const override { return m_state->selectIndex == m_index; }
    CardView* hitTest(QPointF local) override {
        return acceptsTaps() ? CardView::hitTest(local) : nullptr;
    }
    void tap() override {
        if (m_state->onDelete)
            m_state->onDelete(m_index);
    }

protected:
    QSizeF doLayout(double) override { return QSizeF(deleteSlot, deleteSlot); }
    void paintBackground(QPainter& p, const QRectF& rect) override {
        if (!acceptsTaps())
            return;
        paintScreenIcon(p, ScreenIcon::remove, rect, screen::redAccent);
    }

private:
    int m_index;
    std::shared_ptr<PreviewRowState> m_state;
};

// The "更换图片" bar over the bottom of a selected picture.
class ReplaceBarView final : public CardView {
public:
    ReplaceBarView(int index, std::shared_ptr<PreviewRowState> state, double width)
        : m_index(index), m_state(std::move(state)), m_width(width) {}
    const char* viewName() const override { return "ReplaceBar"; }
    bool acceptsTaps() const override { return m_state->selectIndex == m_index; }
    CardView* hitTest(QPointF local) override {
        return acceptsTaps() ? CardView::hitTest(local) : nullptr;
    }
    void tap() override {
        if (m_state->onReplaceImage)
            m_state->onReplaceImage(m_index);
    }
    // The bar's width follows its row's width, so relayout is requested only when it changes.
    void setWidth(double w) {
        if (w != m_width) {
            m_width = w;
            markNeedsLayout();
        }
    }

protected:
    QSizeF doLayout(double) override { return QSizeF(m_width, replaceBarHeight); }
    void paintBackground(QPainter& p, const QRectF& rect) override {
        if (!acceptsTaps())
            return;
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect, QColor::fromRgba(barColor));
        const QFont f = screen::font(screen::Role::bodySmall, 13);
        const QString text = QStringLiteral("更换图片");
        const QFontMetricsF fm(f);
        const double textW = fm.horizontalAdvance(text);
        const double total = barIcon + barGap + textW;
        // Icon, gap and text are centred as one group. Example: text 52 wide gives a total of 72,
        // so in a 300-wide bar it starts 114 from the left.
        const double x = rect.left() + (rect.width() - total) / 2;
        const double cy = rect.center().y();
        paintScreenIcon(p, ScreenIcon::refresh, QRectF(x, cy - barIcon / 2, barIcon, barIcon),
                        0xFFFFFFFF);
        p.setFont(f);
        p.setPen(Qt::white);
        // The text box gets 2 pixels of slack beyond the measured advance.
        p.drawText(QRectF(x + barIcon + barGap, rect.top(), textW + 2, rect.height()),
                   Qt::AlignVCenter | Qt::AlignLeft, text);
        p.restore();
    }

private:
    int m_index;
    std::shared_ptr<PreviewRowState> m_state;
    double m_width;
};

} // namespace

void paintDashedFrame(QPainter& p, const QRectF& r) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(QColor::fromRgba(frameBlue), 1);
    pen.setDashPattern({dash, dash});
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // The half-pixel inset puts the 1-pixel line on pixel centres, fully inside r.
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), frameRadius, frameRadius);
    p.restore();
}

// ---- MouseHoverStatefulBuilder ----------------------------------------------------------

MouseHoverStatefulBuilder::MouseHoverStatefulBuilder(CardViewPtr content,
                                                     std::shared_ptr<const PreviewRowState> state,
                                                     int index, bool isImage)
    : m_content(content), m_state(std::move(state)), m_index(index), m_isImage(isImage) {
    // The content is child 0 and an overlay, added later, is child 1; doLayout reaches both by
    // these indices.
    addChild(std::move(content));
}

void MouseHoverStatefulBuilder::setHovering(bool on) {
    if (on == m_hovering)
        return;
    m_hovering = on;
    update();
}

void MouseHoverStatefulBuilder::setOverlay(CardViewPtr overlay) {
    // Added after the content so it paints over it and is hit first.
    addChild(std::move(overlay));
}

QRectF MouseHoverStatefulBuilder::baseRect() const {
    // The block's area without the room kept for frames on every side, never negative.
    return QRectF(frameRoom, frameRoom, std::max(0.0, width() - 2 * frameRoom),
                  std::max(0.0, height() - 2 * frameRoom));
}

QRectF MouseHoverStatefulBuilder::replaceBarRect() const {
    const QRectF base = baseRect();
    return QRectF(base.left(), base.bottom() - replaceBarHeight, base.width(), replaceBarHeight);
}

QSizeF MouseHoverStatefulBuilder::doLayout(double w) {
    const double inset = frameRoom + margin;
    // The content gets the width left after frame room and margin on both sides, and the builder's
    // height is the content's plus that inset above and below.
    const double h = m_content->layout(std::max(0.0, w - 2 * inset));
    setChildPos(0, QPointF(inset, inset));
    const QSizeF size(w, h + 2 * inset);
    // Only EditRowView's setOverlay adds a second child, and only a ReplaceBarView, which the
    // static_cast relies on.
    if (children().size() > 1) {
        auto* bar = static_cast<ReplaceBarView*>(children()[1].view.get());
        bar->setWidth(std::max(0.0, w - 2 * frameRoom));
        // The bar's own doLayout ignores the width passed to it and uses the width set just above.
        bar->layout(w);
        // The bar is placed on the bottom edge of baseRect, the same rectangle replaceBarRect()
        // reports.
        setChildPos(1, QPointF(frameRoom, size.height() - frameRoom - replaceBarHeight));
    }
    return size;
}

void MouseHoverStatefulBuilder::paintBackground(QPainter& p, const QRectF& rect) {
    // Exactly as wide as the block, as the card is drawn in the chat client and exported;
    // the room for the frames at the sides stays the pane's colour.
    const double inset = frameRoom + margin;
    // White covers the full height but only the block's width between the insets.
    p.fillRect(rect.adjusted(inset, 0, -inset, 0), Qt::white);
}

void MouseHoverStatefulBuilder::paintForeground(QPainter& p, const QRectF& rect) {
    // The selection frame is drawn inset and the hover frame on the full rect, so both can show
    // together; the keyboard ring appears only on the selected row.
    if (m_state->selectIndex == m_index)
        paintDashedFrame(
            p, rect.adjusted(selectionInset, selectionInset, -selectionInset, -selectionInset));
    if (m_hovering)
        paintDashedFrame(p, rect);
    if (m_state->keyboardFocus && m_state->selectIndex == m_index)
        cardfocus::paintRing(p, rect);
    (void)m_isImage;
}

// ---- EditRowView ------------------------------------------------------------------------

EditRowView::EditRowView(CardViewPtr child, int index, std::shared_ptr<PreviewRowState> state,
                         bool reorderable)
    : m_child(child), m_index(index), m_isImage(dynamic_cast<ImageWidget*>(child.get())),
      m_reorderable(reorderable), m_state(std::move(state)) {
    m_delete = std::make_shared<DeleteSlotView>(index, m_state);
    m_hover = std::make_shared<MouseHoverStatefulBuilder>(child, m_state, index, m_isImage);
    // The delete slot is child 0 and the builder child 1; deleteRect, contentRect, baseRect and
    // replaceBarRect index children in this order.
    addChild(m_delete);
    addChild(m_hover);
    if (m_isImage) {
        // The bar starts zero wide; the builder's doLayout gives it its width.
        m_hover->setOverlay(std::make_shared<ReplaceBarView>(index, m_state, 0));
    }
}

QSizeF EditRowView::doLayout(double w) {
    // The content starts after the delete slot and its gap, and the right padding is kept for the
    // drag handle. The delete slot is centred vertically on the content's height.
    const double contentX = deleteSlot + deleteGap;
    const double contentW = std::max(0.0, w - contentX - rightPadding);
    const double h = m_hover->layout(contentW);
    m_delete->layout(deleteSlot);
    setChildPos(0, QPointF(0, (h - deleteSlot) / 2));
    setChildPos(1, QPointF(contentX, 0));
    return QSizeF(w, h);
}

QRectF EditRowView::deleteRect() const {
    return QRectF(children()[0].pos, m_delete->size());
}

QRectF EditRowView::contentRect() const {
    return QRectF(children()[1].pos, m_hover->size());
}

QRectF EditRowView::baseRect() const {
    return m_hover->baseRect().translated(children()[1].pos);
}

QRectF EditRowView::handleRect() const {
    if (!m_reorderable)
        return QRectF();
    // The full-height strip of the right padding; empty for rows that cannot be reordered.
    return QRectF(width() - rightPadding, 0, rightPadding, height());
}

QRectF EditRowView::replaceBarRect() const {
    // Empty unless the row is a selected picture, matching when the bar paints and accepts taps.
    if (!m_isImage || m_state->selectIndex != m_index)
        return QRectF();
    return m_hover->replaceBarRect().translated(children()[1].pos);
}

void EditRowView::paintForeground(QPainter& p, const QRectF& rect) {
    if (!m_reorderable)
        return;
    // The handle is shifted into paint coordinates and takes the primary colour while this row is
    // being dragged.
    const QRectF handle = handleRect().translated(rect.topLeft());
    const QRectF icon(handle.center().x() - handleIcon / 2, handle.center().y() - handleIcon / 2,
                      handleIcon, handleIcon);
    paintScreenIcon(p, ScreenIcon::dragHandle, icon,
                    m_state->dragIndex == m_index ? screen::primary : handleColor);
}

namespace {

const QString kRemoveAction = QStringLiteral("删除");
const QString kUpAction = QStringLiteral("上移");
const QString kDownAction = QStringLiteral("下移");
const QString kPictureAction = QStringLiteral("更换图片");

} // namespace

bool EditRowView::describeAccess(CardAccess& a) const {
    // Example: the third of seven rows is described as "3 / 7". Outside an EditListView the count
    // is 1.
    const cardaccess::BlockSummary summary = cardaccess::summarize(*m_child);
    const auto* list = dynamic_cast<const EditListView*>(parent());
    const int count = list ? int(list->rows().size()) : 1;
    a.role = QAccessible::ListItem;
    a.name =
        summary.text.isEmpty() ? summary.kind : summary.kind + QStringLiteral("：") + summary.text;
    a.description = QStringLiteral("%1 / %2").arg(m_index + 1).arg(count);
    a.state.selectable = true;
    a.state.selected = m_state->selectIndex == m_index;
    a.state.focusable = true;
    // Reported as focused only when selected and the keyboard is in use, as the ring is painted.
    a.state.focused = a.state.selected && m_state->keyboardFocus;
    // The action names are the same strings doAccessAction compares against.
    a.actions << QAccessibleActionInterface::pressAction() << kRemoveAction;
    if (m_reorderable && m_index > 0)
        a.actions << kUpAction;
    if (m_reorderable && m_index + 1 < count)
        a.actions << kDownAction;
    if (m_isImage)
        a.actions << kPictureAction;
    return true;
}

bool EditRowView::doAccessAction(const QString& action) {
    // An unset callback makes the action report failure.
    const auto call = [this](const std::function<void(int)>& f) {
        if (f)
            f(m_index);
        return bool(f);
    };
    // Both press and set-focus select the row through onSelect, which PreviewKeys installs.
    if (action == QAccessibleActionInterface::pressAction() ||
        action == QAccessibleActionInterface::setFocusAction())
        return call(m_state->onSelect);
    if (action == kRemoveAction)
        return call(m_state->onDelete);
    if (action == kPictureAction && m_isImage)
        return call(m_state->onReplaceImage);
    // Bounds at the list's ends are left to onMove; the action reports success once the callback
    // exists.
    if ((action == kUpAction || action == kDownAction) && m_reorderable && m_state->onMove) {
        m_state->onMove(m_index, action == kUpAction ? -1 : 1);
        return true;
    }
    return false;
}

// ---- EditListView -----------------------------------------------------------------------

EditListView::EditListView(std::vector<std::shared_ptr<EditRowView>> rows, CardViewPtr header,
                           std::shared_ptr<PreviewRowState> state)
    : m_rows(std::move(rows)), m_header(std::move(header)), m_state(std::move(state)) {
    if (m_header)
        addChild(m_header);
    for (const auto& r : m_rows)
        addChild(r);
    setChildrenSortedByY(true);
}

void EditListView::setRows(std::vector<std::shared_ptr<EditRowView>> rows) {
    // The header goes back first, so rowTop's offset of one still holds.
    clearChildren();
    m_rows = std::move(rows);
    if (m_header)
        addChild(m_header);
    for (const auto& r : m_rows)
        addChild(r);
    markNeedsLayout();
}

QSizeF EditListView::doLayout(double w) {
    double y = 0;
    for (size_t i = 0; i < children().size(); ++i) {
        // Children are stacked top to bottom at full width, header included.
        const double h = children()[i].view->layout(w);
        setChildPos(i, QPointF(0, y));
        y += h;
    }
    return QSizeF(w, y);
}

double EditListView::rowTop(int i) const {
    // Row i is child i+1 when there is a header.
    const size_t offset = m_header ? 1 : 0;
    return children()[offset + size_t(i)].pos.y();
}

int EditListView::rowAt(QPointF pos) const {
    // Below the last row, or over the header, the result is -1.
    for (int i = 0; i < int(m_rows.size()); ++i) {
        const double top = rowTop(i);
        if (pos.y() >= top && pos.y() < top + m_rows[size_t(i)]->height())
            return i;
    }
    return -1;
}

int EditListView::insertionSlot() const {
    const int dragged = m_state->dragIndex;
    if (dragged < 0 || dragged >= int(m_rows.size()))
        return -1;
    // The dragged row's centre follows the pointer, keeping the grab point under it. The slot
    // counts the other rows whose middles lie above that centre. Example: four rows 100 high at 0,
    // 100, 200, 300, dragging row 0 grabbed at 20 with the pointer at 270: centre 300, middles
    // 150, 250, 350, so slot 2.
    const double centre =
        m_state->dragPointerY - m_state->dragGrabY + m_rows[size_t(dragged)]->height() / 2;
    int slot = 0;
    for (int j = 0; j < int(m_rows.size()); ++j) {
        if (j == dragged)
            continue;
        if (rowTop(j) + m_rows[size_t(j)]->height() / 2 < centre)
            ++slot;
    }
    return slot;
}

int EditListView::dropIndex() const {
    const int slot = insertionSlot();
    if (slot < 0)
        return -1;
    // Counted in the list before the move, where the dragged row still stands.
    return slot > m_state->dragIndex ? slot + 1 : slot;
}

QRectF EditListView::liftedRect() const {
    const int dragged = m_state->dragIndex;
    if (dragged < 0 || dragged >= int(m_rows.size()))
        return QRectF();
    const auto& row = m_rows[size_t(dragged)];
    // The lifted row is kept inside the visible band of the list.
    const double top = std::max(0.0, m_state->dragVisibleTop);
    const double bottom = std::min(height(), m_state->dragVisibleBottom) - row->height();
    // A row taller than the visible part keeps its top in view.
    const double y =
        std::clamp(m_state->dragPointerY - m_state->dragGrabY, top, std::max(top, bottom));
    return QRectF(0, y, row->width(), row->height());
}

void EditListView::paintChildren(QPainter& p, QPointF origin, const QRectF& clip) {
    const int dragged = m_state->dragIndex;
    // Without a drag, children paint at their laid-out places.
    if (dragged < 0 || dragged >= int(m_rows.size())) {
        CardView::paintChildren(p, origin, clip);
        return;
    }
    if (m_header)
        m_header->paint(p, origin + children()[0].pos, clip);
    // The other rows close up around the dragged one and open a gap where it would land.
    const int slot = insertionSlot();
    const double gap = m_rows[size_t(dragged)]->height();
    // The other rows are painted from the first row's top without the dragged one, with a gap of
    // its height before the slot-th of them. A slot past the last row leaves no gap to paint.
    double y = m_rows.empty() ? 0 : rowTop(0);
    int placed = 0;
    for (int j = 0; j < int(m_rows.size()); ++j) {
        if (j == dragged)
            continue;
        if (placed == slot)
            y += gap;
        m_rows[size_t(j)]->paint(p, origin + QPointF(0, y), clip);
        y += m_rows[size_t(j)]->height();
        ++placed;
    }
    const auto& row = m_rows[size_t(dragged)];
    const QRectF lifted = liftedRect().translated(origin);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Four faint rounded rectangles, each one pixel larger and shifted 2 down, build a soft
    // shadow, inset from the row's left and right edges.
    for (int i = 1; i <= 4; ++i) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 10));
        p.drawRoundedRect(lifted.adjusted(28 - i, -i + 2, -40 + i, i + 2), 6 + i, 6 + i);
    }
    p.restore();
    // The lifted row is painted last, so it lies over the others; its clip reaches 8 pixels past
    // it.
    row->paint(p, lifted.topLeft(), lifted.adjusted(-8, -8, 8, 8));
}

void EditListView::paintForeground(QPainter& p, const QRectF& rect) {
    // The keyboard is on the preview with no row selected: the ring goes round them all.
    const int selected = m_state->selectIndex;
    // A stale selection index counts as none here too.
    if (m_state->keyboardFocus && (selected < 0 || selected >= int(m_rows.size())))
        cardfocus::paintRing(p, rect);
}

// ---- StackView, RenderFailureView -------------------------------------------------------

StackView::StackView(std::vector<CardViewPtr> children) {
    for (auto& c : children)
        addChild(std::move(c));
    setChildrenSortedByY(true);
}

QSizeF StackView::doLayout(double w) {
    double y = 0;
    // The stack is as wide as its widest child, not as the width offered.
    double width = 0;
    for (size_t i = 0; i < children().size(); ++i) {
        const double h = children()[i].view->layout(w);
        setChildPos(i, QPointF(0, y));
        y += h;
        width = std::max(width, children()[i].view->width());
    }
    return QSizeF(width, y);
}

void RenderFailureView::paintBackground(QPainter& p, const QRectF& rect) {
    // Failure is shown as a plain red fill over the view's whole rect.
    p.fillRect(rect, Qt::red);
}
