#pragma once
// Numeric reading shared by the records.

#include <cstdint>
#include <optional>

#include "card/json.h"

// Reads a value as a number of the wanted kind, T = std::int64_t (integer) or double
// (decimal):
//   - a string: "" gives absent; otherwise a number literal (decimal integer, "0x" hex
//     integer, or a decimal fraction with optional exponent; surrounding white space
//     ignored). A literal of the other kind, or no number at all, throws CardError.
//   - a JSON number: returned when of the wanted kind (an integer has neither fraction
//     nor exponent); the other kind throws CardError.
//   - anything else (null, boolean, array, object) gives absent.
// The thrown CardError has the path "$"; callers prefix the key they were reading.
template <typename T> std::optional<T> handleNum(const Json& value);

extern template std::optional<std::int64_t> handleNum<std::int64_t>(const Json& value);
extern template std::optional<double> handleNum<double>(const Json& value);
