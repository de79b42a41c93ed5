#pragma once
// The entries of the left pane's lists: a whole template or saved card is one tap target; a
// component or a group heading is a flat button that Enter presses as well as Space.

#include <QPushButton>
#include <QWidget>

class DynamicWidget;

// A whole entry of the template and saved-card lists: one tap target, its thumbnail an inert
// picture of the card, so a press anywhere on the entry is the entry's.
class TapArea final : public QWidget {
    Q_OBJECT
public:
    explicit TapArea(QWidget* parent = nullptr);
    DynamicWidget* thumbnail() const { return m_thumbnail; }
    void setThumbnail(DynamicWidget* thumbnail) { m_thumbnail = thumbnail; }

signals:
    void tapped();

protected:
    // Enter and Space tap it, as a click does.
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    DynamicWidget* m_thumbnail = nullptr;
    bool m_pressed = false;
    bool m_hovered = false;
};

// A flat button of the left pane: Enter and Return press it too, as they do every other
// entry of the pane.
class EntryButton final : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
