// hv-card: the card tools for bot authors' pipelines. Output formats and exit codes are
// a contract (see each cmd_*.cpp).

#include <iostream>
#include <string>
#include <string_view>

#include "base/package_info.h"
#include "base/platform.h"
#include "cli_io.h"
#include "commands.h"

namespace {

struct Command {
    std::string_view name;
    std::string_view synopsis;
    int (*run)(const CommandArgs& args);
};

// One row per command.
constexpr Command kCommands[] = {
    {"validate",
     "validate [--warnings] [DATA] FILE...\n"
     "                                    check cards as the editor reads them, with each data "
     "set\n"
     "                                    (and list warnings)",
     &runValidate},
    {"fill", "fill [DATA] CARD|-                print a card with a data set filled in", &runFill},
    {"parse", "parse [--no-controller] FILE|-    print a card's node tree as JSON", &runParse},
    {"render",
     "render [--width W] [--scale S] [--png OUT] [--layout] [DATA] FILE|-\n"
     "                                    draw a card headless (PNG, block layout)",
     &runRender},
    {"diff",
     "diff [--json] [--png OUT] [--width W] [--scale S] [DATA] OLD NEW\n"
     "                                    what changed between two cards, block by block\n"
     "                                    (words, JSON, a picture side by side)",
     &runDiff},
    {"send",
     "send [--config F] [--verbose] [DATA] FILE|-\n"
     "                                    send a card to the configured channel",
     &runSend},
    {"code",
     "code --lang LANG [DATA] FILE|-   print a program that sends the card from a bot\n"
     "                                    (python, node, go, shell)",
     &runCode},
    {"upload", "upload [--config F] [--verbose] FILE  upload a picture, print its address",
     &runUpload},
    {"schema", "schema                            print the JSON Schema of a card", &runSchema},
    {"fmt", "fmt [--check] FILE...             rewrite cards in the editor's layout", &runFmt},
};

void printUsage(std::ostream& out) {
    out << "usage: hv-card COMMAND [ARGS...]\n\ncommands:\n";
    for (const auto& command : kCommands) {
        out << "  " << command.synopsis << '\n';
    }
    out << "\nDATA is [--data FILE] [--set NAME] [--strict]: the data set a card with "
           "placeholders\n"
           "is filled with (default: the first set of NAME.data.json beside NAME.json).\n"
           "A FILE of \"-\" reads standard input. \"hv-card COMMAND --help\" describes one "
           "command.\n\noptions:\n  --help     print this text\n  --version  print the "
           "version\n";
}

} // namespace

int main(int argc, char** argv) {
    // JSON and PNG go out byte for byte; names of files and data sets in any script.
    platform::useBinaryStandardStreams();
    const std::vector<std::string> args = platform::utf8Arguments(argc, argv);
    if (args.empty()) {
        printUsage(std::cerr);
        return kExitUsage;
    }
    const std::string& name = args.front();
    if (isHelpFlag(name) || name == "help") {
        printUsage(std::cout);
        return kExitOk;
    }
    if (name == "--version") {
        PackageInfo::load();
        std::cout << "hv-card " << PackageInfo::current()->version.toStdString() << '\n';
        return kExitOk;
    }
    for (const auto& command : kCommands) {
        if (command.name == name) {
            return command.run(CommandArgs(args.begin() + 1, args.end()));
        }
    }
    std::cerr << "hv-card: unknown command: " << name << "\n\n";
    printUsage(std::cerr);
    return kExitUsage;
}
