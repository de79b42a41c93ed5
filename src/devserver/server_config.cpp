/*
 * Builds the server's configuration from an optional JSON file, two environment variables and a
 * build-time channel default, and refuses anything it cannot use with a message that names the
 * file. The file's members override the defaults through optionalText, and the environment then
 * overrides the key and secret. Only after every source is merged does it check that the key and
 * secret are set and that the channel id is 18 digits. A botEndpoint that is not a loopback http
 * address is dropped without an error.
 */
#include "server_config.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <stdexcept>

namespace hv::devserver {

namespace {

// A member that, when present, must be a non-empty text.
std::optional<std::string> optionalText(const nlohmann::ordered_json& root, const char* key,
                                        const std::string& file) {
    // A missing member and an explicit null both count as absent; only a present member of another
    // type, or empty text, is an error.
    const auto it = root.find(key);
    if (it == root.end() || it->is_null()) {
        return std::nullopt;
    }
    if (!it->is_string() || it->get<std::string>().empty()) {
        throw std::runtime_error(file + ": \"" + key + "\" must be a non-empty text");
    }
    return it->get<std::string>();
}

std::optional<int> loopbackPort(const std::string& endpoint) {
    static const std::regex pattern(R"(^http://(127\.0\.0\.1|localhost):([0-9]{1,5})/?$)");
    std::smatch match;
    if (!std::regex_match(endpoint, match, pattern)) {
        return std::nullopt;
    }
    // The regex allows at most five digits, so stoi cannot overflow; the range check still rejects
    // 0 and values such as 99999.
    const int port = std::stoi(match[2].str());
    if (port <= 0 || port > 65535) {
        return std::nullopt;
    }
    return port;
}

} // namespace

ServerConfig loadServerConfig(const std::optional<std::filesystem::path>& file) {
    ServerConfig config;
#ifdef HV_DEFAULT_CHANNEL_ID
    config.channelId = HV_DEFAULT_CHANNEL_ID;
#endif
    // Prefix of every error message, so each message names the file or, without one, a generic
    // subject.
    const std::string name = file ? file->string() : std::string("the configuration");
    if (file) {
        std::ifstream in(*file, std::ios::binary);
        if (!in) {
            throw std::runtime_error(name + ": cannot be read");
        }
        nlohmann::ordered_json root;
        try {
            root = nlohmann::ordered_json::parse(in);
        } catch (const nlohmann::json::exception& e) {
            throw std::runtime_error(name + ": not valid JSON (" + e.what() + ")");
        }
        if (!root.is_object()) {
            throw std::runtime_error(name + ": the configuration must be a JSON object");
        }
        // An absent key or secret stays empty here because the environment may still supply it;
        // the emptiness check waits until after that.
        config.appKey = optionalText(root, "appKey", name).value_or("");
        config.signingSecret = optionalText(root, "signingSecret", name).value_or("");
        // Only a present channelId replaces the build-time default.
        if (auto channel = optionalText(root, "channelId", name)) {
            config.channelId = *channel;
        }
        if (auto endpoint = optionalText(root, "botEndpoint", name)) {
            config.botEndpointPort = loopbackPort(*endpoint);
        }
        config.botCallbackUrl = optionalText(root, "botCallbackUrl", name);
        if (const auto timeout = root.find("botCallbackTimeoutMs");
            timeout != root.end() && !timeout->is_null()) {
            // The type and range are checked on the JSON value before conversion, so a fraction, a
            // text or an out-of-range number is refused instead of being truncated.
            if (!timeout->is_number_integer() || *timeout < 1 ||
                *timeout > ServerConfig::kMaxBotCallbackTimeoutMs) {
                throw std::runtime_error(
                    name + ": \"botCallbackTimeoutMs\" must be an integer from 1 to " +
                    std::to_string(ServerConfig::kMaxBotCallbackTimeoutMs));
            }
            config.botCallbackTimeout = std::chrono::milliseconds(timeout->get<std::int64_t>());
        }
    }
    // An empty variable is ignored rather than clearing the file's value.
    if (const char* key = std::getenv("HV_CARD_EDITOR_APP_KEY"); key && *key) {
        config.appKey = key;
    }
    if (const char* secret = std::getenv("HV_CARD_EDITOR_SIGNING_SECRET"); secret && *secret) {
        config.signingSecret = secret;
    }
    // Checked after merging, so either source alone may provide the credentials; the message names
    // the settings, not their values.
    if (config.appKey.empty() || config.signingSecret.empty()) {
        throw std::runtime_error(
            name + ": the application key and the signing secret are not configured: set "
                   "\"appKey\" and \"signingSecret\" in the file, or HV_CARD_EDITOR_APP_KEY and "
                   "HV_CARD_EDITOR_SIGNING_SECRET");
    }
    // This also rejects a channel id that no source set at all.
    static const std::regex channelPattern("^[0-9]{18}$");
    if (!std::regex_match(config.channelId, channelPattern)) {
        throw std::runtime_error(name + ": \"channelId\" must be 18 decimal digits");
    }
    return config;
}

} // namespace hv::devserver
