// hv-card upload [--config FILE] [--verbose] PICTURE
//
// Uploads a picture to the object storage as the editor's picture replacement does
// (uploadFileIfNotExist: named after its MD5, not uploaded again when already there) and
// prints its public address on standard output.
// Exit 0 with the address; 1 when no credentials could be had or the storage refused the
// file (the message on standard error); 2 for bad arguments, an unreadable file or an
// unusable configuration.

#include <QCoreApplication>
#include <QFileInfo>

#include <iostream>
#include <optional>

#include "base/toast.h"
#include "cli_io.h"
#include "commands.h"
#include "net/session.h"
#include "net/upload.h"

namespace {

constexpr const char* kUsage = "usage: hv-card upload [--config FILE] [--verbose] PICTURE\n"
                               "Uploads a picture to the object storage and prints its public "
                               "address.\n";

class StderrToast final : public Toast {
public:
    void success(const QString& text) override { last = text; }
    void information(const QString& text) override { last = text; }
    void plain(const QString& text) override { last = text; }
    void showLoading(const QString&) override {}
    void dismissLoading() override {}
    std::optional<QString> last;
};

} // namespace

struct NetCommandOptions {
    std::optional<QString> config;
    bool verbose = false;
    std::string file;
};
std::optional<NetCommandOptions> parseNetCommandArgs(const CommandArgs& args, const char* usage);
bool prepareNetCommand(const NetCommandOptions& options, const char* command);

int runUpload(const CommandArgs& args) {
    const auto options = parseNetCommandArgs(args, kUsage);
    if (!options) {
        return kExitOk;
    }
    if (options->file.empty() || options->file == "-") {
        if (options->file == "-") {
            errorLine("hv-card upload: the picture must be a file (its name gives the extension)");
        }
        return kExitUsage;
    }
    // The configuration is checked before the input is read: both are usage errors.
    int argc = 1;
    char name[] = "hv-card";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    if (!prepareNetCommand(*options, "upload")) {
        return kExitUsage;
    }
    std::string bytes;
    try {
        bytes = readInput(options->file);
    } catch (const InputError& error) {
        errorLine("hv-card upload: " + options->file + ": " + error.what());
        return kExitUsage;
    }

    StderrToast toast;
    Toast::install(&toast);
    int status = kExitOk;
    try {
        runToCompletion(openNetworkSession());
        const std::optional<QString> address = runToCompletion(
            uploadFileIfNotExist(QByteArray::fromStdString(bytes),
                                 QFileInfo(QString::fromStdString(options->file)).fileName()));
        if (address) {
            std::cout << address->toStdString() << std::endl;
        } else {
            errorLine("hv-card upload: no upload credentials" +
                      (toast.last ? ": " + toast.last->toStdString() : std::string()));
            status = kExitInvalid;
        }
    } catch (const std::exception& error) {
        if (toast.last) {
            errorLine("hv-card upload: " + toast.last->toStdString());
        }
        if (!toast.last || toast.last->toStdString() != error.what()) {
            errorLine(std::string("hv-card upload: ") + error.what());
        }
        status = kExitInvalid;
    }
    Toast::install(nullptr);
    return status;
}
