#pragma once
// Under the preview: every press of a button in the card, newest first, as the bot would
// receive it — the time, the button's text, the event as JSON and the toast the chat
// client shows; for a press sent to the bot, also the bot's answer once it is back, its
// status line first, each part under its heading ("机器人的回答", "事件"); a hint while
// there is none. Collapsible; keeps the last 100 presses; an entry's event and its
// answer can each be copied whole. What is shown of either is bounded (outside_text.h):
// a bot's answer is outside text, and so is a card's param in the event.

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
        // The status line ("机器人回答 200 · 用时 12 毫秒"), what it means when the bot
        // gave no answer, and the answer's whole text (as "复制回答" copies it).
        QString answer;
        QString answerDetail;
        QString answerBody;
        bool answered = false;
    };

    explicit PreviewEventsPanel(QWidget* parent = nullptr);

    // Lists a press; returns its id, by which a press that was sent gets its answer.
    quint64 addPress(const QString& buttonText, const Json& event, const QString& toast,
                     const QDateTime& time = QDateTime::currentDateTime(), bool sent = false);
    // The bot's answer of a sent press: its status line, a sentence on what became of the
    // press (may be empty) and the answer's text. Nothing when the entry is gone.
    void setAnswer(quint64 id, const QString& summary, const QString& detail, const QString& body,
                   bool answered);
    void clear();
    // Newest first.
    const std::deque<Press>& presses() const { return m_presses; }
    // The entry's event as formatted JSON, as it is shown and copied.
    static QString eventText(const Press& press);
    void copyEntry(int index) const;
    // The answer's whole text; nothing while it is awaited or when there is none.
    void copyAnswer(int index) const;

    bool expanded() const;
    void setExpanded(bool on);

signals:
    void expandedChanged(bool expanded);

public:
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
    QLabel* m_hint;
    QVBoxLayout* m_list;
};
