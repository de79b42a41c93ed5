#include <QApplication>
#include <QCommandLineParser>

#include <cstdio>

#include "app/app_window.h"
#include "app/my_app.h"
#include "base/config_file.h"
#include "base/package_info.h"

int main(int argc, char** argv) {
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
    args.process(app);

    try {
        ConfigFile::setCurrent(ConfigFile::load(
            args.isSet(config) ? std::optional<QString>(args.value(config)) : std::nullopt));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "hv-card-editor: %s\n", e.what());
        return 2;
    }

    auto window = MyApp::build();
    window->show();
    const int code = QApplication::exec();
    window.reset(); // Qt objects go before the application object
    return code;
}
