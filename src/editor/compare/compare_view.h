#pragma once
// The editor's compare view: the other side and the current card side by side, drawn as
// `hv-card diff --png` draws them (CardDiffPicture: the same frames, colours and legend),
// and beside them the list of changes in the words of `hv-card diff`. Choosing a change
// marks its blocks in the picture and asks the screen to select the current card's block
// in the JSON pane. The view only shows: it holds copies of both cards.

#include <QWidget>

#include <memory>
#include <optional>

#include "card/diff/card_diff.h"
#include "card/json.h"
#include "render/card_diff_picture.h"
#include "render/card_view.h"

class AstNode;
class QLabel;
class QListWidget;
class QPushButton;
class QScrollArea;

// The picture of the two cards, painted where it shows, with the chosen change marked.
class CompareCanvas final : public QWidget, public CardHost {
    Q_OBJECT
public:
    // Throws CardError when a side cannot be drawn (a template before its fill).
    CompareCanvas(const Json& other, const Json& current, const carddiff::CardDiff& diff,
                  const QString& otherLabel, QWidget* parent = nullptr);
    ~CompareCanvas() override;

    CardDiffPicture& picture() { return *m_picture; }
    // Marks a change of the diff (-1: none); returns the part of the picture it covers.
    QRectF mark(int change);
    int marked() const { return m_marked; }
    // The marked parts, in the picture's coordinates.
    const std::vector<QRectF>& markedRects() const { return m_marks; }

    QSize sizeHint() const override;

    void requestRepaint(const QRectF&) override { update(); }
    void requestLayout() override;
    void setAnimating(CardView*, bool) override {}

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::shared_ptr<AstNode> m_otherNode;
    std::shared_ptr<AstNode> m_currentNode;
    const carddiff::CardDiff* m_diff;
    std::unique_ptr<CardDiffPicture> m_picture;
    int m_marked = -1;
    std::vector<QRectF> m_marks;
    QColor m_markColour;
};

class CompareView final : public QWidget {
    Q_OBJECT
public:
    // other is the side called otherLabel; both cards as read (templates as written).
    CompareView(const QString& otherLabel, Json other, Json current, QWidget* parent = nullptr);
    ~CompareView() override;

    const carddiff::CardDiff& diff() const { return m_diff; }
    QListWidget* changeList() const { return m_list; }
    QPushButton* leaveButton() const { return m_leave; }
    // Null when a side cannot be drawn (then a note says so and the list stands alone).
    CompareCanvas* canvas() const { return m_canvas; }
    // Wide enough for the picture and the list side by side.
    int preferredWidth() const;
    // Chooses the change at a row of the list (as a click does).
    void chooseRow(int row);

signals:
    // "退出比较" or Escape.
    void leaveRequested();
    // A change was chosen whose block is in the current card (its index among the root's
    // children); removed blocks and the card's own members have none.
    void currentBlockChosen(int index);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString m_otherLabel;
    Json m_other;
    Json m_current;
    carddiff::CardDiff m_diff;
    QListWidget* m_list = nullptr;
    QPushButton* m_leave = nullptr;
    QScrollArea* m_scroll = nullptr;
    CompareCanvas* m_canvas = nullptr;
};
