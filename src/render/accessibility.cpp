/*
 * Exposes the card views drawn on a CardCanvas to Qt accessibility. A factory gives each canvas a
 * CanvasNode whose children are ViewNodes, made lazily for card views and registered with
 * QAccessible through a Registry kept per canvas. cardaccess::describe maps each widget type to a
 * role, name, description, state and actions; doAction carries out those actions; summarize gives
 * each block a short kind and text. A caller that replaces a canvas's tree must call treeChanged
 * so cached nodes are dropped. The event functions emit only while someone is listening: an active
 * assistive technology or a set observer. install must run once so the factory exists.
 */
#include "render/accessibility.h"

#include "render/button_widget.h"
#include "render/card_canvas.h"
#include "render/card_focus.h"
#include "render/dropdown_button_widget.h"
#include "render/image_widgets.h"
#include "render/input_widget.h"
#include "render/loading_image.h"
#include "render/radio_widget.h"
#include "render/text_widgets.h"
#include "render/title_widgets.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QHash>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include <optional>
#include <unordered_map>

namespace {

using Nodes = std::vector<std::weak_ptr<CardView>>;

// A process-wide hook that receives every event send emits. It is empty until setObserver fills
// it, and bool(observer()) tells whether it is set.
cardaccess::Observer& observer() {
    static cardaccess::Observer o;
    return o;
}

// Text as read aloud: without the zero-width breaks the layout puts between characters.
QString spoken(QString text) {
    text.remove(QChar(0x200B));
    return text.simplified();
}

// A name read aloud: one line, and not a whole paragraph for a block's name.
QString shortened(QString text, int limit = 40) {
    text = spoken(text);
    // The limit is counted after cleaning. A 45-character name keeps its first 40 characters,
    // trimmed, plus an ellipsis, so the result is at most 41 characters.
    if (text.size() > limit)
        text = text.left(limit).trimmed() + QStringLiteral("…");
    return text;
}

QString radioItemText(const RadioDetail& d) {
    // The detail's prefix is followed by its data text. The data text is empty when the detail has
    // no data.
    return QString::fromStdString(d.pre + (d.data ? d.data->text : std::string())).simplified();
}

const RadioWidget* groupOf(const CardView& view) {
    // The nearest enclosing RadioWidget is found by walking up the parents. The result is null for
    // an item that is not inside any group.
    for (const CardView* p = view.parent(); p; p = p->parent())
        if (auto* g = dynamic_cast<const RadioWidget*>(p))
            return g;
    return nullptr;
}

// A group locked by its form, or one that is read-only.
bool groupLocked(const RadioWidget& group) {
    // Only the first non-null item decides, through its focusability. A group with no items, or
    // only null ones, falls back to its enable flag.
    for (const RadioItemView* item : group.items())
        if (item)
            return !cardfocus::focusable(*item);
    return group.data()->enable == 0;
}

// The explanation a view gives on hover, or that of the nearest view around it that has one
// (a waiting form button's is on its wrapper).
QString explanationOf(const CardView& view) {
    // The walk starts with the view itself, so a view's own tooltip wins over any ancestor's.
    for (const CardView* v = &view; v; v = v->parent()) {
        const QString text = v->toolTip();
        if (!text.isEmpty())
            return text;
    }
    return {};
}

QString pictureState(const LoadingImage& picture) {
    switch (picture.state()) {
    case ImageEntry::State::Loading:
        return QStringLiteral("加载中");
    case ImageEntry::State::Failed:
        return QStringLiteral("无法显示");
    default:
        // Other states give an empty string, so callers append nothing to the description.
        return {};
    }
}

CardCanvas* canvasOf(const CardView& view) {
    CardHost* host = view.host();
    // qobject_cast yields null when the host widget is not a CardCanvas, so views hosted elsewhere
    // get no canvas.
    return host ? qobject_cast<CardCanvas*>(host->hostWidget()) : nullptr;
}

bool isNode(const CardView& view, CardAccess* out = nullptr) {
    CardAccess a;
    // A view is a node when describeAccess accepts it and gives a role other than NoRole. out
    // receives the description even when the view is not a node.
    const bool node = view.describeAccess(a) && a.role != QAccessible::NoRole;
    if (out)
        *out = a;
    return node;
}

// The nodes under a view: its children that are nodes, and for the others the nodes under
// them.
void collectNodes(CardView& view, Nodes& out) {
    // Views that are not nodes are transparent: their node descendants become children of the
    // nearest node above them. For example, a plain layout view holding a text and a button gives
    // two children to the node above the layout.
    for (const auto& c : view.children()) {
        if (isNode(*c.view))
            out.push_back(c.view);
        else
            collectNodes(*c.view, out);
    }
}

class ViewNode;

// The nodes of one canvas, made when asked for and dropped with the tree they stand for.
class Registry final : public QObject {
public:
    // The registry is a QObject child of the canvas, so it is destroyed with the canvas. The entry
    // in the static map is added here and removed in the destructor.
    explicit Registry(CardCanvas* canvas) : QObject(canvas), m_canvas(canvas) {
        registries().insert(canvas, this);
    }
    ~Registry() override {
        registries().remove(m_canvas);
        // Both live and retired interfaces are deleted here, so a sweep still pending when the
        // canvas goes leaves nothing behind.
        for (const auto& [view, id] : m_ids)
            QAccessible::deleteAccessibleInterface(id);
        for (QAccessible::Id id : m_retired)
            QAccessible::deleteAccessibleInterface(id);
    }

