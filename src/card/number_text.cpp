/*
 * Parses a number written as text into a NumberLiteral: surrounding white space is trimmed, one
 * optional sign is taken, then the body is read either as "0x" plus hex digits (when allowHex) or
 * with the decimal grammar. Integer bodies are gathered into an unsigned magnitude with overflow
 * tracking and handed to integerFrom, which applies the signed 64-bit range. Bodies with a
 * fraction or exponent go to std::from_chars as a double. Any text that fails the grammar gives a
 * literal of kind none.
 */
#include "card/number_text.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>

namespace {

// Compares against the six ASCII white-space characters directly, so no locale is consulted.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The value 0..15 of one hex digit in either case, or -1 for any other character; the hex loop
// uses -1 to reject the whole text.
int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// The allowed magnitude is 2^63-1 for a positive number and 2^63 for a negative one. For
// "-9223372036854775808" the magnitude is 2^63, which passes; "9223372036854775808" without a sign
// gives integerOutOfRange.
NumberLiteral integerFrom(bool negative, unsigned long long magnitude, bool overflow) {
    NumberLiteral result;
    constexpr auto maxPositive =
        static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max());
    if (overflow || magnitude > maxPositive + (negative ? 1ULL : 0ULL)) {
        result.kind = NumberLiteral::Kind::integerOutOfRange;
        return result;
    }
    result.kind = NumberLiteral::Kind::integer;
    if (negative) {
        // A magnitude of 2^63 has no positive int64 form to negate, so it maps straight to the
        // minimum.
        result.integer = magnitude == maxPositive + 1ULL ? std::numeric_limits<std::int64_t>::min()
                                                         : -static_cast<std::int64_t>(magnitude);
    } else {
        result.integer = static_cast<std::int64_t>(magnitude);
    }
    return result;
}

} // namespace

NumberLiteral parseNumberLiteral(std::string_view text, bool allowHex) {
    // Trims both ends; text made only of white space ends up empty and gives none.
    while (!text.empty() && isSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isSpace(text.back())) {
        text.remove_suffix(1);
    }
    NumberLiteral none;
    if (text.empty()) {
        return none;
    }
    std::string_view body = text;
    bool negative = false;
    // Only one sign is taken: in "+-5" the second sign is not a digit, so no mantissa digit is
    // found and the result is none.
    if (body.front() == '+' || body.front() == '-') {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
    if (body.empty()) {
        return none;
    }

    // The size check requires at least one character after "0x". Plain "0x" falls through to the
    // decimal grammar, which stops at 'x' and rejects it. The decimal field is left at 0 on this
    // path.
    if (allowHex && body.size() > 2 && body[0] == '0' && (body[1] == 'x' || body[1] == 'X')) {
        unsigned long long magnitude = 0;
        bool overflow = false;
        for (const char c : body.substr(2)) {
            const int v = hexValue(c);
            if (v < 0) {
                return none;
            }
            // A magnitude above max>>4 would lose bits when shifted. The loop still runs to the
            // end, so an invalid digit later on gives none rather than out of range.
            if (magnitude > (std::numeric_limits<unsigned long long>::max() >> 4)) {
                overflow = true;
            }
            magnitude = (magnitude << 4) | static_cast<unsigned long long>(v);
        }
        return integerFrom(negative, magnitude, overflow);
    }

    // [digits] [. [digits]] [(e|E) [sign] digits], with at least one mantissa digit.
    std::size_t i = 0;
    // Counts digits on both sides of the point, so "5." and ".5" are accepted while "." alone is
    // not.
    std::size_t mantissaDigits = 0;
    while (i < body.size() && isDigit(body[i])) {
        ++i;
        ++mantissaDigits;
    }
    // When there is no point and no exponent, this equals the whole body length.
    const std::size_t integerDigits = i;
    bool decimal = false;
    if (i < body.size() && body[i] == '.') {
        decimal = true;
        ++i;
        while (i < body.size() && isDigit(body[i])) {
            ++i;
            ++mantissaDigits;
        }
    }
    if (mantissaDigits == 0) {
        return none;
    }
    // An exponent alone also makes a decimal: "1e3" gives kind decimal with value 1000, not an
    // integer.
    if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
        decimal = true;
        ++i;
        if (i < body.size() && (body[i] == '+' || body[i] == '-')) {
            ++i;
        }
        std::size_t exponentDigits = 0;
        while (i < body.size() && isDigit(body[i])) {
            ++i;
            ++exponentDigits;
        }
        if (exponentDigits == 0) {
            return none;
        }
    }
    // Any character left over, such as "12abc" stopping at 'a', rejects the whole text.
    if (i != body.size()) {
        return none;
    }

    if (!decimal) {
        unsigned long long magnitude = 0;
        bool overflow = false;
        for (std::size_t k = 0; k < integerDigits; ++k) {
            const auto digit = static_cast<unsigned long long>(body[k] - '0');
            // Checks whether magnitude*10+digit would pass the unsigned maximum before computing
            // it. On overflow it stops, and integerFrom reports integerOutOfRange.
            if (magnitude > (std::numeric_limits<unsigned long long>::max() - digit) / 10) {
                overflow = true;
                break;
            }
            magnitude = magnitude * 10 + digit;
        }
        NumberLiteral result = integerFrom(negative, magnitude, overflow);
        // The same digits as a decimal, for readers that take either kind.
        double approx = std::numeric_limits<double>::quiet_NaN();
        // On failure from_chars leaves approx unchanged, so digits beyond the double range keep
        // NaN. "99999999999999999999" gives integerOutOfRange with decimal about 1e20.
        std::from_chars(body.data(), body.data() + integerDigits, approx);
        result.decimal = negative ? -approx : approx;
        return result;
    }

    // from_chars: independent of the process locale, which a Qt host sets from the user's.
    double value = 0.0;
    // The sign was already removed, so from_chars sees only the unsigned body. An out-of-range
    // value such as "1e400", or text only partly consumed, gives none.
    const auto [end, error] = std::from_chars(body.data(), body.data() + body.size(), value);
    if (error != std::errc() || end != body.data() + body.size() || !std::isfinite(value)) {
        return none;
    }
    // Negating after parsing keeps the sign on zero: "-0.0" gives -0.0.
    if (negative) {
        value = -value;
    }
    NumberLiteral result;
    result.kind = NumberLiteral::Kind::decimal;
    result.decimal = value;
    return result;
}
