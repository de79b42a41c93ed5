#include "card/title_data.h"

#include "card/read_json.h"

TitleData TitleData::fromJson(const Json& object) {
    cardread::requireObject(object);
    TitleData data;
    if (object.empty()) {
        return data;
    }
    data.text = cardread::text(object, "text");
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
    data.text = cardread::text(object, "text");
    data.type = cardread::integer(object, "type", 0);
    data.bg = cardread::integer(object, "bg", 0);
    return data;
}

Json VoteTitleData::toJson() const {
    return Json{{"text", text}, {"type", type}, {"bg", bg}};
}

IconTitleData IconTitleData::fromIconTitle(const Json& object) {
    cardread::requireObject(object);
    IconTitleData data;
    data.type = "ic_title";
    if (object.empty()) {
        return data;
    }
    data.text = cardread::text(object, "text");
    data.icon = cardread::text(object, "icon");
    data.line = cardread::strictInteger(object, "line", 0);
    data.status = cardread::strictInteger(object, "status", 0);
    return data;
}

IconTitleData IconTitleData::fromIconBgTitle(const Json& object) {
    cardread::requireObject(object);
    IconTitleData data;
    data.type = "ic_bg_tt";
    if (object.empty()) {
        return data;
    }
    data.text = cardread::text(object, "text");
    data.icon = cardread::text(object, "icon");
    data.bg = cardread::strictInteger(object, "bg", 0);
    data.line = cardread::strictInteger(object, "line", 0);
    data.textColorHex = cardread::optionalStrictInteger(object, "textColorHex");
    data.bgColorHex = cardread::optionalStrictInteger(object, "bgColorHex");
    return data;
}

Json IconTitleData::toJson() const {
    Json json{{"text", text}, {"icon", icon}, {"bg", bg}, {"line", line}, {"status", status}};
    if (textColorHex) {
        json["textColorHex"] = *textColorHex;
    }
    if (bgColorHex) {
        json["bgColorHex"] = *bgColorHex;
    }
    return json;
}
