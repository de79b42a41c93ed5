/*
 * Converts a card map to the root type plus one compact text per child, and back again. fromJson
 * checks the shape, so toJson can always reparse the texts it stored.
 */
#include "editor/dynamic_widget_content.h"

#include "card/card_error.h"
#include "card/json_text.h"

DynamicWidgetContent DynamicWidgetContent::fromJson(const Json& map) {
    if (!map.is_object()) {
        throw DocumentRefused("the card must be a JSON object, got " + describeJson(map));
    }
    DynamicWidgetContent content;
    // An absent type and a null type both leave type empty, and toJson writes it back as null.
    if (const auto type = map.find("type"); type != map.end() && !type->is_null()) {
        if (!type->is_string()) {
            throw DocumentRefused("type: expected a string, got " + describeJson(*type));
        }
        content.type = type->get<std::string>();
    }
    if (const auto children = map.find("children"); children != map.end()) {
        if (!children->is_array()) {
            throw DocumentRefused("children: expected an array, got " + describeJson(*children));
        }
        content.children.reserve(children->size());
        for (std::size_t i = 0; i < children->size(); ++i) {
            const Json& child = (*children)[i];
            if (!child.is_object()) {
                throw DocumentRefused("children[" + std::to_string(i) +
                                      "]: expected an object, got " + describeJson(child));
            }
            // Compact text dumped from a parsed object, so the parseCardText call in toJson
            // reparses it.
            content.children.push_back(dumpCompact(child));
        }
    }
    return content;
}

Json DynamicWidgetContent::toJson() const {
    // Only type and children are rebuilt, so any other root members of the map given to fromJson
    // do not come back.
    Json out = Json::object();
    out["type"] = type ? Json(*type) : Json();
    Json list = Json::array();
    for (const std::string& text : children) {
        list.push_back(parseCardText(text));
    }
    out["children"] = std::move(list);
    return out;
}
