/*
 * Shows a card read from JSON, either as a fixed thumbnail or as an editable, scrollable list of
 * the root column's children. setJson or a width change reads the card again through initialNode.
 * Unchanged children keep their nodes, then build, where blockViews keeps the views of kept nodes.
 * build then keeps rows whose block view is unchanged at the same index, and replaceRows works out
 * the area to repaint. The shared m_state holds the selection, the drag and the delete and
 * replace-image callbacks; PreviewKeys and the rows read it. Mouse events on the canvas are
 * filtered to select rows, show hover frames and drag a row by its handle, with auto-scroll near
 * the viewport edges.
 */
#include "editor/preview/card_preview_widget.h"

#include "base/toast.h"
#include "card/json_to_node.h"
#include "card/node_controller.h"
#include "card/widget_config.h"
#include "card/widget_nodes.h"
#include "editor/preview/preview_keys.h"
#include "render/card_canvas.h"
#include "render/column_widget.h"
#include "render/dyna_widget_visitor.h"
#include "render/title_widgets.h"

#include <QEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <functional>

namespace {

// Height of the spacer put above a card that does not open with a title.
constexpr double kThumbnailSpacer = 8;
// Pixels from the viewport's top or bottom within which a held row makes the list scroll; each
// tick of 16 ms moves it 12 pixels.
constexpr int kAutoScrollEdge = 40;
constexpr int kAutoScrollStep = 12;
constexpr int kAutoScrollIntervalMs = 16;

// Keys only grow, so every build hands out keys that no earlier build used.
quint64 nextItemKey() {
    static quint64 key = 0;
    return ++key;
}

bool isTitleView(const CardView* v) {
    return dynamic_cast<const TitleWidget*>(v) || dynamic_cast<const IconTitleWidget*>(v) ||
           dynamic_cast<const VoteTitleWidget*>(v);
}

// Null unless map is an object with an array member "children".
const Json* childrenOf(const Json& map) {
    if (!map.is_object())
        return nullptr;
    const auto it = map.find("children");
    return it != map.end() && it->is_array() ? &*it : nullptr;
}

// Equal as the reader sees them: JSON equality, but 1 and 1.0 differ (the reader refuses a
// decimal where an integer is due), and so does member order. An integer is one whether it
// was read as unsigned (text) or made signed (a card built in code, a filled value).
bool sameJson(const Json& a, const Json& b) {
    // Integers compare by value first, so an unsigned 1 and a signed 1 are the same before the
    // type test could set them apart; 1 against 1.0 fails the type test.
    if (a.is_number_integer() && b.is_number_integer())
        return a == b;
    if (a.type() != b.type())
        return false;
    if (a.is_object()) {
        const auto& x = a.get_ref<const Json::object_t&>();
        const auto& y = b.get_ref<const Json::object_t&>();
        if (x.size() != y.size())
            return false;
        // Both maps are walked in step, so keys must pair up in iteration order as well as in
        // value.
        for (auto i = x.begin(), j = y.begin(); i != x.end(); ++i, ++j) {
            if (i->first != j->first || !sameJson(i->second, j->second))
                return false;
        }
        return true;
    }
    if (a.is_array()) {
        const auto& x = a.get_ref<const Json::array_t&>();
        const auto& y = b.get_ref<const Json::array_t&>();
        if (x.size() != y.size())
            return false;
        for (std::size_t i = 0; i < x.size(); ++i) {
            if (!sameJson(x[i], y[i]))
                return false;
        }
        return true;
    }
    return a == b;
}

// For each child of after, the index of an equal child of before, each used once, or -1.
// An edit, an insertion or a removal leaves a common head and tail; what lies between
// (a moved block, several changes) is matched by value.
std::vector<int> sameChildren(const Json& before, const Json& after) {
    const size_t n = after.size();
    const size_t m = before.size();
    std::vector<int> match(n, -1);
    size_t head = 0;
    while (head < n && head < m && sameJson(after[head], before[head])) {
        match[head] = int(head);
        ++head;
    }
    size_t tail = 0;
    // Both bounds keep the tail from reaching into the head on either side.
    while (head + tail < n && head + tail < m &&
           sameJson(after[n - 1 - tail], before[m - 1 - tail])) {
        match[n - 1 - tail] = int(m - 1 - tail);
        ++tail;
    }
    // A pure insertion or removal is settled here: before [A,B], after [A,X,B] gives head 1, tail
    // 1 and [0,-1,1].
    if (head + tail == n || head + tail == m)
        return match;
    // The hash only narrows the candidates; sameJson decides, so 1 and 1.0 sharing a hash would
    // still not match.
    const std::hash<Json> hash;
    std::unordered_multimap<size_t, size_t> byHash;
    for (size_t j = head; j < m - tail; ++j)
        byHash.emplace(hash(before[j]), j);
    // A before child can be claimed once, so two equal after children take two distinct equal
    // before children, and surplus ones get -1.
    std::vector<bool> used(m, false);
    for (size_t i = head; i < n - tail; ++i) {
        const auto [first, last] = byHash.equal_range(hash(after[i]));
        for (auto it = first; it != last; ++it) {
            if (!used[it->second] && sameJson(before[it->second], after[i])) {
                used[it->second] = true;
                match[i] = int(it->second);
                break;
            }
        }
    }
    return match;
}

} // namespace

