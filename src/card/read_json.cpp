/*
 * Readers for one key of a JSON object. member treats a missing key and a JSON null alike, so
 * every reader returns its default or nullptr for both. A value of the wrong JSON kind throws
 * CardError with the key as its path. Numeric readers delegate conversion to handleNum and prefix
 * its errors with the key, so callers see "key" rather than a bare value error.
 */
#include "card/read_json.h"

#include <limits>

#include "card/utils.h"

namespace cardread {

// A null member counts as missing, which is what lets "key": null fall back to the default
// everywhere.
const Json* member(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return nullptr;
    }
    return &*it;
}

void requireObject(const Json& value) {
    if (!value.is_object()) {
        // The empty path refers to the value itself; keys and indices are prefixed by callers as
        // the error travels up.
        throw CardError::expected("", "an object", value);
    }
}

std::string text(const Json& object, const char* key, const char* def) {
    const Json* value = member(object, key);
    if (!value) {
        return def;
    }
    if (!value->is_string()) {
        throw CardError::expected(key, "a string", *value);
    }
    return value->get<std::string>();
}

// A nullopt from handleNum passes through unchanged, and a CardError from it is re-thrown with the
// key in front.
std::optional<std::int64_t> optionalInteger(const Json& object, const char* key) {
    const Json* value = member(object, key);
    if (!value) {
        return std::nullopt;
    }
    try {
        return handleNum<std::int64_t>(*value);
    } catch (const CardError& error) {
        throw error.prefixed(key);
    }
}

// The default applies for a missing key, a null, or a value handleNum yields no number for.
std::int64_t integer(const Json& object, const char* key, std::int64_t def) {
    return optionalInteger(object, key).value_or(def);
}

double decimal(const Json& object, const char* key, double def) {
    const Json* value = member(object, key);
    if (!value) {
        return def;
    }
    try {
        return handleNum<double>(*value).value_or(def);
    } catch (const CardError& error) {
        throw error.prefixed(key);
    }
}

// Accepts only JSON integers: 3.0 or "3" throw here, unlike with integer().
std::optional<std::int64_t> optionalStrictInteger(const Json& object, const char* key) {
    const Json* value = member(object, key);
    if (!value) {
        return std::nullopt;
    }
    if (!value->is_number_integer()) {
        throw CardError::expected(key, "an integer", *value);
    }
    // An unsigned value above the int64 maximum, such as 9223372036854775808, throws instead of
    // being read back through get<std::int64_t>.
    if (value->is_number_unsigned() &&
        value->get<std::uint64_t>() >
            static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        throw CardError::expected(key, "an integer in the 64-bit range", *value);
    }
    return value->get<std::int64_t>();
}

std::int64_t strictInteger(const Json& object, const char* key, std::int64_t def) {
    return optionalStrictInteger(object, key).value_or(def);
}

// A non-null member of the wrong kind throws; a missing or null one gives nullptr for the caller
// to test.
const Json* object(const Json& object, const char* key) {
    const Json* value = member(object, key);
    if (value && !value->is_object()) {
        throw CardError::expected(key, "an object", *value);
    }
    return value;
}

const Json* list(const Json& object, const char* key) {
    const Json* value = member(object, key);
    if (value && !value->is_array()) {
        throw CardError::expected(key, "an array", *value);
    }
    return value;
}

} // namespace cardread
