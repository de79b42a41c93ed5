#pragma once

#include <QStringList>
#include <QWidget>

// The left pane's tab bar: equal tabs, the selected label in blue accent with a short
// underline as wide as the label.
class ScreenTabBar final : public QWidget {
    Q_OBJECT
public:
    explicit ScreenTabBar(QStringList titles, QWidget* parent = nullptr);
    int currentIndex() const { return m_index; }
    void setCurrentIndex(int index);
    QRect tabRect(int index) const;
    int count() const { return int(m_titles.size()); }
    QString tabText(int index) const { return m_titles.value(index); }

signals:
    void currentChanged(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    // Left/Right (Home/End) pick the tab while the bar has the focus.
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QStringList m_titles;
    int m_index = 0;
    int m_hovered = -1;
};