// Reordering needs editing as well; without a config a fresh one is made, and m_fillWidth
// remembers its card width for when a fixed width is dropped again.
DynamicWidget::DynamicWidget(std::shared_ptr<const Json> json,
                             std::shared_ptr<TempWidgetConfig> widgetConfig, OptCallback onOpt,
                             bool editable, bool reorderable, QWidget* parent)
    : QWidget(parent),
      m_widgetConfig(widgetConfig ? std::move(widgetConfig) : std::make_shared<TempWidgetConfig>()),
      m_onOpt(std::move(onOpt)), m_editable(editable), m_reorderable(editable && reorderable),
      m_nodeController(std::make_shared<NodeController>()) {
    m_fillWidth = m_widgetConfig->commonConfig.cardWidth;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_canvas = new CardCanvas();
    m_canvas->setNodeController(m_nodeController);
    QSizePolicy policy = m_canvas->sizePolicy();
    // Height for width lets the canvas grow with the card's height at the viewport's width.
    policy.setHeightForWidth(true);
    m_canvas->setSizePolicy(policy);
    if (m_editable) {
        m_scroll = new QScrollArea(this);
        m_scroll->setFrameShape(QFrame::NoFrame);
        m_scroll->setWidgetResizable(true);
        m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_scroll->viewport()->setAutoFillBackground(false);
        m_scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
        // Only the viewport itself: the card's own input fields keep their look.
        m_scroll->viewport()->setObjectName(QStringLiteral("previewViewport"));
        m_scroll->viewport()->setStyleSheet(
            QStringLiteral("QWidget#previewViewport{background:transparent;}"));
        m_scroll->setWidget(m_canvas);
        // setWidget turns the background on; the pane's own colour shows around the card.
        m_canvas->setAutoFillBackground(false);
        layout->addWidget(m_scroll);
        // Only the editable preview filters canvas events, for selection, hover and dragging.
        m_canvas->installEventFilter(this);
        m_autoScroll = new QTimer(this);
        m_autoScroll->setInterval(kAutoScrollIntervalMs);
        connect(m_autoScroll, &QTimer::timeout, this, &DynamicWidget::autoScroll);
        new PreviewKeys(*this, m_state);
        m_canvas->setHoldsList(true);
    } else {
        layout->addWidget(m_canvas);
    }

    // The callbacks and the subscription can run after the widget is gone; the QPointer makes them
    // do nothing then.
    QPointer<DynamicWidget> self(this);
    m_state->onDelete = [self](int index) {
        if (!self)
            return;
        self->clearSelection();
        self->repaint();
        if (self->m_onOpt)
            self->m_onOpt(OptType::remove, index, 0);
    };
    m_state->onReplaceImage = [self](int index) {
        if (!self)
            return;
        self->clearSelection();
        emit self->cardOnTap({OptType::modifyImage, index});
    };

    m_input = json;
    m_json = json ? json : emptyCard();
    initialNode(*m_json);
    clearSelection();
    // Any overlay removal drops the selection here.
    m_overlaySubscription = RemoveOverlayNotifier::instance().listen([self](auto&) {
        if (!self)
            return;
        self->clearSelection();
        // A repaint, not a rebuild: the frame must not outlive the selection on screen.
        self->repaint();
    });
    build();
}

