#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace hv::devserver {

// Temporary upload credentials for the object storage. Each answer to the credentials
// request is a fresh pair (security token, authorisation) that the storage accepts until
// it expires; several pairs may be live at once.
class CredentialIssuer {
public:
    explicit CredentialIssuer(std::chrono::seconds ttl);

    // The credentials object; storageBase is the public address of the storage
    // ("http://127.0.0.1:PORT/storage"), used as both "host" and "url".
    nlohmann::ordered_json issue(const std::string& storageBase);

    enum class Verdict { Accepted, Unknown, Expired };
    Verdict check(const std::string& securityToken, const std::string& authorization);

private:
    struct Live {
        std::string authorization;
        std::chrono::steady_clock::time_point expiresAt;
    };
    std::chrono::seconds m_ttl;
    std::mutex m_mutex;
    std::unordered_map<std::string, Live> m_byToken;
};

} // namespace hv::devserver
