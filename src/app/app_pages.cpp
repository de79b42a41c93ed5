#include "app/app_pages.h"

#include "app/splash.h"
#include "base/logger.h"
#include "base/toast.h"
#include "editor/document/card_file.h"
#include "editor/document/session_file.h"
#include "editor/home_controller.h"
#include "editor/home_view.h"
#include "editor/json_pane/json_editor.h"

#include <optional>
#include <utility>

namespace {

std::optional<QString>& cardToOpen() {
    static std::optional<QString> path;
    return path;
}

} // namespace

void HomeBinding::openOnStart(const QString& path) {
    cardToOpen() = path;
}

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
         [](RouteScope& scope) -> QWidget* {
             HomeController& controller = scope.find<HomeController>();
             // Opened over the restored session as one step of the history; a file that
             // holds no card still opens, its text in the JSON pane with the error shown.
             if (const auto path = std::exchange(cardToOpen(), std::nullopt)) {
                 try {
                     controller.openFile(*path);
                 } catch (const CardFileError& e) {
                     logSevere(
                         logger(),
                         QStringLiteral("open %1: %2").arg(*path, QString::fromUtf8(e.what())));
                     Toast::instance().plain(QString::fromUtf8(e.what()));
                 }
             }
             return new HomeView(controller);
         }},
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
