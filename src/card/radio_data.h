#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "card/widget_node_data.h"

// What an option of a radio group shows, chosen by the option's "type".
struct RadioTypeData {
    enum class Kind { common = 0, image = 1, pk = 2, pkImage = 3 };

    virtual ~RadioTypeData() = default;
    virtual Kind kind() const = 0;
    virtual Json toJson() const = 0;

    std::string text;

    // The record for an option type (0..3) read from "data" (nullptr: read from nothing);
    // nullptr for any other type, after the "Radio type:" console line.
    static std::shared_ptr<RadioTypeData> create(std::int64_t type, const Json* data);
};

// type 0
struct CommonRadioTypeData final : RadioTypeData {
    Kind kind() const override { return Kind::common; }
    Json toJson() const override;
};

// type 1
struct ImageRadioTypeData final : RadioTypeData {
    std::string image;
    Kind kind() const override { return Kind::image; }
    Json toJson() const override;
};

// type 2: a two-sided vote option
struct PkRadioTypeData final : RadioTypeData {
    std::optional<std::int64_t> select;
    std::optional<std::int64_t> total;
    Kind kind() const override { return Kind::pk; }
    Json toJson() const override;
};

// type 3: a two-sided vote option with a picture
struct PkImageRadioTypeData final : RadioTypeData {
    std::string image;
    std::optional<std::int64_t> select;
    std::optional<std::int64_t> total;
    Kind kind() const override { return Kind::pkImage; }
    Json toJson() const override;
};

// One option of a radio group.
struct RadioDetail {
    std::string pre;
    std::int64_t value = 0; // 1 means selected; views write it back
    std::int64_t type = 0;
    std::shared_ptr<RadioTypeData> data; // may be null
    std::optional<Json> external;        // an object when present

    static RadioDetail fromJson(const Json& object);
    static std::vector<RadioDetail> fromJsonList(const Json& list);
    Json toJson() const;
};

enum class RadioType { single, group };

// "radio"
struct RadioData final : WidgetNodeData {
    std::int64_t max = 1;
    std::int64_t layout = 0;
    std::int64_t enable = 1;
    std::vector<RadioDetail> list;

    // min(max, number of items); 0 without items.
    std::int64_t maxSelect() const;
    RadioType type() const { return maxSelect() == 1 ? RadioType::single : RadioType::group; }
    bool isSingleRadio() const { return type() == RadioType::single; }
    bool hasDetail() const { return !list.empty(); }
    // No item selected (value 1).
    bool noneSelected() const;

    static RadioData fromJson(const Json& object);
    Json toJson() const override;
};
