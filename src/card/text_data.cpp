/*
 * Converts the text records between JSON and their structs. Each fromJson first requires an
 * object, then returns the struct's defaults when the object is empty. Otherwise it reads keys
 * through a FieldReader named after the record, and nested lists through recordList with the
 * element type's own fromJson. Each toJson writes the same keys back, using listJson for nested
 * lists and null for absent optionals.
 */
#include "card/text_data.h"

#include "card/card_format.h"

namespace {

// An absent optional becomes JSON null rather than a missing key.
Json optionalText(const std::optional<std::string>& value) {
    return value ? Json(*value) : Json(nullptr);
}

// Serializes each item through its own toJson, keeping order; an empty vector gives [].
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
    // An empty object returns before a FieldReader is built, so every field keeps its in-struct
    // default.
    if (object.empty()) {
        return data;
    }
    const cardformat::FieldReader read(object, "TextData");
    data.text = read.text("text");
    data.line = read.integer("line");
    data.type = read.integer("type");
    return data;
}

Json TextData::toJson() const {
    return Json{{"text", text}, {"type", type}, {"line", line}};
}

// Same shape as TextData: an empty object gives defaults, otherwise title and text are read as
// strings.
HintTextData HintTextData::fromJson(const Json& object) {
    cardread::requireObject(object);
    HintTextData data;
    if (object.empty()) {
        return data;
    }
    const cardformat::FieldReader read(object, "HintTextData");
    data.title = read.text("title");
    data.text = read.text("text");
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
    const cardformat::FieldReader read(object, "TitleTextDetail");
    detail.text = read.text("text");
    detail.title = read.text("title");
    detail.type = read.integer("type");
    return detail;
}

// Every element must be an object. Errors inside an element are prefixed with its index, so a bad
// "text" in the third element reads "[2].text" in the path.
std::vector<TitleTextDetail> TitleTextDetail::fromJsonList(const Json& list) {
    return cardread::readObjects<TitleTextDetail>(list, &TitleTextDetail::fromJson);
}

Json TitleTextDetail::toJson() const {
    return Json{{"text", text}, {"title", title}, {"type", type}};
}

// The only key read is "list", each element going through TitleTextDetail::fromJson.
TitleTextData TitleTextData::fromJson(const Json& object) {
    cardread::requireObject(object);
    TitleTextData data;
    if (object.empty()) {
        return data;
    }
    const cardformat::FieldReader read(object, "TitleTextData");
    data.list = read.recordList<TitleTextDetail>("list", &TitleTextDetail::fromJson);
    return data;
}

Json TitleTextData::toJson() const {
    return Json{{"list", listJson(list)}};
}

// The element type of MultiTextDetail's list; it is read with the same empty-object rule as the
// records above.
TextDetail TextDetail::fromJson(const Json& object) {
    cardread::requireObject(object);
    TextDetail detail;
    if (object.empty()) {
        return detail;
    }
    const cardformat::FieldReader read(object, "TextDetail");
    detail.text = read.text("text");
    detail.type = read.integer("type");
    return detail;
}

std::vector<TextDetail> TextDetail::fromJsonList(const Json& list) {
    return cardread::readObjects<TextDetail>(list, &TextDetail::fromJson);
}

Json TextDetail::toJson() const {
    return Json{{"text", text}, {"type", type}};
}

// Two levels of nesting: MultiTextData holds MultiTextDetail items, and each of those holds
// TextDetail items, each read by its own fromJson.
MultiTextDetail MultiTextDetail::fromJson(const Json& object) {
    cardread::requireObject(object);
    MultiTextDetail detail;
    if (object.empty()) {
        return detail;
    }
    const cardformat::FieldReader read(object, "MultiTextDetail");
    detail.list = read.recordList<TextDetail>("list", &TextDetail::fromJson);
    return detail;
}

std::vector<MultiTextDetail> MultiTextDetail::fromJsonList(const Json& list) {
    return cardread::readObjects<MultiTextDetail>(list, &MultiTextDetail::fromJson);
}

Json MultiTextDetail::toJson() const {
    return Json{{"list", listJson(list)}};
}

// Reads only "list"; each element must be an object, read through MultiTextDetail::fromJson.
MultiTextData MultiTextData::fromJson(const Json& object) {
    cardread::requireObject(object);
    MultiTextData data;
    if (object.empty()) {
        return data;
    }
    const cardformat::FieldReader read(object, "MultiTextData");
    data.list = read.recordList<MultiTextDetail>("list", &MultiTextDetail::fromJson);
    return data;
}

Json MultiTextData::toJson() const {
    return Json{{"list", listJson(list)}};
}

// Reads "type" before "text", but the two reads are independent, so the order has no effect on the
// result.
ContentTextData ContentTextData::fromJson(const Json& object) {
    cardread::requireObject(object);
    ContentTextData data;
    if (object.empty()) {
        return data;
    }
    const cardformat::FieldReader read(object, "ContentTextData");
    data.type = read.integer("type");
    data.text = read.text("text");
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
    const cardformat::FieldReader read(object, "VoteTextData");
    data.total = read.integer("total");
    // The ratio goes through the decimal reader, so it accepts the number forms handleNum takes
    // for a double.
    data.ratio = read.decimal("ratio");
    data.type = read.integer("type");
    // Assigning the read string sets pre and image even when the key is missing. {"total":1}
    // therefore gives pre "" (present), while {} leaves both absent.
    data.pre = read.text("pre");
    data.image = read.text("image");
    data.text = read.text("text");
    return data;
}

// pre and image come out as null only when they were absent, which happens only after reading an
// empty object.
Json VoteTextData::toJson() const {
    return Json{{"total", total},
                {"ratio", ratio},
                {"type", type},
                {"pre", optionalText(pre)},
                {"image", optionalText(image)},
                {"text", text}};
}
