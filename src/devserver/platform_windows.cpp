#include "platform.h"

#include <windows.h>

#include <shellapi.h>

#include <atomic>
#include <stdexcept>

namespace hv::devserver::platform {

namespace {

std::string lastError() {
    const DWORD code = ::GetLastError();
    char* text = nullptr;
    const DWORD length = ::FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = length ? std::string(text, length) : "error " + std::to_string(code);
    ::LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.')) {
        message.pop_back();
    }
    return message;
}

} // namespace

std::vector<std::string> utf8Arguments(int /*argc*/, char** /*argv*/) {
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> args;
    for (int i = 1; wide && i < count; ++i) {
        const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        std::string arg(bytes > 0 ? std::size_t(bytes - 1) : 0, '\0');
        if (bytes > 1) {
            ::WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, arg.data(), bytes, nullptr, nullptr);
        }
        args.push_back(std::move(arg));
    }
    ::LocalFree(wide);
    return args;
}

bool isStorableName(std::string_view segment) {
    return segment.find_first_of("<>:\"|?*") == std::string_view::npos;
}

struct LockedFile::Handle {
    HANDLE file = INVALID_HANDLE_VALUE;
};

LockedFile::LockedFile(const std::filesystem::path& file) : m_handle(std::make_unique<Handle>()) {
    // Opened without sharing: a second server's open fails with a sharing violation for
    // as long as this one has it, and the system lets go of it when the process ends.
    m_handle->file = ::CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                   OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (m_handle->file == INVALID_HANDLE_VALUE) {
        if (::GetLastError() == ERROR_SHARING_VIOLATION) {
            throw InUse{};
        }
        throw std::runtime_error("cannot open " + file.string() + ": " + lastError());
    }
}

LockedFile::~LockedFile() {
    ::CloseHandle(m_handle->file);
}

void appendToFile(const std::filesystem::path& file, const std::string& bytes) {
    // FILE_APPEND_DATA alone: every WriteFile goes to the current end of the file, as
    // O_APPEND does, and readers may share the file meanwhile.
    const HANDLE handle =
        ::CreateFileW(file.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        throw std::runtime_error("cannot open " + file.string() + ": " + lastError());
    }
    DWORD written = 0;
    const bool ok = ::WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                                nullptr) &&
                    written == bytes.size();
    const std::string error = ok ? std::string() : lastError();
    ::CloseHandle(handle);
    if (!ok) {
        throw std::runtime_error("cannot write " + file.string() + ": " + error);
    }
}

void configureListenSocket(socket_t socket) {
    // On Windows SO_REUSEADDR would let another process take over a port in use; the
    // exclusive use is what keeps a second server off it.
    const BOOL yes = TRUE;
    ::setsockopt(socket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes),
                 sizeof yes);
}

namespace {

// The console's control handler runs on a thread of its own, with no way to pass it state.
std::atomic<HANDLE> stopEvent{nullptr};

BOOL WINAPI onConsoleControl(DWORD type) {
    switch (type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        if (const HANDLE event = stopEvent.load()) {
            ::SetEvent(event);
        }
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace

struct StopRequests::State {
    HANDLE event = nullptr;
};

StopRequests::StopRequests() : m_state(std::make_unique<State>()) {
    m_state->event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    stopEvent = m_state->event;
    ::SetConsoleCtrlHandler(onConsoleControl, TRUE);
}

StopRequests::~StopRequests() {
    ::SetConsoleCtrlHandler(onConsoleControl, FALSE);
    stopEvent = nullptr;
    ::CloseHandle(m_state->event);
}

void StopRequests::wait() {
    ::WaitForSingleObject(m_state->event, INFINITE);
}

void StopRequests::wake() {
    ::SetEvent(m_state->event);
}

} // namespace hv::devserver::platform
