#pragma once

#include <QString>

// Random text from "0-9a-zA-Z", each character drawn uniformly and independently. The
// generator is seeded once per process from the system's entropy source.
class RandomString {
public:
    static QString generate(int length);
    static constexpr const char* kAlphabet =
        "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
};
