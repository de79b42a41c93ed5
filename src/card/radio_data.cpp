#include "card/radio_data.h"

#include <algorithm>

#include "card/diagnostics.h"
#include "card/read_json.h"

namespace {

Json optionalInt(const std::optional<std::int64_t>& value) {
    return value ? Json(*value) : Json(nullptr);
}

} // namespace

std::shared_ptr<RadioTypeData> RadioTypeData::create(std::int64_t type, const Json* data) {
    static const Json kNothing = Json::object();
    const Json& object = data ? *data : kNothing;
    switch (type) {
    case 0: {
        auto record = std::make_shared<CommonRadioTypeData>();
        record->text = cardread::text(object, "text");
        return record;
    }
    case 1: {
        auto record = std::make_shared<ImageRadioTypeData>();
        record->text = cardread::text(object, "text");
        record->image = cardread::text(object, "image");
        return record;
    }
    case 2: {
        auto record = std::make_shared<PkRadioTypeData>();
        record->text = cardread::text(object, "text");
        record->select = cardread::optionalInteger(object, "select");
        record->total = cardread::optionalInteger(object, "total");
        return record;
    }
    case 3: {
        auto record = std::make_shared<PkImageRadioTypeData>();
        record->text = cardread::text(object, "text");
        record->image = cardread::text(object, "image");
        record->select = cardread::optionalInteger(object, "select");
        record->total = cardread::optionalInteger(object, "total");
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

RadioDetail RadioDetail::fromJson(const Json& object) {
    cardread::requireObject(object);
    RadioDetail detail;
    if (object.empty()) {
        return detail;
    }
    detail.pre = cardread::text(object, "pre");
    detail.value = cardread::integer(object, "value", 0);
    detail.type = cardread::integer(object, "type", 0);
    const Json* data = cardread::object(object, "data");
    try {
        detail.data = RadioTypeData::create(detail.type, data);
    } catch (const CardError& error) {
        throw error.prefixed("data");
    }
    if (const Json* external = cardread::object(object, "external")) {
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
    if (external) {
        json["external"] = *external;
    }
    return json;
}

std::int64_t RadioData::maxSelect() const {
    return std::min<std::int64_t>(max, static_cast<std::int64_t>(list.size()));
}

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
    data.max = cardread::integer(object, "max", 1);
    data.layout = cardread::strictInteger(object, "layout", 0);
    data.enable = cardread::integer(object, "enable", 1);
    data.list = cardread::objectList<RadioDetail>(object, "list", &RadioDetail::fromJson);
    return data;
}

Json RadioData::toJson() const {
    Json items = Json::array();
    for (const auto& item : list) {
        items.push_back(item.toJson());
    }
    return Json{{"max", max}, {"layout", layout}, {"enable", enable}, {"list", std::move(items)}};
}
