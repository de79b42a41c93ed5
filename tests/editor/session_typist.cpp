// Runs the editor screen with its session file, types a card into the JSON pane, lets it
// reach the card, types on (text that does not parse) and prints "edited". The session
// test kills it without warning a second later.

#include <QApplication>
#include <QTimer>

#include <cstdio>

#include <Qsci/qsciscintilla.h>

#include "base/sp_service.h"
#include "editor/document/session_file.h"
#include "editor/home_controller.h"
#include "editor/home_view.h"
#include "editor/json_pane/json_editor.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QTimer::singleShot(0, []() -> QCoro::Task<void> {
        co_await SpService::instance()._initializedFuture();
        // Never released: the process ends by SIGKILL.
        auto* controller = new HomeController();
        controller->useSession(SessionFile::defaultPath());
        controller->onInit();
        auto* view = new HomeView(*controller);
        view->resize(1200, 800);
        view->show();
        QTimer::singleShot(300, [view] {
            view->jsonEditor()->editor()->setText(
                R"({"type":"column","children":[{"type":"text","param":{"text":"kept"}}]})");
            QTimer::singleShot(JsonEditor::kPauseMs + 300, [view] {
                view->jsonEditor()->editor()->append(QStringLiteral("\n,{\"type\":"));
                std::printf("edited\n");
                std::fflush(stdout);
            });
        });
    });
    return QApplication::exec();
}
