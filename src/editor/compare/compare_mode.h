#pragma once
// "文件" → "比较…": the author picks what to compare the current card with (the sources
// the card has), the side is read without blocking the window, and the compare view takes
// the place of the left and centre panes until "退出比较" or Escape.
//
// While comparing nothing of the card changes: the JSON and data panes are read-only,
// the panes with editing commands are hidden, and undo and redo wait (the screen asks
// active()). Escape leaves from anywhere on the screen, the panes included. Should the card
// change anyway (another program rewrote its file and it was reloaded), the comparison is
// out of date and the view leaves.
//
// The current card is the card the editor holds, filled with the data set the picker
// chose; when the JSON pane's or the "数据" tab's text does not read, those are the last
// good card and data, and the view says so.

#include <QList>
#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include "editor/compare/compare_source.h"
#include "editor/compare/compare_view.h"

class HomeController;
class JsonEditor;
class QBoxLayout;
class QDialog;
class QWidget;

class CompareMode final : public QObject {
    Q_OBJECT
public:
    // row: the screen's row of panes; panes: those the view stands in for; cardPane and
    // dataPane: the editors of the card and its data sets, read-only meanwhile.
    CompareMode(HomeController& controller, QBoxLayout& row, QList<QWidget*> panes,
                JsonEditor& cardPane, JsonEditor& dataPane, QWidget* screen);

    bool active() const;
    CompareView* view() const;
    // The sources the card has now: its file (and, for a file, the last commit), its saved
    // entry, and always another file.
    QList<CompareSource> sources() const;
    // The dialog of sources, one button each ("取消" closes it).
    void choose();
    QDialog* chooser() const { return m_chooser; }
    // Reads the side and opens the view; false after a toast that names the side that could
    // not be compared (nothing changed then). file: for otherFile.
    QCoro::Task<bool> compareWith(CompareSource source, QString file = {});
    void leave();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    // A change of the current card's block was chosen in the view.
    void currentBlockChosen(int index);
    void activeChanged(bool active);

private:
    QCoro::Task<QByteArray> sideBytes(CompareSource source, QString file, QString label);
    void open(const QString& label, Json other, Json current, CompareData data);
    // What the comparison stands on besides the cards: the data set, and what the panes
    // hold that does not read.
    CompareData currentData() const;
    void watchKeys(bool on);

    HomeController* m_controller;
    QBoxLayout* m_row;
    QList<QWidget*> m_panes;
    JsonEditor* m_cardPane;
    JsonEditor* m_dataPane;
    QList<JsonEditor*> m_readOnly;
    QWidget* m_screen;
    QPointer<CompareView> m_view;
    QPointer<QDialog> m_chooser;
};
