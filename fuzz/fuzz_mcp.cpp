// libFuzzer target: any bytes as what a client sends hv-card mcp, one message per line, to
// one session. Every line gets at most answers that are JSON-RPC 2.0 objects; work that
// comes out is finished at once (or cancelled), as the server does. The helpers that read
// header values and root URIs take each line too.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "cli/mcp/mcp_protocol.h"

namespace {

std::shared_ptr<const mcp::Catalogue> catalogue() {
    auto out = std::make_shared<mcp::Catalogue>();
    out->serverInfo = {{"name", "fuzz"}, {"version", "0"}};
    out->tools = Json::array({{{"name", "validate_card"}, {"inputSchema", {{"type", "object"}}}}});
    out->resources = Json::array();
    out->resourceTemplates = Json::array();
    return out;
}

void check(const Json& message) {
    if (!message.is_object() || message.value("jsonrpc", "") != "2.0" ||
        (!message.contains("id") && !message.contains("method")))
        __builtin_trap();
    (void)dumpCompact(message);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const auto offer = catalogue();
    mcp::Session session(offer);
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    bool cancel = false;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        (void)mcp::pathOfFileUri(line);
        (void)mcp::localOrigin(line);
        (void)mcp::localHost(line);
        mcp::Outcome outcome = session.receiveText(line);
        for (const auto& reply : outcome.replies)
            check(reply);
        if (outcome.work) {
            cancel = !cancel;
            if (cancel)
                outcome.work->cancelled->store(true);
            if (const auto answer = session.finish(*outcome.work, Json::object())) {
                check(*answer);
                if (cancel)
                    __builtin_trap(); // a cancelled request is never answered
            }
        }
        (void)session.roots();
    }
    return 0;
}
