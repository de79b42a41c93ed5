// Runs the editor screen with its session file and prints a word when it has done its part;
// the session test kills it without warning then.
//
// Without arguments it types a card into the JSON pane, lets it reach the card, types on
// (text that does not parse) and prints "edited". With "save FILE" it opens the card file,
// deletes its first block, waits until the session holds that change, saves with the
// screen's "保存" and prints "saved".

#include <QApplication>
#include <QTimer>

#include <cstdio>

#include <Qsci/qsciscintilla.h>

#include "base/sp_service.h"
#include "editor/document/session_file.h"
#include "editor/document/session_keeper.h"
#include "editor/home_controller.h"
#include "editor/home_view.h"
#include "editor/json_pane/json_editor.h"
#include "editor/screen/file_menu.h"

namespace {

void say(const char* word) {
    std::printf("%s\n", word);
    std::fflush(stdout);
}

void typeIntoPane(HomeView* view) {
    view->jsonEditor()->editor()->setText(
        R"({"type":"column","children":[{"type":"text","param":{"text":"kept"}}]})");
    QTimer::singleShot(JsonEditor::kPauseMs + 300, [view] {
        view->jsonEditor()->editor()->append(QStringLiteral("\n,{\"type\":"));
        say("edited");
    });
}

void editAndSave(HomeView* view) {
    view->controller().removeIndex(0);
    // Long enough for the session to be written with the change, unsaved.
    QTimer::singleShot(int(SessionKeeper::kDelay.count()) + 1200, [view] {
        view->fileMenu()->save();
        say("saved");
    });
}

// The arguments by value: a coroutine keeps its parameters, not a lambda's captures.
QCoro::Task<void> run(QStringList args) {
    co_await SpService::instance()._initializedFuture();
    // Never released: the process ends by SIGKILL.
    auto* controller = new HomeController();
    controller->useSession(SessionFile::defaultPath());
    controller->onInit();
    const bool save = args.value(0) == QStringLiteral("save");
    if (save)
        controller->openFile(args.value(1));
    auto* view = new HomeView(*controller);
    view->resize(1200, 800);
    view->show();
    QTimer::singleShot(300, [view, save] {
        if (save)
            editAndSave(view);
        else
            typeIntoPane(view);
    });
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QTimer::singleShot(0, [] { run(QCoreApplication::arguments().mid(1)); });
    return QApplication::exec();
}
