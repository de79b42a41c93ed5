// hv-card fill [--data FILE] [--set NAME] [--strict] CARD|-
//
// Prints a card with data filled in, in the editor's canonical layout. The data sets come
// from --data FILE, else from the card's sample data file (NAME.data.json beside NAME.json);
// the first set is used unless --set names one. A card without placeholders needs no data
// and prints as it is. Warnings (a placeholder the data has no value for, left as written)
// and errors go to standard error as "CARD[SET]: warning: PATH: MESSAGE"; --strict makes the
// warnings errors.
// Exit 0 with the card; 1 when the card or the data is no JSON or the fill has errors
// (nothing on standard output); 2 for usage errors, unreadable files and unknown sets.

#include <iostream>

#include "card/json_text.h"
#include "card_check.h"
#include "card_data.h"
#include "cli_io.h"
#include "commands.h"

namespace {

const std::string kUsage = std::string("usage: hv-card fill [--data FILE] [--set NAME] [--strict] "
                                       "CARD|-\n"
                                       "Prints the card with a data set filled in.\n") +
                           kDataOptionsUsage;

} // namespace

int runFill(const CommandArgs& args) {
    DataOptions data;
    std::string path;
    bool havePath = false;
    auto usageError = [](const std::string& message) {
        std::cerr << "hv-card fill: " << message << '\n' << kUsage;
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
        if (option && takeDataOption(args, i, data, &error)) {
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
    if (!havePath) {
        return usageError("no card file");
    }

    int exitCode = kExitOk;
    const std::optional<Json> card = readJsonFile(path, &exitCode);
    if (!card) {
        return exitCode;
    }
    const std::optional<Json> filled = fillOneCard(path, *card, data, &exitCode);
    if (!filled) {
        return exitCode;
    }
    std::cout << formatCardText(*filled) << '\n';
    std::cout.flush();
    return kExitOk;
}
