#pragma once
// A value holder with listeners, the card layer's observable flag. Views listen to the
// form flags of NodeController and redraw on change.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

template <typename T> class ValueNotifier : public std::enable_shared_from_this<ValueNotifier<T>> {
public:
    using Listener = std::function<void(const T& value)>;
    using ListenerId = std::uint64_t;

    explicit ValueNotifier(T initial = T{}) : m_value(std::move(initial)) {}

    const T& value() const { return m_value; }

    // Notifies the listeners only when the value changes. A listener may add or remove
    // listeners (itself included) or drop the last reference to this notifier: listeners
    // removed meanwhile are not called, listeners added meanwhile wait for the next change.
    void setValue(T value) {
        if (value == m_value) {
            return;
        }
        m_value = std::move(value);
        auto keepAlive = this->weak_from_this().lock();
        const auto snapshot = m_listeners;
        for (const auto& entry : snapshot) {
            if (!isRegistered(entry.first)) {
                continue;
            }
            (*entry.second)(m_value);
        }
    }

    ListenerId addListener(Listener listener) {
        const ListenerId id = ++m_lastId;
        m_listeners.emplace_back(id, std::make_shared<Listener>(std::move(listener)));
        return id;
    }

    void removeListener(ListenerId id) {
        std::erase_if(m_listeners, [id](const auto& entry) { return entry.first == id; });
    }

    std::size_t listenerCount() const { return m_listeners.size(); }

private:
    bool isRegistered(ListenerId id) const {
        return std::any_of(m_listeners.begin(), m_listeners.end(),
                           [id](const auto& entry) { return entry.first == id; });
    }

    T m_value;
    ListenerId m_lastId = 0;
    // shared_ptr so that a listener that removes itself keeps running safely.
    std::vector<std::pair<ListenerId, std::shared_ptr<Listener>>> m_listeners;
};

using ObservableFlag = ValueNotifier<bool>;
