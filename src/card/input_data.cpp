#include "card/input_data.h"

#include "card/read_json.h"

InputData InputData::fromJson(const Json& object) {
    cardread::requireObject(object);
    InputData data;
    if (object.empty()) {
        return data;
    }
    data.text = cardread::text(object, "text");
    data.hint = cardread::text(object, "hint", "请输入...");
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
    data.hint = cardread::text(object, "hint", "请选择");
    if (const Json* items = cardread::list(object, "list")) {
        data.list.reserve(items->size());
        for (const Json& item : *items) {
            data.list.push_back(item.is_string() ? item.get<std::string>() : dumpCompact(item));
        }
    }
    data.select = cardread::integer(object, "select", 0);
    return data;
}

Json DropdownData::toJson() const {
    return Json{{"hint", hint}, {"list", list}, {"select", select}};
}
