#pragma once
// Under the preview: every press of a button in the card, newest first, as the bot would
// receive it — the time, the button's text, the event as JSON and the toast the chat
// client shows; for a press sent to the bot, also the bot's answer once it is back.
// Collapsible; keeps the last 100 presses; an entry can be copied as JSON.

#include <QDateTime>
#include <QString>
#include <QWidget>

#include <deque>

#include "card/json.h"

class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

class PreviewEventsPanel final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxEntries = 100;

    struct Press {
        QDateTime time;
        QString buttonText;
        Json event;
        QString toast;
        quint64 id = 0;
        // Sent to the bot: "发送中…" until its answer is set.
        bool sent = false;
        bool waiting = false;
        QString answer;
        QString answerBody;
        bool answered = false;
    };

    explicit PreviewEventsPanel(QWidget* parent = nullptr);

    // Lists a press; returns its id, by which a press that was sent gets its answer.
    quint64 addPress(const QString& buttonText, const Json& event, const QString& toast,
                     const QDateTime& time = QDateTime::currentDateTime(), bool sent = false);
    // The bot's answer of a sent press: one line of words and the answer's text. Nothing
    // when the entry is gone.
    void setAnswer(quint64 id, const QString& summary, const QString& body, bool answered);
    void clear();
    // Newest first.
    const std::deque<Press>& presses() const { return m_presses; }
    // The entry's event as formatted JSON, as it is shown and copied.
    static QString eventText(const Press& press);
    void copyEntry(int index) const;

    bool expanded() const;
    void setExpanded(bool on);
    QToolButton* clearButton() const { return m_clear; }

private:
    void refreshHeader();
    QWidget* buildEntry(const Press& press);
    void showAnswer(QWidget* entry, const Press& press);

    std::deque<Press> m_presses;
    quint64 m_nextId = 0;
    QToolButton* m_toggle;
    QToolButton* m_clear;
    QScrollArea* m_scroll;
    QVBoxLayout* m_list;
};
