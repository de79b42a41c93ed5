#include "editor/screen/screen_keys.h"

#include "editor/preview/card_preview_widget.h"
#include "editor/home_view.h"
#include "editor/json_pane/json_editor.h"
#include "editor/json_pane/pane_assist.h"
#include "editor/preview/preview_keys.h"
#include "editor/screen/entry_buttons.h"
#include "editor/screen/screen_access.h"
#include "editor/screen/screen_tab_bar.h"
#include "render/card_canvas.h"
#include "render/card_focus.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>

#include <Qsci/qsciscintilla.h>

#include <algorithm>
#include <tuple>

namespace {

struct Place {
    int pane;
    QRect rect; // in the pane, as if nothing were scrolled
};

// Where a widget is: its pane (left, centre, right, then anything else) and its rectangle
// in the pane with the scroll areas' offsets taken back, so a list scrolled past keeps its
// order.
Place placeOf(const QWidget* w, const QList<QWidget*>& panes) {
    Place place{int(panes.size()), QRect()};
    const QWidget* pane = nullptr;
    for (int i = 0; i < panes.size() && !pane; ++i)
        if (panes[i] && (panes[i] == w || panes[i]->isAncestorOf(w))) {
            place.pane = i;
            pane = panes[i];
        }
    const QWidget* origin = pane ? pane : w->window();
    QPoint topLeft = w->mapTo(origin, QPoint(0, 0));
    for (const QWidget* p = w->parentWidget(); p && p != origin; p = p->parentWidget())
        if (auto* area = qobject_cast<const QScrollArea*>(p);
            area && area->widget() && area->widget()->isAncestorOf(w))
            topLeft +=
                QPoint(area->horizontalScrollBar()->value(), area->verticalScrollBar()->value());
    place.rect = QRect(topLeft, w->size());
    return place;
}

// Reading order within a pane: rows top to bottom (widgets whose middles lie within the
// first one's height share a row), each row left to right.
QList<QWidget*> readingOrder(QList<std::pair<QWidget*, QRect>> items) {
    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
        return std::tuple(a.second.top(), a.second.left()) <
               std::tuple(b.second.top(), b.second.left());
    });
    QList<QWidget*> out;
    for (qsizetype i = 0; i < items.size();) {
        const QRect first = items[i].second;
        qsizetype end = i + 1;
        while (end < items.size() && items[end].second.center().y() <= first.bottom())
            ++end;
        std::stable_sort(items.begin() + i, items.begin() + end, [](const auto& a, const auto& b) {
            return a.second.left() < b.second.left();
        });
        for (qsizetype k = i; k < end; ++k)
            out << items[k].first;
        i = end;
    }
    return out;
}

bool isTabStop(const QWidget* w) {
    return w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) &&
           !w->focusProxy();
}

// "复制Json", "上一个 (Shift+F3)" → "上一个".
QString nameFromToolTip(const QString& tip) {
    static const QRegularExpression keys(QStringLiteral("\\s*\\([^)]*\\)\\s*$"));
    return QString(tip).remove(keys).trimmed();
}

// A button dressed by a style sheet draws no focus mark unless the sheet gives it one.
bool hidesItsFocus(const QWidget* w) {
    return qobject_cast<const QAbstractButton*>(w) && !w->styleSheet().isEmpty() &&
           !w->styleSheet().contains(QLatin1String(":focus"));
}

bool showsNoWords(const QString& text) {
    return std::none_of(text.begin(), text.end(), [](QChar c) { return c.isLetterOrNumber(); });
}

} // namespace

ScreenKeys::ScreenKeys(HomeView& screen) : QObject(&screen), m_screen(&screen) {
    screenaccess::install();
    const auto shortcut = [this](const QKeySequence& keys, auto action) {
        auto* s = new QShortcut(keys, m_screen);
        s->setContext(Qt::WidgetWithChildrenShortcut);
        connect(s, &QShortcut::activated, this, action);
    };
    const Qt::Key digits[] = {Qt::Key_1, Qt::Key_2, Qt::Key_3};
    for (int i = 0; i < 3; ++i)
        shortcut(QKeySequence(Qt::CTRL | digits[i]),
                 [this, i] { m_screen->tabBar()->setCurrentIndex(i); });
    // The desktop's way to close a window.
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), [this] { m_screen->window()->close(); });
    connect(m_screen->tabBar(), &ScreenTabBar::currentChanged, this,
            [this] { screenaccess::tabChanged(*m_screen->tabBar()); });

    m_screen->jsonEditor()->editor()->installEventFilter(this);
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        connect(app, &QApplication::focusChanged, this,
                [this](QWidget*, QWidget* now) { focusChanged(now); });
    nameControls();
}

void ScreenKeys::focusChanged(QWidget* now) {
    if (m_ringed) {
        m_ringed->removeEventFilter(this);
        m_ringed->update();
    }
    m_ringed = nullptr;
    // The screen's own buttons and those of the dialogs it opens.
    QWidget* window = now ? now->window() : nullptr;
    const bool dialogOfScreen = window && window != m_screen->window() && window->parentWidget() &&
                                window->parentWidget()->window() == m_screen->window();
    if (now && (m_screen->isAncestorOf(now) || dialogOfScreen) && hidesItsFocus(now)) {
        m_ringed = now;
        now->installEventFilter(this);
        now->update();
    }
}