DynamicWidget::~DynamicWidget() {
    // The subscription goes first, so no notification reaches a widget half torn down; the canvas
    // lets go of the controller before it is disposed.
    m_overlaySubscription.reset();
    if (m_canvas)
        m_canvas->setNodeController(nullptr);
    m_nodeController->dispose();
}

std::shared_ptr<const Json> DynamicWidget::emptyCard() {
    // One shared empty object stands in for a null card, so m_json is never null.
    static const auto empty = std::make_shared<const Json>(Json::object());
    return empty;
}

void DynamicWidget::setJson(std::shared_ptr<const Json> json) {
    // Compared by pointer: a new pointer to equal JSON is read again, while the same pointer only
    // repaints.
    if (json != m_input) {
        m_input = json;
        m_json = json ? json : emptyCard();
        initialNode(*m_json);
        build();
    } else {
        repaint();
    }
}

void DynamicWidget::initialNode(const Json& map) {
    QPointer<DynamicWidget> self(this);
    // When the widget is gone a press still shows its toast through the static onClick; done is
    // called with no error either way.
    ButtonCallback callback = [self](const ButtonCallbackParam& param,
                                     std::function<void(std::exception_ptr)> done) {
        if (self)
            self->onButton(param);
        else
            onClick(param);
        done(nullptr);
    };
    // Children equal to those of the map the current tree was read from keep their nodes.
    JsonToNodeParser::KeepChild keep;
    const auto* column = dynamic_cast<const ColumnNode*>(m_node.get());
    const Json* before = m_parsedJson && column ? childrenOf(*m_parsedJson) : nullptr;
    const Json* after = childrenOf(map);
    // The kept nodes are indexed by the before children, so matching is tried only when the
    // column's child count still equals that of the JSON it was read from.
    if (before && after && before->size() == column->children.size()) {
        // The lambda holds copies of the match and of the node pointers, so it stays valid through
        // the parse that replaces m_node.
        keep = [match = sameChildren(*before, *after),
                nodes = column->children](size_t index, const Json&) -> std::shared_ptr<AstNode> {
            return index < match.size() && match[index] >= 0 ? nodes[size_t(match[index])]
                                                             : nullptr;
        };
    }
    try {
        auto config = m_widgetConfig->copy(m_nodeController);
        m_node = JsonToNodeParser::instance().toNode(map, std::move(callback), config, true, keep);
        ++m_parseCount;
        m_lastError.reset();
        // Only the editable preview's map outlives the parse unchanged (shared, never copied).
        if (m_editable && &map == m_json.get())
            m_parsedJson = m_json;
        else
            m_parsedJson.reset();
    } catch (const std::exception& e) {
        // The last card that parsed stays on screen; the JSON pane tells why.
        m_lastError = QString::fromUtf8(e.what());
    } catch (...) {
        m_lastError = QStringLiteral("unreadable card");
    }
}

// With no parsed JSON the next read keeps no nodes, and with no block views every view is made
// anew.
void DynamicWidget::forgetBlocks() {
    m_parsedJson.reset();
    m_blockViews.clear();
}

std::vector<CardViewPtr> DynamicWidget::blockViews(ColumnNode& column) {
    // Views are keyed by node address: a node kept by initialNode finds its old view, and a new
    // node gets a new one.
    auto previous = std::move(m_blockViews);
    m_blockViews.clear();
    std::vector<CardViewPtr> views;
    views.reserve(column.children.size());
    for (const auto& child : column.children) {
        CardViewPtr view;
        if (const auto it = previous.find(child.get()); it != previous.end()) {
            view = std::move(it->second.view);
        } else {
            // As the visitor's column does: a block renders with its column's configuration.
            child->setConfig(column.config());
            view = DynaWidgetVisitor::instance().visitNode(*child);
        }
        // The entry holds the node itself, so no other node can take its address while it keys the
        // map.
        m_blockViews[child.get()] = BuiltBlock{child, view};
        views.push_back(std::move(view));
    }
    return views;
}

