/*
 * Reads and writes the JSON of a radio group: RadioData holds a list of RadioDetail, and each
 * detail's "type" picks one of four RadioTypeData records through create. Every fromJson first
 * requires an object and returns defaults for an empty one. Otherwise it reads keys through a
 * FieldReader named after the record. Errors raised while building the typed record get "data"
 * prefixed to their path. Each toJson writes the same keys back, with null standing for absent
 * optionals and missing records.
 */
#include "card/radio_data.h"

#include <algorithm>

#include "card/card_format.h"
#include "card/diagnostics.h"

namespace {

// Absent values are written as an explicit null, so the key is always present in the output.
Json optionalInt(const std::optional<std::int64_t>& value) {
    return value ? Json(*value) : Json(nullptr);
}

} // namespace

// kNothing lets a missing "data" still build a record of the chosen type, with every field at the
// reader's default. An unknown type does not throw: it writes one diagnostic line and returns
// nullptr, so the detail's data stays null.
std::shared_ptr<RadioTypeData> RadioTypeData::create(std::int64_t type, const Json* data) {
    static const Json kNothing = Json::object();
    const cardformat::FieldReader read(data ? *data : kNothing, "RadioItemData");
    switch (type) {
    case 0: {
        auto record = std::make_shared<CommonRadioTypeData>();
        record->text = read.text("text");
        return record;
    }
    case 1: {
        auto record = std::make_shared<ImageRadioTypeData>();
        record->text = read.text("text");
        record->image = read.text("image");
        return record;
    }
    case 2: {
        auto record = std::make_shared<PkRadioTypeData>();
        record->text = read.text("text");
        record->select = read.optionalInteger("select");
        record->total = read.optionalInteger("total");
        return record;
    }
    case 3: {
        auto record = std::make_shared<PkImageRadioTypeData>();
        record->text = read.text("text");
        record->image = read.text("image");
        record->select = read.optionalInteger("select");
        record->total = read.optionalInteger("total");
        return record;
    }
    default:
        diagnosticLine("Radio type:" + std::to_string(type) + "    can not find");
        return nullptr;
    }
}

Json CommonRadioTypeData::toJson() const {
    return Json{{"text", text}};
}

Json ImageRadioTypeData::toJson() const {
    return Json{{"text", text}, {"image", image}};
}

Json PkRadioTypeData::toJson() const {
    return Json{{"text", text}, {"select", optionalInt(select)}, {"total", optionalInt(total)}};
}

Json PkImageRadioTypeData::toJson() const {
    return Json{{"text", text},
                {"select", optionalInt(select)},
                {"total", optionalInt(total)},
                {"image", image}};
}

// An empty object returns before anything is read, so data stays null. An object that has other
// keys but no "data" gets a type-0 record instead, built from kNothing.
RadioDetail RadioDetail::fromJson(const Json& object) {
    cardread::requireObject(object);
    RadioDetail detail;
    if (object.empty()) {
        return detail;
    }
    const cardformat::FieldReader read(object, "RadioDetail");
    detail.pre = read.text("pre");
    detail.value = read.integer("value");
    detail.type = read.integer("type");
    // The type must be read first, because it decides which record create builds from this member.
    const Json* data = read.recordObject("data");
    try {
        detail.data = RadioTypeData::create(detail.type, data);
    } catch (const CardError& error) {
        throw error.prefixed("data");
    }
    if (const Json* external = read.object("external")) {
        detail.external = *external;
    }
    return detail;
}

std::vector<RadioDetail> RadioDetail::fromJsonList(const Json& list) {
    return cardread::readObjects<RadioDetail>(list, &RadioDetail::fromJson);
}

Json RadioDetail::toJson() const {
    Json json{{"pre", pre},
              {"value", value},
              {"type", type},
              {"data", data ? data->toJson() : Json(nullptr)}};
    // "external" is written only when it was present on input, so a round trip does not add the
    // key.
    if (external) {
        json["external"] = *external;
    }
    return json;
}

// Example: max 3 with two items gives 2, so the group type applies. With max 1 and any items it
// gives 1, which is single. An empty list gives 0.
std::int64_t RadioData::maxSelect() const {
    return std::min<std::int64_t>(max, static_cast<std::int64_t>(list.size()));
}

// True for an empty list as well, since no item can have value 1.
bool RadioData::noneSelected() const {
    return std::none_of(list.begin(), list.end(),
                        [](const RadioDetail& item) { return item.value == 1; });
}

RadioData RadioData::fromJson(const Json& object) {
    cardread::requireObject(object);
    RadioData data;
    if (object.empty()) {
        return data;
    }
    const cardformat::FieldReader read(object, "RadioData");
    data.max = read.integer("max");
    data.layout = read.strictInteger("layout");
    data.enable = read.integer("enable");
    // Items keep the order of the JSON array; each one goes through RadioDetail::fromJson.
    data.list = read.recordList<RadioDetail>("list", &RadioDetail::fromJson);
    return data;
}

Json RadioData::toJson() const {
    Json items = Json::array();
    for (const auto& item : list) {
        items.push_back(item.toJson());
    }
    // Writes the four keys read by fromJson, with each item serialized in list order.
    return Json{{"max", max}, {"layout", layout}, {"enable", enable}, {"list", std::move(items)}};
}
