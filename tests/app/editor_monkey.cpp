// A monkey in the editor's real window: random clicks, drags, wheel turns, keys and
// shortcuts at random places, from a seed, for a bounded time. After every action it
// checks that nothing critical was logged, that the window still answers, and that the
// preview shows the card the JSON pane's text last gave.
//
//   editor_monkey SEED SECONDS   acts for SECONDS, prints "monkey: done", then goes on
//                                acting until it is killed (the runner kills it hard)
//   editor_monkey SEED --check   starts on the same profile: the session must come back
//
// The settings folder is HV_CARD_EDITOR_HOME; run it with a display (tests/app/monkey.sh).

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <random>
#include <string>
#include <thread>

#include "app/app_window.h"
#include "app/my_app.h"
#include "card/json_text.h"
#include "editor/document/session_file.h"
#include "editor/home_controller.h"
#include "editor/home_view.h"
#include "editor/json_pane/json_editor.h"

namespace {

unsigned long g_seed = 0;
int g_step = 0;
std::deque<std::string> g_recent; // the last actions, told when something goes wrong
std::atomic<long long> g_heartbeat{0};

long long nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "monkey: FAILED at step %d with seed %lu: %s\n", g_step, g_seed,
                 why.c_str());
    std::fprintf(stderr, "monkey: the last actions:\n");
    for (const auto& a : g_recent)
        std::fprintf(stderr, "  %s\n", a.c_str());
    std::fprintf(stderr, "monkey: replay with HV_MONKEY_SEED=%lu\n", g_seed);
    std::fflush(stderr);
    std::_Exit(1);
}

void onMessage(QtMsgType type, const QMessageLogContext&, const QString& text) {
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    if (type == QtCriticalMsg || type == QtFatalMsg)
        fail("Qt critical message: " + text.toStdString());
}

void note(const std::string& action) {
    g_recent.push_back(std::to_string(g_step) + ": " + action);
    if (g_recent.size() > 20)
        g_recent.pop_front();
}

HomeView* homeView(QWidget* window) {
    return window ? window->findChild<HomeView*>() : nullptr;
}

// The window that takes input now: a menu or a dialog over the editor, or the editor.
QWidget* inputWindow(QWidget* main) {
    if (QWidget* popup = QApplication::activePopupWidget())
        return popup;
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    return main;
}

void checkCard(HomeView& view) {
    HomeController& c = view.controller();
    // The card itself, or the card filled with the chosen data set.
    if (view.preview()->shownMap() != c.filledMap())
        fail("the preview does not show the controller's card");
    JsonEditor* pane = view.jsonEditor();
    if (pane->hasOwnEdits())
        return; // typing inside the pause, or text with an error: the last good card stays
    std::string shown;
    try {
        shown = dumpCompact(parseCardText(pane->text().toStdString()));
    } catch (const std::exception& e) {
        fail(std::string("the pane holds text that does not parse and shows no error: ") +
             e.what());
    }
    const std::string card = c.showMap() ? dumpCompact(*c.showMap()) : std::string("null");
    if (shown != card)
        fail("the pane's text is not the card the preview shows");
}

class Monkey {
public:
    explicit Monkey(unsigned long seed) : m_random(seed) {}

    void act(QWidget* main) {
        QWidget* target = inputWindow(main);
        QWindow* window = target->window()->windowHandle();
        if (!window)
            return;
        const QSize size = target->window()->size();
        const QPoint at(pick(0, size.width() - 1), pick(0, size.height() - 1));
        const int kind = pick(0, 99);
        char where[64];
        std::snprintf(where, sizeof where, " at %d,%d in %s", at.x(), at.y(),
                      target->metaObject()->className());
        if (kind < 30) {
            note("click" + std::string(where));
            QTest::mouseClick(window, Qt::LeftButton, {}, at);
        } else if (kind < 35) {
            note("right click" + std::string(where));
            QTest::mouseClick(window, Qt::RightButton, {}, at);
        } else if (kind < 38) {
            note("double click" + std::string(where));
            QTest::mouseDClick(window, Qt::LeftButton, {}, at);
        } else if (kind < 46 && !inTextView(target, at)) {
            const QPoint to(pick(0, size.width() - 1), pick(0, size.height() - 1));
            note("drag" + std::string(where) + " to " + std::to_string(to.x()) + "," +
                 std::to_string(to.y()));
            QTest::mousePress(window, Qt::LeftButton, {}, at);
            QTest::mouseMove(window, (at + to) / 2, 20);
            QTest::mouseMove(window, to, 20);
            QTest::mouseRelease(window, Qt::LeftButton, {}, to, 20);
        } else if (kind < 52) {
            note("wheel" + std::string(where));
            QWidget* under = target->window()->childAt(at);
            if (under) {
                QWheelEvent wheel(under->mapFrom(target->window(), QPointF(at)),
                                  QPointF(target->window()->mapToGlobal(at)), QPoint(),
                                  QPoint(0, pick(0, 1) ? 120 : -120), Qt::NoButton, Qt::NoModifier,
                                  Qt::NoScrollPhase, false);
                QApplication::sendEvent(under, &wheel);
            }
        } else if (kind < 80) {
            // Typing where the focus is, the JSON pane's text most of all.
            static const char* const keys = "abcxyz019{}[]\":, ";
            const char ch = keys[pick(0, int(std::strlen(keys)) - 1)];
            note(std::string("type '") + ch + "'");
            QTest::keyClick(window, ch);
        } else {
            struct Key {
                const char* name;
                Qt::Key key;
                Qt::KeyboardModifiers modifiers;
            };
            static const Key keys[] = {
                {"Ctrl+Z", Qt::Key_Z, Qt::ControlModifier},
                {"Ctrl+Shift+Z", Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier},
                {"Ctrl+Y", Qt::Key_Y, Qt::ControlModifier},
                {"Tab", Qt::Key_Tab, Qt::NoModifier},
                {"Shift+Tab", Qt::Key_Backtab, Qt::ShiftModifier},
                {"Ctrl+Tab", Qt::Key_Tab, Qt::ControlModifier},
                {"Delete", Qt::Key_Delete, Qt::NoModifier},
                {"Backspace", Qt::Key_Backspace, Qt::NoModifier},
                {"Return", Qt::Key_Return, Qt::NoModifier},
                {"Escape", Qt::Key_Escape, Qt::NoModifier},
                {"Space", Qt::Key_Space, Qt::NoModifier},
                {"Up", Qt::Key_Up, Qt::NoModifier},
                {"Down", Qt::Key_Down, Qt::NoModifier},
                {"Alt+Up", Qt::Key_Up, Qt::AltModifier},
                {"Alt+Down", Qt::Key_Down, Qt::AltModifier},
                {"Ctrl+1", Qt::Key_1, Qt::ControlModifier},
                {"Ctrl+2", Qt::Key_2, Qt::ControlModifier},
                {"Ctrl+3", Qt::Key_3, Qt::ControlModifier},
                {"Ctrl+Space", Qt::Key_Space, Qt::ControlModifier},
                {"Ctrl+.", Qt::Key_Period, Qt::ControlModifier},
                {"Ctrl+F", Qt::Key_F, Qt::ControlModifier},
            };
            const Key& k = keys[pick(0, int(std::size(keys)) - 1)];
            note(k.name);
            QTest::keyClick(window, k.key, k.modifiers);
        }
    }

