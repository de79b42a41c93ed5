#pragma once

#include <vector>

#include "app/route_scope.h"

namespace Routes {
inline const QString splash = QStringLiteral("/splash");
inline const QString home = QStringLiteral("/home");
} // namespace Routes

struct SplashBinding {
    static void dependencies(RouteScope& scope);
};

struct HomeBinding {
    static void dependencies(RouteScope& scope);
    // A card file (the command line's FILE, the desktop's "open with") that the next
    // editor screen opens once, over the restored session, as one step of the history.
    static void openOnStart(const QString& path);
};

struct AppPages {
    // The ordered route table; a name resolves to the first page with that name.
    static const std::vector<GetPage>& routes();
    static const GetPage* find(const QString& name);
};
