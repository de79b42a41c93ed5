/*
 * Drives the editable preview from the keyboard by filtering the canvas's events and turning keys
 * into row operations on the DynamicWidget. It shares a PreviewRowState with the row views. It
 * writes keyboardFocus there, which the views read to paint the focus ring, and it installs
 * onSelect and onMove there, so accessible actions reach the same selectRow and moveRow.
 * m_byKeyboard records whether the keyboard has been used since the last click.
 * keyboardFocusChanged() merges that flag with the canvas's focus and also makes the selection
 * follow focus into a block's controls. The object is parented to the preview and lives as long as
 * it does.
 */
#include "editor/preview/preview_keys.h"

#include "editor/preview/card_preview_widget.h"
#include "editor/preview/preview_rows.h"
#include "render/accessibility.h"
#include "render/card_canvas.h"
#include "render/card_focus.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QScrollArea>

#include <algorithm>

PreviewKeys::PreviewKeys(DynamicWidget& preview, std::shared_ptr<PreviewRowState> state)
    : QObject(&preview), m_preview(&preview), m_canvas(preview.canvas()),
      m_state(std::move(state)) {
    // The canvas is the stop, not the scroll area around it.
    m_canvas->setFocusPolicy(Qt::StrongFocus);
    if (auto* area = preview.findChild<QScrollArea*>())
        area->setFocusPolicy(Qt::NoFocus);
    m_canvas->setAccessibleName(QStringLiteral("卡片预览"));
    m_canvas->setAccessibleDescription(
        QStringLiteral("上下方向键选择区块，Delete 删除，Alt+上/下 移动，Enter 更换图片或进入"
                       "区块中的控件，Esc 取消选择，Tab 进入卡片中的控件"));
    m_canvas->installEventFilter(this);
    // The canvas asks for the cursor block each time it needs it, so it always gets the currently
    // selected row.
    m_canvas->setBlockCursor(
        [this]() -> CardView* { return m_preview->row(m_state->selectIndex); });
    connect(m_canvas, &CardCanvas::keyboardFocusChanged, this, &PreviewKeys::keyboardFocusChanged);
    // EditRowView::doAccessAction calls these, so screen-reader actions select and move exactly as
    // the keys do.
    m_state->onSelect = [this](int index) { selectRow(index); };
    m_state->onMove = [this](int index, int delta) { moveRow(index, delta); };
}

bool PreviewKeys::onBlocks() const {
    // False while one of the card's own controls inside the canvas holds the focus view.
    return m_canvas->hasFocus() && !m_canvas->focusView();
}

void PreviewKeys::selectRow(int index) {
    EditRowView* row = m_preview->row(index);
    if (!row)
        return;
    m_preview->select(index);
    m_canvas->ensureVisible(m_preview->toCanvas(index, row->contentRect()));
    // As a click on the block does: the JSON pane selects its text. The signal is the
    // preview's own; the keys stand for the author's click here.
    emit m_preview->rowSelected(index);
    cardaccess::focusMoved(*row);
}

void PreviewKeys::removeRow(int index) {
    const int before = m_preview->rowCount();
    if (index < 0 || index >= before || !m_state->onDelete)
        return;
    m_state->onDelete(index);
    const int after = m_preview->rowCount();
    // The same index, clamped to the new end, is selected. Example: with 5 rows, deleting index 4
    // leaves 4 and selects 3. Nothing is selected if the list became empty or onDelete removed
    // nothing.
    if (after < before && after > 0)
        selectRow(std::min(index, after - 1));
}

void PreviewKeys::moveRow(int index, int delta) {
    const int to = index + delta;
    if (index < 0 || to < 0 || to >= m_preview->rowCount())
        return;
    // onReorder takes the drop place in the list before the move, as a drag gives it.
    m_preview->onReorder(index, delta < 0 ? to : to + 1);
    selectRow(to);
}

void PreviewKeys::replacePicture(int index) {
    EditRowView* row = m_preview->row(index);
    if (!row || !row->isImage() || !m_state->onReplaceImage)
        return;
    m_state->onReplaceImage(index);
    // The mouse's bar goes with the selection; the keyboard keeps its place.
    m_preview->select(index);
}

int PreviewKeys::firstVisibleRow() const {
    // With an empty visible region the first row counts as in sight, so any non-empty list yields
    // 0.
    const QRectF shown = m_canvas->visibleRegion().boundingRect();
    for (int i = 0; i < m_preview->rowCount(); ++i) {
        EditRowView* row = m_preview->row(i);
        if (shown.isEmpty() || m_preview->toCanvas(i, row->contentRect()).intersects(shown))
            return i;
    }
    return -1;
}

