/*
 * Answers the canvas's keyboard questions for card controls: which views take focus, which of them
 * Tab stops at, where arrow keys move and how the ring is drawn. Every answer walks the CardView
 * tree, upward through parent() or downward in reading order through visit(), and keeps no state
 * of its own, so each call sees the views as they are now. isTabStop narrows a single-choice radio
 * group to one Tab stop, and neighbours and step then move the arrows among its items. handleKey
 * routes a key by the view's type: drop-downs first, then radio items and buttons; any other view
 * leaves the key unused.
 */
#include "render/card_focus.h"

#include "render/button_widget.h"
#include "render/dropdown_button_widget.h"
#include "render/input_widget.h"
#include "render/radio_widget.h"
#include "render/style.h"

#include <QKeyEvent>
#include <QPainter>

#include <algorithm>

namespace {

// Returns the nearest RadioWidget above the view, however deep the item sits, or null when it is
// in no group.
RadioWidget* groupOf(const CardView& view) {
    for (CardView* p = view.parent(); p; p = p->parent())
        if (auto* g = dynamic_cast<RadioWidget*>(p))
            return g;
    return nullptr;
}

bool radioItemEnabled(const RadioItemView& item) {
    // "enable": 0 keeps the group read-only; a form locks its group while a button of
    // the form is being pressed.
    for (CardView* p = item.parent(); p; p = p->parent()) {
        // A locked form is met on the way up before the group is reached, so it wins even when the
        // group itself is enabled.
        if (auto* form = dynamic_cast<FormRadioItem*>(p); form && !form->enabled())
            return false;
        if (auto* g = dynamic_cast<RadioWidget*>(p))
            return g->data()->enable != 0;
    }
    // An item with no group above it counts as enabled.
    return true;
}

bool isButton(const CardView& view) {
    return dynamic_cast<const NormalButtonItem*>(&view) ||
           dynamic_cast<const TextButtonItem*>(&view);
}

// The focusable siblings the arrows move among: the items of a radio group, the buttons of
// a row.
std::vector<CardView*> neighbours(CardView& view) {
    // Radio items move within their group and buttons within the nearest ButtonWidget above them.
    // Any other view has no container and so gets an empty list, which makes step return null.
    CardView* container = nullptr;
    if (dynamic_cast<RadioItemView*>(&view))
        container = groupOf(view);
    else if (isButton(view))
        for (CardView* p = view.parent(); p && !container; p = p->parent())
            if (dynamic_cast<ButtonWidget*>(p))
                container = p;
    std::vector<CardView*> out;
    if (container)
        container->visit([&](CardView& v) {
            // The view itself is kept even when it is no longer focusable, so step can still find
            // its place.
            if (&v == &view || cardfocus::focusable(v))
                out.push_back(&v);
        });
    return out;
}

// A single-choice group is one stop of Tab, as radio buttons are on a web page: its checked
// item, else its first; the arrows move within it.
bool isTabStop(const CardView& view) {
    const auto* item = dynamic_cast<const RadioItemView*>(&view);
    const RadioWidget* group = item ? groupOf(view) : nullptr;
    // Anything outside a single-choice group is its own stop.
    if (!group || !group->data()->isSingleRadio())
        return true;
    const RadioItemView* first = nullptr;
    for (const RadioItemView* other : group->items()) {
        if (!other || !cardfocus::focusable(*other))
            continue;
        // The first focusable item whose detail value is 1 is the stop. With none checked, the
        // first focusable one is, so at most one item of the group passes.
        if (group->details()[size_t(other->index())].value == 1)
            return other == item;
        if (!first)
            first = other;
    }
    return first == item;
}

CardView* step(CardView& view, int delta, bool toEnd) {
    const std::vector<CardView*> all = neighbours(view);
    const auto it = std::find(all.begin(), all.end(), &view);
    if (it == all.end())
        return nullptr;
    // Only the focusable ones count; the view itself may have stopped being one.
    std::vector<CardView*> stops;
    for (CardView* v : all)
        if (v != &view && cardfocus::focusable(*v))
            stops.push_back(v);
    const auto position = it - all.begin();
    CardView* found = nullptr;
    // Going back, found is overwritten by each earlier stop and ends as the nearest one; with
    // toEnd only the first is kept, which is the earliest. Going forward it is the reverse. With
    // all = [a, b, view, c, d], Left gives b, Home gives a, Right gives c and End gives d. There
    // is no wrapping: past either end the result is null.
    for (CardView* v : stops) {
        const auto at = std::find(all.begin(), all.end(), v) - all.begin();
        if (delta < 0 && at < position && (toEnd ? !found : true))
            found = v;
        if (delta > 0 && at > position && (!found || toEnd))
            found = v;
    }
    return found;
}

bool activates(const QKeyEvent& e) {
    // The keypad flag is dropped so that the keypad's Enter counts as a plain key.
    const auto mods = e.modifiers() & ~Qt::KeypadModifier;
    return mods == Qt::NoModifier &&
           (e.key() == Qt::Key_Space || e.key() == Qt::Key_Return || e.key() == Qt::Key_Enter);
}

} // namespace

