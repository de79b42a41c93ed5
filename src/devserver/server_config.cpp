#include "server_config.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <regex>
#include <stdexcept>

namespace hv::devserver {

namespace {

std::string requiredText(const nlohmann::ordered_json& root, const char* key,
                         const std::string& file) {
    const auto it = root.find(key);
    if (it == root.end() || !it->is_string() || it->get<std::string>().empty()) {
        throw std::runtime_error(file + ": \"" + key + "\" is missing or not a non-empty text");
    }
    return it->get<std::string>();
}

std::optional<int> loopbackPort(const std::string& endpoint) {
    static const std::regex pattern(R"(^http://(127\.0\.0\.1|localhost):([0-9]{1,5})/?$)");
    std::smatch match;
    if (!std::regex_match(endpoint, match, pattern)) {
        return std::nullopt;
    }
    const int port = std::stoi(match[2].str());
    if (port <= 0 || port > 65535) {
        return std::nullopt;
    }
    return port;
}

} // namespace

ServerConfig loadServerConfig(const std::filesystem::path& file) {
    const std::string name = file.string();
    std::ifstream in(file, std::ios::binary);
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

    ServerConfig config;
    config.appKey = requiredText(root, "appKey", name);
    config.signingSecret = requiredText(root, "signingSecret", name);
    config.channelId = requiredText(root, "channelId", name);
    static const std::regex channelPattern("^[0-9]{18}$");
    if (!std::regex_match(config.channelId, channelPattern)) {
        throw std::runtime_error(name + ": \"channelId\" must be 18 decimal digits");
    }
    if (const auto it = root.find("botEndpoint"); it != root.end() && it->is_string()) {
        config.botEndpointPort = loopbackPort(it->get<std::string>());
    }
    return config;
}

} // namespace hv::devserver
