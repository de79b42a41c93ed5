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
    const CardFilesOutcome outcome = forEachCard(
        files, [warnings](const std::string& path, const std::string&, const Json& card) {
            if (!warnings)
                return;
            for (const auto& warning : cardlint::lintCard(card))
                errorLine(path + ": warning: " + warning.message());
        });
    if (outcome.unreadable) {
        return kExitUsage;
    }
    return outcome.invalid ? kExitInvalid : kExitOk;
}
