#include "base/platform.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>

namespace platform {

double processAgeMs() {
    // Field 22 (starttime) of /proc/self/stat, in clock ticks since boot.
    std::ifstream stat("/proc/self/stat");
    std::string content((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = content.rfind(')');
    if (close == std::string::npos)
        return -1;
    // Counted from the state field, the third.
    std::istringstream fields(content.substr(close + 2));
    std::string field;
    for (int i = 3; i <= 22 && fields >> field; ++i) {
    }
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    const double ticks = double(sysconf(_SC_CLK_TCK));
    return (now.tv_sec + now.tv_nsec / 1e9 - std::stod(field) / ticks) * 1000.0;
}

QString userSettingsRoot() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

QString credentialKey(const QString& /*service*/, const QString& key) {
    // The Secret Service stores the service as an attribute of its own.
    return key;
}

std::vector<std::string> utf8Arguments(int argc, char** argv) {
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

void useShippedFontsOffscreen() {}

void useBinaryStandardStreams() {}

void useBinaryStandardInput() {}

OpenOutcome openForReadingReplaceable(QFile& file, QString* why) {
    // A rename never waits for readers here: they keep the file they opened. A file can
    // appear between a failed open and the look that follows it (the first save renames
    // it into place): that is no failure, the open is tried again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (file.open(QIODevice::ReadOnly))
            return OpenOutcome::opened;
        if (why)
            *why = file.errorString();
        if (!file.exists())
            return OpenOutcome::missing;
    }
    return OpenOutcome::failed;
}

bool fileReplacingIsFragile() {
    return false;
}

QString executableFileName(const QString& program) {
    return program;
}

} // namespace platform
