/*
 * Implements handleNum for its two instantiations, int64 and double, which the header declares
 * extern. A string is parsed by parseNumberLiteral and is accepted only when the literal's kind
 * matches. A JSON number is accepted by its stored kind, and other values yield nothing. Each
 * rejection throws CardError::expected with an empty path.
 */
#include "card/utils.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>

#include "card/card_error.h"
#include "card/number_text.h"

namespace {

// Chosen at compile time from T, it names the wanted kind in the thrown error.
template <typename T> constexpr std::string_view kindName() {
    if constexpr (std::is_same_v<T, double>) {
        return "a decimal number";
    } else {
        return "an integer";
    }
}

} // namespace

template <typename T> std::optional<T> handleNum(const Json& value) {
    static_assert(std::is_same_v<T, std::int64_t> || std::is_same_v<T, double>);
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        if (text.empty()) {
            return std::nullopt;
        }
        const NumberLiteral literal = parseNumberLiteral(text, true);
        if constexpr (std::is_same_v<T, double>) {
            if (literal.kind == NumberLiteral::Kind::decimal) {
                return literal.decimal;
            }
        } else {
            if (literal.kind == NumberLiteral::Kind::integer) {
                return literal.integer;
            }
            // A literal such as "9223372036854775808" gets the range message instead of the kind
            // message.
            if (literal.kind == NumberLiteral::Kind::integerOutOfRange) {
                throw CardError::expected("", "an integer in the 64-bit range", value);
            }
        }
        // Reached for a mismatched or non-numeric string, e.g. "2.5" read as an integer or "0x10"
        // read as a decimal.
        throw CardError::expected("", kindName<T>(), value);
    }
    if (value.is_number()) {
        if constexpr (std::is_same_v<T, double>) {
            // No widening: an integer JSON number such as 3 read as a double falls to the error
            // below, as does a non-finite float.
            if (value.is_number_float()) {
                const double d = value.get<double>();
                if (std::isfinite(d)) {
                    return d;
                }
            }
        } else {
            if (value.is_number_integer()) {
                // Positive values may be stored unsigned. 9223372036854775808 is one past the
                // int64 maximum and throws, while smaller values convert exactly.
                if (value.is_number_unsigned()) {
                    const auto u = value.get<std::uint64_t>();
                    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
                        throw CardError::expected("", "an integer in the 64-bit range", value);
                    }
                    return static_cast<std::int64_t>(u);
                }
                return value.get<std::int64_t>();
            }
        }
        throw CardError::expected("", kindName<T>(), value);
    }
    return std::nullopt;
}

template std::optional<std::int64_t> handleNum<std::int64_t>(const Json& value);
template std::optional<double> handleNum<double>(const Json& value);
