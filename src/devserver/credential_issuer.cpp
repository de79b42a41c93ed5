/*
 * Hands out and checks temporary storage credentials: issue makes a random token and authorisation
 * pair, files it under the token with a steady-clock expiry, and returns the credentials object
 * that check later matches against. Both take the same mutex around the shared map.
 */
#include "credential_issuer.h"

#include "random_text.h"
#include "request_signer.h"

namespace hv::devserver {

CredentialIssuer::CredentialIssuer(std::chrono::seconds ttl) : m_ttl(ttl) {}

nlohmann::ordered_json CredentialIssuer::issue(const std::string& storageBase) {
    const std::string token = randomText(40);
    const std::string authorization = randomText(40);
    const auto now = std::chrono::steady_clock::now();
    const std::int64_t start = std::chrono::duration_cast<std::chrono::seconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count();
    {
        const std::lock_guard lock(m_mutex);
        // Expired pairs are pruned only here, so check can still find one and answer Expired
        // rather than Unknown.
        std::erase_if(m_byToken, [&](const auto& entry) { return entry.second.expiresAt <= now; });
        m_byToken[token] = Live{authorization, now + m_ttl};
    }
    const std::string auditBase = storageBase.substr(0, storageBase.rfind('/')) + "/audit";
    return {
        {"token", token},
        {"host", storageBase},
        {"authorization", authorization},
        {"upload_path", "files/"},
        {"upload_path_service", "editor/"},
        {"url", storageBase},
        {"audit_url", auditBase},
        {"audit_token", randomText(40)},
        {"audit_host", auditBase.substr(0, auditBase.rfind('/'))},
        {"audit_authorization", randomText(40)},
        {"audit_type", "image"},
        {"secretId", randomText(24)},
        {"secretKey", randomText(32)},
        {"audit_secretId", randomText(24)},
        {"audit_secretKey", randomText(32)},
        {"start_time", start},
        {"expired_time", start + m_ttl.count()},
        {"bucket", "hv-dev-objects"},
        {"audit_bucket", "hv-dev-audit"},
    };
}

CredentialIssuer::Verdict CredentialIssuer::check(const std::string& securityToken,
                                                  const std::string& authorization) {
    const std::lock_guard lock(m_mutex);
    const auto it = m_byToken.find(securityToken);
    // The lookup by token is a hash lookup; the secret half is compared in constant time.
    if (it == m_byToken.end() || !constantTimeEquals(it->second.authorization, authorization)) {
        return Verdict::Unknown;
    }
    // Expiry is tested only after the pair matches, so a wrong authorisation for an expired token
    // is Unknown.
    if (it->second.expiresAt <= std::chrono::steady_clock::now()) {
        return Verdict::Expired;
    }
    return Verdict::Accepted;
}

} // namespace hv::devserver
