/*
 * Navigation::instance() returns the installed object, or else a static NoRoutes that reports no
 * route and ignores replacements; install() keeps only the raw pointer and never owns it.
 */
#include "base/navigation.h"

namespace {

class NoRoutes final : public Navigation {
public:
    QString currentRouteName() const override { return {}; }
    void replaceCurrentRoute(const QString&) override {}
};

Navigation*& installed() {
    static Navigation* navigation = nullptr;
    return navigation;
}

} // namespace

Navigation& Navigation::instance() {
    static NoRoutes fallback;
    Navigation* navigation = installed();
    return navigation ? *navigation : fallback;
}

void Navigation::install(Navigation* navigation) {
    installed() = navigation;
}
