#pragma once
// The process-wide channel that clears every preview's selection.

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

struct RemoveOverlayEvent {};

// Broadcast channel: every listener hears every event, and events are delivered after
// the handler that sent them has returned, so a handler that both replaces the card and
// sends the event sees the new card drawn without a selection.
class RemoveOverlayNotifier final : public QObject {
    Q_OBJECT
public:
    using Listener = std::function<void(const RemoveOverlayEvent&)>;
    // Keeps a listener registered; destroying it stops the deliveries.
    using Subscription = std::shared_ptr<void>;

    static RemoveOverlayNotifier& instance();

    // Sends one event ("emit" is a keyword of the toolkit, hence the name).
    void emitEvent(RemoveOverlayEvent event = {});
    [[nodiscard]] Subscription listen(Listener listener);
    // Listeners currently registered.
    int listenerCount() const;

private:
    RemoveOverlayNotifier() = default;
    void deliver(const RemoveOverlayEvent& event);

    struct Entry {
        std::weak_ptr<Listener> listener;
    };
    std::vector<Entry> m_listeners;
};
