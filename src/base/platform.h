#pragma once

#include <QString>

class QFile;

#include <string>
#include <vector>

// What differs between the operating systems the programs run on, for every layer that
// links base: platform_posix.cpp and platform_windows.cpp implement it, and no other file
// asks which system it runs on (UniversalPlatform names the system for the device headers).
namespace platform {

// Milliseconds since the operating system started this process, or -1 when unknown.
double processAgeMs();

// The folder that holds the per-user settings folder of a program: the XDG configuration
// folder (~/.config) on POSIX systems, %APPDATA% (where QSettings keeps INI files) on Windows.
QString userSettingsRoot();

// The name a protected entry is kept under in the credential store. The Linux keyring keeps
// the service apart from the key; Windows' Credential Manager has one name per entry, so
// there the service (the application and its profile folder) is part of the name.
QString credentialKey(const QString& service, const QString& key);

// The program's arguments after its name, in UTF-8. Windows hands argv over in the ANSI
// code page, which turns other characters into "?": there they come from the UTF-16
// command line, as QCoreApplication::arguments() takes them.
std::vector<std::string> utf8Arguments(int argc, char** argv);

// Before an offscreen application starts. The offscreen platform of Windows reads fonts
// only from QT_QPA_FONTDIR: unless that is set, it gets the fonts shipped beside the
// program (assets/fonts). Elsewhere the system's font configuration serves.
void useShippedFontsOffscreen();

// Standard output and error written byte for byte: no "\r\n" for "\n" on Windows.
void useBinaryStandardStreams();

// Standard input read byte for byte: on Windows a text-mode stream drops the "\r" of
// "\r\n" and stops at a ^Z.
void useBinaryStandardInput();

// Opens `file` for reading so that a writer may replace it (a rename over it) meanwhile.
// Windows opens a file without delete sharing unless asked, and then refuses the rename
// of an atomic save (QSaveFile) for as long as any reader has the file open. busy: another
// program holds the file in a way that passes (Windows: a sharing or lock violation, a
// file being replaced this moment), never on POSIX systems; missing: there is no such
// file. Unless opened, `why` says what went wrong.
enum class OpenOutcome { opened, busy, missing, failed };
OpenOutcome openForReadingReplaceable(QFile& file, QString* why);

// Whether replacing a file by a rename is fragile: refused while anyone has the file open
// (on Windows virus scanners and the search indexer open files too), or, where it is done
// as a delete and a rename (Wine, some network drives), leaving the name empty for a
// moment. A save then waits for readers to let go, and a reader that finds no file while
// a save is under way waits for it. Not on POSIX systems, where the rename is atomic and
// readers keep the file they opened.
bool fileReplacingIsFragile();

// The file name of a program called `program`: "hv-card" is "hv-card.exe" on Windows.
QString executableFileName(const QString& program);

} // namespace platform