void DynamicWidget::build() {
    ++m_buildCount;
    m_itemKeys.clear();
    // Rows may be kept below: none keeps a hover frame nobody tracks any more.
    setHovered(-1);
    const std::shared_ptr<EditListView> previous = std::move(m_list);
    m_list.reset();
    m_hoveredRow = -1;
    CardViewPtr root;
    try {
        if (m_node) {
            CardViewPtr view;
            std::vector<CardViewPtr> children;
            auto* columnNode = dynamic_cast<ColumnNode*>(m_node.get());
            // The editable preview lays out the root column's children itself as rows; a card that
            // is not a non-empty column is shown as a single view.
            if (m_editable && columnNode && !columnNode->children.empty()) {
                // The rows take the blocks' views; the column's own view is never shown.
                children = blockViews(*columnNode);
            } else {
                m_blockViews.clear();
                view = DynaWidgetVisitor::instance().visitNode(*m_node);
                if (auto* column = dynamic_cast<ColumnWidget*>(view.get()))
                    for (const auto& c : column->children())
                        children.push_back(c.view);
            }
            if (children.empty()) {
                root = view;
            } else {
                const bool startsWithTitle = isTitleView(children.front().get());
                if (!m_editable) {
                    // A thumbnail that does not open with a title gets a spacer on top.
                    root = startsWithTitle
                               ? view
                               : std::make_shared<StackView>(std::vector<CardViewPtr>{
                                     std::make_shared<SpacerView>(kThumbnailSpacer), view});
                } else {
                    std::vector<std::shared_ptr<EditRowView>> rows;
                    for (size_t i = 0; i < children.size(); ++i) {
                        // A new key goes to every row, kept ones included.
                        m_itemKeys.push_back(nextItemKey());
                        // The same block at the same place: its row stays, laid out already.
                        if (previous && i < previous->rows().size() &&
                            previous->rows()[i]->child() == children[i].get())
                            rows.push_back(previous->rows()[i]);
                        else
                            rows.push_back(std::make_shared<EditRowView>(children[i], int(i),
                                                                         m_state, m_reorderable));
                    }
                    // A header spacer goes above only when rows cannot be reordered and the first
                    // block is no title.
                    const bool header = !m_reorderable && !startsWithTitle;
                    // The list already on the canvas is kept when its header matches; only the
                    // changed area is repainted and setRootView is skipped.
                    if (previous && previous == m_canvas->rootView() &&
                        bool(previous->header()) == header) {
                        m_list = previous;
                        m_canvas->rootChanged(replaceRows(std::move(rows)));
                        return;
                    }
                    m_list = std::make_shared<EditListView>(
                        std::move(rows),
                        header ? std::make_shared<SpacerView>(kThumbnailSpacer) : nullptr, m_state);
                    root = m_list;
                }
            }
        }
    } catch (...) {
        m_list.reset();
        m_itemKeys.clear();
        forgetBlocks();
        root = std::make_shared<RenderFailureView>();
    }
    m_canvas->setRootView(root);
    if (!m_editable)
        updateGeometry();
}

