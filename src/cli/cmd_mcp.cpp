// hv-card mcp [--http PORT] [--config FILE]
//
// A Model Context Protocol server that gives AI assistants the editor's own engine as
// tools: validate_card, render_card, fill_card, diff_cards, card_schema, list_templates,
// get_template, generate_bot_code and, with --config, send_card; and as resources the card
// schema, the card data language and the shipped templates.
//   (default)      one session over standard input and output, one JSON-RPC message per
//                  line; it ends at the end of input
//   --http PORT    the protocol's Streamable HTTP transport on http://127.0.0.1:PORT/mcp
//                  (127.0.0.1 only; requests from web pages of other hosts are refused);
//                  PORT 0 picks a free port, printed on standard error
//   --config FILE  the configuration send_card posts with (endpoint, channel, key, secret)
// Files are read only below the folders the client names as its roots, or below the
// working folder when it names none; nothing is written. Exit 0 at the end of input;
// 2 for bad arguments, an unusable configuration or a port that cannot be bound.

#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>

#include "cli/mcp/mcp_http.h"
#include "cli/mcp/mcp_server.h"
#include "cli/mcp/mcp_stdio.h"
#include "cli_io.h"
#include "commands.h"
#include "headless.h"

namespace {

const std::string kUsage =
    "usage: hv-card mcp [--http PORT] [--config FILE]\n"
    "Serves the card tools to AI assistants over the Model Context Protocol: validate_card,\n"
    "render_card, fill_card, diff_cards, card_schema, list_templates, get_template,\n"
    "generate_bot_code and (with --config) send_card; resources: the card schema, the card\n"
    "data language and the templates. Without --http it speaks over standard input and\n"
    "output, one JSON-RPC message per line, until the input ends.\n"
    "  --http PORT    serve Streamable HTTP at http://127.0.0.1:PORT/mcp instead (127.0.0.1\n"
    "                 only, requests from other origins refused; PORT 0 picks a free one)\n"
    "  --config FILE  the configuration send_card posts to the channel with; without it\n"
    "                 there is no send_card\n"
    "Cards are read only below the client's roots (else the working folder); nothing is\n"
    "written. An assistant that reads an mcpServers configuration starts it as\n"
    "  {\"mcpServers\": {\"hv-card\": {\"command\": \"hv-card\", \"args\": [\"mcp\"]}}}\n";

std::optional<int> portNumber(const std::string& text) {
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || end != text.c_str() + text.size() || value < 0 || value > 65535)
        return std::nullopt;
    return int(value);
}

} // namespace

int runMcp(const CommandArgs& args) {
    mcp::ServerOptions options;
    std::optional<int> port;
    auto usageError = [](const std::string& message) {
        std::cerr << "hv-card mcp: " << message << '\n' << kUsage;
        return kExitUsage;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (isHelpFlag(arg)) {
            std::cout << kUsage;
            return kExitOk;
        }
        if ((arg == "--http" || arg == "--config") && i + 1 >= args.size())
            return usageError(arg + " needs a value");
        if (arg == "--http") {
            port = portNumber(args[++i]);
            if (!port)
                return usageError("--http needs a port number from 0 to 65535, got \"" + args[i] +
                                  "\"");
        } else if (arg == "--config") {
            options.config = args[++i];
        } else {
            return usageError("unexpected argument: " + arg);
        }
    }
    const auto app = startHeadless();
    std::optional<mcp::Server> server;
    try {
        server.emplace(options);
    } catch (const std::exception& error) {
        errorLine(std::string("hv-card mcp: ") + error.what());
        return kExitUsage;
    }
    if (port)
        return mcp::serveHttp(*server, *port);
    return mcp::serveStdio(*server);
}