    // Event functions and indexOfChild pass create as false, so a notification never creates a
    // registry for a canvas whose nodes nobody has asked for.
    static Registry* of(CardCanvas* canvas, bool create) {
        if (!canvas)
            return nullptr;
        Registry* r = registries().value(canvas);
        if (!r && create)
            r = new Registry(canvas);
        return r;
    }

    QAccessibleInterface* nodeOf(CardView& view);
    // The node of a view only when it was asked for before.
    QAccessibleInterface* existingNodeOf(const CardView& view) const;

    const Nodes& rootNodes() {
        // The list is computed once and kept until reset. An empty list means it was computed and
        // the tree has no nodes.
        if (!m_rootNodes) {
            m_rootNodes.emplace();
            if (const CardViewPtr& root = m_canvas->rootView()) {
                if (isNode(*root))
                    m_rootNodes->push_back(root);
                else
                    collectNodes(*root, *m_rootNodes);
            }
        }
        return *m_rootNodes;
    }

    // The canvas shows another tree. A node may be in use right now (its action replaced
    // the tree), so the old ones go once control is back in the event loop.
    void reset() {
        m_rootNodes.reset();
        for (const auto& [view, id] : m_ids)
            m_retired.push_back(id);
        m_ids.clear();
        // Only one sweep is scheduled at a time. Later resets only add ids to m_retired, and the
        // pending sweep takes all of them.
        if (m_retired.empty() || m_sweepPending)
            return;
        m_sweepPending = true;
        QTimer::singleShot(0, this, [this] {
            m_sweepPending = false;
            // std::exchange empties the list before the deletions, so ids retired while the sweep
            // runs wait for the next one.
            for (QAccessible::Id id : std::exchange(m_retired, {}))
                QAccessible::deleteAccessibleInterface(id);
        });
    }

private:
    static QHash<CardCanvas*, Registry*>& registries() {
        static QHash<CardCanvas*, Registry*> all;
        return all;
    }