// Returns the area, in list coordinates, that differs between the old and new layout. Example:
// three rows of height 10 at 0, 10 and 20, with the middle one replaced by one of height 15. head
// is 1, and the last row moved to 25, so tail is 0. top is 10, bottom is the larger of 30 and 40,
// giving (0, 10, width, 30).
QRectF DynamicWidget::replaceRows(std::vector<std::shared_ptr<EditRowView>> rows) {
    struct Placed {
        const EditRowView* row;
        double top;
        double bottom;
    };
    // Tops and bottoms must be taken before setRows, which replaces the rows they are read from.
    std::vector<Placed> before;
    before.reserve(m_list->rows().size());
    for (size_t i = 0; i < m_list->rows().size(); ++i) {
        const double top = m_list->rowTop(int(i));
        before.push_back({m_list->rows()[i].get(), top, top + m_list->rows()[i]->height()});
    }
    const double heightBefore = m_list->height();
    const double widthBefore = m_list->width();
    m_list->setRows(std::move(rows));
    // Layout is at the canvas's unscaled width, so the new tops can be compared with the old.
    m_list->layout(m_canvas->width() / m_canvas->scale());
    const auto& after = m_list->rows();
    const auto same = [&](size_t i, size_t j) {
        return after[i].get() == before[j].row && m_list->rowTop(int(i)) == before[j].top;
    };
    // What changed lies between the rows that stayed in place at the start and at the end;
    // rows that moved are part of it.
    size_t head = 0;
    while (head < after.size() && head < before.size() && same(head, head))
        ++head;
    size_t tail = 0;
    // Rows are paired from the end only when the count is unchanged; otherwise every row below
    // head has moved and the area runs to the larger of the two heights.
    while (after.size() == before.size() && head + tail < after.size() &&
           same(after.size() - 1 - tail, before.size() - 1 - tail))
        ++tail;
    double top = head < before.size() ? before[head].top : heightBefore;
    if (head < after.size())
        top = std::min(top, m_list->rowTop(int(head)));
    double bottom = tail > 0 ? before[before.size() - tail].top : heightBefore;
    if (tail == 0)
        bottom = std::max(bottom, m_list->height());
    else
        bottom = std::max(bottom, m_list->rowTop(int(after.size() - tail)));
    // Nothing differs when the old and new rows sit exactly alike.
    if (bottom <= top)
        return QRectF();
    return QRectF(0, top, std::max(widthBefore, m_list->width()), bottom - top);
}

void DynamicWidget::repaint() {
    m_canvas->update();
}

void DynamicWidget::select(int index) {
    clearSelection();
    m_state->selectIndex = index;
    repaint();
}

void DynamicWidget::clearSelection() {
    m_state->selectIndex = -1;
}

// dropIndex names the gap before a row, so a move downward lands one place lower: row 1 dropped at
// gap 4 ends at index 3.
void DynamicWidget::onReorder(int oldIndex, int dropIndex) {
    int newIndex = dropIndex;
    if (oldIndex < newIndex)
        newIndex -= 1;
    // The owner is told of the move before the local selection is shifted.
    if (m_onOpt)
        m_onOpt(OptType::replase, oldIndex, newIndex);
    // The selection stays with the child it was on: the moved one, or one of those that
    // shifted by a place to make room.
    int& selected = m_state->selectIndex;
    if (selected == oldIndex)
        selected = newIndex;
    else if (oldIndex < newIndex && selected > oldIndex && selected <= newIndex)
        selected -= 1;
    else if (newIndex < oldIndex && selected >= newIndex && selected < oldIndex)
        selected += 1;
    repaint();
}

void DynamicWidget::onButton(const ButtonCallbackParam& param) {
    emit messageOnTap();
    emit buttonPressed(QString::fromStdString(param.text), botEvent(param), toastText(param));
    onClick(param);
}

// A button without an event still yields a method of "" and an empty param; form data is added
// only when there is some.
Json DynamicWidget::botEvent(const ButtonCallbackParam& param) {
    Json event = Json::object();
    event["method"] = param.event ? param.event->method : std::string();
    event["param"] = param.event ? param.event->param : Json::object();
    if (!param.formData.is_null())
        event["form"] = param.formData;
    return event;
}

void DynamicWidget::onClick(const ButtonCallbackParam& param) {
    const QString text = toastText(param);
    if (!text.isEmpty())
        Toast::instance().information(text);
}

// Methods outside these five give no text, and onClick then shows no toast.
QString DynamicWidget::toastText(const ButtonCallbackParam& param) {
    if (!param.event || param.event->method.empty())
        return {};
    const std::string& method = param.event->method;
    QString text;
    if (method == "mini_program")
        text = QStringLiteral("打开小程序");
    else if (method == "html_page")
        text = QStringLiteral("打开html");
    else if (method == "bot_api")
        text = QStringLiteral("打开机器人");
    else if (method == "detail_page")
        text = QStringLiteral("打开详情页");
    else if (method == "request")
        text = QStringLiteral("发送请求");
    return text;
}

