#pragma once

// The request signature of the Hivora API, shared by the dev server (which verifies it)
// and its tests (which forge and sign requests). Header-only so the tests need no
// server library.

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace hv::devserver {

// URI-component encoding of the UTF-8 bytes: only the unreserved characters stay bare,
// every other byte becomes %XX with upper-case digits.
inline std::string percentEncodeComponent(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                                (byte >= '0' && byte <= '9') || byte == '-' || byte == '_' ||
                                byte == '.' || byte == '~';
        if (unreserved) {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(hex[byte >> 4]);
            out.push_back(hex[byte & 0x0F]);
        }
    }
    return out;
}

inline std::string md5Hex(std::string_view bytes) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_md5(), nullptr) != 1) {
        throw std::runtime_error("MD5 digest failed");
    }
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        out.push_back(hex[digest[i] >> 4]);
        out.push_back(hex[digest[i] & 0x0F]);
    }
    return out;
}

// The text that is digested: the entries sorted by name (byte order), "name=value" joined
// with "&", then "&" and the secret. The secret is only ever the last component.
inline std::string signingText(const std::map<std::string, std::string>& signedValues,
                               std::string_view secret) {
    std::string text;
    bool first = true;
    for (const auto& [name, value] : signedValues) { // std::map iterates in byte order
        if (!first) {
            text.push_back('&');
        }
        first = false;
        text += name;
        text.push_back('=');
        text += value;
    }
    text.push_back('&');
    text += secret;
    return text;
}

// The four header values and the body text that a request signs.
struct SignedParts {
    std::string appKey;
    std::string authorization;
    std::string nonce;
    std::string timestamp;
    std::string requestBody;
};

inline std::string signature(const SignedParts& parts, std::string_view secret) {
    const std::map<std::string, std::string> values{
        {"AppKey", parts.appKey},       {"Authorization", parts.authorization},
        {"Nonce", parts.nonce},         {"RequestBody", parts.requestBody},
        {"Timestamp", parts.timestamp},
    };
    return md5Hex(percentEncodeComponent(signingText(values, secret)));
}

// Comparison whose duration does not depend on where the texts first differ, so a
// caller cannot find a valid signature or token one character at a time.
inline bool constantTimeEquals(std::string_view a, std::string_view b) {
    unsigned char diff = a.size() == b.size() ? 0 : 1;
    const std::size_t n = std::max(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        const auto y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        diff |= static_cast<unsigned char>(x ^ y);
    }
    return diff == 0;
}

} // namespace hv::devserver
