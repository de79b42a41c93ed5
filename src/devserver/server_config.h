#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace hv::devserver {

// What the server takes from the editor's configuration file: the values it checks
// requests against. The file may hold more (hosts, installation id); they are ignored.
struct ServerConfig {
    std::string appKey;
    std::string signingSecret;
    std::string channelId;
    // Port of "botEndpoint" when it names this machine, used when no --port is given.
    std::optional<int> botEndpointPort;
    // Where presses of the local channel's cards are delivered ("botCallbackUrl"; the
    // editor ignores it). Checked only when a press comes, so a bad one is reported
    // where the author looks: in the press's record.
    std::optional<std::string> botCallbackUrl;
    // How long a delivery may take ("botCallbackTimeoutMs").
    std::chrono::milliseconds botCallbackTimeout{kDefaultBotCallbackTimeoutMs};

    static constexpr int kDefaultBotCallbackTimeoutMs = 3000;
    static constexpr int kMaxBotCallbackTimeoutMs = 60000;
};

// Reads the configuration the way the editor does: the file (when given) over the
// build-time channel default, then HV_CARD_EDITOR_APP_KEY and
// HV_CARD_EDITOR_SIGNING_SECRET from the environment over the file. Throws
// std::runtime_error with a message fit for the user (never containing a secret).
ServerConfig loadServerConfig(const std::optional<std::filesystem::path>& file);

struct ServerOptions {
    ServerConfig config;
    std::filesystem::path dataDir;
    int port = 0;
    std::chrono::seconds credentialsTtl{1800};
};

} // namespace hv::devserver
