#include "card/text_data.h"

#include "card/read_json.h"

namespace {

Json optionalText(const std::optional<std::string>& value) {
    return value ? Json(*value) : Json(nullptr);
}

template <typename T> Json listJson(const std::vector<T>& items) {
    Json array = Json::array();
    for (const auto& item : items) {
        array.push_back(item.toJson());
    }
    return array;
}

} // namespace

TextData TextData::fromJson(const Json& object) {
    cardread::requireObject(object);
    TextData data;
    if (object.empty()) {
        return data;
    }
    data.text = cardread::text(object, "text");
    data.line = cardread::integer(object, "line", 0);
    data.type = cardread::integer(object, "type", 0);
    return data;
}

Json TextData::toJson() const {
    return Json{{"text", text}, {"type", type}, {"line", line}};
}

HintTextData HintTextData::fromJson(const Json& object) {
    cardread::requireObject(object);
    HintTextData data;
    if (object.empty()) {
        return data;
    }
    data.title = cardread::text(object, "title");
    data.text = cardread::text(object, "text");
    return data;
}

Json HintTextData::toJson() const {
    return Json{{"title", title}, {"text", text}};
}

TitleTextDetail TitleTextDetail::fromJson(const Json& object) {
    cardread::requireObject(object);
    TitleTextDetail detail;
    if (object.empty()) {
        return detail;
    }
    detail.text = cardread::text(object, "text");
    detail.title = cardread::text(object, "title");
    detail.type = cardread::integer(object, "type", 0);
    return detail;
}

std::vector<TitleTextDetail> TitleTextDetail::fromJsonList(const Json& list) {
    return cardread::readObjects<TitleTextDetail>(list, &TitleTextDetail::fromJson);
}

Json TitleTextDetail::toJson() const {
    return Json{{"text", text}, {"title", title}, {"type", type}};
}

TitleTextData TitleTextData::fromJson(const Json& object) {
    cardread::requireObject(object);
    TitleTextData data;
    if (object.empty()) {
        return data;
    }
    data.list = cardread::objectList<TitleTextDetail>(object, "list", &TitleTextDetail::fromJson);
    return data;
}

Json TitleTextData::toJson() const {
    return Json{{"list", listJson(list)}};
}

TextDetail TextDetail::fromJson(const Json& object) {
    cardread::requireObject(object);
    TextDetail detail;
    if (object.empty()) {
        return detail;
    }
    detail.text = cardread::text(object, "text");
    detail.type = cardread::integer(object, "type", 0);
    return detail;
}

std::vector<TextDetail> TextDetail::fromJsonList(const Json& list) {
    return cardread::readObjects<TextDetail>(list, &TextDetail::fromJson);
}

Json TextDetail::toJson() const {
    return Json{{"text", text}, {"type", type}};
}

MultiTextDetail MultiTextDetail::fromJson(const Json& object) {
    cardread::requireObject(object);
    MultiTextDetail detail;
    if (object.empty()) {
        return detail;
    }
    detail.list = cardread::objectList<TextDetail>(object, "list", &TextDetail::fromJson);
    return detail;
}

std::vector<MultiTextDetail> MultiTextDetail::fromJsonList(const Json& list) {
    return cardread::readObjects<MultiTextDetail>(list, &MultiTextDetail::fromJson);
}

Json MultiTextDetail::toJson() const {
    return Json{{"list", listJson(list)}};
}

MultiTextData MultiTextData::fromJson(const Json& object) {
    cardread::requireObject(object);
    MultiTextData data;
    if (object.empty()) {
        return data;
    }
    data.list = cardread::objectList<MultiTextDetail>(object, "list", &MultiTextDetail::fromJson);
    return data;
}

Json MultiTextData::toJson() const {
    return Json{{"list", listJson(list)}};
}

ContentTextData ContentTextData::fromJson(const Json& object) {
    cardread::requireObject(object);
    ContentTextData data;
    if (object.empty()) {
        return data;
    }
    data.type = cardread::integer(object, "type", 0);
    data.text = cardread::text(object, "text");
    return data;
}

Json ContentTextData::toJson() const {
    return Json{{"text", text}, {"type", type}};
}

VoteTextData VoteTextData::fromJson(const Json& object) {
    cardread::requireObject(object);
    VoteTextData data;
    if (object.empty()) {
        // An empty param leaves pre and image absent (a missing key would give "").
        return data;
    }
    data.total = cardread::integer(object, "total", 0);
    data.ratio = cardread::decimal(object, "ratio", 0.0);
    data.type = cardread::integer(object, "type", 0);
    data.pre = cardread::text(object, "pre");
    data.image = cardread::text(object, "image");
    data.text = cardread::text(object, "text");
    return data;
}

Json VoteTextData::toJson() const {
    return Json{{"total", total},
                {"ratio", ratio},
                {"type", type},
                {"pre", optionalText(pre)},
                {"image", optionalText(image)},
                {"text", text}};
}