    // Until the next action: sometimes long enough for the pane's pause to pass.
    int pause() { return pick(0, 3) == 0 ? pick(300, 700) : pick(0, 60); }

private:
    // Dragging selected text starts the toolkit's drag and drop, a loop that waits for the
    // real pointer to be released, which made-up events never do.
    static bool inTextView(QWidget* window, QPoint at) {
        for (QWidget* w = window->childAt(at); w; w = w->parentWidget())
            if (w->inherits("QsciScintillaBase"))
                return true;
        return false;
    }
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }
    std::mt19937 m_random;
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: editor_monkey SEED SECONDS | editor_monkey SEED --check\n");
        return 2;
    }
    g_seed = std::strtoul(argv[1], nullptr, 10);
    const bool check = std::string(argv[2]) == "--check";
    const int seconds = check ? 0 : std::atoi(argv[2]);
    qInstallMessageHandler(onMessage);
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("hv-card-editor"));
    // No drag and drop of selected text in line edits (see Monkey::inTextView).
    QApplication::setStartDragDistance(1 << 20);

    // A hang shows as a missing heartbeat, even inside a nested event loop.
    g_heartbeat = nowMs();
    std::thread([] {
        for (;;) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            if (nowMs() - g_heartbeat > 20000)
                fail("the window did not answer for 20 s");
        }
    }).detach();

    const QString session = SessionFile::defaultPath();
    std::unique_ptr<AppWindow> window = MyApp::build();
    window->resize(1500, 950);
    window->show();
    if (!QTest::qWaitFor([&] { return homeView(window.get()) != nullptr; }, 30000))
        fail("the editor did not start");
    HomeView& view = *homeView(window.get());
    QTest::qWait(500);

    if (check) {
        // The session came back: the file reads, nothing was set aside as unreadable.
        try {
            if (!SessionFile(session).load())
                fail("no session after the restart");
        } catch (const std::exception& e) {
            fail(std::string("the session does not read: ") + e.what());
        }
        if (!QDir(QFileInfo(session).absolutePath())
                 .entryList({QStringLiteral("session.json.broken-*")})
                 .isEmpty())
            fail("the session was set aside as unreadable");
        checkCard(view);
        std::printf("monkey: the session came back after the kill\n");
        return 0;
    }

    std::printf("monkey: seed %lu for %d s (replay with HV_MONKEY_SEED=%lu)\n", g_seed, seconds,
                g_seed);
    std::fflush(stdout);
    // Actions come from timers, so they go on inside the nested event loops of menus and
    // dialogs (an action that opened one returns only when it closes).
    Monkey monkey(g_seed);
    QElapsedTimer clock;
    clock.start();
    bool told = false;
    int depth = 0;
    std::function<void()> step;
    step = [&] {
        g_heartbeat = nowMs();
        QTimer::singleShot(monkey.pause(), qApp, step);
        if (depth > 3)
            return;
        ++depth;
        ++g_step;
        if (!window->isVisible())
            window->show();
        monkey.act(window.get());
        if (depth == 1 && !QApplication::activeModalWidget() && !QApplication::activePopupWidget())
            checkCard(view);
        if (!told && clock.elapsed() >= qint64(seconds) * 1000) {
            told = true;
            std::printf("monkey: done, %d steps without a fault\n", g_step);
            std::fflush(stdout);
        }
        --depth;
    };
    QTimer::singleShot(0, qApp, step);
    return QApplication::exec();
}