    CardCanvas* m_canvas;
    // The key is the view's raw address. A freed view's address can be reused by a new view, and
    // nodeOf checks for that.
    std::unordered_map<const CardView*, QAccessible::Id> m_ids;
    std::vector<QAccessible::Id> m_retired;
    // nullopt means the root nodes have not been computed since the last reset.
    std::optional<Nodes> m_rootNodes;
    bool m_sweepPending = false;
};

QAccessibleInterface* interfaceOfView(CardCanvas* canvas, CardView* view) {
    // A null view stands for the canvas itself, whose interface Qt creates through the factory.
    if (!view)
        return QAccessible::queryAccessibleInterface(canvas);
    Registry* r = Registry::of(canvas, true);
    return r ? r->nodeOf(*view) : nullptr;
}

// One view of the card as a node. It holds the view weakly: once the canvas shows another
// tree the node is no longer valid (and is deleted soon after).
// The place of an interface among the nodes of a parent, or -1.
int indexAmong(const Registry* r, const Nodes& all, const QAccessibleInterface* child) {
    // existingNodeOf is used so that searching never creates a node. An expired entry is skipped
    // but keeps its index, so positions stay in line with child().
    for (size_t i = 0; r && i < all.size(); ++i)
        if (auto v = all[i].lock(); v && r->existingNodeOf(*v) == child)
            return int(i);
    return -1;
}

// The child of a node under a point (screen coordinates), or null.
QAccessibleInterface* childAtPoint(const QAccessibleInterface& node, int x, int y) {
    // Only direct children are tested, in order, so where rectangles overlap the earlier child
    // wins. The point is in screen coordinates, matching rect().
    for (int i = 0; i < node.childCount(); ++i)
        if (QAccessibleInterface* c = node.child(i); c && c->rect().contains(x, y))
            return c;
    return nullptr;
}

class ViewNode final : public QAccessibleInterface,
                       public QAccessibleActionInterface,
                       public QAccessibleTextInterface,
                       public QAccessibleEditableTextInterface {
public:
    ViewNode(CardCanvas* canvas, const CardViewPtr& view) : m_canvas(canvas), m_view(view) {}

    CardView* view() const {
        // The result is null when the view has expired, when the canvas is gone (the QPointer
        // clears itself), or when the view is now hosted by something else. Every member goes
        // through this check, so a stale node answers with empty values.
        auto v = m_view.lock();
        return v && m_canvas && v->host() == static_cast<CardHost*>(m_canvas.data()) ? v.get()
                                                                                     : nullptr;
    }

    bool isValid() const override { return view() != nullptr; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override {
        return m_canvas && m_canvas->window() ? m_canvas->window()->windowHandle() : nullptr;
    }

    QAccessibleInterface* parent() const override {
        CardView* v = view();
        if (!v)
            return nullptr;
        // The parent is the nearest ancestor that is a node, mirroring how collectNodes skips
        // views that are not nodes. With no such ancestor, the parent is the canvas.
        for (CardView* p = v->parent(); p; p = p->parent())
            if (isNode(*p))
                return interfaceOfView(m_canvas, p);
        return QAccessible::queryAccessibleInterface(m_canvas);
    }
    QAccessibleInterface* child(int index) const override {
        const Nodes& all = nodes();
        if (index < 0 || size_t(index) >= all.size())
            return nullptr;
        auto v = all[size_t(index)].lock();
        return v ? interfaceOfView(m_canvas, v.get()) : nullptr;
    }
    int childCount() const override { return int(nodes().size()); }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return indexAmong(Registry::of(m_canvas, false), nodes(), child);
    }
    QAccessibleInterface* childAt(int x, int y) const override { return childAtPoint(*this, x, y); }

    QString text(QAccessible::Text t) const override {
        const CardAccess a = access();
        switch (t) {
        case QAccessible::Name:
            return a.name;
        case QAccessible::Description:
            return a.description;
        case QAccessible::Value:
            return a.value;
        default:
            return {};
        }
    }
    void setText(QAccessible::Text t, const QString& text) override {
        if (t == QAccessible::Value)
            setContent(text);
    }
    // rootRect is in card units and is scaled by the canvas before being mapped to the screen. For
    // example, a rect at (10,20) of size 100×30 at scale 1.5 becomes (15,30) of size 150×45 in
    // canvas coordinates.
    QRect rect() const override {
        CardView* v = view();
        if (!v)
            return {};
        const double s = m_canvas->scale();
        const QRectF r = v->rootRect();
        const QRect local = QRectF(r.topLeft() * s, r.size() * s).toAlignedRect();
        return QRect(m_canvas->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override { return access().role; }
    QAccessible::State state() const override {
        CardView* v = view();
        if (!v) {
            // A node whose view is gone reports only the invalid flag.
            QAccessible::State gone;
            gone.invalid = true;
            return gone;
        }
        QAccessible::State s = access().state;
        if (cardfocus::focusable(*v)) {
            s.focusable = true;
            QWidget* fw = QApplication::focusWidget();
            // The node counts as focused only while keyboard focus is on the canvas or on a widget
            // inside it, such as an input's line edit, and the canvas's focus view is this view.
            const bool inCanvas = fw && (fw == m_canvas || m_canvas->isAncestorOf(fw));
            s.focused = inCanvas && m_canvas->focusView() == v;
        }
        if (!m_canvas->isVisible()) {
            s.invisible = true;
        } else {
            const double sc = m_canvas->scale();
            const QRectF r = v->rootRect();
            const QRect shown = QRectF(r.topLeft() * sc, r.size() * sc).toAlignedRect();
            // visibleRegion is in canvas coordinates, so the scaled rect is compared before any
            // mapping to the screen. A node scrolled fully out of view is marked offscreen.
            s.offscreen = !m_canvas->visibleRegion().intersects(shown);
        }
        return s;
    }

    // The action interface is always offered. The text interface is offered only for headings,
    // static text and editable text, and the editable interface only for editable text.
    void* interface_cast(QAccessible::InterfaceType type) override {
        switch (type) {
        case QAccessible::ActionInterface:
            return static_cast<QAccessibleActionInterface*>(this);
        case QAccessible::TextInterface:
            return hasText() ? static_cast<QAccessibleTextInterface*>(this) : nullptr;
        case QAccessible::EditableTextInterface:
            return role() == QAccessible::EditableText
                       ? static_cast<QAccessibleEditableTextInterface*>(this)
                       : nullptr;
        default:
            return nullptr;
        }
    }

    // QAccessibleActionInterface
    QStringList actionNames() const override { return access().actions; }
    void doAction(const QString& name) override {
        CardView* v = view();
        if (!v)
            return;
        // The action may replace the tree, and with it this node: nothing of it is used after.
        const CardViewPtr keep = v->shared_from_this();
        // stateChanged fires only when the view reports that the action took effect.
        if (keep->doAccessAction(name))
            cardaccess::stateChanged(*keep);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    // QAccessibleTextInterface: the text a heading, text or input shows.
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override {
        // Only an InputWidget with a line edit has a real cursor. Every other node reports
        // position 0 and ignores attempts to move it.
        if (auto* input = dynamic_cast<InputWidget*>(view()); input && input->lineEdit())
            return input->lineEdit()->cursorPosition();
        return 0;
    }
    void setCursorPosition(int position) override {
        if (auto* input = dynamic_cast<InputWidget*>(view()); input && input->lineEdit())
            input->lineEdit()->setCursorPosition(position);
    }
    QString text(int start, int end) const override {
        // The length is clamped to 0, so an end before the start gives an empty string.
        return content().mid(start, std::max(0, end - start));
    }
    int characterCount() const override { return int(content().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* start, int* end) const override {
        *start = *end = offset;
        return {};
    }

    // QAccessibleEditableTextInterface: an input's text.
    void deleteText(int start, int end) override {
        // Each edit rebuilds the whole text and hands it to setContent, which changes only
        // InputWidget views. On any other node, the edit is dropped.
        QString t = content();
        t.remove(start, std::max(0, end - start));
        setContent(t);
    }
    void insertText(int offset, const QString& text) override {
        QString t = content();
        t.insert(offset, text);
        setContent(t);
    }
    void replaceText(int start, int end, const QString& text) override {
        QString t = content();
        t.replace(start, std::max(0, end - start), text);
        setContent(t);
    }

private:
    // When the view is gone, the result is a default-constructed description.
    CardAccess access() const {
        CardAccess a;
        if (CardView* v = view())
            v->describeAccess(a);
        return a;
    }
    const Nodes& nodes() const {
        // The children are computed once for the life of this node. Nodes are replaced on a tree
        // reset rather than refreshed. Leaf nodes, such as images, have no children.
        if (!m_nodes) {
            m_nodes.emplace();
            CardView* v = view();
            CardAccess a;
            if (v && isNode(*v, &a) && !a.leaf)
                collectNodes(*v, *m_nodes);
        }
        return *m_nodes;
    }
    bool hasText() const {
        const QAccessible::Role r = role();
        return r == QAccessible::EditableText || r == QAccessible::StaticText ||
               r == QAccessible::Heading;
    }
    QString content() const {
        const CardAccess a = access();
        // An input's content is its value. For headings and static text, the content is their
        // name.
        return a.role == QAccessible::EditableText ? a.value : a.name;
    }
    void setContent(const QString& text) {
        if (auto* input = dynamic_cast<InputWidget*>(view()))
            input->setText(text);
    }

    QPointer<CardCanvas> m_canvas;
    std::weak_ptr<CardView> m_view;
    mutable std::optional<Nodes> m_nodes;
};

QAccessibleInterface* Registry::nodeOf(CardView& view) {
    // An id is reused only while its interface is still bound to this same view.
    if (auto it = m_ids.find(&view); it != m_ids.end()) {
        auto* existing = static_cast<ViewNode*>(QAccessible::accessibleInterface(it->second));
        if (existing && existing->view() == &view)
            return existing;
        // Another view now lives at that address.
        m_retired.push_back(it->second);
        // The old id joins m_retired and is deleted by the next scheduled sweep or with the
        // registry.
        m_ids.erase(it);
    }
    auto* node = new ViewNode(m_canvas, view.shared_from_this());
    // QAccessible takes ownership of a registered interface, so the node is deleted only through
    // deleteAccessibleInterface.
    m_ids[&view] = QAccessible::registerAccessibleInterface(node);
    return node;
}

QAccessibleInterface* Registry::existingNodeOf(const CardView& view) const {
    const auto it = m_ids.find(&view);
    // The result is null when no node was ever made for the view, or when its id has since been
    // deleted.
    return it == m_ids.end() ? nullptr : QAccessible::accessibleInterface(it->second);
}

// The canvas: its children are the card's nodes, not its real child widgets (the input
// fields stand in the tree as their inputs).
class CanvasNode final : public QAccessibleWidget {
public:
    explicit CanvasNode(CardCanvas* canvas) : QAccessibleWidget(canvas, QAccessible::Pane) {}

    QAccessible::Role role() const override {
        // The editor's preview is a list of blocks, an empty one included.
        return canvas()->holdsList() ? QAccessible::List : QAccessible::Pane;
    }
    int childCount() const override {
        // An inert card is a picture: nothing in it can be reached or operated.
        if (canvas()->inert())
            return 0;
        // Asking for children creates the registry on first use. This is the path through which a
        // tree's nodes first come into being.
        Registry* r = Registry::of(canvas(), true);
        return r ? int(r->rootNodes().size()) : 0;
    }
    QAccessibleInterface* child(int index) const override {
        Registry* r = Registry::of(canvas(), true);
        if (!r || index < 0 || size_t(index) >= r->rootNodes().size())
            return nullptr;
        auto v = r->rootNodes()[size_t(index)].lock();
        return v ? r->nodeOf(*v) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        Registry* r = Registry::of(canvas(), true);
        return r ? indexAmong(r, r->rootNodes(), child) : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override { return childAtPoint(*this, x, y); }
    QAccessibleInterface* focusChild() const override {
        if (CardView* v = canvas()->focusView())
            return interfaceOfView(canvas(), v);
        // The editor's selected row while the canvas itself has the keyboard.
        for (int i = 0; i < childCount(); ++i)
            if (QAccessibleInterface* c = child(i); c && c->state().focused)
                return c;
        return nullptr;
    }

private:
    CardCanvas* canvas() const { return static_cast<CardCanvas*>(widget()); }
};

QAccessibleInterface* factory(const QString& key, QObject* object) {
    // Only CardCanvas objects get a CanvasNode. Any other object gets null here, so Qt falls back
    // to its own interfaces.
    if (key == QLatin1String("CardCanvas"))
        if (auto* canvas = qobject_cast<CardCanvas*>(object))
            return new CanvasNode(canvas);
    return nullptr;
}

} // namespace

// ---- CardView defaults ------------------------------------------------------------------

bool CardView::describeAccess(CardAccess& out) const {
    // The default behaviour defers to the free functions below. Subclasses may override it to
    // describe themselves.
    return cardaccess::describe(*this, out);
}

bool CardView::doAccessAction(const QString& action) {
    return cardaccess::doAction(*this, action);
}

namespace cardaccess {

bool describe(const CardView& v, CardAccess& a) {
    using QA = QAccessible;
    // The first matching branch wins. A class derived from more than one listed type gets the
    // description of the type that comes first in this chain.
    if (auto* t = dynamic_cast<const TitleWidget*>(&v)) {
        a.role = QA::Heading;
        a.name = spoken(t->text().text());
    } else if (auto* t = dynamic_cast<const IconTitleWidget*>(&v)) {
        a.role = QA::Heading;
        a.name = spoken(t->text().text());
        a.description = t->badgeText();
    } else if (auto* t = dynamic_cast<const VoteTitleWidget*>(&v)) {
        a.role = QA::Heading;
        a.name = spoken(t->text().text());
        a.description = t->modeText();
    } else if (auto* t = dynamic_cast<const TextWidget*>(&v)) {
        a.role = QA::StaticText;
        a.name = spoken(t->text().text());
    } else if (auto* t = dynamic_cast<const ContentTextWidget*>(&v)) {
        a.role = QA::StaticText;
        a.name = spoken(t->text().text());
    } else if (auto* t = dynamic_cast<const HintTextWidget*>(&v)) {
        a.role = QA::StaticText;
        a.name = spoken(t->label().text() + QLatin1Char(' ') + t->value().text());
    } else if (auto* t = dynamic_cast<const TitleTextWidget*>(&v)) {
        a.role = QA::StaticText;
        QStringList rows;
        for (size_t i = 0; i < t->rowCount(); ++i)
            rows << spoken(t->rowTitle(i).text() + QLatin1Char(' ') + t->rowText(i).text());
        // For example, rows "A 1" and "B 2" give "A 1；B 2".
        a.name = rows.join(QStringLiteral("；"));
    } else if (auto* t = dynamic_cast<const MultiTextWidget*>(&v)) {
        a.role = QA::StaticText;
        QStringList columns;
        for (size_t c = 0; c < t->columnCount(); ++c) {
            QStringList entries;
            for (size_t i = 0; i < t->entryCount(c); ++i)
                entries << t->entry(c, i).text();
            // Within a column, entries are joined with spaces; the columns are then joined with
            // "；".
            columns << spoken(entries.join(QLatin1Char(' ')));
        }
        a.name = columns.join(QStringLiteral("；"));
    } else if (auto* t = dynamic_cast<const VoteTextWidget*>(&v)) {
        a.role = QA::StaticText;
        a.name = spoken(t->preText() + t->text().text());
        QStringList about;
        if (t->isSelect())
            about << QStringLiteral("已选");
        about << spoken(t->countText());
        // Empty parts are dropped, so an unselected line with no count text gets an empty
        // description rather than stray spaces.
        about.removeAll(QString());
        a.description = about.join(QLatin1Char(' '));
    } else if (auto* g = dynamic_cast<const RadioWidget*>(&v)) {
        a.role = QA::Grouping;
        a.name = summarize(*g).kind;
        if (g->data()->maxSelect() > 1)
            a.description = QStringLiteral("最多选 %1 项").arg(g->data()->maxSelect());
        a.state.disabled = groupLocked(*g);
    } else if (auto* item = dynamic_cast<const RadioItemView*>(&v)) {
        const RadioWidget* g = groupOf(*item);
        // The detail is looked up by the item's index in its group. An index out of range leaves
        // the item unnamed and unchecked.
        const RadioDetail* d = g && size_t(item->index()) < g->details().size()
                                   ? &g->details()[size_t(item->index())]
                                   : nullptr;
        // An item outside any group counts as single choice and is presented as a radio button.
        const bool single = !g || g->data()->isSingleRadio();
        a.role = single ? QA::RadioButton : QA::CheckBox;
        a.name = d ? radioItemText(*d) : QString();
        if (auto* pk = dynamic_cast<const PkRadioItem*>(item); pk && pk->hasStats())
            a.description = pk->statsText();
        a.state.checkable = true;
        a.state.checked = d && d->value == 1;
        a.state.disabled = !cardfocus::focusable(*item);
        // A disabled item offers no actions, matching doAction's focusability check.
        if (!a.state.disabled)
            a.actions << QAccessibleActionInterface::pressAction()
                      << QAccessibleActionInterface::setFocusAction();
    } else if (auto* input = dynamic_cast<const InputWidget*>(&v)) {
        a.role = QA::EditableText;
        a.name = input->hint();
        a.value = input->text();
        a.state.editable = true;
        a.actions << QAccessibleActionInterface::setFocusAction();
    } else if (auto* dropdown = dynamic_cast<const DropdownButtonWidget*>(&v)) {
        a.role = QA::ComboBox;
        a.name = dropdown->hint();
        // A value is set only when the chosen index is within the options.
        if (auto chosen = dropdown->chosen(); chosen && *chosen < dropdown->optionCount())
            a.value = dropdown->option(*chosen);
        a.state.hasPopup = true;
        a.state.expanded = dropdown->menu() && dropdown->menu()->isVisible();
        a.state.collapsed = !a.state.expanded;
        a.actions << QAccessibleActionInterface::showMenuAction()
                  << QAccessibleActionInterface::setFocusAction();
    } else if (auto* button = dynamic_cast<const ButtonItemView*>(&v)) {
        a.role = QA::Button;
        a.name = spoken(button->label().text());
        // A button whose parent is a FormButtonItem waiting for its form counts as disabled even
        // if the button itself is enabled.
        const auto* form = dynamic_cast<const FormButtonItem*>(button->parent());
        const bool waiting = form && form->formDisabled();
        a.state.disabled = button->disabled() || waiting;
        if (auto* normal = dynamic_cast<const NormalButtonItem*>(button))
            a.state.busy = normal->loading();
        a.description = explanationOf(*button);
        if (waiting && a.description.isEmpty())
            a.description = QStringLiteral("等待表单填写完整");
        if (button->acceptsTaps())
            a.actions << QAccessibleActionInterface::pressAction()
                      << QAccessibleActionInterface::setFocusAction();
    } else if (auto* image = dynamic_cast<const ImageWidget*>(&v)) {
        a.role = QA::Graphic;
        a.name = QStringLiteral("图片");
        a.description = pictureState(image->picture());
        // leaf stops nodes() from collecting children under this image, so nothing inside it is
        // exposed.
        a.leaf = true;
    } else if (auto* picture = dynamic_cast<const LoadingImage*>(&v)) {
        a.role = QA::Graphic;
        a.name = QStringLiteral("图片");
        // Described by what it illustrates: the option, vote line or title around it.
        for (const CardView* p = picture->parent(); p; p = p->parent()) {
            CardAccess around;
            if (isNode(*p, &around)) {
                a.description = around.name;
                break;
            }
        }
        if (const QString s = pictureState(*picture); !s.isEmpty())
            a.description = a.description.isEmpty() ? s : a.description + QLatin1Char(' ') + s;
    } else if (dynamic_cast<const DividerWidget*>(&v)) {
        a.role = QA::Separator;
        a.name = QStringLiteral("分割线");
    } else {
        // Views not matched here are not nodes, so collectNodes looks through them to their
        // children.
        return false;
    }
    return true;
}

bool doAction(CardView& view, const QString& action) {
    using Act = QAccessibleActionInterface;
    // Focus can be set on any focusable view that sits on a canvas, whatever its type.
    if (action == Act::setFocusAction()) {
        CardCanvas* canvas = canvasOf(view);
        if (!canvas || !cardfocus::focusable(view))
            return false;
        canvas->setFocusView(&view);
        return true;
    }
    if (auto* dropdown = dynamic_cast<DropdownButtonWidget*>(&view)) {
        if (action != Act::showMenuAction() && action != Act::pressAction())
            return false;
        // A dropdown opens on either showMenu or press through its tap. It is not checked for
        // focusability.
        dropdown->tap();
        return true;
    }
    const bool pressable =
        dynamic_cast<RadioItemView*>(&view) || dynamic_cast<ButtonItemView*>(&view);
    if (!pressable || (action != Act::pressAction() && action != Act::toggleAction()))
        return false;
    // Radio items and buttons respond to press or toggle only when they accept taps and are
    // focusable.
    if (!view.acceptsTaps() || !cardfocus::focusable(view))
        return false;
    view.tap();
    return true;
}

BlockSummary summarize(const CardView& v) {
    if (auto* t = dynamic_cast<const TitleWidget*>(&v))
        return {QStringLiteral("标题"), shortened(t->text().text())};
    if (auto* t = dynamic_cast<const IconTitleWidget*>(&v))
        return {t->isBand() ? QStringLiteral("标题栏") : QStringLiteral("图标标题"),
                shortened(t->text().text())};
    if (auto* t = dynamic_cast<const VoteTitleWidget*>(&v))
        return {QStringLiteral("投票标题"), shortened(t->text().text())};
    if (auto* g = dynamic_cast<const RadioWidget*>(&v)) {
        const auto& list = g->details();
        // Only the first detail's type decides whether the group is presented as a PK vote.
        const bool pk = !list.empty() && (list.front().type == 2 || list.front().type == 3);
        if (pk) {
            QStringList sides;
            for (const RadioDetail& d : list)
                sides << radioItemText(d);
            return {QStringLiteral("PK 投票"), shortened(sides.join(QStringLiteral(" / ")))};
        }
        const QString kind =
            g->data()->isSingleRadio() ? QStringLiteral("单选") : QStringLiteral("多选");
        if (list.empty())
            return {kind, {}};
        // The first option is cut at 30 characters, and " …" marks that more options follow. For
        // example, options "Red" and "Blue" give "Red …".
        QString first = shortened(radioItemText(list.front()), 30);
        if (list.size() > 1)
            first += QStringLiteral(" …");
        return {kind, first};
    }
    if (auto* input = dynamic_cast<const InputWidget*>(&v))
        return {QStringLiteral("输入框"),
                shortened(input->text().isEmpty() ? input->hint() : input->text())};
    if (auto* dropdown = dynamic_cast<const DropdownButtonWidget*>(&v))
        return {QStringLiteral("下拉选择"), shortened(dropdown->shownText())};
    if (auto* row = dynamic_cast<const ButtonWidget*>(&v)) {
        QStringList labels;
        for (size_t i = 0; i < row->list().size(); ++i)
            if (const ButtonItemView* b = row->item(i))
                labels << spoken(b->label().text());
        return {QStringLiteral("按钮"), shortened(labels.join(QStringLiteral(" / ")))};
    }
    if (dynamic_cast<const ImageWidget*>(&v))
        return {QStringLiteral("图片"), {}};
    if (dynamic_cast<const DividerWidget*>(&v))
        return {QStringLiteral("分割线"), {}};
    if (dynamic_cast<const GapDividerWidget*>(&v))
        return {QStringLiteral("留白"), {}};
    // The remaining types reuse describe's name. A view that is not a node gets the generic block
    // kind with no text.
    CardAccess a;
    if (!isNode(v, &a))
        return {QStringLiteral("区块"), {}};
    if (dynamic_cast<const TextWidget*>(&v))
        return {QStringLiteral("正文"), shortened(a.name)};
    if (dynamic_cast<const ContentTextWidget*>(&v))
        return {QStringLiteral("小标题"), shortened(a.name)};
    if (dynamic_cast<const HintTextWidget*>(&v))
        return {QStringLiteral("标签与数值"), shortened(a.name)};
    if (dynamic_cast<const TitleTextWidget*>(&v))
        return {QStringLiteral("文本列表"), shortened(a.name)};
    if (dynamic_cast<const MultiTextWidget*>(&v))
        return {QStringLiteral("多列数据"), shortened(a.name)};
    if (dynamic_cast<const VoteTextWidget*>(&v))
        return {QStringLiteral("投票结果"), shortened(a.name)};
    return {QStringLiteral("区块"), shortened(a.name)};
}

void install() {
    // A static local is initialized only once, so the factory is installed a single time however
    // often install is called.
    static const bool installed = [] {
        QAccessible::installFactory(&factory);
        return true;
    }();
    (void)installed;
}

bool listening() {
    // Events are worth building while Qt accessibility is active or an observer is set.
    return QAccessible::isActive() || bool(observer());
}

void send(QAccessibleEvent& event) {
    // The observer sees the event first; Qt then receives it only while accessibility is active.
    if (observer())
        observer()(event);
    if (QAccessible::isActive())
        QAccessible::updateAccessibility(&event);
}

void setObserver(Observer o) {
    observer() = std::move(o);
}

QAccessibleInterface* interfaceOf(CardView& view) {
    CardCanvas* canvas = canvasOf(view);
    // There is no interface for a view that is not on a canvas or is not a node. Otherwise the
    // node is created if needed.
    if (!canvas || !isNode(view))
        return nullptr;
    return interfaceOfView(canvas, &view);
}

void treeChanged(CardCanvas& canvas) {
    // The reset happens even when nobody is listening, so nodes made for the old tree never serve
    // the new one.
    if (Registry* r = Registry::of(&canvas, false))
        r->reset();
    if (!listening())
        return;
    QAccessibleEvent event(&canvas, QAccessible::ObjectReorder);
    send(event);
}

void stateChanged(CardView& view) {
    if (!listening())
        return;
    CardCanvas* canvas = canvasOf(view);
    Registry* r = Registry::of(canvas, false);
    // Without a registry no node was ever asked for, so there is nobody to tell.
    if (!r)
        return;
    // A check in a radio group may uncheck another item: the whole group is told.
    std::vector<CardView*> changed{&view};
    if (const RadioWidget* g = groupOf(view))
        for (RadioItemView* item : g->items())
            if (item && item != &view)
                changed.push_back(item);
    for (CardView* v : changed) {
        if (QAccessibleInterface* node = r->existingNodeOf(*v)) {
            // These flags name the states that may have changed: checked, disabled and busy.
            // Listeners then read the node's current state.
            QAccessible::State what;
            what.checked = true;
            what.disabled = true;
            what.busy = true;
            QAccessibleStateChangeEvent event(node, what);
            send(event);
        }
    }
}

void valueChanged(CardView& view) {
    if (!listening())
        return;
    Registry* r = Registry::of(canvasOf(view), false);
    // Only nodes that already exist are notified. A value change never creates a node.
    QAccessibleInterface* node = r ? r->existingNodeOf(view) : nullptr;
    if (!node)
        return;
    // The event carries the value text the node reports now.
    QAccessibleValueChangeEvent event(node, node->text(QAccessible::Value));
    send(event);
}

void focusMoved(CardView& view) {
    if (!listening())
        return;
    // Unlike the state and value events, focus creates the node if needed, since a newly focused
    // view may never have been asked for.
    QAccessibleInterface* node = interfaceOf(view);
    if (!node)
        return;
    QAccessibleEvent event(node, QAccessible::Focus);
    send(event);
}

} // namespace cardaccess
