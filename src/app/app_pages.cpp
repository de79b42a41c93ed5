#include "app/app_pages.h"

#include "app/splash.h"
#include "base/logger.h"
#include "base/toast.h"
#include "card/json_text.h"
#include "editor/document/session_file.h"
#include "editor/home_controller.h"
#include "editor/home_view.h"

#include <QFile>
#include <QFileInfo>

#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace {

std::optional<QString>& cardToOpen() {
    static std::optional<QString> path;
    return path;
}

// Opened like a template (no saved entry), so the session's card stays one Ctrl+Z away.
// A file that cannot be opened leaves the editor as it started and says why.
void openCard(HomeController& controller, const QString& path) {
    try {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error(file.errorString().toStdString());
        const QByteArray bytes = file.readAll();
        const Json card = parseCardText(std::string_view(bytes.constData(), size_t(bytes.size())));
        if (!card.is_object())
            throw std::runtime_error("not a card (a JSON object)");
        controller.changgeRoot(card, -1, QString());
    } catch (const std::exception& e) {
        logSevere(logger(), QStringLiteral("open %1: %2").arg(path, QString::fromUtf8(e.what())));
        Toast::instance().plain(QStringLiteral("无法打开 %1：%2")
                                    .arg(QFileInfo(path).fileName(), QString::fromUtf8(e.what())));
    }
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
             if (const auto path = std::exchange(cardToOpen(), std::nullopt))
                 openCard(controller, *path);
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
