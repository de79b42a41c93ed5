#pragma once
// The cards shipped in assets/json: the initial card, the component palette with the
// blocks it appends, and the templates with their data sets. Each reader names the file
// in the ResourceError it throws when the file cannot be read or is not what it must be.

#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "card/json.h"
#include "editor/document/input_bean.h"
#include "editor/document/resources.h"

class ShippedCards {
public:
    // The card the editor starts with (null when the file holds null).
    static Json initialCard();
    // The palette's groups of components.
    static std::vector<InputItem> palette();
    // The text of a palette component's file, exactly as read: a node object, or the card
    // could no longer be rebuilt from its blocks' texts.
    static std::string component(const InputChild& child);
    // The templates of "参考模版".
    static std::vector<InputChild> templates();
    // The card of a template file; null when the file holds null.
    static std::shared_ptr<const Json> templateCard(const QString& file);
    // The text of a template's data sets (the file beside it, NAME.data.json), if it has them.
    static std::optional<std::string> templateData(const QString& file);
};
