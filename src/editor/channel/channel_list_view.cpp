/*
 * Lays out and paints the local channel as a column of card views. ChannelListView stacks
 * ChannelMessageView children, each holding a one-line header, an optional open link, and either a
 * card's own views or a wrapped text. Layout flows down from the list, which offers every message
 * the full width; each message places its header, link and body and records its card's rectangle
 * so that paintBackground can draw the white box behind it. Child order matches m_messages, which
 * messageAt relies on, and syncEmbedded forwards only to messages in sight or just out of it.
 */
#include "editor/channel/channel_list_view.h"

#include "render/accessibility.h"
#include "render/painting.h"
#include "render/style.h"

#include <QAccessibleActionInterface>
#include <QPainter>

#include <algorithm>

namespace {

constexpr style::TextStyle kHeaderStyle{12, 400, 1.25, style::grey};
constexpr style::TextStyle kLinkStyle{12, 500, 1.25, style::accent};
constexpr style::TextStyle kBodyStyle{14, 400, 1.5, style::bodyText};
constexpr QRgb kMessageFill = 0xFFF7F8FA;
constexpr QRgb kCardFill = style::white;
constexpr QRgb kCardBorder = style::grey20;

} // namespace

// One piece of text, wrapped in the width offered.
class ChannelMessageView::TextView final : public CardView {
public:
    TextView(QString text, const style::TextStyle& textStyle, int maxLines = 0)
        : m_text(std::move(text), textStyle, maxLines, TextBlock::Overflow::Ellipsis,
                 TextBlock::Wrap::Anywhere) {}
    const char* viewName() const override { return "ChannelText"; }
    bool describeAccess(CardAccess& out) const override {
        out.role = QAccessible::StaticText;
        out.name = m_text.text();
        return true;
    }

protected:
    QSizeF doLayout(double availableWidth) override {
        // At least one unit of width is offered, so a zero or negative width still gives a height;
        // the reported width is the text's own width, capped at what was offered.
        const double h = m_text.layout(std::max(availableWidth, 1.0));
        return QSizeF(std::min(m_text.width(), availableWidth), h);
    }
    void paintBackground(QPainter& p, const QRectF& rect) override {
        m_text.paint(p, rect.topLeft());
    }

private:
    TextBlock m_text;
};

// ---- ChannelLinkView ----

ChannelLinkView::ChannelLinkView(QString text, std::function<void()> onTap)
    : m_text(std::move(text), kLinkStyle, 1, TextBlock::Overflow::Clip, TextBlock::Wrap::None),
      m_onTap(std::move(onTap)) {}

void ChannelLinkView::tap() {
    if (m_onTap)
        m_onTap();
}

bool ChannelLinkView::describeAccess(CardAccess& out) const {
    out.role = QAccessible::Button;
    out.name = m_text.text();
    out.state.focusable = true;
    out.leaf = true;
    out.actions << QAccessibleActionInterface::pressAction();
    return true;
}

bool ChannelLinkView::doAccessAction(const QString& action) {
    if (action != QAccessibleActionInterface::pressAction())
        return false;
    tap();
    return true;
}

QSizeF ChannelLinkView::doLayout(double) {
    // The offered width is ignored and a practically unbounded one is used, so the single-line
    // link keeps its natural width.
    const double h = m_text.layout(1e6);
    return QSizeF(m_text.width(), h);
}

void ChannelLinkView::paintBackground(QPainter& p, const QRectF& rect) {
    // The highlight reaches 3 units beyond the text sideways and 1 vertically, and the pressed
    // overlay takes precedence over hover.
    if (isHovered() || isPressed())
        painting::fill(p, rect.adjusted(-3, -1, 3, 1),
                       isPressed() ? style::buttonPressedOverlay : style::buttonHoverOverlay, 3);
    m_text.paint(p, rect.topLeft());
}

// ---- ChannelMessageView ----

ChannelMessageView::ChannelMessageView(qint64 id, const QString& header, CardViewPtr content,
                                       const QString& text, std::function<void()> onOpen)
    : m_id(id), m_content(std::move(content)) {
    // Child order is header, then the link if any, then the body; doLayout addresses the children
    // by these indices.
    m_header = std::make_shared<TextView>(header, kHeaderStyle, 1);
    addChild(m_header);
    if (m_content) {
        m_open =
            std::make_shared<ChannelLinkView>(QStringLiteral("在编辑器中打开"), std::move(onOpen));
        addChild(m_open);
        // A card message uses the card's views directly as its body; a text message wraps its text
        // instead.
        m_body = m_content;
    } else {
        m_body = std::make_shared<TextView>(text, kBodyStyle);
    }
    addChild(m_body);
}

