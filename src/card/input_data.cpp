/*
 * Reads and writes the records of input and dropdown widgets. An empty object keeps the defaults,
 * such as the hint texts, and fields are otherwise read through a FieldReader named after the
 * record.
 */
#include "card/input_data.h"

#include "card/card_format.h"

InputData InputData::fromJson(const Json& object) {
    cardread::requireObject(object);
    InputData data;
    if (object.empty()) {
        return data;
    }
    const cardformat::FieldReader read(object, "InputData");
    data.text = read.text("text");
    data.hint = read.text("hint");
    return data;
}

Json InputData::toJson() const {
    return Json{{"text", text}, {"hint", hint}};
}

DropdownData DropdownData::fromJson(const Json& object) {
    cardread::requireObject(object);
    DropdownData data;
    if (object.empty()) {
        return data;
    }
    const cardformat::FieldReader read(object, "DropdownData");
    data.hint = read.text("hint");
    if (const Json* items = read.list("list")) {
        data.list.reserve(items->size());
        // Elements need not be strings: ["a", 2, null] gives "a", "2" and "null", so toJson writes
        // all of them back as strings.
        for (const Json& item : *items) {
            data.list.push_back(item.is_string() ? item.get<std::string>() : dumpCompact(item));
        }
    }
    data.select = read.integer("select");
    return data;
}

Json DropdownData::toJson() const {
    return Json{{"hint", hint}, {"list", list}, {"select", select}};
}
