// hv-card validate [--warnings] [--data FILE] [--set NAME] [--strict] FILE...
//
// Reads each card as the editor's preview does (whole card, with form state). A card with
// data sets (--data FILE, else its sample data file NAME.data.json) is filled with every
// set (or the one --set names) and each filled card is read; its messages name the set:
//   FILE[SET]: error: PATH: MESSAGE
// The fill's warnings (a placeholder the data has no value for) are always listed; with
// --strict they are errors. Valid cards print nothing; each bad file prints one line on
// standard error:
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

#include "card/lint/lint.h"
#include "card_check.h"
#include "card_data.h"
#include "cli_io.h"
#include "commands.h"

namespace {

const std::string kUsage =
    std::string("usage: hv-card validate [--warnings] [--data FILE] [--set NAME] [--strict] "
                "FILE...\n"
                "Checks cards as the editor's preview reads them, filled with each of their data\n"
                "sets; \"-\" reads standard input.\n"
                "  --warnings   also list what is read but almost surely a mistake (exit code "
                "unchanged)\n") +
    kDataOptionsUsage;

} // namespace

int runValidate(const CommandArgs& args) {
    if (args.size() == 1 && isHelpFlag(args[0])) {
        std::cout << kUsage;
        return kExitOk;
    }
    bool warnings = false;
    DataOptions data;
    CommandArgs files;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        std::string error;
        if (arg == "--warnings") {
            warnings = true;
        } else if (takeDataOption(args, i, data, &error)) {
            if (!error.empty()) {
                std::cerr << "hv-card validate: " << error << '\n' << kUsage;
                return kExitUsage;
            }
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
    const auto check = [&](const std::string& path, const std::string& text) {
        const std::optional<Json> card = parseCard(path, text);
        if (!card) {
            return InputVerdict::invalid;
        }
        return checkWithData(path, *card, data, true,
                             [warnings](const std::string& label, const Json& filled) {
                                 if (!warnings)
                                     return;
                                 for (const auto& warning : cardlint::lintCard(filled))
                                     errorLine(label + ": warning: " + warning.message());
                             });
    };
    const CardFilesOutcome outcome = forEachInput(files, check);
    if (outcome.unreadable) {
        return kExitUsage;
    }
    return outcome.invalid ? kExitInvalid : kExitOk;
}
