#pragma once
// Number literals inside JSON strings ("3", "0x1F", " 1.5e3 ").

#include <cstdint>
#include <string_view>

struct NumberLiteral {
    enum class Kind { none, integer, integerOutOfRange, decimal };
    Kind kind = Kind::none;
    std::int64_t integer = 0;
    double decimal = 0.0; // also set for decimal-digit integers, in or out of range
};

// Surrounding white space is ignored; a sign is allowed. Digits only (or "0x" + hex
// digits when allowHex) make an integer; a fraction or exponent makes a decimal.
// Non-finite results count as no number.
NumberLiteral parseNumberLiteral(std::string_view text, bool allowHex);
