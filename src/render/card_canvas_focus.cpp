// CardCanvas and the keyboard: the focus among the card's own controls, Tab through them,
// their keys, the focus ring and the accessible tree's hooks.

#include "render/card_canvas.h"

#include "render/accessibility.h"
#include "render/card_focus.h"
#include "render/input_widget.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

namespace {

// Room kept around a control scrolled into view, so its ring shows whole.
constexpr int kVisibleMargin = 8;

// Scrolls a bar so that [from, to) shows in a page of `page`; a range longer than the page
// keeps its start in view.
void bringIntoView(QScrollBar* bar, int from, int to, int page) {
    int value = bar->value();
    if (to - from > page || from < value)
        value = from;
    else if (to > value + page)
        value = to - page;
    bar->setValue(value);
}

} // namespace

void CardCanvas::setUpKeyboard() {
    cardaccess::install();
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    // A card input's field taking or losing the focus moves the ring as well.
    connect(app, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        const auto mine = [this](QWidget* w) { return w && w != this && isAncestorOf(w); };
        if (mine(old) || mine(now)) {
            update();
            emit keyboardFocusChanged();
        }
    });
}

CardView* CardCanvas::focusView() const {
    if (!m_root)
        return nullptr;
    QWidget* fw = QApplication::focusWidget();
    if (fw && fw != this && isAncestorOf(fw)) {
        CardView* found = nullptr;
        m_root->visit([&](CardView& v) {
            if (auto* input = dynamic_cast<InputWidget*>(&v);
                !found && input && input->lineEdit() == fw)
                found = &v;
        });
        if (found)
            return found;
    }
    auto v = m_focus.lock();
    return v && v->host() == static_cast<const CardHost*>(this) ? v.get() : nullptr;
}

void CardCanvas::setFocusView(CardView* view, Qt::FocusReason reason) {
    const CardViewPtr keep = view ? view->shared_from_this() : nullptr;
    m_focus = keep;
    if (view) {
        relayout();
        ensureVisible(cardfocus::ringRect(*view).translated(view->rootPos()));
    }
    auto* input = dynamic_cast<InputWidget*>(view);
    if (input && !input->lineEdit() && m_root) {
        // Just scrolled into sight: its field is made now rather than at the next paint.
        m_embeddedVisible = visibleRootRect();
        m_root->syncEmbedded(QPointF());
    }
    if (input && input->lineEdit())
        input->lineEdit()->setFocus(reason);
    else if (!hasFocus())
        // Tab from the screen enters at the canvas itself; moves inside it come with
        // another reason.
        setFocus(reason == Qt::TabFocusReason ? Qt::OtherFocusReason : reason);
    update();
    emit keyboardFocusChanged();
    if (view)
        cardaccess::focusMoved(*view);
}

void CardCanvas::ensureVisible(const QRectF& rootRect) {
    QScrollArea* area = nullptr;
    for (QWidget* w = parentWidget(); w && !area; w = w->parentWidget())
        if (auto* a = qobject_cast<QScrollArea*>(w); a && a->widget() == this)
            area = a;
    if (!area)
        return;
    const QRect r = QRectF(rootRect.topLeft() * m_scale, rootRect.size() * m_scale)
                        .toAlignedRect()
                        .adjusted(-kVisibleMargin, -kVisibleMargin, kVisibleMargin, kVisibleMargin);
    const QSize page = area->viewport()->size();
    bringIntoView(area->verticalScrollBar(), std::max(0, r.top()), r.bottom() + 1, page.height());
    bringIntoView(area->horizontalScrollBar(), std::max(0, r.left()), r.right() + 1, page.width());
}

bool CardCanvas::focusNextPrevChild(bool next) {
    QWidget* fw = QApplication::focusWidget();
    const bool inside = fw && (fw == this || isAncestorOf(fw));
    if (!(focusPolicy() & Qt::TabFocus) || !m_root || !inside)
        return QWidget::focusNextPrevChild(next);
    if (fw != this && !fw->isVisible()) {
        // A field that is going away (its card was replaced): the canvas keeps the focus.
        m_focus.reset();
        setFocus(Qt::OtherFocusReason);
        update();
        emit keyboardFocusChanged();
        return true;
    }
    CardView* current = focusView();
    if (current) {
        const std::vector<CardView*> all = cardfocus::chain(*m_root, current);
        const auto at = std::find(all.begin(), all.end(), current) - all.begin();
        if (next && at + 1 < std::ssize(all)) {
            setFocusView(all[size_t(at + 1)]);
            return true;
        }
        if (!next) {
            // Before the first control stands the canvas itself.
            setFocusView(at > 0 ? all[size_t(at - 1)] : nullptr);
            return true;
        }
    } else if (next) {
        CardView* from = m_blockCursor ? m_blockCursor() : nullptr;
        CardView* target = nullptr;
        if (from && from->host() == static_cast<CardHost*>(this)) {
            target = cardfocus::firstFrom(*m_root, *from);
        } else {
            const std::vector<CardView*> all = cardfocus::chain(*m_root);
            target = all.empty() ? nullptr : all.front();
        }
        if (target) {
            setFocusView(target);
            return true;
        }
    }
    // Out of the card, from the canvas itself so the window's order goes on after it.
    m_focus.reset();
    if (fw != this)
        setFocus(Qt::OtherFocusReason);
    update();
    return QWidget::focusNextPrevChild(next);
}

void CardCanvas::keyPressEvent(QKeyEvent* event) {
    CardView* view = focusView();
    if (view && event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // From the card's controls back to the canvas itself (also from an input's field).
        setFocusView(nullptr);
        event->accept();
        return;
    }
    if (view && hasFocus()) {
        const CardViewPtr keep = view->shared_from_this();
        const cardfocus::KeyResult r = cardfocus::handleKey(*view, *event);
        if (r.moveTo)
            setFocusView(r.moveTo);
        if (r.used) {
            cardaccess::stateChanged(*keep);
            update();
            event->accept();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

void CardCanvas::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    if (event->reason() == Qt::TabFocusReason) {
        m_focus.reset();
    } else if (event->reason() == Qt::BacktabFocusReason && m_root) {
        // Back into the card from after it: its last control.
        const std::vector<CardView*> all = cardfocus::chain(*m_root);
        if (!all.empty()) {
            setFocusView(all.back());
            return;
        }
        m_focus.reset();
    }
    emit keyboardFocusChanged();
}

void CardCanvas::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    emit keyboardFocusChanged();
}

void CardCanvas::paintFocusRing(QPainter& p) {
    QWidget* fw = QApplication::focusWidget();
    if (!fw || (fw != this && !isAncestorOf(fw)))
        return;
    if (CardView* v = focusView())
        cardfocus::paintRing(p, cardfocus::ringRect(*v).translated(v->rootPos()));
}
