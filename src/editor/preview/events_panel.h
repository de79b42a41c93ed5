#pragma once
// Under the preview: every press of a button in the card, newest first, as the bot would
// receive it — the time, the button's text, the event as JSON and the toast the chat
// client shows. Collapsible; keeps the last 100 presses; an entry can be copied as JSON.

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
    };

    explicit PreviewEventsPanel(QWidget* parent = nullptr);

    void addPress(const QString& buttonText, const Json& event, const QString& toast,
                  const QDateTime& time = QDateTime::currentDateTime());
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

    std::deque<Press> m_presses;
    QToolButton* m_toggle;
    QToolButton* m_clear;
    QScrollArea* m_scroll;
    QVBoxLayout* m_list;
};
