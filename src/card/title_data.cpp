/*
 * Reads the title records from a node's param object and writes them back as JSON. Each builder
 * rejects a non-object first and returns the default record for an empty object. Otherwise it
 * reads its keys through a FieldReader labelled with the record's name. IconTitleData serves two
 * kinds, so each of its builders stamps the kind into type before reading.
 */
#include "card/title_data.h"

#include "card/card_format.h"

TitleData TitleData::fromJson(const Json& object) {
    cardread::requireObject(object);
    TitleData data;
    // An empty object returns before any FieldReader is made, so no key is looked up.
    if (object.empty()) {
        return data;
    }
    const cardformat::FieldReader read(object, "TitleData");
    data.text = read.text("text");
    return data;
}

Json TitleData::toJson() const {
    return Json{{"text", text}};
}

VoteTitleData VoteTitleData::fromJson(const Json& object) {
    cardread::requireObject(object);
    VoteTitleData data;
    if (object.empty()) {
        return data;
    }
    const cardformat::FieldReader read(object, "VoteTitleData");
    data.text = read.text("text");
    data.type = read.integer("type");
    data.bg = read.integer("bg");
    return data;
}

Json VoteTitleData::toJson() const {
    return Json{{"text", text}, {"type", type}, {"bg", bg}};
}

IconTitleData IconTitleData::fromIconTitle(const Json& object) {
    cardread::requireObject(object);
    IconTitleData data;
    // Set before the empty check, so even {} yields a record whose widgetType names the right
    // kind.
    data.type = "ic_title";
    if (object.empty()) {
        return data;
    }
    const cardformat::FieldReader read(object, "IconTitleData");
    data.text = read.text("text");
    data.icon = read.text("icon");
    data.line = read.strictInteger("line");
    data.status = read.strictInteger("status");
    return data;
}

IconTitleData IconTitleData::fromIconBgTitle(const Json& object) {
    cardread::requireObject(object);
    IconTitleData data;
    data.type = "ic_bg_tt";
    if (object.empty()) {
        return data;
    }
    const cardformat::FieldReader read(object, "IconBgTitleData");
    data.text = read.text("text");
    data.icon = read.text("icon");
    data.bg = read.strictInteger("bg");
    data.line = read.strictInteger("line");
    data.textColorHex = read.optionalStrictInteger("textColorHex");
    data.bgColorHex = read.optionalStrictInteger("bgColorHex");
    return data;
}

Json IconTitleData::toJson() const {
    // Writes all five fixed members for both kinds, so an ic_title record still carries bg and an
    // ic_bg_tt record carries status, each 0 by default; type is not written.
    Json json{{"text", text}, {"icon", icon}, {"bg", bg}, {"line", line}, {"status", status}};
    if (textColorHex) {
        json["textColorHex"] = *textColorHex;
    }
    if (bgColorHex) {
        json["bgColorHex"] = *bgColorHex;
    }
    return json;
}
