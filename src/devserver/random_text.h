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

} // namespace hv::devserver
