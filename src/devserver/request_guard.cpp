/*
 * Checks a signed request's headers in a fixed order and returns the first refusal. The nonce is
 * recorded only after every other check has passed. rememberNonce does its purge and insert under
 * m_mutex, so of two concurrent requests with one nonce only one gets through.
 */
#include "request_guard.h"

#include "request_signer.h"

#include <charconv>

namespace hv::devserver {

namespace {

constexpr std::size_t kMaxNonceLength = 128;

// At most 19 characters; a 19-digit value beyond the int64 range fails in from_chars. A sign, a
// space or trailing text is refused, and "-5" parses but is refused as negative.
std::optional<std::int64_t> parseMillis(const std::string& text) {
    if (text.empty() || text.size() > 19) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    const auto* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || value < 0) {
        return std::nullopt;
    }
    return value;
}

} // namespace

RequestGuard::RequestGuard(std::string appKey, std::string signingSecret)
    : m_appKey(std::move(appKey)), m_signingSecret(std::move(signingSecret)) {}

std::optional<Refusal> RequestGuard::check(const SignedRequest& request, std::int64_t nowMs) {
    if (!request.appKey || !request.nonce || !request.timestamp || !request.signature) {
        return Refusal{kParameterError,
                       "missing header: AppKey, Nonce, Timestamp and signature are required"};
    }
    if (request.nonce->empty() || request.nonce->size() > kMaxNonceLength) {
        return Refusal{kParameterError, "Nonce must be a text of 1 to 128 characters"};
    }
    if (!constantTimeEquals(*request.appKey, m_appKey)) {
        return Refusal{kTokenError, "unknown application key"};
    }
    const auto timestamp = parseMillis(*request.timestamp);
    if (!timestamp) {
        return Refusal{kParameterError, "Timestamp must be milliseconds since the epoch"};
    }
    // The absolute difference, so a time stamp in the future counts like one in the past. Example:
    // now 1000000 and time stamp 1300001 give 300001, which is over 300000 and refused; exactly
    // five minutes passes.
    const std::int64_t skew = nowMs > *timestamp ? nowMs - *timestamp : *timestamp - nowMs;
    if (skew > kMaxClockSkew.count()) {
        return Refusal{kAuthorisationTimeout, "Timestamp is more than five minutes off"};
    }
    // A missing Authorization header is signed as an empty text, matching the sender.
    const SignedParts parts{*request.appKey, request.authorization.value_or(std::string()),
                            *request.nonce, *request.timestamp, request.body};
    if (!constantTimeEquals(*request.signature, signature(parts, m_signingSecret))) {
        return Refusal{kTokenError, "signature does not match"};
    }
    // Only a correctly signed request may use up a nonce; otherwise anyone could block
    // the nonces of requests they have seen.
    if (!rememberNonce(*request.nonce, nowMs)) {
        return Refusal{kDuplicateSubmission, "Nonce already used: the request is a replay"};
    }
    return std::nullopt;
}

// Purges at most once per five minutes of nowMs. keepMs is 2 × 300000 + 1000 = 601000, so a nonce
// first seen at t stays until a purge after t + 601000. emplace returns false for a nonce already
// present, which check reports as a replay.
bool RequestGuard::rememberNonce(const std::string& nonce, std::int64_t nowMs) {
    const std::lock_guard lock(m_mutex);
    // Keep twice the skew: a time stamp may lie up to five minutes in the future.
    const std::int64_t keepMs = 2 * kMaxClockSkew.count() + 1000;
    if (nowMs - m_lastPurgeMs > kMaxClockSkew.count()) {
        std::erase_if(m_seenNonces,
                      [&](const auto& entry) { return nowMs - entry.second > keepMs; });
        m_lastPurgeMs = nowMs;
    }
    return m_seenNonces.emplace(nonce, nowMs).second;
}

} // namespace hv::devserver
