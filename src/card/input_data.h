#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "card/widget_node_data.h"

// "input"; views write the typed text back into text.
struct InputData final : WidgetNodeData {
    std::string text;
    std::string hint = "请输入...";

    static InputData fromJson(const Json& object);
    Json toJson() const override;
};

// "dropdown"; views write the chosen index back into select.
struct DropdownData final : WidgetNodeData {
    std::string hint = "请选择";
    std::vector<std::string> list; // non-string elements are kept as their JSON text
    std::int64_t select = 0;

    static DropdownData fromJson(const Json& object);
    Json toJson() const override;
};
