#pragma once
// The editor's compare view: the other side and the current card side by side, drawn as
// `hv-card diff --png` draws them (CardDiffPicture: the same frames, colours and legend),
// and beside them the list of changes, in the words of `hv-card diff` put into the
// screen's language. Choosing a change marks its blocks in the picture and asks the screen
// to select the current card's block in the JSON pane. The view only shows: it holds
// copies of both cards.
//
// Cards with placeholders are compared filled with the data set the editor fills in (as the
// preview shows them), or as templates, as written (in words; a template's picture can
// only be drawn where its placeholders stand for texts). Sentences above the comparison
// say what it stands on when that is not what the panes show.

#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

#include "card/diff/card_diff.h"
#include "card/json.h"
#include "card/fill/sample_data.h"
#include "render/card_diff_picture.h"
#include "render/card_view.h"

class AstNode;
class QHBoxLayout;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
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
    // Marks a change of the diff (-1, or any number that is no change: none); returns the
    // part of the picture it covers.
    QRectF mark(int change);
    int marked() const { return m_marked; }
    // The marked parts, in the picture's coordinates: the blocks of the change (the mark
    // goes round them), then for a removed block the room where it stood in the current
    // card (the mark stays inside it).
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
    std::size_t m_roomMarks = 0; // the last ones of m_marks
    QColor m_markColour;
};

// What the comparison stands on besides the two cards.
struct CompareData {
    // The data set the editor fills in (the picker's choice); none when the card has none.
    std::optional<DataSet> set;
    // Said above the comparison when the JSON pane's text does not read: the card compared
    // is the last good one.
    QString cardNote;
    // Said when a comparison is filled while the "数据" text does not read: the set is the
    // last good one.
    QString dataNote;
};

class CompareView final : public QWidget {
    Q_OBJECT
public:
    // other is the side called otherLabel; both cards as read (templates as written).
    CompareView(const QString& otherLabel, Json other, Json current, CompareData data = {},
                QWidget* parent = nullptr);
    ~CompareView() override;

    const carddiff::CardDiff& diff() const { return m_diff; }
    QListWidget* changeList() const { return m_list; }
    QPushButton* leaveButton() const { return m_leave; }
    // Null when a side cannot be drawn (then a note says so and the list stands alone).
    CompareCanvas* canvas() const { return m_canvas; }
    // What the comparison stands on, as shown above it (empty: the cards as the panes show
    // them).
    QLabel* notes() const { return m_notes; }
    // "填入数据组“…”" and "模板原文"; null unless a side is a template.
    QRadioButton* filledChoice() const { return m_filledChoice; }
    QRadioButton* templateChoice() const { return m_templateChoice; }
    // Whether the cards are compared filled with the data set.
    bool comparesFilled() const { return m_filled; }
    // Compares filled (when there is a set and a template) or as written, as the choice does.
    void compareFilled(bool filled);
    // Wide enough for the picture and the list side by side.
    int preferredWidth() const;
    // Chooses the change at a row of the list (as a click does); a row without a change,
    // or none, marks nothing.
    void chooseRow(int row);

    // The change list's words in the screen's language.
    static carddiff::Words listWords();

signals:
    // "退出比较" or Escape.
    void leaveRequested();
    // A change was chosen whose block is in the current card (its index among the root's
    // children, in the card as written); removed blocks and the card's own members have none.
    void currentBlockChosen(int index);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The diff, the picture, the list and the notes for the current choice.
    void showComparison();

    QString m_otherLabel;
    Json m_other;
    Json m_current;
    CompareData m_data;
    bool m_templates = false; // a side has something to fill
    bool m_filled = false;
    // The cards as compared now, and for a filled current card the block of the card as
    // written that each of its blocks was made from.
    Json m_shownOther;
    Json m_shownCurrent;
    std::vector<std::size_t> m_currentSources;
    carddiff::CardDiff m_diff;
    QLabel* m_notes = nullptr;
    QRadioButton* m_filledChoice = nullptr;
    QRadioButton* m_templateChoice = nullptr;
    QListWidget* m_list = nullptr;
    QPushButton* m_leave = nullptr;
    QWidget* m_pictureArea = nullptr; // the scroll area or the note that stands for it
    QScrollArea* m_scroll = nullptr;
    CompareCanvas* m_canvas = nullptr;
    QHBoxLayout* m_row = nullptr;
};
