/*
 * Shows the messages a local server received as a scrolling list of cards and text, or only a
 * status line when the endpoint is not local. The constructor builds the status label and, for a
 * local endpoint, a canvas whose root is the message list, a scroll area and a client. Listening
 * starts on the first show. Each batch the client delivers goes through addMessages, then
 * addMessage, which uses cardOf to pick a card to render or text to show. The node and controller
 * behind each rendered card stay in m_shown until the destructor disposes them.
 */
#include "editor/channel/local_channel_view.h"

#include "base/message_keys.h"
#include "card/json_text.h"
#include "card/json_to_node.h"
#include "card/node_controller.h"
#include "card/widget_config.h"
#include "editor/preview/card_preview_widget.h"
#include "editor/channel/channel_list_view.h"
#include "editor/screen/outside_text.h"
#include "editor/screen/card_config.h"
#include "editor/screen/screen_style.h"
#include "net/local_channel_client.h"
#include "render/accessibility.h"
#include "render/card_canvas.h"
#include "render/dyna_widget_visitor.h"

#include <QDateTime>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// How close to the bottom still counts as being at the bottom.
constexpr int kBottomSlack = 24;

// A message that is no card, as one wrapped line of JSON.
const boundedtext::Limits kOneLine{0, 16, 1, 4 * 1024, 300};

// The message's text within bounds, and below it what was left out.
QString shownWhole(const OutsideText& text) {
    // With nothing left out the bounded text stands alone; otherwise the left-out part follows it
    // on a new line.
    return text.leftOut.isEmpty() ? text.shown : text.shown + QStringLiteral("\n") + text.leftOut;
}

// The id, plus the time from an integer "date" taken as seconds since the epoch. Today's messages
// show only the time, older ones the date as well; for example id 42 at 09:05:07 today gives "#42
// 09:05:07". A missing or non-integer date leaves just "#42".
QString headerText(const Json& message, qint64 id) {
    QString header = QStringLiteral("#%1").arg(id);
    const auto date = message.find("date");
    if (date != message.end() && date->is_number_integer()) {
        const QDateTime when = QDateTime::fromSecsSinceEpoch(date->get<qint64>());
        const bool today = when.date() == QDate::currentDate();
        header +=
            QStringLiteral("  ") + when.toString(today ? QStringLiteral("HH:mm:ss")
                                                       : QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    return header;
}

} // namespace

// The status label is always built. For a non-local endpoint the constructor returns early,
// leaving the client, list and canvas null; isLocal, messageCount, addMessages and refreshStatus
// rely on those nulls.
LocalChannelView::LocalChannelView(const QString& endpoint, QWidget* parent)
    : QWidget(parent), m_endpoint(endpoint) {
    setObjectName(QStringLiteral("localChannel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("channelStatus"));
    m_status->setWordWrap(true);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_status->setFont(screen::font(screen::Role::bodySmall, 12));
    column->addWidget(m_status);

    if (!LocalChannelClient::isLocalServer(endpoint)) {
        column->addStretch(1);
        refreshStatus();
        return;
    }

    // The list is shared because the canvas holds it as its root view as well.
    m_list = std::make_shared<ChannelListView>();
    m_canvas = new CardCanvas();
    m_canvas->setAccessibleName(QStringLiteral("本地频道"));
    m_canvas->setHoldsList(true);
    // Height-for-width lets the canvas take the height the list needs at the viewport's width; the
    // horizontal bar is off, so that width is fixed.
    QSizePolicy policy = m_canvas->sizePolicy();
    policy.setHeightForWidth(true);
    m_canvas->setSizePolicy(policy);
    m_canvas->setRootView(m_list);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidget(m_canvas);
    m_canvas->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(m_scroll, 1);

    // Following is true while the bar is within kBottomSlack of its maximum. For example, with a
    // maximum of 500, a value of 480 follows and 470 does not. When new content raises the range,
    // the bar jumps to the new maximum only while following.
    QScrollBar* bar = m_scroll->verticalScrollBar();
    // The author's own scrolling decides whether the view keeps to the newest message.
    connect(bar, &QScrollBar::valueChanged, this,
            [this, bar](int value) { m_follow = value >= bar->maximum() - kBottomSlack; });
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int maximum) {
        if (m_follow)
            bar->setValue(maximum);
    });

    // The client is created only for a local endpoint and is parented to the view, so the view
    // deletes it.
    m_client = new LocalChannelClient(endpoint, this);
    connect(m_client, &LocalChannelClient::messagesArrived, this, &LocalChannelView::addMessages);
    connect(m_client, &LocalChannelClient::reachableChanged, this,
            &LocalChannelView::refreshStatus);
    // Sets the status before any message arrives, so the label shows reachability or the
    // empty-channel text from the start.
    refreshStatus();
}

// The client is stopped first so no further batch arrives during teardown. The canvas lets go of
// the list before the members are destroyed. Each card's controller is then disposed.
LocalChannelView::~LocalChannelView() {
    if (m_client)
        m_client->stop();
    if (m_canvas)
        m_canvas->setRootView(nullptr);
    for (Shown& shown : m_shown)
        shown.controller->dispose();
}

void LocalChannelView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Listening starts when the author first looks; it goes on while the screen lives, so
    // the channel is up to date whenever they look again.
    if (m_client && !m_client->running())
        m_client->start(0);
}

// Zero for a non-local view, which has no list.
int LocalChannelView::messageCount() const {
    return m_list ? int(m_list->messages().size()) : 0;
}

