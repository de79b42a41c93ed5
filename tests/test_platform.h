#pragma once

// What the tests do differently on POSIX systems and on Windows: raw loopback sockets, a
// stop request sent to a server process, program file names. The one place in the tests
// that asks which system it runs on.

#include <QProcess>
#include <QString>

#include <csignal>
#include <cstdint>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <winsock2.h>
#include <ws2tcpip.h>
// Old 16-bit words that windows.h still defines, and that our code uses as names.
#undef near
#undef far
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace hvtest {

#ifdef _WIN32
using RawSocket = SOCKET;
inline constexpr RawSocket kNoSocket = INVALID_SOCKET;
inline constexpr const char* kExeSuffix = ".exe";
// Windows files have no execute bits: whether a file runs is its name's business.
inline constexpr bool kFilesCarryExecuteBits = false;
// The language of a program follows the user's Windows locale; LC_ALL does not choose it.
inline constexpr bool kLcAllChoosesLanguage = false;
#else
using RawSocket = int;
inline constexpr RawSocket kNoSocket = -1;
inline constexpr const char* kExeSuffix = "";
inline constexpr bool kFilesCarryExecuteBits = true;
inline constexpr bool kLcAllChoosesLanguage = true;
#endif

// The file of a program built next to the tests: "hv-card" → ".../hv-card(.exe)".
inline QString programFile(const QString& folder, const QString& name) {
    return folder + QLatin1Char('/') + name + QLatin1String(kExeSuffix);
}

inline void ensureSockets() {
#ifdef _WIN32
    static const bool started = [] {
        WSADATA data;
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    (void)started;
#endif
}

inline void closeSocket(RawSocket socket) {
#ifdef _WIN32
    ::closesocket(socket);
#else
    ::close(socket);
#endif
}

// A TCP socket bound to 127.0.0.1 on a free port (not listening yet); the port is set.
inline RawSocket bindLoopback(int* port) {
    ensureSockets();
    const RawSocket socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
    *port = ntohs(address.sin_port);
    return socket;
}

// Starts connecting to 127.0.0.1:port without waiting for the connection.
inline RawSocket connectWithoutWaiting(int port) {
    ensureSockets();
    const RawSocket socket = ::socket(AF_INET, SOCK_STREAM, 0);
#ifdef _WIN32
    u_long nonBlocking = 1;
    ::ioctlsocket(socket, FIONBIO, &nonBlocking);
#else
    ::fcntl(socket, F_SETFL, ::fcntl(socket, F_GETFL) | O_NONBLOCK);
#endif
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    ::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
    return socket;
}

// Whether `socket` has something to read (a connection to accept, bytes, or the peer's
// close) within `ms` milliseconds.
inline bool waitReadable(RawSocket socket, int ms) {
#ifdef _WIN32
    WSAPOLLFD waiting{socket, POLLRDNORM, 0};
    return ::WSAPoll(&waiting, 1, ms) > 0;
#else
    pollfd waiting{socket, POLLIN, 0};
    return ::poll(&waiting, 1, ms) > 0;
#endif
}

// A port on 127.0.0.1 that nothing listens on (it was free a moment ago).
inline int freePort() {
    int port = 0;
    closeSocket(bindLoopback(&port));
    return port;
}

// Makes `process` start in a way that stopRequest can reach: on Windows a console of its
// own (a console control event reaches the processes of one console).
inline void prepareForStopRequests(QProcess& process) {
#ifdef _WIN32
    process.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments* args) {
        args->flags &= ~DWORD(CREATE_NO_WINDOW);
        args->flags |= CREATE_NEW_CONSOLE;
        args->startupInfo->dwFlags |= STARTF_USESHOWWINDOW;
        args->startupInfo->wShowWindow = SW_HIDE;
    });
#else
    (void)process;
#endif
}

// Asks a running program to stop as a user would: SIGINT or SIGTERM on POSIX. Windows
// has one such request for a console program, Ctrl+C on its console, whatever the signal.
inline void stopRequest(const QProcess& process, int signal) {
#ifdef _WIN32
    const DWORD pid = DWORD(process.processId());
    ::FreeConsole();
    if (::AttachConsole(pid)) {
        // The event goes to every process on the console: this one must ignore it.
        ::SetConsoleCtrlHandler(nullptr, TRUE);
        (void)signal;
        ::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
        ::FreeConsole();
        ::Sleep(50);
        ::SetConsoleCtrlHandler(nullptr, FALSE);
    }
#else
    ::kill(static_cast<pid_t>(process.processId()), signal);
#endif
}

} // namespace hvtest
