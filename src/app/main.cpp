#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>

#include <QElapsedTimer>

#include <cstdio>
#include <string>
#include <string_view>

#include "editor/home_view.h"

#include "app/app_pages.h"
#include "app/app_window.h"
#include "app/my_app.h"
#include "base/config_file.h"
#include "base/package_info.h"
#include "base/platform.h"

namespace {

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
                                    platform::processAgeMs(), m_sinceMain.elapsed());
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

// The options of the command line, described once for --help and for parsing.
struct EditorOptions {
    QCommandLineOption config{QStringLiteral("config"),
                              QStringLiteral("Read hosts, channel and keys from FILE."),
                              QStringLiteral("FILE")};
    QCommandLineOption startupTiming{
        QStringLiteral("startup-timing"),
        QStringLiteral("Print the time from process start to the first painted editor frame.")};

    void addTo(QCommandLineParser& parser) const {
        parser.setApplicationDescription(QStringLiteral("Hivora message card editor"));
        parser.addHelpOption();
        parser.addVersionOption();
        parser.addOption(config);
        parser.addOption(startupTiming);
        parser.addPositionalArgument(
            QStringLiteral("file"),
            QStringLiteral("A card (JSON file) to open over the last session's card."),
            QStringLiteral("[FILE]"));
    }
};

void nameTheApplication() {
    QCoreApplication::setApplicationName(QStringLiteral("hv-card-editor"));
    PackageInfo::load();
    QCoreApplication::setApplicationVersion(PackageInfo::current()->version);
}

// --help and --version answer without a display: a GUI application object would need one
// (and abort without it), though all they do is print.
bool onlyPrints(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "-h" || arg == "--help" || arg == "-?" || arg == "--help-all" || arg == "-v" ||
            arg == "--version")
            return true;
    }
    return false;
}

int printHelpOrVersion(int argc, char** argv) {
    QCoreApplication core(argc, argv);
    nameTheApplication();
    QCommandLineParser parser;
    const EditorOptions options;
    options.addTo(parser);
    // Qt's own options (-platform ...) are unknown here; they do not matter for printing.
    (void)parser.parse(QCoreApplication::arguments());
    platform::useBinaryStandardStreams();
    QString text =
        parser.isSet(QStringLiteral("version"))
            ? QStringLiteral("hv-card-editor %1").arg(QCoreApplication::applicationVersion())
            : parser.helpText();
    if (!text.endsWith(QLatin1Char('\n')))
        text += QLatin1Char('\n');
    std::fputs(text.toLocal8Bit().constData(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (onlyPrints(argc, argv))
        return printHelpOrVersion(argc, argv);
    QElapsedTimer sinceMain;
    sinceMain.start();
    QApplication app(argc, argv);
    nameTheApplication();
    // No display name: the platform would add it after every title, and the window's
    // title already ends with the program's name (before the modified marker).
    QGuiApplication::setDesktopFileName(QStringLiteral(HV_APP_ID));

    QCommandLineParser args;
    const EditorOptions options;
    options.addTo(args);
    const QCommandLineOption& config = options.config;
    const QCommandLineOption& startupTiming = options.startupTiming;
    args.process(app);
    const QStringList files = args.positionalArguments();
    if (files.size() > 1) {
        std::fprintf(stderr, "hv-card-editor: one card file at a time\n");
        return 2;
    }
    if (!files.isEmpty())
        HomeBinding::openOnStart(QFileInfo(files.first()).absoluteFilePath());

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
