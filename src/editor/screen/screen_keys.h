#pragma once
// The editor screen by keyboard: Tab goes left → centre → right and, inside a pane, top to
// bottom and left to right, by where the controls are rather than when they were made
// (entries load late, the "文件" button is made after the panes). Ctrl+1/2/3 pick the left
// tabs; Ctrl+Q closes the window. The JSON pane keeps Tab for indenting: Ctrl+Tab and
// Ctrl+Shift+Tab leave it, Escape goes back to the preview. It also names the screen's
// controls that show no text of their own, and rings the focused button when its style
// sheet hides the style's own focus mark.

#include <QList>
#include <QObject>
#include <QPointer>

class HomeView;
class QAbstractButton;
class QDialog;
class QWidget;

class ScreenKeys final : public QObject {
    Q_OBJECT
public:
    explicit ScreenKeys(HomeView& screen);

    // The screen's Tab stops in order: visible, enabled, taking the focus by Tab.
    QList<QWidget*> tabOrder() const;
    // Moves the focus to the next (or previous) stop, wrapping around; what the screen's
    // focusNextPrevChild does.
    bool focusNext(bool forward);

    // Ctrl+Enter presses a dialog's confirming button (Escape already cancels).
    static void addConfirmKeys(QDialog& dialog, QAbstractButton& confirm);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void nameControls();
    void backToPreview();
    void focusChanged(QWidget* now);

    HomeView* m_screen;
    // The focused button whose ring is painted over it.
    QPointer<QWidget> m_ringed;
    bool m_painting = false;
};
