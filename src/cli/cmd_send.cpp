// hv-card send [--config FILE] [--verbose] [--data FILE] [--set NAME] [--strict] CARD|-
//
// Posts a card to the configured channel exactly as the editor's "发送到服务器" does
// (UserApi.sendPreView through the signed request pipeline) and prints the bot service's
// result as compact JSON on standard output.
//   --config FILE  the configuration file (else HV_CARD_EDITOR_CONFIG, else config.json in
//                  the settings folder): endpoints, channel, application key and secret
//   --verbose      the request logs on standard error (secrets masked)
//   --data, --set, --strict  the card is first filled with a data set, as "hv-card fill" does;
//                  a fill with errors sends nothing (exit 1)
// Exit 0 when the service took the card; 1 when it refused it or the request failed (the
// pipeline's message on standard error); 2 for bad arguments, unreadable input or an
// unusable configuration.

#include <QCoreApplication>
#include <QLoggingCategory>

#include <iostream>
#include <optional>

#include "base/config_file.h"
#include "base/logger.h"
#include "base/navigation.h"
#include "base/toast.h"
#include "card/json_text.h"
#include "card_check.h"
#include "card_data.h"
#include "cli_io.h"
#include "commands.h"
#include "net/error_codes.h"
#include "net/http_client.h"
#include "net/session.h"
#include "net/user_api.h"

namespace {

const std::string kUsage =
    std::string("usage: hv-card send [--config FILE] [--verbose] [--data FILE] [--set NAME] "
                "[--strict] CARD|-\n"
                "Sends a card to the configured channel through the bot service, signed as the\n"
                "editor signs it, and prints the service's result.\n") +
    kDataOptionsUsage;

// Toasts become lines on standard error; the last one is the pipeline's message.
class StderrToast final : public Toast {
public:
    void success(const QString& text) override { show(text); }
    void information(const QString& text) override { show(text); }
    void plain(const QString& text) override { show(text); }
    void showLoading(const QString&) override {}
    void dismissLoading() override {}
    std::optional<QString> last;

private:
    void show(const QString& text) { last = text; }
};

// The editor sends from its one route, "/home", where a sign-out code never signs the user
// out; the command behaves the same, so a refused send leaves the stored login alone.
class HomeRoute final : public Navigation {
public:
    QString currentRouteName() const override { return QStringLiteral("/home"); }
    void replaceCurrentRoute(const QString&) override {}
};

} // namespace

struct NetCommandOptions {
    std::optional<QString> config;
    bool verbose = false;
    std::string file;
};

// Shared by "send" and "upload": --config FILE, --verbose and one FILE.
std::optional<NetCommandOptions> parseNetCommandArgs(const CommandArgs& args, const char* usage) {
    NetCommandOptions options;
    bool haveFile = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (isHelpFlag(arg)) {
            std::cout << usage;
            return std::nullopt;
        }
        if (arg == "--config" && i + 1 < args.size()) {
            options.config = QString::fromStdString(args[++i]);
        } else if (arg == "--verbose") {
            options.verbose = true;
        } else if ((arg.empty() || arg[0] != '-' || arg == "-") && !haveFile) {
            options.file = arg;
            haveFile = true;
        } else {
            errorLine("hv-card: unexpected argument: " + arg);
            std::cerr << usage;
            options.file.clear();
            return NetCommandOptions{std::nullopt, false, std::string()};
        }
    }
    if (!haveFile) {
        std::cerr << usage;
        return NetCommandOptions{std::nullopt, false, std::string()};
    }
    return options;
}

// Loads the configuration and quiets the logs unless asked for them. False after printing
// why the configuration cannot be used.
bool prepareNetCommand(const NetCommandOptions& options, const char* command) {
    static HomeRoute home;
    Navigation::install(&home);
    if (!options.verbose) {
        setConsoleSink([](const QString&) {});
        // Warnings (a missing keychain, for one) stay visible.
        QLoggingCategory::setFilterRules(
            QStringLiteral("hv.debug=false\nhv.info=false\nhv.*.debug=false\nhv.*.info=false"));
    }
    try {
        ConfigFile::setCurrent(ConfigFile::load(options.config));
    } catch (const ConfigError& error) {
        errorLine(std::string("hv-card ") + command + ": " + error.what());
        return false;
    }
    return true;
}

int runSend(const CommandArgs& args) {
    DataOptions data;
    CommandArgs rest;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string error;
        if (!takeDataOption(args, i, data, &error)) {
            rest.push_back(args[i]);
        } else if (!error.empty()) {
            errorLine("hv-card send: " + error);
            std::cerr << kUsage;
            return kExitUsage;
        }
    }
    const auto options = parseNetCommandArgs(rest, kUsage.c_str());
    if (!options) {
        return kExitOk;
    }
    if (options->file.empty()) {
        return kExitUsage;
    }
    // The configuration is checked before the input is read: both are usage errors.
    int argc = 1;
    char name[] = "hv-card";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    if (!prepareNetCommand(*options, "send")) {
        return kExitUsage;
    }
    std::string text;
    try {
        text = readInput(options->file);
    } catch (const InputError& error) {
        errorLine("hv-card send: " + options->file + ": " + error.what());
        return kExitUsage;
    }
    Json parsed;
    try {
        parsed = parseCardText(text);
    } catch (const JsonSyntaxError& error) {
        errorLine("hv-card send: " + options->file + ":" + syntaxErrorLine(text, error));
        return kExitInvalid;
    }
    if (!parsed.is_object()) {
        errorLine("hv-card send: " + options->file + ": not a JSON object");
        return kExitInvalid;
    }
    int exitCode = kExitOk;
    const std::optional<Json> filled = fillOneCard(options->file, parsed, data, &exitCode);
    if (!filled) {
        return exitCode;
    }
    const Json& card = *filled;

    StderrToast toast;
    Toast::install(&toast);
    int status = kExitOk;
    try {
        runToCompletion(openNetworkSession());
        const Json result = runToCompletion(UserApi::sendPreView(card));
        std::cout << jsonText(result) << std::endl;
    } catch (const std::exception& error) {
        // The toast carries the user's message ("参数错误", ...); the error says where.
        if (toast.last) {
            errorLine("hv-card send: " + toast.last->toStdString());
        }
        if (!toast.last || toast.last->toStdString() != error.what()) {
            errorLine(std::string("hv-card send: ") + error.what());
        }
        if (const auto* refusal = dynamic_cast<const RequestArgumentError*>(&error);
            refusal && !refusal->desc().isEmpty() && refusal->desc() != toast.last) {
            errorLine("hv-card send: " + refusal->desc().toStdString());
        }
        status = kExitInvalid;
    }
    Toast::install(nullptr);
    return status;
}
