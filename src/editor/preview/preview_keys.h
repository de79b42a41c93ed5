#pragma once
// The editable preview by keyboard: the canvas is one stop of Tab; there Up/Down (Home/End)
// move the selection between blocks and scroll it into view, Delete removes the selected
// block, Alt+Up/Alt+Down move it one place (the same step as a drag), Enter opens the
// picture dialog of a picture block or goes into the block's controls, Escape clears the
// selection. Tab goes on into the card's own controls (render/card_focus.h); the
// selection follows them. The same row operations serve the rows' accessible actions.

#include <QObject>

#include <memory>

class CardCanvas;
class CardView;
class DynamicWidget;
struct PreviewRowState;

class PreviewKeys final : public QObject {
    Q_OBJECT
public:
    PreviewKeys(DynamicWidget& preview, std::shared_ptr<PreviewRowState> state);

    // Selects row index, scrolls it into view and tells the JSON pane and screen readers.
    void selectRow(int index);
    // Removes row index; the row that takes its place is selected.
    void removeRow(int index);
    // Moves row index by delta places (-1 up, 1 down), as a drag would; it stays selected.
    void moveRow(int index, int delta);
    // Opens the picture dialog of a picture row.
    void replacePicture(int index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The canvas itself has the keyboard, not one of the card's controls.
    bool onBlocks() const;
    bool blockKey(int key, Qt::KeyboardModifiers modifiers);
    void keyboardFocusChanged();
    // The first row in sight, or -1.
    int firstVisibleRow() const;
    int rowOf(const CardView* view) const;

    DynamicWidget* m_preview;
    CardCanvas* m_canvas;
    std::shared_ptr<PreviewRowState> m_state;
    // The keyboard brought the focus or has been used since the last click: only then
    // does the selected row wear the focus ring (a click shows its selection frame alone).
    bool m_byKeyboard = false;
};
