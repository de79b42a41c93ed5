// Saves cards one after another through the editor's controller and prints "saved N"
// after each save has completed. The crash-safety test kills it at a random moment.

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>

#include <cstdio>

#include "base/sp_service.h"
#include "editor/home_controller.h"

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 1000;
    QTimer::singleShot(0, [count]() -> QCoro::Task<void> {
        co_await SpService::instance()._initializedFuture();
        HomeController controller;
        for (int i = 0; i < count; ++i) {
            // A card large enough that a torn write would be likely without atomic saves.
            Json children = Json::array();
            for (int k = 0; k < 40; ++k) {
                children.push_back(
                    {{"type", "text"},
                     {"param", {{"text", std::string(200, 'x') + std::to_string(i)}}}});
            }
            // A new card each time (as a template is), so every save adds an entry.
            controller.changgeRoot({{"type", "column"}, {"id", i}, {"children", children}}, -1,
                                   QString());
            co_await controller.save();
            std::printf("saved %d\n", i);
            std::fflush(stdout);
        }
        QCoreApplication::quit();
    });
    return QCoreApplication::exec();
}
