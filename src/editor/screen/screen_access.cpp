/*
 * Supplies Qt accessibility interfaces for the screen's painted controls through a factory keyed
 * by class name. A ScreenTabBar gets a TabBarNode, which creates and registers a TabNode for a tab
 * index the first time that child is asked for, caches the ids and deletes them when the node
 * goes. A TapArea gets an EntryNode whose press action emits tapped. tabChanged, when cardaccess
 * is listening, asks the bar's node for the current tab and sends a selection event, plus a focus
 * event if the bar holds keyboard focus.
 */
#include "editor/screen/screen_access.h"

#include "editor/home_view.h"
#include "editor/screen/entry_buttons.h"
#include "editor/screen/screen_tab_bar.h"
#include "render/accessibility.h"

#include <QAccessibleWidget>
#include <QPointer>
#include <QWindow>

#include <vector>

namespace {

using Act = QAccessibleActionInterface;

// One tab of the bar; the bar's node owns it.
class TabNode final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // TabNode has no QObject of its own; it knows only its index and reads everything live from
    // the bar through a QPointer, so it turns invalid once the bar is deleted or the tab count
    // drops to the index or below.
    TabNode(ScreenTabBar* bar, int index) : m_bar(bar), m_index(index) {}

    bool isValid() const override { return m_bar && m_index < m_bar->count(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override {
        return m_bar && m_bar->window() ? m_bar->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* parent() const override {
        return m_bar ? QAccessible::queryAccessibleInterface(m_bar) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override {
        if (!isValid())
            return {};
        if (t == QAccessible::Name)
            return m_bar->tabText(m_index);
        // The shortcut is one-based: tab 0 reads Ctrl+1, tab 2 reads Ctrl+3.
        if (t == QAccessible::Description)
            return QStringLiteral("Ctrl+%1").arg(m_index + 1);
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!isValid())
            return {};
        // tabRect is in the bar's coordinates, while accessibility wants screen coordinates, so
        // the top-left is mapped to global and the size kept.
        const QRect r = m_bar->tabRect(m_index);
        return QRect(m_bar->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override { return QAccessible::PageTab; }
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.selectable = true;
        s.focusable = true;
        s.selected = m_bar->currentIndex() == m_index;
        s.focused = s.selected && m_bar->hasFocus();
        s.invisible = !m_bar->isVisible();
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<Act*>(this) : nullptr;
    }

    QStringList actionNames() const override { return {Act::pressAction()}; }
    void doAction(const QString& name) override {
        if (isValid() && name == Act::pressAction())
            m_bar->setCurrentIndex(m_index);
    }
    QStringList keyBindingsForAction(const QString&) const override {
        return {QStringLiteral("Ctrl+%1").arg(m_index + 1)};
    }

private:
    QPointer<ScreenTabBar> m_bar;
    int m_index;
};

class TabBarNode final : public QAccessibleWidget {
public:
    explicit TabBarNode(ScreenTabBar* bar) : QAccessibleWidget(bar, QAccessible::PageTabList) {}
    // Each id this node registered is deleted with it, so no TabNode outlives its bar's node.
    ~TabBarNode() override {
        for (QAccessible::Id id : m_tabs)
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return bar()->count(); }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= bar()->count())
            return nullptr;
        // m_tabs grows on demand, padded with 0 for not yet created; asking for child 3 first
        // sizes it to 4 with only slot 3 filled.
        if (m_tabs.size() <= size_t(index))
            m_tabs.resize(size_t(index) + 1, 0);
        if (!m_tabs[size_t(index)])
            m_tabs[size_t(index)] =
                QAccessible::registerAccessibleInterface(new TabNode(bar(), index));
        // Later requests for the same index return the same registered interface, so indexOfChild
        // can match by pointer.
        return QAccessible::accessibleInterface(m_tabs[size_t(index)]);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (size_t i = 0; i < m_tabs.size(); ++i)
            if (m_tabs[i] && QAccessible::accessibleInterface(m_tabs[i]) == child)
                return int(i);
        return -1;
    }
    // x and y are screen coordinates, matching the global rects TabNode::rect returns.
    QAccessibleInterface* childAt(int x, int y) const override {
        for (int i = 0; i < childCount(); ++i)
            if (child(i)->rect().contains(x, y))
                return child(i);
        return nullptr;
    }
    QAccessibleInterface* focusChild() const override {
        return bar()->hasFocus() ? child(bar()->currentIndex()) : nullptr;
    }

private:
    ScreenTabBar* bar() const { return static_cast<ScreenTabBar*>(widget()); }

    mutable std::vector<QAccessible::Id> m_tabs;
};

// A template or saved-card entry: a button named by its title. Its thumbnail is a picture
// of the card, not part of the button.
class EntryNode final : public QAccessibleWidget {
public:
    // It reports no children, so nothing inside the entry appears as a separate node to a screen
    // reader.
    explicit EntryNode(TapArea* entry) : QAccessibleWidget(entry, QAccessible::Button) {}

    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QStringList actionNames() const override { return {Act::pressAction(), Act::setFocusAction()}; }
    void doAction(const QString& name) override {
        // Press emits the entry's tapped signal; setFocus falls back to QAccessibleWidget.
        if (name == Act::pressAction())
            emit static_cast<TapArea*>(widget())->tapped();
        else
            QAccessibleWidget::doAction(name);
    }
};

// Keys are class names; qobject_cast confirms the type before a node is built, and any other key
// returns null so Qt falls back to its own interfaces.
QAccessibleInterface* factory(const QString& key, QObject* object) {
    if (key == QLatin1String("ScreenTabBar"))
        if (auto* bar = qobject_cast<ScreenTabBar*>(object))
            return new TabBarNode(bar);
    if (key == QLatin1String("TapArea"))
        if (auto* entry = qobject_cast<TapArea*>(object))
            return new EntryNode(entry);
    return nullptr;
}

} // namespace

namespace screenaccess {

void install() {
    // A function-local static initialises once per process, so repeated install calls add the
    // factory a single time.
    static const bool installed = [] {
        QAccessible::installFactory(&factory);
        return true;
    }();
    (void)installed;
}

void tabChanged(ScreenTabBar& bar) {
    // Nothing is sent, and no tab node is created, unless cardaccess reports a listener.
    if (!cardaccess::listening())
        return;
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(&bar);
    QAccessibleInterface* tab = node ? node->child(bar.currentIndex()) : nullptr;
    if (!tab)
        return;
    QAccessible::State what;
    what.selected = true;
    QAccessibleStateChangeEvent event(tab, what);
    cardaccess::send(event);
    if (bar.hasFocus()) {
        QAccessibleEvent focus(tab, QAccessible::Focus);
        cardaccess::send(focus);
    }
}

} // namespace screenaccess
