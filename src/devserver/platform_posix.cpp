#include "platform.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

namespace hv::devserver::platform {

std::vector<std::string> utf8Arguments(int argc, char** argv) {
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

bool isStorableName(std::string_view /*segment*/) {
    return true;
}

struct LockedFile::Handle {
    int fd = -1;
};

LockedFile::LockedFile(const std::filesystem::path& file) : m_handle(std::make_unique<Handle>()) {
    m_handle->fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (m_handle->fd < 0) {
        throw std::runtime_error("cannot open " + file.string() + ": " + std::strerror(errno));
    }
    if (::flock(m_handle->fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(m_handle->fd);
        throw InUse{};
    }
}

LockedFile::~LockedFile() {
    ::close(m_handle->fd);
}

void appendToFile(const std::filesystem::path& file, const std::string& bytes) {
    // One write() per line on an O_APPEND descriptor; a crash leaves at most one torn
    // last line, which reading skips.
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        throw std::runtime_error("cannot open " + file.string() + ": " + std::strerror(errno));
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            const int error = errno;
            ::close(fd);
            throw std::runtime_error("cannot write " + file.string() + ": " + std::strerror(error));
        }
        done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0) {
        throw std::runtime_error("cannot write " + file.string() + ": " + std::strerror(errno));
    }
}

void configureListenSocket(socket_t socket) {
    // Address reuse only: the library's default also shares the port with any other
    // process (SO_REUSEPORT), which would let a second server start on a busy port.
    const int yes = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

struct StopRequests::State {
    sigset_t signals;
    pthread_t mainThread;
};

StopRequests::StopRequests() : m_state(std::make_unique<State>()) {
    // The signals are taken synchronously by the main thread (sigwait); every server
    // thread inherits the blocked mask, so none of them is interrupted by them.
    sigemptyset(&m_state->signals);
    sigaddset(&m_state->signals, SIGINT);
    sigaddset(&m_state->signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &m_state->signals, nullptr);
    m_state->mainThread = pthread_self();
}

StopRequests::~StopRequests() = default;

void StopRequests::wait() {
    int received = 0;
    sigwait(&m_state->signals, &received);
}

void StopRequests::wake() {
    pthread_kill(m_state->mainThread, SIGTERM);
}

} // namespace hv::devserver::platform
