#pragma once

#include <QString>

// Reaches the window's route stack from code without a view (the sign-out rule of the
// request pipeline). The window installs the real one.
class Navigation {
public:
    virtual ~Navigation() = default;

    // Name of the route on top, "" when there is none.
    virtual QString currentRouteName() const = 0;
    // Closes the current route and opens `name` in its place.
    virtual void replaceCurrentRoute(const QString& name) = 0;

    static Navigation& instance();
    // The installed object must outlive its use; nullptr restores the default, which has
    // no routes.
    static void install(Navigation* navigation);
};