void ScreenKeys::nameControls() {
    // A list page scrolls to show the entry that has the focus; it is no stop of its own.
    if (QWidget* left = m_screen->findChild<QWidget*>(QStringLiteral("leftPane")))
        for (QScrollArea* area : left->findChildren<QScrollArea*>())
            area->setFocusPolicy(Qt::NoFocus);
    m_screen->tabBar()->setAccessibleName(QStringLiteral("卡片来源"));
    QsciScintilla* pane = m_screen->jsonEditor()->editor();
    pane->setAccessibleName(QStringLiteral("卡片编辑"));
    pane->setAccessibleDescription(
        QStringLiteral("卡片的 JSON。Tab 缩进，Ctrl+Tab / Ctrl+Shift+Tab 离开，Esc 回到卡片预览，"
                       "Ctrl+Space 补全，Ctrl+. 修复，Ctrl+F 查找"));
    // Icon and symbol buttons are named by their tooltips, fields by their placeholders.
    for (QAbstractButton* b : m_screen->findChildren<QAbstractButton*>())
        if (b->accessibleName().isEmpty() && showsNoWords(b->text()) && !b->toolTip().isEmpty())
            b->setAccessibleName(nameFromToolTip(b->toolTip()));
    for (QLineEdit* e : m_screen->findChildren<QLineEdit*>())
        if (e->accessibleName().isEmpty() && !e->placeholderText().isEmpty())
            e->setAccessibleName(e->placeholderText());
}

QList<QWidget*> ScreenKeys::tabOrder() const {
    const QList<QWidget*> panes{m_screen->findChild<QWidget*>(QStringLiteral("leftPane")),
                                m_screen->findChild<QWidget*>(QStringLiteral("centrePane")),
                                m_screen->findChild<QWidget*>(QStringLiteral("rightPane"))};
    QList<QList<std::pair<QWidget*, QRect>>> byPane(panes.size() + 1);
    for (QWidget* w : m_screen->findChildren<QWidget*>())
        if (isTabStop(w)) {
            const Place p = placeOf(w, panes);
            byPane[p.pane] << std::pair(w, p.rect);
        }
    QList<QWidget*> out;
    for (const auto& items : byPane)
        out << readingOrder(items);
    return out;
}

bool ScreenKeys::focusNext(bool forward) {
    const QList<QWidget*> order = tabOrder();
    if (order.isEmpty())
        return false;
    const qsizetype n = order.size();
    QWidget* current = QApplication::focusWidget();
    qsizetype at = -1;
    for (QWidget* w = current; w && at < 0; w = w->parentWidget())
        at = order.indexOf(w);
    qsizetype next = forward ? 0 : n - 1;
    if (at >= 0) {
        next = forward ? (at + 1) % n : (at + n - 1) % n;
    } else if (current && m_screen->isAncestorOf(current)) {
        // A widget that is no stop (one going away): its neighbours by place.
        const QList<QWidget*> panes{m_screen->findChild<QWidget*>(QStringLiteral("leftPane")),
                                    m_screen->findChild<QWidget*>(QStringLiteral("centrePane")),
                                    m_screen->findChild<QWidget*>(QStringLiteral("rightPane"))};
        const Place here = placeOf(current, panes);
        const auto key = [](const Place& p) {
            return std::tuple(p.pane, p.rect.top(), p.rect.left());
        };
        qsizetype after = 0;
        while (after < n && key(placeOf(order[after], panes)) <= key(here))
            ++after;
        next = forward ? after % n : (after + n - 1) % n;
    }
    QWidget* target = order[next];
    target->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    // An entry scrolled out of its list comes into view.
    for (QWidget* p = target->parentWidget(); p; p = p->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(p);
            area && area->widget() && area->widget()->isAncestorOf(target))
            area->ensureWidgetVisible(target);
    return true;
}

void ScreenKeys::addConfirmKeys(QDialog& dialog, QAbstractButton& confirm) {
    for (const QKeySequence& keys :
         {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        auto* s = new QShortcut(keys, &dialog);
        QObject::connect(s, &QShortcut::activated, &confirm, &QAbstractButton::click);
    }
}

void ScreenKeys::backToPreview() {
    DynamicWidget* preview = m_screen->preview();
    preview->canvas()->setFocus(Qt::TabFocusReason);
    // The block the caret is in is where the keyboard lands.
    const int block = m_screen->jsonEditor()->assist()->caretBlock();
    if (auto* keys = preview->findChild<PreviewKeys*>(); keys && block >= 0)
        keys->selectRow(block);
}

bool ScreenKeys::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_ringed && event->type() == QEvent::Paint && !m_painting) {
        // The button paints itself first, then the ring goes over it.
        m_painting = true;
        QCoreApplication::sendEvent(watched, event);
        m_painting = false;
        QPainter p(m_ringed);
        cardfocus::paintRing(p, QRectF(m_ringed->rect()));
        return true;
    }
    QsciScintilla* pane = m_screen->jsonEditor()->editor();
    if (watched != pane || event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const auto mods = key->modifiers() & ~Qt::KeypadModifier;
    const bool ctrl = mods & Qt::ControlModifier;
    if (ctrl && (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)) {
        // Tab indents in a code pane; with Ctrl it leaves, as in Qt's other text editors.
        focusNext(key->key() == Qt::Key_Tab && !(mods & Qt::ShiftModifier));
        return true;
    }
    if (key->key() == Qt::Key_Escape && mods == Qt::NoModifier && !pane->isListActive() &&
        !pane->isCallTipActive()) {
        backToPreview();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
