/*
 * Windows implementations of the platform layer, built on Win32 and C runtime calls, with Qt
 * handling paths and text. Times come from FILETIME values, and arguments come from the UTF-16
 * command line. Files for reading are opened through CreateFileW with full sharing and then handed
 * to QFile as a C runtime descriptor, so that a rename can replace them while they are open.
 */
#include "base/platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <fcntl.h>
#include <io.h>

namespace platform {

namespace {

// A FILETIME splits a count of 100-nanosecond intervals into two 32-bit halves; dividing the
// joined value by 10000 gives milliseconds.
double fileTimeMs(const FILETIME& time) {
    ULARGE_INTEGER value;
    value.LowPart = time.dwLowDateTime;
    value.HighPart = time.dwHighDateTime;
    return double(value.QuadPart) / 10000.0; // 100-nanosecond intervals
}

} // namespace

double processAgeMs() {
    FILETIME created, exited, kernel, user;
    if (!::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user))
        return -1;
    FILETIME now;
    ::GetSystemTimePreciseAsFileTime(&now);
    // Both values count from the same origin, so their difference is the process's age; the result
    // is -1 when the process times cannot be read.
    return fileTimeMs(now) - fileTimeMs(created);
}

QString userSettingsRoot() {
    // Where QSettings puts a user's INI files: the roaming application data (%APPDATA%).
    const QSettings probe(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("hv"),
                          QStringLiteral("probe"));
    // The probe's file is <root>/hv/probe.ini; the first absolutePath gives <root>/hv and the
    // second gives <root>.
    return QFileInfo(QFileInfo(probe.fileName()).absolutePath()).absolutePath();
}

QString credentialKey(const QString& service, const QString& key) {
    // QtKeychain names a Windows credential by its key alone.
    return service + QLatin1Char('/') + key;
}

// argc and argv are not used. The loop starts at 1 to skip the program's name, and it does not run
// at all when the command line cannot be split.
std::vector<std::string> utf8Arguments(int /*argc*/, char** /*argv*/) {
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> args;
    for (int i = 1; wide && i < count; ++i)
        args.push_back(QString::fromWCharArray(wide[i]).toStdString());
    ::LocalFree(wide);
    return args;
}

void useShippedFontsOffscreen() {
    if (!qEnvironmentVariableIsEmpty("QT_QPA_FONTDIR"))
        return;
    wchar_t module[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(nullptr, module, MAX_PATH);
    // A length of MAX_PATH means the path was cut short, so nothing is set.
    if (length == 0 || length == MAX_PATH)
        return;
    const QString fonts = QFileInfo(QString::fromWCharArray(module, int(length))).absolutePath() +
                          QStringLiteral("/assets/fonts");
    if (QFileInfo(fonts).isDir())
        qputenv("QT_QPA_FONTDIR", fonts.toUtf8());
}

void useBinaryStandardStreams() {
    // Both streams are flushed before the mode changes, so output buffered so far goes out before
    // the switch.
    std::fflush(stdout);
    std::fflush(stderr);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

void useBinaryStandardInput() {
    _setmode(_fileno(stdin), _O_BINARY);
}

OpenOutcome openForReadingReplaceable(QFile& file, QString* why) {
    const std::wstring path = QDir::toNativeSeparators(file.fileName()).toStdWString();
    // FILE_SHARE_DELETE lets another process rename over the open file; OPEN_EXISTING keeps a
    // missing file from being created.
    const HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        if (why)
            *why = qt_error_string(int(error));
        // A file being replaced or deleted reports access denied until that is done.
        if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
            error == ERROR_ACCESS_DENIED)
            return OpenOutcome::busy;
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return OpenOutcome::missing;
        return OpenOutcome::failed;
    }
    // _open_osfhandle turns the handle into a C runtime descriptor that QFile can take; when it
    // fails, the handle is closed directly.
    const int fd = _open_osfhandle(intptr_t(handle), _O_RDONLY | _O_BINARY);
    if (fd == -1) {
        ::CloseHandle(handle);
        if (why)
            *why = QStringLiteral("no file descriptor for the open file");
        return OpenOutcome::failed;
    }
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        // _close also closes the handle that the descriptor wraps.
        _close(fd);
        if (why)
            *why = file.errorString();
        return OpenOutcome::failed;
    }
    return OpenOutcome::opened;
}

bool fileReplacingIsFragile() {
    return true;
}

QString executableFileName(const QString& program) {
    return program + QStringLiteral(".exe");
}

} // namespace platform
