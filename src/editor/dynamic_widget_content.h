#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "card/json.h"

// A card document the editor refuses to hold, with the reason shown to the user.
class DocumentRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The current card as the root's type plus one compact JSON text per root child, the
// form the structural edits work on.
struct DynamicWidgetContent {
    std::optional<std::string> type;
    std::vector<std::string> children;

    // Refuses (DocumentRefused) a root "type" that is not a string and a "children" that
    // is not an array of objects, so the content can always be turned back into a map.
    static DynamicWidgetContent fromJson(const Json& map);
    // {"type", "children"} exactly, children decoded back into objects.
    Json toJson() const;
};
