#pragma once
// A press that goes to the bot: through the local server, which delivers it to the bot's
// callback address and answers with what became of it. The events panel lists the press
// and, once it is back, the bot's answer in the interface's language.

#include "card/json.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>

class PreviewEventsPanel;

// One press of a card's button, as the bot is to receive it.
struct BotPress {
    // The message the card came in; 0 for the editor's preview, whose card is no message.
    qint64 messageId = 0;
    QString chatId;
    QString buttonText;
    // "method", "param" and, for a form button, "form" (DynamicWidget::botEvent).
    Json event;
    // The toast the chat client shows for the press (may be empty).
    QString toast;
};

// What the events panel shows of a delivered press: one line of words, a sentence on what
// became of the press when the bot gave no answer, and the bot's answer text.
struct PressAnswer {
    QString summary;
    QString detail;
    // The whole answer: JSON in the canonical layout, other text as it came.
    QString body;
    // True when the bot answered with a 2xx status.
    bool answered = false;
};

namespace botpress {

// The request body: chat, message, the user pressing, the button's method and param, and
// the form's data when the button belongs to a form.
Json body(const BotPress& press);
// The words for the server's record of a delivery.
PressAnswer answerOf(const Json& record);
// The words for a press the server did not take (refused, unreachable, garbled).
PressAnswer answerOfFailure(const std::exception_ptr& failure);

} // namespace botpress

// Sends presses and writes their answers into the events panel. A press runs on the event
// loop; the window never waits for it.
class BotPressSender final : public QObject {
    Q_OBJECT
public:
    BotPressSender(PreviewEventsPanel& panel, QObject* parent = nullptr);

    // Lists the press, sends it to the server at `endpoint` and calls `done` when its answer
    // (or failure) is shown.
    void send(const QString& endpoint, const BotPress& press, std::function<void()> done = {});

signals:
    // The answer of a press is in the panel.
    void answered(const PressAnswer& answer);

private:
    QPointer<PreviewEventsPanel> m_panel;
};
