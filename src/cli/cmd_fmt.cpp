// hv-card fmt [--check] FILE...
//
// Rewrites card files in the editor's canonical layout (the one its JSON pane shows), in
// place and atomically: a file is replaced whole or not at all. "-" formats standard
// input to standard output. With --check nothing is written: the files that are not
// formatted are listed on standard output and the exit code is 1 (for pre-commit hooks
// and a bot repository's CI). Text that is no valid card gets a located error on
// standard error, exit 1, and its file stays untouched. A card with sample data
// (NAME.data.json beside it) is checked filled with its first data set: its placeholders
// need not be readable values themselves.
// Exit 0 when all files are (now) formatted, 1 for unformatted (--check) or invalid
// cards, 2 for usage errors and files that cannot be read or written.

#include <QSaveFile>
#include <QString>

#include <iostream>

#include "card/json_text.h"
#include "card_check.h"
#include "card_data.h"
#include "cli_io.h"
#include "commands.h"

namespace {

constexpr const char* kUsage =
    "usage: hv-card fmt [--check] FILE...\n"
    "Rewrites card files in the editor's canonical layout, in place; \"-\" formats standard\n"
    "input to standard output. --check changes nothing and lists the files that are not\n"
    "formatted (exit 1).\n";

// Writes the whole file or, on any failure, leaves the old one as it was.
bool writeWhole(const std::string& path, const std::string& bytes, std::string* why) {
    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly)) {
        *why = file.errorString().toStdString();
        return false;
    }
    if (file.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size())) {
        *why = file.errorString().toStdString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        *why = file.errorString().toStdString();
        return false;
    }
    return true;
}

} // namespace

int runFmt(const CommandArgs& args) {
    bool check = false;
    std::vector<std::string> files;
    for (const auto& arg : args) {
        if (isHelpFlag(arg)) {
            std::cout << kUsage;
            return kExitOk;
        }
        if (arg == "--check") {
            check = true;
        } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
            std::cerr << "hv-card fmt: unknown option: " << arg << '\n' << kUsage;
            return kExitUsage;
        } else {
            files.push_back(arg);
        }
    }
    if (files.empty()) {
        std::cerr << "hv-card fmt: no input files\n" << kUsage;
        return kExitUsage;
    }
    bool anyUnformatted = false;
    bool anyWriteError = false;
    const auto format = [&](const std::string& path, const std::string& text, const Json& card) {
        const std::string formatted = formatCardText(card) + '\n';
        if (path == "-") {
            if (!check) {
                std::cout << formatted;
            } else if (formatted != text) {
                std::cout << "-\n";
                anyUnformatted = true;
            }
            return;
        }
        if (formatted == text) {
            return;
        }
        if (check) {
            std::cout << path << '\n';
            anyUnformatted = true;
            return;
        }
        std::string why;
        if (!writeWhole(path, formatted, &why)) {
            errorLine(path + ": error: cannot write file: " + why);
            anyWriteError = true;
        }
    };
    const CardFilesOutcome outcome =
        forEachInput(files, [&format](const std::string& path, const std::string& text) {
            const std::optional<Json> card = parseCard(path, text);
            if (!card) {
                return InputVerdict::invalid;
            }
            const InputVerdict verdict = checkWithData(path, *card, DataOptions{}, false,
                                                       [](const std::string&, const Json&) {});
            if (verdict == InputVerdict::valid) {
                format(path, text, *card);
            }
            return verdict;
        });
    std::cout.flush();
    if (outcome.unreadable || anyWriteError) {
        return kExitUsage;
    }
    return outcome.invalid || anyUnformatted ? kExitInvalid : kExitOk;
}
