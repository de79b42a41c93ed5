#pragma once
// The card's own controls from the keyboard, as in the chat client: which views take the
// focus (radio items, buttons, drop-downs, inputs), in what order, where the focus ring
// goes and what a key does to the focused one. The canvas keeps the focus itself
// (CardCanvas::focusView); this is what it asks.

#include <QRectF>

#include <vector>

class CardView;
class QKeyEvent;
class QPainter;

namespace cardfocus {

// The view takes the keyboard focus now (an enabled radio item or button, a drop-down, an
// input); a locked form's controls do not.
bool focusable(const CardView& view);
// The stops of Tab below root in reading order (a single-choice radio group is one stop),
// with `also` among them wherever it stands in the tree even when it is not one (the place
// a move starts from).
std::vector<CardView*> chain(CardView& root, const CardView* also = nullptr);
// The first focusable view inside or after `from` in reading order, or null.
CardView* firstFrom(CardView& root, const CardView& from);

// Where the ring goes around a focused view, in the view's coordinates.
QRectF ringRect(const CardView& view);
void paintRing(QPainter& p, const QRectF& rect);

// What a key did to the focused view.
struct KeyResult {
    bool used = false;
    // The view the focus moves to (another item of the same radio group or button row), or
    // null to stay.
    CardView* moveTo = nullptr;
};
// Space or Enter checks a radio item or presses a button; arrows move within a radio group
// or a row of buttons; Space, Enter, Alt+Down or F4 open a drop-down and Up/Down step its
// choice. Inputs are real fields and take their keys themselves.
KeyResult handleKey(CardView& view, const QKeyEvent& event);

} // namespace cardfocus
