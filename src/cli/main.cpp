// hv-card: the card tools for bot authors' pipelines. Output formats and exit codes are
// a contract (see each cmd_*.cpp).

#include <algorithm>
#include <iostream>
#include <string>
#include <string_view>

#include "base/package_info.h"
#include "base/platform.h"
#include "cli_io.h"
#include "commands.h"

namespace {

// A row of the command table: main matches name against the first argument, and the usage and
// summary feed the help text.
struct Command {
    std::string_view name;
    std::string_view usage;   // the command and its arguments
    std::string_view summary; // what it does; lines apart by '\n'
    int (*run)(const CommandArgs& args);
};

// One row per command.
constexpr Command kCommands[] = {
    {"validate", "validate [--warnings] [DATA] FILE...",
     "check cards as the editor reads them, with each data set\n(and list warnings)", &runValidate},
    {"fill", "fill [DATA] CARD|-", "print a card with a data set filled in", &runFill},
    {"parse", "parse [--no-controller] FILE|-", "print a card's node tree as JSON", &runParse},
    {"render", "render [--width W] [--scale S] [--png OUT] [--layout] [DATA] FILE|-",
     "draw a card headless (PNG, block layout)", &runRender},
    {"diff", "diff [--json] [--png OUT] [--width W] [--scale S] [DATA] OLD NEW",
     "what changed between two cards, block by block\n(words, JSON, a picture side by side)",
     &runDiff},
    {"send", "send [--config F] [--verbose] [DATA] FILE|-", "send a card to the configured channel",
     &runSend},
    {"code", "code --lang LANG [DATA] FILE|-",
     "print a program that sends the card from a bot\n(python, node, go, shell)", &runCode},
    {"upload", "upload [--config F] [--verbose] FILE", "upload a picture, print its address",
     &runUpload},
    {"schema", "schema", "print the JSON Schema of a card", &runSchema},
    {"fmt", "fmt [--check] FILE...", "rewrite cards in the editor's layout", &runFmt},
    {"mcp", "mcp [--http PORT] [--config F]",
     "serve the card tools to AI assistants (Model Context\nProtocol over standard input and "
     "output, or HTTP)",
     &runMcp},
};

// The commands' summaries start in one column, two spaces after the longest usage that
// still leaves them room; a longer usage has its summary on the lines below it.
constexpr std::size_t kIndent = 2;
constexpr std::size_t kGap = 2;
// Usages longer than this are left out of the column computation and get their summary on the
// following lines.
constexpr std::size_t kLongestUsageOnItsLine = 32;

// With the table above, the longest usages that fit are 30 characters ("parse …", "code …", "mcp
// …"), which places the column at 2 + 30 + 2 = 34.
std::size_t summaryColumn() {
    std::size_t longest = 0;
    for (const auto& command : kCommands) {
        if (command.usage.size() <= kLongestUsageOnItsLine) {
            longest = std::max(longest, command.usage.size());
        }
    }
    return kIndent + longest + kGap;
}

void printCommands(std::ostream& out) {
    const std::size_t column = summaryColumn();
    for (const auto& command : kCommands) {
        std::string line = std::string(kIndent, ' ') + std::string(command.usage);
        std::string_view rest = command.summary;
        bool first = true;
        // Runs at least once, so an empty summary still prints its usage line.
        while (!rest.empty() || first) {
            const auto end = rest.find('\n');
            const std::string_view part = rest.substr(0, end);
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
            // The usage line is flushed alone when it is not the first part or leaves less than
            // the gap. "validate …" is 38 characters, and 38 + 2 > 34, so its summary starts on
            // the next line, while a 30-character usage (32 + 2 = 34) keeps its summary beside it.
            if (!first || line.size() + kGap > column) {
                out << line << '\n';
                line.clear();
            }
            // This only pads: each line here is empty or at most column minus the gap.
            line.resize(column, ' ');
            line += part;
            first = false;
        }
        // The last summary part is still held in line and is printed here.
        out << line << '\n';
    }
}

void printUsage(std::ostream& out) {
    out << "usage: hv-card COMMAND [ARGS...]\n\ncommands:\n";
    printCommands(out);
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
    // The first element is used as the command name, and the elements after it are the command's
    // own arguments.
    const std::vector<std::string> args = platform::utf8Arguments(argc, argv);
    // With no command at all, the usage goes to standard error with exit 2, while an explicit help
    // request goes to standard output with exit 0.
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
        // load must come before current(), which supplies the version shown.
        PackageInfo::load();
        std::cout << "hv-card " << PackageInfo::current()->version.toStdString() << '\n';
        return kExitOk;
    }
    // The first row whose name matches runs with every argument after the command name, and its
    // result becomes the exit code.
    for (const auto& command : kCommands) {
        if (command.name == name) {
            return command.run(CommandArgs(args.begin() + 1, args.end()));
        }
    }
    // An unknown command exits 2 like any other usage error, followed by the full command list.
    std::cerr << "hv-card: unknown command: " << name << "\n\n";
    printUsage(std::cerr);
    return kExitUsage;
}