// An object "content" wins. Otherwise a string "text" is parsed as card text, and only an object
// of "type" "task" with an object "content" yields that content. For example, text
// {"type":"task","content":{…}} gives the inner content. Syntax errors, other types and
// non-objects all give null.
Json LocalChannelView::cardOf(const Json& message) {
    if (!message.is_object())
        return nullptr;
    const auto content = message.find("content");
    if (content != message.end() && content->is_object())
        return *content;
    const auto text = message.find("text");
    if (text != message.end() && text->is_string()) {
        Json inner;
        try {
            inner = parseCardText(text->get<std::string>());
        } catch (const JsonSyntaxError&) {
            return nullptr;
        }
        if (inner.is_object() && inner.value("type", std::string()) == "task") {
            const auto card = inner.find("content");
            if (card != inner.end() && card->is_object())
                return *card;
        }
    }
    return nullptr;
}

// Non-array input is ignored. Screen readers are notified and the status refreshed once per batch,
// not once per message.
void LocalChannelView::addMessages(const Json& messages) {
    if (!m_list || !messages.is_array())
        return;
    for (const Json& message : messages)
        addMessage(message);
    // Screen readers are told of the new messages as of a new tree.
    cardaccess::treeChanged(*m_canvas);
    refreshStatus();
}

void LocalChannelView::addMessage(const Json& message) {
    if (!message.is_object())
        return;
    // A missing "message_id" gives 0 and a missing "chat_id" an empty string.
    const qint64 id = message.value("message_id", qint64(0));
    const QString chatId = QString::fromStdString(message.value("chat_id", std::string()));
    const QString header = headerText(message, id);
    const Json card = cardOf(message);

    CardViewPtr content;
    QString text;
    if (!card.is_null()) {
        auto controller = std::make_shared<NodeController>();
        // The form buttons take their state once the card's views exist.
        QPointer<CardCanvas> canvas(m_canvas);
        // Tasks from the controller run on a zero-delay timer tied to the canvas. Once the canvas
        // is gone, the QPointer is null and no task is scheduled.
        controller->setFrameHook([canvas](std::function<void()> task) {
            if (canvas)
                QTimer::singleShot(0, canvas, std::move(task));
        });
        QPointer<LocalChannelView> self(this);
        // When the view is gone or no handler is set, done is called at once so the card's form is
        // not left waiting. Otherwise the handler gets the press and finishes the form through
        // done with no exception.
        ButtonCallback callback = [self, id, chatId](const ButtonCallbackParam& param,
                                                     std::function<void(std::exception_ptr)> done) {
            if (!self || !self->m_pressHandler) {
                done(nullptr);
                return;
            }
            BotPress press{id, chatId, QString::fromStdString(param.text),
                           DynamicWidget::botEvent(param), DynamicWidget::toastText(param)};
            self->m_pressHandler(press, [done] { done(nullptr); });
        };
        // The config is copied for this card's controller. The controller and node are stored only
        // after both parsing and visiting succeed, so a failed card leaves nothing in m_shown.
        try {
            auto config = screenCardConfig(-1)->copy(controller);
            auto node =
                JsonToNodeParser::instance().toNode(card, std::move(callback), config, true);
            content = DynaWidgetVisitor::instance().visitNode(*node);
            m_shown.push_back({controller, node});
        } catch (const std::exception& e) {
            // A card that cannot be rendered falls back to text: the error sentence, then the
            // card's JSON bounded to kOneLine.
            content.reset();
            text = translateWithArgs(QStringLiteral("卡片无法显示：%s"),
                                     {QString::fromUtf8(e.what())}) +
                   QStringLiteral("\n") + shownWhole(outsidetext::value(card, kOneLine));
        }
    } else {
        // A bot's text is laid out in full in the list: it is bounded first.
        const auto body = message.find("text");
        // String text is bounded as plain text; a message without it is shown as its whole JSON on
        // one bounded line.
        text = body != message.end() && body->is_string()
                   ? shownWhole(outsidetext::plain(body->get_ref<const std::string&>()))
                   : shownWhole(outsidetext::value(message, kOneLine));
    }
    QPointer<LocalChannelView> self(this);
    // Every object message is appended, each with a closure that emits openInEditor with its card
    // (null for text messages) only while the view still exists.
    m_list->append(
        std::make_shared<ChannelMessageView>(id, header, content, text, [self, card, id] {
            if (self)
                emit self->openInEditor(card, id);
        }));
}

QString LocalChannelView::statusText() const {
    return m_status->text();
}

// Four states: no client gives the setup explanation naming the endpoint, or a placeholder when it
// is empty; an unreachable server gives the retry text; zero messages gives the waiting text;
// otherwise the server and the count.
void LocalChannelView::refreshStatus() {
    if (!m_client) {
        m_status->setText(translateWithArgs(
            QStringLiteral("本地频道只显示本机的本地服务器收到的消息，而机器人地址现在是 %s。"
                           "用 ./scripts/run 启动编辑器，它会一并启动本地服务器 hv-devserver "
                           "并让编辑器连上它；也可以自己启动 hv-devserver，再把配置文件的 "
                           "botEndpoint 设为它的地址（例如 http://127.0.0.1:8765）。"),
            {m_endpoint.isEmpty() ? QStringLiteral("（空）") : m_endpoint}));
        return;
    }
    const QString base = m_client->base();
    if (!m_client->reachable()) {
        m_status->setText(
            translateWithArgs(QStringLiteral("连不上本地服务器 %s，正在重试。它是用 ./scripts/run "
                                             "或 hv-devserver 启动的吗？"),
                              {base}));
    } else if (messageCount() == 0) {
        m_status->setText(translateWithArgs(
            QStringLiteral("本地服务器 %s 还没有收到消息。机器人发来的消息会出现在这里。"),
            {base}));
    } else {
        m_status->setText(translateWithArgs(QStringLiteral("本地服务器 %s：%s 条消息"),
                                            {base, QString::number(messageCount())}));
    }
}
