#include "editor/screen/delete_notify.h"

#include <QCoreApplication>
#include <QTimer>

RemoveOverlayNotifier& RemoveOverlayNotifier::instance() {
    static RemoveOverlayNotifier* notifier = [] {
        auto* n = new RemoveOverlayNotifier();
        // Released with the application so no Qt object outlives it.
        if (QCoreApplication* app = QCoreApplication::instance())
            QObject::connect(app, &QObject::destroyed, [n] { n->m_listeners.clear(); });
        return n;
    }();
    return *notifier;
}

void RemoveOverlayNotifier::emitEvent(RemoveOverlayEvent event) {
    QTimer::singleShot(0, this, [this, event] { deliver(event); });
}

RemoveOverlayNotifier::Subscription RemoveOverlayNotifier::listen(Listener listener) {
    auto held = std::make_shared<Listener>(std::move(listener));
    m_listeners.push_back({held});
    return held;
}

int RemoveOverlayNotifier::listenerCount() const {
    int n = 0;
    for (const Entry& e : m_listeners)
        n += e.listener.expired() ? 0 : 1;
    return n;
}

void RemoveOverlayNotifier::deliver(const RemoveOverlayEvent& event) {
    std::erase_if(m_listeners, [](const Entry& e) { return e.listener.expired(); });
    // A listener may subscribe, or destroy other previews, while it runs: walk a copy
    // and skip whatever has gone meanwhile.
    const std::vector<Entry> snapshot = m_listeners;
    for (const Entry& e : snapshot)
        if (auto l = e.listener.lock())
            (*l)(event);
}