namespace cardfocus {

bool focusable(const CardView& view) {
    if (auto* item = dynamic_cast<const RadioItemView*>(&view))
        return radioItemEnabled(*item);
    // A button counts only while it takes taps; drop-downs and inputs are focusable in every case.
    if (isButton(view))
        return view.acceptsTaps();
    return dynamic_cast<const DropdownButtonWidget*>(&view) ||
           dynamic_cast<const InputWidget*>(&view);
}

std::vector<CardView*> chain(CardView& root, const CardView* also) {
    // A move from inside a single-choice group starts from the group as a whole.
    const RadioWidget* alsoGroup =
        also && dynamic_cast<const RadioItemView*>(also) ? groupOf(*also) : nullptr;
    // A multiple-choice group stays as separate stops; only a single-choice one is collapsed.
    if (alsoGroup && !alsoGroup->data()->isSingleRadio())
        alsoGroup = nullptr;
    std::vector<CardView*> out;
    root.visit([&](CardView& v) {
        // also goes in wherever the visit meets it, and the other items of its group are skipped.
        // The group therefore appears once, at also's place, even when also is not its checked
        // item. The return leaves only this visit callback.
        if (&v == also)
            out.push_back(&v);
        else if (alsoGroup && dynamic_cast<RadioItemView*>(&v) && groupOf(v) == alsoGroup)
            return;
        else if (focusable(v) && isTabStop(v))
            out.push_back(&v);
    });
    return out;
}

CardView* firstFrom(CardView& root, const CardView& from) {
    bool reached = false;
    CardView* found = nullptr;
    // Depth first, so the views inside `from` come right after it.
    root.visit([&](CardView& v) {
        // from itself counts too, because the visit meets it before its children.
        if (&v == &from)
            reached = true;
        // found is set once, so later views cannot replace the first match.
        if (reached && !found && focusable(v) && isTabStop(v))
            found = &v;
    });
    return found;
}

QRectF ringRect(const CardView& view) {
    if (auto* b = dynamic_cast<const NormalButtonItem*>(&view))
        return b->boxRect();
    if (auto* b = dynamic_cast<const TextButtonItem*>(&view))
        return b->boxRect();
    if (auto* d = dynamic_cast<const DropdownButtonWidget*>(&view))
        return d->fieldRect();
    if (auto* i = dynamic_cast<const InputWidget*>(&view))
        return i->fieldRect();
    if (auto* pk = dynamic_cast<const PkRadioItem*>(&view))
        return pk->cardRect();
    // Views without a box of their own get their whole area, inset by one pixel.
    return QRectF(QPointF(), view.size()).adjusted(1, 1, -1, -1);
}

void paintRing(QPainter& p, const QRectF& rect) {
    // save and restore leave the caller's pen, brush and render hints as they were.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(QColor::fromRgba(style::accent), 2);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // The rect is inset once more so the 2-pixel pen stays inside it.
    p.drawRoundedRect(rect.adjusted(1, 1, -1, -1), 4, 4);
    p.restore();
}

KeyResult handleKey(CardView& view, const QKeyEvent& e) {
    KeyResult r;
    // A tap may rebuild what holds the view; it stays alive until the key is handled.
    const auto keep = view.shared_from_this();
    const bool plain = (e.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    // Drop-downs take their keys here and return, so they never reach the arrow moves below.
    if (auto* dropdown = dynamic_cast<DropdownButtonWidget*>(&view)) {
        // The comparison is exact: Alt combined with any other modifier does not open the list.
        const bool altDown = e.key() == Qt::Key_Down && e.modifiers() == Qt::AltModifier;
        if (activates(e) || altDown || (plain && e.key() == Qt::Key_F4)) {
            dropdown->tap();
            r.used = true;
        } else if (plain && (e.key() == Qt::Key_Up || e.key() == Qt::Key_Down)) {
            const int count = dropdown->optionCount();
            if (count > 0) {
                // With no choice yet, now is -1: Down picks 0, and Up also picks 0 through the
                // clamp. Steps stop at the ends: with 3 options and option 2 chosen, Down stays at
                // 2.
                const int now = dropdown->chosen().value_or(-1);
                const int next =
                    e.key() == Qt::Key_Down ? std::min(count - 1, now + 1) : std::max(0, now - 1);
                dropdown->choose(next);
            }
            // Up and Down are reported as used even when there are no options.
            r.used = true;
        }
        return r;
    }
    // Inputs and all other views leave the key unused.
    if (!dynamic_cast<RadioItemView*>(&view) && !isButton(view))
        return r;
    // Space or Enter on a locked item, or on a button that takes no taps, is still used, only
    // without a tap.
    if (activates(e)) {
        if (view.acceptsTaps() && focusable(view))
            view.tap();
        r.used = true;
        return r;
    }
    // Arrows with a modifier are left to the caller.
    if (!plain)
        return r;
    switch (e.key()) {
    case Qt::Key_Up:
    case Qt::Key_Left:
        // used is set even when moveTo is null at the end of a row, so the key stops here.
        r.moveTo = step(view, -1, false);
        r.used = true;
        break;
    case Qt::Key_Down:
    case Qt::Key_Right:
        r.moveTo = step(view, 1, false);
        r.used = true;
        break;
    case Qt::Key_Home:
        r.moveTo = step(view, -1, true);
        r.used = true;
        break;
    case Qt::Key_End:
        r.moveTo = step(view, 1, true);
        r.used = true;
        break;
    default:
        break;
    }
    return r;
}

} // namespace cardfocus
