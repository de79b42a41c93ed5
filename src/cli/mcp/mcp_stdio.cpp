#include "cli/mcp/mcp_stdio.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "base/platform.h"
#include "cli/mcp/mcp_server.h"

namespace mcp {

namespace {

// Messages are bytes: a text-mode stream on Windows would turn "\n" into "\r\n" and stop
// at a ^Z.
void useBinaryStreams() {
    platform::useBinaryStandardInput();
    platform::useBinaryStandardStreams();
}

// Whole lines to standard output, from any thread.
class LineWriter {
public:
    void write(const Json& message) {
        const std::string line = dumpCompact(message) + "\n";
        std::lock_guard lock(m_mutex);
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fflush(stdout);
    }

private:
    std::mutex m_mutex;
};

class StdioChannel final : public Channel {
public:
    explicit StdioChannel(LineWriter& writer) : m_writer(writer) {}
    void send(const Json& message) override { m_writer.write(message); }
    void finish(const std::optional<Json>& answer) override {
        if (answer)
            m_writer.write(*answer);
    }

private:
    LineWriter& m_writer;
};

// Reads lines of at most kMaxMessageBytes; a longer one is skipped to its end and answered
// with an error, so one bad message never ends the session.
void readLines(Server& server, const std::shared_ptr<Session>& session, LineWriter& writer) {
    auto channel = std::make_shared<StdioChannel>(writer);
    std::string line;
    bool tooLong = false;
    auto deliver = [&] {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (tooLong) {
            writer.write(errorReply(nullptr, kInvalidRequest,
                                    "message too large: at most " +
                                        std::to_string(kMaxMessageBytes) + " bytes"));
        } else if (line.find_first_not_of(" \t") != std::string::npos) {
            Outcome outcome = session->receiveText(line);
            for (const auto& reply : outcome.replies)
                writer.write(reply);
            if (outcome.work)
                server.submit(session, std::move(*outcome.work), channel);
            if (outcome.rootsChanged)
                server.wake();
        }
        line.clear();
        tooLong = false;
    };
    // fgets returns at each newline: a message is answered as soon as its line is complete.
    char buffer[65536];
    while (std::fgets(buffer, sizeof buffer, stdin)) {
        const std::size_t got = std::strlen(buffer);
        const bool ends = got > 0 && buffer[got - 1] == '\n';
        if (!tooLong) {
            line.append(buffer, ends ? got - 1 : got);
            if (line.size() > kMaxMessageBytes) {
                tooLong = true;
                line.clear();
            }
        }
        if (ends)
            deliver();
    }
    if (!line.empty() || tooLong)
        deliver();
}

} // namespace

int serveStdio(Server& server) {
    useBinaryStreams();
    LineWriter writer;
    auto session = std::make_shared<Session>(server.catalogue());
    std::thread reader([&] {
        readLines(server, session, writer);
        // The end of input ends the session once the calls in hand are answered.
        server.whenIdle([] { QCoreApplication::exit(0); });
    });
    const int status = QCoreApplication::exec();
    reader.join();
    return status;
}

} // namespace mcp