bool ChannelMessageView::describeAccess(CardAccess& out) const {
    out.role = QAccessible::ListItem;
    out.name = QStringLiteral("消息 %1").arg(m_id);
    return true;
}

QSizeF ChannelMessageView::doLayout(double availableWidth) {
    using namespace channelmetrics;
    // Padding is removed on both sides, so 300 offered gives an inner width of 280.
    const double inner = std::max(availableWidth - 2 * padding, 1.0);
    double linkWidth = 0;
    double headerHeight = 0;
    std::size_t index = 1;
    // The link is laid out first and right-aligned, and its width plus a 12-unit gap is taken from
    // the header's width so the two do not overlap; the header row is as tall as the taller of the
    // two.
    if (m_open) {
        headerHeight = m_open->layout(inner);
        linkWidth = m_open->width() + 12;
        setChildPos(index++, QPointF(padding + inner - m_open->width(), padding));
    }
    headerHeight = std::max(headerHeight, m_header->layout(std::max(inner - linkWidth, 1.0)));
    setChildPos(0, QPointF(padding, padding));
    const double top = padding + headerHeight + headerGap;
    // Cards are capped at maxCardWidth, so an inner width of 700 gives a 480-wide card; text uses
    // the full inner width.
    const double bodyWidth = m_content ? std::min(inner, maxCardWidth) : inner;
    const double bodyHeight = m_body->layout(bodyWidth);
    setChildPos(index, QPointF(padding, top));
    // Only card messages keep a rectangle, relative to the message; an empty one tells
    // paintBackground to draw no card box.
    m_cardRect = m_content ? QRectF(padding, top, m_body->width(), bodyHeight) : QRectF();
    return QSizeF(availableWidth, top + bodyHeight + padding);
}

void ChannelMessageView::paintBackground(QPainter& p, const QRectF& rect) {
    painting::fill(p, rect, kMessageFill, channelmetrics::radius);
    if (!m_cardRect.isEmpty()) {
        const QRectF card = m_cardRect.translated(rect.topLeft());
        painting::fill(p, card, kCardFill, 0);
        // Growing the rectangle by half a unit puts the 0.5 line around the card's edge rather
        // than over its content.
        painting::border(p, card.adjusted(-0.5, -0.5, 0.5, 0.5), 0.5, kCardBorder, 0);
    }
}

// ---- ChannelListView ----

ChannelListView::ChannelListView() {
    // Children kept in order of y let messageAt binary-search them.
    setChildrenSortedByY(true);
}

void ChannelListView::append(std::shared_ptr<ChannelMessageView> message) {
    m_messages.push_back(message);
    addChild(std::move(message));
    markNeedsLayout();
}

QSizeF ChannelListView::doLayout(double availableWidth) {
    double y = channelmetrics::gap;
    // Each message keeps its layout for this width: a new message lays out only itself.
    for (std::size_t i = 0; i < m_messages.size(); ++i) {
        // Each message starts one gap below the previous one: heights 100 and 60 sit at 12 and
        // 124, and the list is 196 tall.
        setChildPos(i, QPointF(0, y));
        y += m_messages[i]->layout(availableWidth) + channelmetrics::gap;
    }
    return QSizeF(availableWidth, y);
}

ChannelMessageView* ChannelListView::messageAt(QPointF pos) const {
    const auto& kids = children();
    // Finds the first child whose bottom lies below the point; if that child starts below the
    // point, the point is in a gap between messages.
    const auto it = std::partition_point(kids.begin(), kids.end(), [&](const Child& c) {
        return c.pos.y() + c.view->height() <= pos.y();
    });
    if (it == kids.end() || it->pos.y() > pos.y())
        return nullptr;
    // A child's index equals its index in m_messages, since append adds each message to both in
    // the same order.
    return m_messages[std::size_t(it - kids.begin())].get();
}

void ChannelListView::syncEmbedded(QPointF origin) {
    // Without a host the visible rectangle is empty, so no message counts as in sight and only
    // those synced last time are visited.
    const QRectF visible = host() ? host()->visibleRootRect() : QRectF();
    std::set<const CardView*> shown;
    const auto& kids = children();
    for (const Child& c : kids) {
        const QRectF r(rootPos() + c.pos, c.view->size());
        const bool inSight = r.intersects(visible);
        if (inSight)
            shown.insert(c.view.get());
        // m_synced holds the previous call's visible set, so a message that left sight is visited
        // once more to remove its controls, then dropped.
        if (inSight || m_synced.count(c.view.get()))
            c.view->syncEmbedded(origin + c.pos);
    }
    m_synced = std::move(shown);
}
