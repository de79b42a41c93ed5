#include <QApplication>
#include <QCommandLineParser>

#include <QElapsedTimer>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>

#include "editor/home_view.h"

#include "app/app_window.h"
#include "app/my_app.h"
#include "base/config_file.h"
#include "base/package_info.h"

namespace {

// Milliseconds since the kernel started this process (clock-tick resolution), or -1.
double processAgeMs() {
    std::ifstream stat("/proc/self/stat");
    std::string content((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = content.rfind(')');
    if (close == std::string::npos)
        return -1;
    // Field 22 (starttime) counted from the state field, the third.
    std::istringstream fields(content.substr(close + 2));
    std::string field;
    for (int i = 3; i <= 22 && fields >> field; ++i) {
    }
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    const double ticks = double(sysconf(_SC_CLK_TCK));
    return (now.tv_sec + now.tv_nsec / 1e9 - std::stod(field) / ticks) * 1000.0;
}

// Prints the time to the first painted editor frame, then stops watching.
class StartupTiming final : public QObject {
public:
    explicit StartupTiming(QElapsedTimer sinceMain) : m_sinceMain(sinceMain) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!m_done && event->type() == QEvent::Paint) {
            if (findHome(watched)) {
                m_done = true;
                // After this paint has been handled and flushed.
                QMetaObject::invokeMethod(
                    this,
                    [this] {
                        std::printf("startup-timing: first editor frame %.1f ms after process "
                                    "start (%lld ms after main)\n",
                                    processAgeMs(), m_sinceMain.elapsed());
                        std::fflush(stdout);
                        qApp->removeEventFilter(this);
                    },
                    Qt::QueuedConnection);
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    static bool findHome(QObject* o) {
        for (; o; o = o->parent())
            if (qobject_cast<HomeView*>(o))
                return true;
        return false;
    }
    QElapsedTimer m_sinceMain;
    bool m_done = false;
};

} // namespace

int main(int argc, char** argv) {
    QElapsedTimer sinceMain;
    sinceMain.start();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("hv-card-editor"));
    QApplication::setApplicationDisplayName(QStringLiteral("消息卡片编辑器"));
    PackageInfo::load();
    QApplication::setApplicationVersion(PackageInfo::current()->version);

    QCommandLineParser args;
    args.setApplicationDescription(QStringLiteral("Hivora message card editor"));
    args.addHelpOption();
    args.addVersionOption();
    const QCommandLineOption config(QStringLiteral("config"),
                                    QStringLiteral("Read hosts, channel and keys from FILE."),
                                    QStringLiteral("FILE"));
    args.addOption(config);
    const QCommandLineOption startupTiming(
        QStringLiteral("startup-timing"),
        QStringLiteral("Print the time from process start to the first painted editor frame."));
    args.addOption(startupTiming);
    args.process(app);

    try {
        ConfigFile::setCurrent(ConfigFile::load(
            args.isSet(config) ? std::optional<QString>(args.value(config)) : std::nullopt));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "hv-card-editor: %s\n", e.what());
        return 2;
    }

    StartupTiming timing(sinceMain);
    if (args.isSet(startupTiming))
        app.installEventFilter(&timing);

    auto window = MyApp::build();
    window->show();
    const int code = QApplication::exec();
    window.reset(); // Qt objects go before the application object
    return code;
}