int PreviewKeys::rowOf(const CardView* view) const {
    // Walks up from the focused view to its nearest EditRowView. A row that is no longer the
    // preview's row at its index, because the list was rebuilt, gives -1.
    for (const CardView* v = view; v; v = v->parent())
        if (auto* row = dynamic_cast<const EditRowView*>(v))
            return m_preview->row(row->index()) == row ? row->index() : -1;
    return -1;
}

void PreviewKeys::keyboardFocusChanged() {
    // The ring shows only while the canvas itself has the focus and the keyboard is in use;
    // repaint only on a change.
    const bool mark = onBlocks() && m_byKeyboard;
    if (mark != m_state->keyboardFocus) {
        m_state->keyboardFocus = mark;
        m_canvas->update();
    }
    // The selection follows the focus into a block's controls.
    const int row = rowOf(m_canvas->focusView());
    // The row is compared first so that focus moving within one block emits nothing.
    if (row >= 0 && row != m_state->selectIndex) {
        m_preview->select(row);
        emit m_preview->rowSelected(row);
    }
}

bool PreviewKeys::blockKey(int key, Qt::KeyboardModifiers modifiers) {
    const int count = m_preview->rowCount();
    // A stale selection index beyond the list is treated as no selection.
    const int selected =
        m_state->selectIndex >= 0 && m_state->selectIndex < count ? m_state->selectIndex : -1;
    // Arrows and Enter on the keypad then act like the main keys.
    modifiers &= ~Qt::KeypadModifier;
    // Alt+Up/Down is consumed even with nothing selected, so it never reaches the card's controls.
    if (modifiers == Qt::AltModifier && (key == Qt::Key_Up || key == Qt::Key_Down)) {
        if (selected >= 0)
            moveRow(selected, key == Qt::Key_Up ? -1 : 1);
        return true;
    }
    // Any other modifier, or an empty list, leaves the key to the canvas.
    if (modifiers != Qt::NoModifier || count == 0)
        return false;
    switch (key) {
    case Qt::Key_Up:
        // With no selection, Up starts from the last block and Down from the first.
        selectRow(selected < 0 ? count - 1 : std::max(0, selected - 1));
        return true;
    case Qt::Key_Down:
        selectRow(selected < 0 ? 0 : std::min(count - 1, selected + 1));
        return true;
    case Qt::Key_Home:
        selectRow(0);
        return true;
    case Qt::Key_End:
        selectRow(count - 1);
        return true;
    case Qt::Key_Delete:
        if (selected >= 0)
            removeRow(selected);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        // Without a selected row, Enter is not consumed and goes on to the canvas.
        EditRowView* row = m_preview->row(selected);
        if (!row)
            return false;
        if (row->isImage())
            replacePicture(selected);
        else if (CardView* control = cardfocus::firstFrom(*row, *row))
            m_canvas->setFocusView(control);
        return true;
    }
    case Qt::Key_Escape:
        // Escape with nothing selected is left unhandled so it can reach the widgets around the
        // canvas.
        if (selected < 0)
            return false;
        m_preview->select(-1);
        return true;
    default:
        return false;
    }
}

bool PreviewKeys::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_canvas)
        return QObject::eventFilter(watched, event);
    // The first key press switches on keyboard mode, which also puts the ring on at once.
    if (event->type() == QEvent::KeyPress && m_canvas->hasFocus()) {
        if (!m_byKeyboard) {
            m_byKeyboard = true;
            keyboardFocusChanged();
        }
        auto* key = static_cast<QKeyEvent*>(event);
        // Keys are handled here only on the blocks themselves; inside a control they go on to the
        // canvas.
        if (onBlocks() && blockKey(key->key(), key->modifiers())) {
            key->accept();
            return true;
        }
    } else if (event->type() == QEvent::MouseButtonPress && m_byKeyboard) {
        m_byKeyboard = false;
        keyboardFocusChanged();
    } else if (event->type() == QEvent::FocusIn) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // Coming in by keyboard there is always a block to stand on: the first one in sight.
        const bool byKeyboard = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason;
        // Keyboard mode survives focus that returns for other reasons, such as window activation;
        // only a click resets it.
        m_byKeyboard = byKeyboard || (m_byKeyboard && reason != Qt::MouseFocusReason);
        // This selects without scrolling or emitting rowSelected, because the block is already in
        // sight.
        if (byKeyboard && m_state->selectIndex < 0)
            if (const int first = firstVisibleRow(); first >= 0)
                m_preview->select(first);
    }
    // Every event not consumed above still reaches the canvas.
    return QObject::eventFilter(watched, event);
}
