#pragma once
// Records of the component palette, the reference-template list and the saved cards.

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "card/json.h"

// A palette, template list or saved-cards document that breaks the reading rules.
class InputReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One entry: a palette component, a reference template or a saved card.
struct InputChild {
    std::optional<std::string> type;
    std::optional<std::string> icon;
    std::optional<std::string> text;
    // Palette: a file under assets/json/child; templates: a file under assets/json;
    // saved cards: the card's own compact JSON text.
    std::optional<std::string> file;
    // Saved cards only: a stable identity, so the card being edited finds its own entry
    // after others were deleted or copied. Entries of earlier versions have none.
    std::optional<std::string> id;
    // Saved cards only: the card's data sets, their text as written; absent without data.
    std::optional<std::string> data;

    static InputChild fromJson(const Json& object);
    // {"type", "text", "icon", "file"} in this order, null where absent, then "id" and
    // "data" when the entry has them.
    Json toJson() const;
};

// One palette group.
struct InputItem {
    std::optional<std::string> icon;
    std::optional<std::string> text;
    std::vector<InputChild> children;

    static InputItem fromJson(const Json& object);
};

// The whole palette document.
struct InputType {
    std::vector<InputItem> children;

    static InputType fromJson(const Json& object);
};

// Each element of the "children" member of `object` read with `read`; a missing member
// gives an empty list.
std::vector<InputChild> inputChildrenOf(const Json& object);
