#pragma once

#include "card/json.h"

// Base of every node's data record. Records are mutable: the choice controls write the
// reader's input back into them (a radio item's value, a drop-down's select, an input's
// text) and later isDataEmpty()/toJson() see it.
struct WidgetNodeData {
    virtual ~WidgetNodeData() = default;
    // A new JSON object with the record's members in their fixed order; absent
    // optional members are written as null unless the record says otherwise.
    virtual Json toJson() const = 0;
};
