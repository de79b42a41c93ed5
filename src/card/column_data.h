#pragma once

#include <memory>
#include <vector>

#include "card/widget_node_data.h"

// Not read from JSON: built on request from a column's children, in order, skipping
// children without a record.
struct ColumnData final : WidgetNodeData {
    std::vector<std::shared_ptr<WidgetNodeData>> list;

    Json toJson() const override;
};
