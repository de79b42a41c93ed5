#pragma once
// "本地频道": the messages that reached the local platform server, oldest at the top, each
// card drawn by the card renderer and live (radio groups, inputs, form buttons that wait
// for the bot's answer), other messages as text. It follows the bottom unless the author
// scrolled up. Offered when the bot endpoint is a local server; otherwise it says how to
// start one.

#include "card/json.h"
#include "editor/channel/bot_press.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class AstNode;
class CardCanvas;
class ChannelListView;
class LocalChannelClient;
class NodeController;
class QLabel;
class QScrollArea;
class QStackedLayout;

class LocalChannelView final : public QWidget {
    Q_OBJECT
public:
    // A press in a message's card; `done` lets the card's form go once the answer is back.
    using PressHandler = std::function<void(const BotPress& press, std::function<void()> done)>;

    // Listens to the server at `endpoint` when it is a local one (from the first time the
    // view is shown).
    explicit LocalChannelView(const QString& endpoint, QWidget* parent = nullptr);
    ~LocalChannelView() override;

    bool isLocal() const { return m_client != nullptr; }
    QString endpoint() const { return m_endpoint; }
    void setPressHandler(PressHandler handler) { m_pressHandler = std::move(handler); }

    // Messages as the server lists them (objects with "message_id", "chat_id", "date" and
    // "content" for a card or "text"), appended after those shown.
    void addMessages(const Json& messages);
    int messageCount() const;
    ChannelListView* list() const { return m_list.get(); }
    CardCanvas* canvas() const { return m_canvas; }
    QScrollArea* scrollArea() const { return m_scroll; }
    LocalChannelClient* client() const { return m_client; }
    // The line above the messages (server, count, trouble) or the explanation when the
    // endpoint is not local.
    QString statusText() const;
    // Whether new messages scroll the view to the bottom (the author has not scrolled up).
    bool followsBottom() const { return m_follow; }

    // The card a message carries: its "content", or the card inside its "text"; null when
    // it carries none.
    static Json cardOf(const Json& message);

signals:
    // "在编辑器中打开" on a message: its card.
    void openInEditor(const Json& card, qint64 messageId);

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Shown {
        std::shared_ptr<NodeController> controller;
        std::shared_ptr<AstNode> node;
    };

    void addMessage(const Json& message);
    void refreshStatus();

    QString m_endpoint;
    LocalChannelClient* m_client = nullptr;
    PressHandler m_pressHandler;
    QLabel* m_status = nullptr;
    QScrollArea* m_scroll = nullptr;
    CardCanvas* m_canvas = nullptr;
    std::shared_ptr<ChannelListView> m_list;
    std::vector<Shown> m_shown;
    bool m_follow = true;
};
