/*
 * Reads the palette, template-list and saved-card documents from JSON with strict shape checks,
 * and writes an entry back. Each fromJson first requires an object, then reads string-or-null
 * members through optionalText and nested lists through readChildren. readChildren requires
 * children to be an array of objects and prefixes an element's error with its position, so a
 * failure names a path such as children[1].children[0].icon. Any break of these rules throws
 * InputReadError and rejects the whole document.
 */
#include "editor/document/input_bean.h"

#include "card/card_error.h"

namespace {

void requireObject(const Json& value, const std::string& where) {
    if (!value.is_object()) {
        throw InputReadError(where + ": expected an object, got " + describeJson(value));
    }
}

// A string member, null or missing; anything else spoils the whole document.
std::optional<std::string> optionalText(const Json& object, const char* key) {
    const auto it = object.find(key);
    // A null member counts as absent, so the nulls toJson writes read back as nullopt.
    if (it == object.end() || it->is_null()) {
        return std::nullopt;
    }
    if (!it->is_string()) {
        throw InputReadError(std::string(key) + ": expected a string or null, got " +
                             describeJson(*it));
    }
    return it->get<std::string>();
}

// The "children" member: missing gives nothing, otherwise an array of objects.
const Json* childrenOf(const Json& object) {
    const auto it = object.find("children");
    if (it == object.end()) {
        return nullptr;
    }
    if (!it->is_array()) {
        throw InputReadError("children: expected an array, got " + describeJson(*it));
    }
    // Every element is checked before any is read, so a non-object anywhere fails before entries
    // are built.
    for (std::size_t i = 0; i < it->size(); ++i) {
        requireObject((*it)[i], "children[" + std::to_string(i) + "]");
    }
    return &*it;
}

template <typename T> std::vector<T> readChildren(const Json& object) {
    std::vector<T> out;
    if (const Json* children = childrenOf(object)) {
        out.reserve(children->size());
        for (std::size_t i = 0; i < children->size(); ++i) {
            try {
                // An inner error gets this element's position prefixed; nested lists build the
                // path outward, one level per catch.
                out.push_back(T::fromJson((*children)[i]));
            } catch (const InputReadError& e) {
                throw InputReadError("children[" + std::to_string(i) + "]." + e.what());
            }
        }
    }
    return out;
}

} // namespace

InputChild InputChild::fromJson(const Json& object) {
    requireObject(object, "entry");
    InputChild child;
    child.type = optionalText(object, "type");
    child.icon = optionalText(object, "icon");
    child.text = optionalText(object, "text");
    child.file = optionalText(object, "file");
    child.id = optionalText(object, "id");
    child.data = optionalText(object, "data");
    return child;
}

Json InputChild::toJson() const {
    // Absent values become JSON null, matching the null that optionalText accepts when reading.
    auto orNull = [](const std::optional<std::string>& v) { return v ? Json(*v) : Json(); };
    Json out = Json::object();
    out["type"] = orNull(type);
    out["text"] = orNull(text);
    out["icon"] = orNull(icon);
    out["file"] = orNull(file);
    // id and data are left out, rather than written as null, when they are absent.
    if (id) {
        out["id"] = *id;
    }
    if (data) {
        out["data"] = *data;
    }
    return out;
}

InputItem InputItem::fromJson(const Json& object) {
    requireObject(object, "group");
    InputItem item;
    optionalText(object, "type"); // checked, then dropped
    item.icon = optionalText(object, "icon");
    item.text = optionalText(object, "text");
    item.children = readChildren<InputChild>(object);
    return item;
}

InputType InputType::fromJson(const Json& object) {
    requireObject(object, "document");
    InputType doc;
    optionalText(object, "type"); // checked, then dropped
    optionalText(object, "text");
    doc.children = readChildren<InputItem>(object);
    return doc;
}

// Reads a flat list of entries, as the saved-cards document holds, with no group level.
std::vector<InputChild> inputChildrenOf(const Json& object) {
    requireObject(object, "document");
    return readChildren<InputChild>(object);
}
