// hv-devserver: the local stand-in for the Hivora platform (signed API, bot service and
// object storage) used by the demo and the tests.

#include "dev_server.h"
#include "platform.h"
#include "server_config.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Printed as is for --help or -h, and main() then exits with status 0 before reading any other
// argument.
const char* const kUsage = R"(Usage: hv-devserver [--config FILE] [options]

A local stand-in for the Hivora platform on 127.0.0.1: the signed API
(/api/file/token, /api/common/ctk), the bot service (/webapi/bot/sendmessage,
/webapi/bot/messages, /webapi/bot/press) and the object storage (/storage).
A press of a button in a received card is posted to the bot's callback address
as a signed "card_press" event; what the bot answers is recorded.

Options:
  --config FILE             the editor's JSON configuration file (default:
                            $HV_CARD_EDITOR_CONFIG); its "appKey", "signingSecret"
                            and "channelId" are what requests are checked against.
                            HV_CARD_EDITOR_APP_KEY and HV_CARD_EDITOR_SIGNING_SECRET
                            override the file, as they do for the editor
  --port P                  port to listen on; 0 picks a free one (default: the port
                            of "botEndpoint" when it is http://127.0.0.1:P, else 8765)
  --data DIR                folder for received messages (messages.jsonl), relayed
                            presses (presses.jsonl) and stored objects (default:
                            ./hv-devserver-data)
  --credentials-ttl SECONDS how long upload credentials stay valid (default: 1800)
  --bot-callback URL        the http:// or https:// address that presses are posted
                            to (default: "botCallbackUrl" of the configuration
                            file; without one a press is recorded as not delivered)
  --bot-callback-timeout MS
                            how long a press waits for the bot, 1 to 60000
                            milliseconds (default: "botCallbackTimeoutMs" of the
                            configuration file, else 3000)
  --help                    show this text
  --version                 print the version

Once listening it prints "listening on PORT" on standard output.
)";

// Exits with status 2, distinct from the status 1 that main() returns when loading, binding or
// serving fails; since it never returns, callers need no value after it.
[[noreturn]] void usageError(const std::string& message) {
    std::cerr << "hv-devserver: " << message << "\n(see hv-devserver --help)\n";
    std::exit(2);
}

// Accepts only a string that std::stol consumes whole and that lies within [min, max]: "80x"
// parses 80 but uses 2 of 3 characters and is refused, "-1" for --port falls below 0, and text
// that std::stol rejects or cannot hold throws and is caught.
long parseNumber(const std::string& option, const std::string& value, long min, long max) {
    try {
        std::size_t used = 0;
        const long number = std::stol(value, &used);
        if (used == value.size() && number >= min && number <= max) {
            return number;
        }
    } catch (const std::exception&) {
    }
    // Every refusal path, whether unparsable, partly parsed or out of range, ends here with one
    // message naming the allowed range.
    usageError(option + " expects a number from " + std::to_string(min) + " to " +
               std::to_string(max) + ", got \"" + value + "\"");
}

} // namespace

int main(int argc, char** argv) {
    std::optional<std::string> configFile;
    std::optional<int> port;
    std::string dataDir = "hv-devserver-data";
    long ttl = 1800;
    std::optional<std::string> botCallback;
    std::optional<long> botCallbackTimeout;

    namespace platform = hv::devserver::platform;
    const std::vector<std::string> args = platform::utf8Arguments(argc, argv);
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        }
        if (arg == "--version") {
            std::cout << "hv-devserver " HV_VERSION "\n";
            return 0;
        }
        // Consumes the following argument by advancing i, so the loop does not see it again as an
        // option; an option given last with no value ends in a usage error.
        const auto value = [&]() -> std::string {
            if (i + 1 >= args.size()) {
                usageError(arg + " needs a value");
            }
            return args[++i];
        };
        if (arg == "--config") {
            configFile = value();
        } else if (arg == "--port") {
            port = static_cast<int>(parseNumber(arg, value(), 0, 65535));
        } else if (arg == "--data") {
            dataDir = value();
        } else if (arg == "--credentials-ttl") {
            // Zero is accepted; the upper bound is one year in seconds.
            ttl = parseNumber(arg, value(), 0, 365L * 24 * 3600);
        } else if (arg == "--bot-callback") {
            botCallback = value();
        } else if (arg == "--bot-callback-timeout") {
            botCallbackTimeout =
                parseNumber(arg, value(), 1, hv::devserver::ServerConfig::kMaxBotCallbackTimeoutMs);
        } else {
            usageError("unknown argument \"" + arg + "\"");
        }
    }
    // An explicit --config wins over HV_CARD_EDITOR_CONFIG, and a variable that is set but empty
    // counts as unset.
    if (!configFile) {
        if (const char* fromEnv = std::getenv("HV_CARD_EDITOR_CONFIG"); fromEnv && *fromEnv) {
            configFile = fromEnv;
        }
    }

    // Before any thread starts: on POSIX the server threads inherit the blocked signals.
    platform::StopRequests stopRequests;

    try {
        hv::devserver::ServerOptions options;
        // With neither a --config nor the variable, loadServerConfig receives nullopt.
        options.config = hv::devserver::loadServerConfig(
            configFile ? std::optional(platform::pathFromUtf8(*configFile)) : std::nullopt);
        options.dataDir = platform::pathFromUtf8(dataDir);
        // Port precedence is --port, then the port of the configuration's bot endpoint, then 8765;
        // for example, with no --port and an endpoint on port 9000 the server uses 9000.
        options.port = port.value_or(options.config.botEndpointPort.value_or(8765));
        options.credentialsTtl = std::chrono::seconds(ttl);
        // Command-line values replace what the configuration file supplied for the callback
        // address and timeout.
        if (botCallback) {
            options.config.botCallbackUrl = *botCallback;
        }
        if (botCallbackTimeout) {
            options.config.botCallbackTimeout = std::chrono::milliseconds(*botCallbackTimeout);
        }

        hv::devserver::DevServer server(std::move(options));
        // Binding happens before the message is printed, so "listening on" reports the real port
        // even when port 0 asked for any free one; a bind failure throws and is reported below
        // with status 1.
        const int bound = server.bind();
        std::cout << "listening on " << bound << std::endl;

        // Atomics because the worker writes these flags while the main thread polls finished and
        // later reads served.
        std::atomic<bool> served{true};
        std::atomic<bool> finished{false};
        // listen() blocks, so it runs on its own thread while the main thread waits for a stop
        // request.
        std::thread worker([&] {
            served = server.listen();
            finished = true;
            // Wake the main thread when serving ends on its own (an error).
            stopRequests.wake();
        });
        // Returns on a stop signal, or on the worker's wake() when serving ended by itself.
        stopRequests.wait();
        // A signal may come before the worker has started serving, when stopping would
        // not yet reach it: keep asking until it has ended.
        while (!finished) {
            // Repeated every 10 ms rather than once, because a single stop() issued before
            // listen() has started would be missed.
            server.stop();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Joined before leaving the block, so the server and the flags captured by reference
        // outlive the worker.
        worker.join();
        if (!served) {
            std::cerr << "hv-devserver: serving failed\n";
            return 1;
        }
        std::cerr << "hv-devserver: stopped\n";
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "hv-devserver: " << e.what() << "\n";
        return 1;
    }
}