void DynamicWidget::setCardWidth(double width) {
    // Any width not above zero means the card fills the pane, held as -1.
    const double chosen = width > 0 ? width : -1;
    if (chosen == m_cardWidth)
        return;
    m_cardWidth = chosen;
    // The configuration gets the chosen width or, when filling, the width it had at construction.
    m_widgetConfig->commonConfig.cardWidth = chosen > 0 ? chosen : m_fillWidth;
    if (m_editable && m_scroll) {
        if (chosen > 0) {
            // Rows exactly as wide as the blocks and their editing chrome.
            m_canvas->setFixedWidth(int(std::ceil(chosen + rowmetrics::chrome)));
            m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        } else {
            m_canvas->setMinimumWidth(0);
            m_canvas->setMaximumWidth(QWIDGETSIZE_MAX);
            m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        }
    }
    // The blocks take the width at parse time: the card is read again.
    forgetBlocks();
    initialNode(*m_json);
    build();
}

void DynamicWidget::setThumbnailCardWidth(double width) {
    m_thumbnailWidth = width;
    // A thumbnail is a picture inside a button: a press anywhere on it is the button's.
    m_canvas->setInert(true);
    // A scaled card gets no real input fields; the exact scale follows the widget's width.
    m_canvas->setScale(this->width() > 0 ? this->width() / width : 0.5);
    // A card already laid out at this width is not read again.
    if (m_widgetConfig->commonConfig.cardWidth != width) {
        m_widgetConfig->commonConfig.cardWidth = width;
        forgetBlocks();
        initialNode(*m_json);
        build();
    }
    updateGeometry();
}

void DynamicWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Keeps the scale in step with the widget's width once a thumbnail width is set.
    if (m_thumbnailWidth > 0 && width() > 0)
        m_canvas->setScale(width() / m_thumbnailWidth);
}

int DynamicWidget::rowCount() const {
    return m_list ? int(m_list->rows().size()) : 0;
}

EditRowView* DynamicWidget::row(int index) const {
    if (!m_list || index < 0 || index >= rowCount())
        return nullptr;
    return m_list->rows()[size_t(index)].get();
}

QRectF DynamicWidget::toCanvas(int index, const QRectF& rowRect) const {
    if (!row(index))
        return QRectF();
    // Row rectangles are relative to their row; adding the row's top places them on the canvas.
    return rowRect.translated(0, m_list->rowTop(index));
}

QSize DynamicWidget::sizeHint() const {
    return m_editable ? QWidget::sizeHint() : m_canvas->sizeHint();
}

// Only the thumbnail's height depends on its width; the editable preview scrolls.
bool DynamicWidget::hasHeightForWidth() const {
    return !m_editable;
}

int DynamicWidget::heightForWidth(int width) const {
    if (m_editable)
        return QWidget::heightForWidth(width);
    if (m_thumbnailWidth > 0 && m_canvas->rootView()) {
        // Laid out at the card width, shown at the widget's.
        const double h = m_canvas->rootView()->layout(m_thumbnailWidth);
        return int(std::ceil(h * width / m_thumbnailWidth));
    }
    return m_canvas->heightForWidth(width);
}

// row() returns null for -1 or any index past the list, so either end may be no row.
void DynamicWidget::setHovered(int index) {
    if (index == m_hoveredRow)
        return;
    if (EditRowView* old = row(m_hoveredRow))
        old->hover().setHovering(false);
    m_hoveredRow = index;
    if (EditRowView* now = row(index))
        now->hover().setHovering(true);
}

