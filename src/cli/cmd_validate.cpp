// hv-card validate [--warnings] FILE...
//
// Reads each card as the editor's preview does (whole card, with form state). Valid
// cards print nothing; each bad file prints one line on standard error:
//   FILE: error: PATH: MESSAGE          the card breaks a reading rule
//   FILE:LINE:COLUMN: error: MESSAGE    the text is not JSON
//   FILE: error: cannot read ...        the file cannot be read
// With --warnings, what the reader accepts but is almost surely a mistake (a member the
// kind does not have, a picture address that is not http/https, a form button without
// inputs, a duplicate "id", ...) is listed too, one line each on standard error:
//   FILE: warning: PATH: MESSAGE
// Exit 0 when all are valid, 1 when some card is bad, 2 on usage errors and
// unreadable files; warnings never change the exit code.

#include <iostream>
#include <optional>

#include "card/diagnostics.h"
#include "card/lint.h"
#include "card_check.h"
#include "cli_io.h"
#include "commands.h"

namespace {

constexpr const char* kUsage =
    "usage: hv-card validate [--warnings] FILE...\n"
    "Checks cards as the editor's preview reads them; \"-\" reads standard input.\n"
    "  --warnings  also list what is read but almost surely a mistake (exit code unchanged)\n";

} // namespace

int runValidate(const CommandArgs& args) {
    if (args.size() == 1 && isHelpFlag(args[0])) {
        std::cout << kUsage;
        return kExitOk;
    }
    bool warnings = false;
    CommandArgs files;
    for (const auto& arg : args) {
        if (arg == "--warnings") {
            warnings = true;
        } else if (arg.size() > 1 && arg.rfind("--", 0) == 0) {
            std::cerr << "hv-card validate: unknown option: " << arg << '\n' << kUsage;
            return kExitUsage;
        } else {
            files.push_back(arg);
        }
    }
    if (files.empty()) {
        std::cerr << "hv-card validate: no input files\n" << kUsage;
        return kExitUsage;
    }
    // One line per bad file: the console lines of the parser would only add noise.
    const ScopedDiagnosticSink silence([](const std::string&) {});

    bool anyInvalid = false;
    bool anyUnreadable = false;
    for (const auto& path : files) {
        std::string text;
        try {
            text = readInput(path);
        } catch (const InputError& error) {
            errorLine(path + ": error: " + error.what());
            anyUnreadable = true;
            continue;
        }
        const std::optional<Json> card = readCard(path, text);
        if (!card) {
            anyInvalid = true;
            continue;
        }
        if (warnings) {
            for (const auto& warning : cardlint::lintCard(*card)) {
                errorLine(path + ": warning: " + warning.message());
            }
        }
    }
    if (anyUnreadable) {
        return kExitUsage;
    }
    return anyInvalid ? kExitInvalid : kExitOk;
}
