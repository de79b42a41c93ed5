#pragma once
// The one application window: a stack of routes with the toast host over it.

#include <QMainWindow>
#include <QString>

#include <vector>

#include "base/navigation.h"

class QStackedWidget;
class RouteScope;
class ToastHost;

class AppWindow final : public QMainWindow, public Navigation {
    Q_OBJECT
public:
    explicit AppWindow(QWidget* parent = nullptr);
    ~AppWindow() override;

    // The window of this process (the navigator reachable without a view).
    static AppWindow* instance();

    // Pushes the named route: runs its binding in a new scope and builds its screen.
    void pushNamed(const QString& name);
    QString currentRouteName() const override;
    void replaceCurrentRoute(const QString& name) override;
    // Route names from the bottom of the stack to the top.
    QStringList routeNames() const;
    RouteScope* currentScope() const;
    ToastHost* toastHost() const { return m_toasts; }

signals:
    void routeChanged(const QString& name);

private:
    struct Route {
        QString name;
        RouteScope* scope;
        QWidget* view;
    };
    void popRoute();

    QStackedWidget* m_stack = nullptr;
    ToastHost* m_toasts = nullptr;
    std::vector<Route> m_routes;
};
