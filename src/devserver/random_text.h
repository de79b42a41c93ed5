#pragma once

#include <openssl/rand.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace hv::devserver {

// Unpredictable letters and digits for tokens and credentials (OpenSSL's generator).
inline std::string randomText(std::size_t length) {
    static constexpr char alphabet[] =
        "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string out;
    out.reserve(length);
    std::vector<unsigned char> bytes(length * 2);
    while (out.size() < length) {
        if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
            throw std::runtime_error("no random bytes");
        }
        for (const unsigned char b : bytes) {
            // Rejecting the top of the range keeps every character equally likely.
            if (b < 248 && out.size() < length) {
                out.push_back(alphabet[b % 62]);
            }
        }
    }
    return out;
}

// A random (version 4) UUID in its 36-character lower-case form: the nonce of a request
// the server signs itself.
inline std::string randomUuid() {
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1) {
        throw std::runtime_error("no random bytes");
    }
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40); // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(36);
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            out.push_back('-');
        }
        out.push_back(hex[bytes[i] >> 4]);
        out.push_back(hex[bytes[i] & 0x0F]);
    }
    return out;
}

} // namespace hv::devserver
