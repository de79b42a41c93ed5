#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace hv::devserver {

// A refused request: the envelope's "code" (a code the editor's table knows) and the
// server's own explanation for "desc".
struct Refusal {
    int code;
    std::string desc;
};

// Refusal codes, all rows of the editor's error table.
inline constexpr int kParameterError = 1001;       // "参数错误"
inline constexpr int kChannelMissing = 1021;       // "频道不存在"
inline constexpr int kTokenError = 1042;           // "token授权错误"
inline constexpr int kAuthorisationTimeout = 1043; // "授权超时"
inline constexpr int kDuplicateSubmission = 1094;  // "内容重复提交"
inline constexpr int kServiceError = 8100;         // "服务异常，请稍后再试！"

// The headers a signed request carries, as the server received them. Authorization may
// be missing on the wire when it is empty; it is then signed as "".
struct SignedRequest {
    std::optional<std::string> appKey;
    std::optional<std::string> authorization;
    std::optional<std::string> nonce;
    std::optional<std::string> timestamp;
    std::optional<std::string> signature;
    std::string body;
};

// Checks what the platform checks on every signed request: the application key, a time
// stamp within five minutes of the server's clock, the signature over headers and body,
// and that the nonce has not been seen before. Thread-safe.
class RequestGuard {
public:
    static constexpr std::chrono::milliseconds kMaxClockSkew = std::chrono::minutes(5);

    RequestGuard(std::string appKey, std::string signingSecret);

    // nowMs: the server's clock in milliseconds since the epoch.
    std::optional<Refusal> check(const SignedRequest& request, std::int64_t nowMs);

private:
    bool rememberNonce(const std::string& nonce, std::int64_t nowMs);

    std::string m_appKey;
    std::string m_signingSecret;
    std::mutex m_mutex;
    // nonce -> when it was first seen. Nonces older than the accepted clock skew can be
    // forgotten: a replay of such a request fails the time stamp check anyway.
    std::unordered_map<std::string, std::int64_t> m_seenNonces;
    std::int64_t m_lastPurgeMs = 0;
};

} // namespace hv::devserver
