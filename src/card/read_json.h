#pragma once
// The ways of reading a key of a record's object. Every failure is a CardError whose
// path is the key (or "key[i]..." for list elements), relative to the object read.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "card/card_error.h"
#include "card/json.h"

namespace cardread {

// The member's value, or nullptr when it is missing or null.
const Json* member(const Json& object, const char* key);

// Throws unless value is an object (path "$").
void requireObject(const Json& value);

// text: a string; missing/null gives def.
std::string text(const Json& object, const char* key, const char* def = "");
// number, integer / decimal (handleNum); missing, null or no number gives def.
std::int64_t integer(const Json& object, const char* key, std::int64_t def);
std::optional<std::int64_t> optionalInteger(const Json& object, const char* key);
double decimal(const Json& object, const char* key, double def);
// strict integer: a JSON integer only.
std::int64_t strictInteger(const Json& object, const char* key, std::int64_t def);
std::optional<std::int64_t> optionalStrictInteger(const Json& object, const char* key);
// object: nullptr when missing/null.
const Json* object(const Json& object, const char* key);
// list: nullptr when missing/null (an empty list).
const Json* list(const Json& object, const char* key);

// Reads each element of a JSON array as an object, in order.
template <typename T, typename ReadOne>
std::vector<T> readObjects(const Json& array, ReadOne readOne) {
    std::vector<T> items;
    items.reserve(array.size());
    for (std::size_t i = 0; i < array.size(); ++i) {
        const Json& element = array[i];
        if (!element.is_object()) {
            throw CardError::expected("", "an object", element).prefixed(i);
        }
        try {
            items.push_back(readOne(element));
        } catch (const CardError& error) {
            throw error.prefixed(i);
        }
    }
    return items;
}

// The list under key read element by element as objects (missing/null: empty).
template <typename T, typename ReadOne>
std::vector<T> objectList(const Json& object, const char* key, ReadOne readOne) {
    const Json* array = list(object, key);
    if (!array) {
        return {};
    }
    try {
        return readObjects<T>(*array, readOne);
    } catch (const CardError& error) {
        throw error.prefixed(key);
    }
}

} // namespace cardread
