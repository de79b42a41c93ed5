#pragma once

// What differs between POSIX systems and Windows for the local server: locking the data
// folder, appending a line to a file, the listening socket and the requests to stop.
// platform_posix.cpp and platform_windows.cpp implement it; nothing else in the server
// asks which system it runs on.

#include <httplib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace hv::devserver::platform {

// The program's arguments after its name, in UTF-8 (on Windows from the UTF-16 command
// line: argv comes in the ANSI code page, which turns other characters into "?").
std::vector<std::string> utf8Arguments(int argc, char** argv);

// A path from UTF-8 text, whatever the system's own encoding of names.
inline std::filesystem::path pathFromUtf8(const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

// Whether the system can keep a file or folder of this name (one segment of an object key)
// as that very name: POSIX takes any; Windows refuses the characters <>:"|?* (a colon
// names a drive or an alternate data stream).
bool isStorableName(std::string_view segment);

// The file, opened (created when missing) and locked exclusively until this goes away.
class LockedFile {
public:
    // Throws std::runtime_error when the file cannot be opened, and InUse when another
    // process holds the lock.
    explicit LockedFile(const std::filesystem::path& file);
    ~LockedFile();
    LockedFile(const LockedFile&) = delete;
    LockedFile& operator=(const LockedFile&) = delete;

    struct InUse {};

private:
    struct Handle;
    std::unique_ptr<Handle> m_handle;
};

// Appends the bytes with one write on a file opened for appending, creating it when
// missing: a reader never sees two lines interleaved. Throws std::runtime_error.
void appendToFile(const std::filesystem::path& file, const std::string& bytes);

// Called on the listening socket before it is bound: a second server must not get the
// same port, while a server restarted at once on its port may.
void configureListenSocket(socket_t socket);

// The requests to stop from outside: SIGINT and SIGTERM on POSIX; Ctrl+C, Ctrl+Break and
// the console closing on Windows. Made before any thread starts, on the main thread.
class StopRequests {
public:
    StopRequests();
    ~StopRequests();
    StopRequests(const StopRequests&) = delete;
    StopRequests& operator=(const StopRequests&) = delete;

    // Blocks until a stop is requested or wake() is called.
    void wait();
    // Ends a wait from another thread (serving ended by itself).
    void wake();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace hv::devserver::platform
