/*
 * Keeps the window's screens as a stack of routes. A push makes a RouteScope, runs the page's
 * binding into it, builds the view from that scope and shows it on top of a QStackedWidget. A pop
 * deletes the view and then its scope, and shows the route underneath. The window registers itself
 * both as the process's instance and as the Navigation, and on destruction it unregisters both
 * after popping every route.
 */
#include "app/app_window.h"

#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/app_pages.h"
#include "app/toast_host.h"

namespace {
// Set by the constructor and cleared only by the destructor of that same window.
AppWindow* g_window = nullptr;
}

AppWindow::AppWindow(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("消息卡片编辑器[*]"));
    auto* content = new QWidget(this);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(content);
    layout->addWidget(m_stack);
    setCentralWidget(content);
    m_toasts = new ToastHost(content);
    resize(1440, 900);
    g_window = this;
    Navigation::install(this);
}

AppWindow::~AppWindow() {
    // Unregisters only while still installed, so a navigator installed later is left in place.
    if (&Navigation::instance() == this) {
        Navigation::install(nullptr);
    }
    // Pops from the top down, so each screen and its scope are gone before the ones beneath it.
    while (!m_routes.empty()) {
        popRoute();
    }
    if (g_window == this) {
        g_window = nullptr;
    }
}

AppWindow* AppWindow::instance() {
    return g_window;
}

void AppWindow::pushNamed(const QString& name) {
    const GetPage* page = AppPages::find(name);
    if (!page) {
        qWarning("no route named %s", qPrintable(name));
        return;
    }
    // The scope's Qt parent is the window, but popRoute deletes it explicitly when the route
    // leaves.
    auto* scope = new RouteScope(this);
    page->binding(*scope);
    QWidget* view = page->page(*scope);
    m_stack->addWidget(view);
    m_stack->setCurrentWidget(view);
    m_routes.push_back({name, scope, view});
    // The toast host shares its parent with the stack, so it is raised again to stay over the new
    // view.
    m_toasts->raise();
    emit routeChanged(name);
}

QString AppWindow::currentRouteName() const {
    return m_routes.empty() ? QString() : m_routes.back().name;
}

void AppWindow::replaceCurrentRoute(const QString& name) {
    popRoute();
    pushNamed(name);
}

QStringList AppWindow::routeNames() const {
    QStringList names;
    for (const Route& route : m_routes) {
        names << route.name;
    }
    return names;
}

RouteScope* AppWindow::currentScope() const {
    return m_routes.empty() ? nullptr : m_routes.back().scope;
}

void AppWindow::popRoute() {
    if (m_routes.empty()) {
        return;
    }
    // Copied out first, because pop_back destroys the element that holds the view and scope
    // pointers.
    Route route = m_routes.back();
    m_routes.pop_back();
    m_stack->removeWidget(route.view);
    // The screen goes first, then its controllers: a leaving route takes them along.
    delete route.view;
    delete route.scope;
    if (!m_routes.empty()) {
        m_stack->setCurrentWidget(m_routes.back().view);
    }
}
