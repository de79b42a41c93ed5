#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "card/widget_node_data.h"

// "title"
struct TitleData final : WidgetNodeData {
    std::string text;

    static TitleData fromJson(const Json& object);
    Json toJson() const override;
};

// "vo_title"
struct VoteTitleData final : WidgetNodeData {
    std::string text;
    std::int64_t type = 0;
    std::int64_t bg = 0;

    static VoteTitleData fromJson(const Json& object);
    Json toJson() const override;
};

// "ic_title" and "ic_bg_tt". The parser's two builders read the keys of their kind
// (fromIconTitle / fromIconBgTitle); the colours are ARGB values held as JSON integers.
struct IconTitleData final : WidgetNodeData {
    std::string text;
    std::string icon;
    std::string type; // "ic_title" or "ic_bg_tt"; not written by toJson
    std::int64_t bg = 0;
    std::int64_t line = 0;
    std::int64_t status = 0;
    std::optional<std::int64_t> textColorHex;
    std::optional<std::int64_t> bgColorHex;

    // "ic_title": reads "text", "icon", "line", "status".
    static IconTitleData fromIconTitle(const Json& object);
    // "ic_bg_tt": reads "text", "icon", "bg", "line", "textColorHex", "bgColorHex".
    static IconTitleData fromIconBgTitle(const Json& object);
    Json toJson() const override;
};
