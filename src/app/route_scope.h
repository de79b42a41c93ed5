#pragma once
// Routes, bindings and controllers: a binding registers its route's controller for
// creation on first use; the controller lives in the route's scope and dies with it.

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <typeindex>
#include <unordered_map>
#include <vector>

class QWidget;

class RouteScope final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Registers a factory; the controller is created, and its onInit run, on first find().
    template <typename C> void lazyPut(std::function<C*()> make) {
        m_factories[std::type_index(typeid(C))] = [make] { return static_cast<QObject*>(make()); };
    }

    template <typename C> C& find() {
        const std::type_index key(typeid(C));
        if (auto it = m_instances.find(key); it != m_instances.end()) {
            return *static_cast<C*>(it->second);
        }
        auto factory = m_factories.find(key);
        if (factory == m_factories.end()) {
            throw std::logic_error("no binding registered this controller");
        }
        C* controller = static_cast<C*>(factory->second());
        controller->setParent(this); // dies with the route
        m_instances[key] = controller;
        controller->onInit();
        return *controller;
    }

    template <typename C> bool isCreated() const {
        return m_instances.count(std::type_index(typeid(C))) > 0;
    }

private:
    std::unordered_map<std::type_index, std::function<QObject*()>> m_factories;
    std::unordered_map<std::type_index, QObject*> m_instances;
};

// One entry of the route table.
struct GetPage {
    QString name;
    // Registers the route's controllers in its scope.
    std::function<void(RouteScope&)> binding;
    // Builds the route's screen; it finds its controller through the scope.
    std::function<QWidget*(RouteScope&)> page;
};
