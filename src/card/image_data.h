#pragma once

#include <cstdint>
#include <string>

#include "card/widget_node_data.h"

// "image"
struct ImageData final : WidgetNodeData {
    std::string image;
    std::int64_t type = 0;

    static ImageData fromJson(const Json& object);
    Json toJson() const override;
};

// "g_divider": "height" is the value's text form read as a decimal ("8" and 8 give 8.0).
struct GapDividerData final : WidgetNodeData {
    double height = 8.5;

    static GapDividerData fromJson(const Json& object);
    Json toJson() const override;
};
