#pragma once
// What assistive technology (a screen reader, through AT-SPI on Linux) sees of a card: an
// accessible tree over a CardCanvas and its views. A card draws itself, so without this the
// canvas is one blank element. Views that mean something (a heading, a text, a radio item,
// an input, a drop-down, a button, a picture) become nodes; the rest (paddings, spacers,
// columns) are looked through, their children standing in their place.

#include <QAccessible>
#include <QString>
#include <QStringList>

#include <functional>

class CardCanvas;
class CardView;

// What one view is for assistive technology.
struct CardAccess {
    // NoRole: the view is no node; its children stand in its place.
    QAccessible::Role role = QAccessible::NoRole;
    QString name;
    QString description;
    // The current value: an input's text, a drop-down's choice.
    QString value;
    QAccessible::State state;
    // The view's children are not shown as nodes (a picture block holds its picture).
    bool leaf = false;
    // QAccessibleActionInterface names, or names of the view's own.
    QStringList actions;
};

namespace cardaccess {

// Describes a view of the card: the default of CardView::describeAccess.
bool describe(const CardView& view, CardAccess& out);
// Runs an action on a view of the card: the default of CardView::doAccessAction.
bool doAction(CardView& view, const QString& action);

// What a root block shows, to name it by: its kind as the palette calls it ("投票标题") and
// its text ("夏季团建目的地投票"), shortened; the text may be empty ("图片").
struct BlockSummary {
    QString kind;
    QString text;
};
BlockSummary summarize(const CardView& block);

// Installs the interface factory of the canvas (once per process).
void install();

// The canvas shows another tree: the old nodes are dropped, listeners hear of the new one.
void treeChanged(CardCanvas& canvas);
// A view shown on a canvas changed: its checked state (and its group's), its value, or it
// took the keyboard focus.
void stateChanged(CardView& view);
void valueChanged(CardView& view);
void focusMoved(CardView& view);

// The node of a view shown on a canvas (null when the view is no node or not shown).
QAccessibleInterface* interfaceOf(CardView& view);

// Every accessibility event of the program goes through here: to the platform (a screen
// reader) when one listens, and to the observer when one is set. Platforms without
// accessibility (offscreen) still tell the observer, so announcements can be checked.
// Events are only worth building while listening() says so.
bool listening();
void send(QAccessibleEvent& event);
using Observer = std::function<void(QAccessibleEvent& event)>;
void setObserver(Observer observer);

} // namespace cardaccess
