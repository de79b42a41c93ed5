#pragma once
// The local channel's messages as card views, painted by one canvas: a message is its
// header (number, time, "在编辑器中打开" for a card) over its card or its text. Each
// message is laid out once per width and kept; only the messages in sight are painted and
// get real input fields, so a channel of a thousand messages scrolls like a short one.

#include "render/card_view.h"
#include "render/text_block.h"

#include <QString>

#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace channelmetrics {
inline constexpr double gap = 12;      // between two messages
inline constexpr double padding = 10;  // inside a message's box
inline constexpr double headerGap = 6; // between the header and the card
inline constexpr double radius = 8;
inline constexpr double maxCardWidth = 480;
} // namespace channelmetrics

// A small text control in a message's header.
class ChannelLinkView final : public CardView {
public:
    ChannelLinkView(QString text, std::function<void()> onTap);
    const char* viewName() const override { return "ChannelLink"; }
    bool acceptsTaps() const override { return true; }
    void tap() override;
    bool describeAccess(CardAccess& out) const override;
    bool doAccessAction(const QString& action) override;

protected:
    QSizeF doLayout(double availableWidth) override;
    void paintBackground(QPainter& p, const QRectF& rect) override;
    void hoveredChanged() override { update(); }

private:
    TextBlock m_text;
    std::function<void()> m_onTap;
};

// A message: its header line, then its card (on the card's white) or its text.
class ChannelMessageView final : public CardView {
public:
    // `content`: the card's views, or null for a message shown as text.
    ChannelMessageView(qint64 id, const QString& header, CardViewPtr content, const QString& text,
                       std::function<void()> onOpen);
    const char* viewName() const override { return "ChannelMessage"; }
    qint64 id() const { return m_id; }
    bool isCard() const { return m_content != nullptr; }
    CardView* content() const { return m_content.get(); }
    // The header's "在编辑器中打开" (null for a text message).
    ChannelLinkView* openLink() const { return m_open.get(); }
    bool describeAccess(CardAccess& out) const override;

protected:
    QSizeF doLayout(double availableWidth) override;
    void paintBackground(QPainter& p, const QRectF& rect) override;

private:
    class TextView;

    qint64 m_id;
    CardViewPtr m_content;
    std::shared_ptr<ChannelLinkView> m_open;
    std::shared_ptr<CardView> m_header;
    std::shared_ptr<CardView> m_body;
    QRectF m_cardRect;
};

// The messages top to bottom, oldest first.
class ChannelListView final : public CardView {
public:
    ChannelListView();
    const char* viewName() const override { return "ChannelList"; }

    void append(std::shared_ptr<ChannelMessageView> message);
    const std::vector<std::shared_ptr<ChannelMessageView>>& messages() const { return m_messages; }
    // The message under a point of this view, or null.
    ChannelMessageView* messageAt(QPointF pos) const;
    // Real controls only for the messages in sight, and for those that just left it (to take
    // theirs away).
    void syncEmbedded(QPointF origin) override;

protected:
    QSizeF doLayout(double availableWidth) override;

private:
    std::vector<std::shared_ptr<ChannelMessageView>> m_messages;
    std::set<const CardView*> m_synced;
};
