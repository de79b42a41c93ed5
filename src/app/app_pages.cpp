#include "app/app_pages.h"

#include "app/splash.h"
#include "editor/document/session_file.h"
#include "editor/home_controller.h"
#include "editor/home_view.h"

void SplashBinding::dependencies(RouteScope& scope) {
    scope.lazyPut<SplashController>([] { return new SplashController(); });
}

void HomeBinding::dependencies(RouteScope& scope) {
    scope.lazyPut<HomeController>([] {
        auto* controller = new HomeController();
        // The editor's own window keeps its session; tests build controllers without one.
        controller->useSession(SessionFile::defaultPath());
        return controller;
    });
}

const std::vector<GetPage>& AppPages::routes() {
    static const std::vector<GetPage> pages{
        {Routes::splash, &SplashBinding::dependencies,
         [](RouteScope& scope) -> QWidget* { return new SplashView(scope); }},
        {Routes::home, &HomeBinding::dependencies,
         [](RouteScope& scope) -> QWidget* { return new HomeView(scope.find<HomeController>()); }},
    };
    return pages;
}

const GetPage* AppPages::find(const QString& name) {
    for (const GetPage& page : routes()) {
        if (page.name == name) {
            return &page;
        }
    }
    return nullptr;
}