bool DynamicWidget::eventFilter(QObject* watched, QEvent* event) {
    // Events pass untouched when the card is not a list of rows.
    if (watched != m_canvas || !m_list)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() != Qt::LeftButton)
            break;
        const QPointF pos = e->position();
        const int i = m_list->rowAt(pos);
        EditRowView* r = row(i);
        if (!r)
            break;
        const QPointF local = pos - QPointF(0, m_list->rowTop(i));
        // A press on the drag handle starts a drag and is kept from the card; the grab offset
        // keeps the row at the same place under the pointer.
        if (m_reorderable && r->handleRect().contains(local)) {
            m_state->dragIndex = i;
            m_state->dragGrabY = local.y();
            m_state->dragPointerY = pos.y();
            updateDragBounds();
            setHovered(-1);
            m_canvas->setCursor(Qt::ClosedHandCursor);
            repaint();
            return true;
        }
        // The press goes on to the card as well, so its controls keep working.
        if (r->baseRect().contains(local)) {
            select(i);
            emit rowSelected(i);
        }
        break;
    }
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        const QPointF pos = e->position();
        // While dragging, every move is consumed and only starts the timer; autoScroll stops it
        // again once the pointer has left the edge.
        if (m_state->dragIndex >= 0) {
            m_state->dragPointerY = pos.y();
            updateDragBounds();
            // Near the top or bottom edge the list scrolls by itself while the row is held.
            m_dragViewportY = m_canvas->mapTo(m_scroll->viewport(), pos.toPoint()).y();
            const bool nearEdge =
                m_dragViewportY < kAutoScrollEdge ||
                m_dragViewportY > m_scroll->viewport()->height() - kAutoScrollEdge;
            if (nearEdge && !m_autoScroll->isActive())
                m_autoScroll->start();
            repaint();
            return true;
        }
        const int i = m_list->rowAt(pos);
        EditRowView* r = row(i);
        // A pointer beyond the rows finds no row and clears the hover.
        const QPointF local = pos - QPointF(0, r ? m_list->rowTop(i) : 0);
        setHovered(r && r->contentRect().contains(local) ? i : -1);
        if (r && m_reorderable && r->handleRect().contains(local))
            m_canvas->setCursor(Qt::OpenHandCursor);
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (m_state->dragIndex >= 0 && e->button() == Qt::LeftButton) {
            m_state->dragPointerY = e->position().y();
            finishDrag(true);
            return true;
        }
        break;
    }
    case QEvent::Leave:
        // The hover frame stays while a row is held, so leaving the canvas mid-drag does not clear
        // it.
        if (m_state->dragIndex < 0)
            setHovered(-1);
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void DynamicWidget::finishDrag(bool drop) {
    const int oldIndex = m_state->dragIndex;
    // The drop position is read before the drag state is cleared.
    const int dropIndex = m_list ? m_list->dropIndex() : -1;
    m_state->dragIndex = -1;
    if (m_autoScroll)
        m_autoScroll->stop();
    m_canvas->unsetCursor();
    // Dropping a row back where it was is no move at all.
    if (drop && oldIndex >= 0 && dropIndex >= 0 && dropIndex != oldIndex &&
        dropIndex != oldIndex + 1)
        onReorder(oldIndex, dropIndex);
    else
        repaint();
}

void DynamicWidget::updateDragBounds() {
    // The canvas sits in the viewport at minus the scroll offset.
    const double top = m_scroll ? -m_canvas->y() : 0;
    m_state->dragVisibleTop = top;
    m_state->dragVisibleBottom =
        top + (m_scroll ? m_scroll->viewport()->height() : m_canvas->height());
}

void DynamicWidget::autoScroll() {
    // The timer can still fire once after a drop; it stops itself then.
    if (m_state->dragIndex < 0 || !m_scroll) {
        m_autoScroll->stop();
        return;
    }
    QWidget* viewport = m_scroll->viewport();
    int delta = 0;
    if (m_dragViewportY < kAutoScrollEdge)
        delta = -kAutoScrollStep;
    else if (m_dragViewportY > viewport->height() - kAutoScrollEdge)
        delta = kAutoScrollStep;
    if (delta == 0) {
        m_autoScroll->stop();
        return;
    }
    QScrollBar* bar = m_scroll->verticalScrollBar();
    const int before = bar->value();
    bar->setValue(before + delta);
    // The pointer's canvas position moves by what the bar actually scrolled, so a row held at the
    // end of the list does not drift.
    if (bar->value() != before) {
        m_state->dragPointerY += bar->value() - before;
        updateDragBounds();
        repaint();
    }
}
