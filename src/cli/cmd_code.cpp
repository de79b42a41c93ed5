// hv-card code --lang python|node|go|shell [--config FILE] [--data FILE] [--set NAME] CARD|-
//
// Prints a complete program that sends the card to a channel through the bot
// send-message endpoint, signed as the editor signs, with nothing beyond the language's
// standard library. A card with placeholders
// becomes a build_card function written out for it; the program sends it filled with the
// data set chosen here (--data, --set, as for fill) or with a data file it is given.
// The endpoint, channel, application key and signing secret come from the program's
// environment or configuration file when it runs. --config writes the endpoint and channel
// of a configuration file into the program as fall-backs; the key and the secret are never
// written, whatever the file holds.
// Exit 0 with the program; 1 when the card is no JSON or cannot be written in the
// language (its placeholders have errors); 2 for usage errors, unreadable files and unknown sets.

#include <filesystem>
#include <iostream>

#include "base/config_file.h"
#include "codegen/bot_code.h"
#include "card_check.h"
#include "card_data.h"
#include "cli_io.h"
#include "commands.h"

namespace {

const std::string kUsage =
    "usage: hv-card code --lang python|node|go|shell [--config FILE] [--data FILE] [--set NAME]\n"
    "                    CARD|-\n"
    "Prints a program that sends the card from a bot, standard library only.\n"
    "  --lang L     python (3.9+), node (18+), go (1.19+) or shell (POSIX sh, curl,\n"
    "               openssl; cards without \"$data\" and \"$when\")\n"
    "  --config F   write the endpoint and channel of configuration file F into the\n"
    "               program, for when its environment and --config do not give them;\n"
    "               the application key and signing secret are never written\n"
    "  --data FILE  data sets; the program sends the chosen one unless given a data file\n"
    "  --set NAME   the data set to use (default: the first)\n"
    "The program reads HV_BOT_ENDPOINT, HV_CHANNEL_ID, HV_APP_KEY and HV_SIGNING_SECRET,\n"
    "or the editor's configuration file given to it with --config FILE.\n";

} // namespace

int runCode(const CommandArgs& args) {
    DataOptions data;
    std::optional<botcode::Language> language;
    std::string path;
    bool havePath = false;
    std::optional<std::string> configPath;
    auto usageError = [](const std::string& message) {
        std::cerr << "hv-card code: " << message << '\n' << kUsage;
        return kExitUsage;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool option = arg.size() > 1 && arg[0] == '-';
        std::string error;
        if (option && isHelpFlag(arg)) {
            std::cout << kUsage;
            return kExitOk;
        }
        if (arg == "--lang") {
            if (i + 1 >= args.size()) {
                return usageError("--lang needs a value");
            }
            language = botcode::languageNamed(args[++i]);
            if (!language) {
                return usageError("unknown language: " + args[i]);
            }
        } else if (arg == "--config") {
            if (i + 1 >= args.size()) {
                return usageError("--config needs a file");
            }
            configPath = args[++i];
        } else if (option && arg != "--strict" && takeDataOption(args, i, data, &error)) {
            if (!error.empty()) {
                return usageError(error);
            }
        } else if (option) {
            return usageError("unknown option: " + arg);
        } else if (havePath) {
            return usageError("one card at a time");
        } else {
            path = arg;
            havePath = true;
        }
    }
    if (!language) {
        return usageError("--lang is needed");
    }
    if (!havePath) {
        return usageError("no card file");
    }

    int exitCode = kExitOk;
    const std::optional<Json> card = readJsonFile(path, &exitCode);
    if (!card) {
        return exitCode;
    }
    const auto sets = chooseDataSets(path, data, false, &exitCode);
    if (!sets) {
        return exitCode;
    }
    botcode::CodeRequest request;
    request.card = *card;
    request.cardName =
        path == "-" ? std::string() : std::filesystem::path(path).filename().string();
    request.sampleData = sets->front().data;
    request.sampleName = sets->front().name;
    if (configPath) {
        try {
            const ConfigFile config = ConfigFile::load(QString::fromStdString(*configPath));
            request.endpoint = config.botEndpoint.toStdString();
            request.channel = config.channelId.toStdString();
        } catch (const ConfigError& error) {
            errorLine(std::string("hv-card code: ") + error.what());
            return kExitUsage;
        }
    }
    try {
        std::cout << botcode::generate(*language, request);
    } catch (const botcode::CodeError& error) {
        std::string lines = error.what();
        for (std::size_t start = 0; start <= lines.size();) {
            const std::size_t end = std::min(lines.find('\n', start), lines.size());
            errorLine(path + ": error: " + lines.substr(start, end - start));
            start = end + 1;
        }
        return kExitInvalid;
    }
    std::cout.flush();
    return kExitOk;
}
