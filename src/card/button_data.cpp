/*
 * Reads and writes the JSON of a "button" node's param. ButtonData::fromJson reads the "list"
 * entries through ButtonDetailData::fromJson, which reads "event" through ClickEvent::fromJson.
 * Each of the three uses a FieldReader bound to its record in the card format tables, so keys and
 * defaults come from there. Every fromJson first requires an object and returns the struct's
 * defaults for an empty one. That is why an empty entry keeps event absent, while an entry without
 * "event" still gets an empty ClickEvent. The toJson methods write the members back, and
 * ButtonDetailData leaves "event" out when it has none.
 */
#include "card/button_data.h"

#include "card/card_format.h"

// The method is read as text, defaulting as the ClickEvent record says. param is replaced only
// when read.object yields a pointer; otherwise it keeps its default empty object.
ClickEvent ClickEvent::fromJson(const Json& object) {
    cardread::requireObject(object);
    ClickEvent event;
    if (object.empty()) {
        return event;
    }
    // The reader resolves the "ClickEvent" record by name. A member name that is missing there, or
    // is read a different way, throws logic_error, not CardError.
    const cardformat::FieldReader read(object, "ClickEvent");
    event.method = read.text("method");
    if (const Json* param = read.object("param")) {
        event.param = *param;
    }
    return event;
}

Json ClickEvent::toJson() const {
    return Json{{"method", method}, {"param", param}};
}

ButtonDetailData ButtonDetailData::fromJson(const Json& object) {
    cardread::requireObject(object);
    ButtonDetailData detail;
    if (object.empty()) {
        // An empty entry has no click event at all.
        return detail;
    }
    const cardformat::FieldReader read(object, "ButtonDetailData");
    detail.type = read.integer("type");
    detail.text = read.text("text");
    // This is null when "event" is absent. The empty object handed on then yields a present event
    // with an empty method and an empty param, unlike the empty-entry case above.
    const Json* event = read.recordObject("event");
    try {
        detail.event = ClickEvent::fromJson(event ? *event : Json::object());
    } catch (const CardError& error) {
        throw error.prefixed("event");
    }
    // The table's default of 1 applies when "enable" is missing.
    detail.enable = read.integer("enable");
    return detail;
}

std::vector<ButtonDetailData> ButtonDetailData::fromJsonList(const Json& list) {
    return cardread::readObjects<ButtonDetailData>(list, &ButtonDetailData::fromJson);
}

Json ButtonDetailData::toJson() const {
    Json json{{"type", type}, {"text", text}, {"enable", enable}};
    // Only written when present, and an entry read from an empty object has none. Re-reading that
    // output gives an entry with an empty event, because the written object is no longer empty.
    if (event) {
        json["event"] = event->toJson();
    }
    return json;
}

ButtonData ButtonData::fromJson(const Json& object) {
    cardread::requireObject(object);
    ButtonData data;
    if (object.empty()) {
        return data;
    }
    const cardformat::FieldReader read(object, "ButtonData");
    // recordList applies fromJson to each element of "list".
    data.list = read.recordList<ButtonDetailData>("list", &ButtonDetailData::fromJson);
    return data;
}

Json ButtonData::toJson() const {
    Json items = Json::array();
    for (const auto& item : list) {
        items.push_back(item.toJson());
    }
    return Json{{"list", std::move(items)}};
}
