/*
 * Declares the records behind the text-style node kinds. Each record derives from WidgetNodeData,
 * is built from a param object by a static fromJson and is written back by toJson. The list kinds
 * nest row and cell records that are not nodes themselves: tit_text holds rows, and mul_text holds
 * rows of cells. Each nested record also has fromJsonList, which reads a whole JSON list of them.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "card/widget_node_data.h"

// "text"
struct TextData final : WidgetNodeData {
    std::string text;
    std::int64_t line = 0;
    std::int64_t type = 0;

    static TextData fromJson(const Json& object);
    Json toJson() const override;
};

// "hin_text"
struct HintTextData final : WidgetNodeData {
    std::string title;
    std::string text;

    static HintTextData fromJson(const Json& object);
    Json toJson() const override;
};

// One row of a "tit_text" list.
struct TitleTextDetail {
    std::string text;
    std::string title;
    std::int64_t type = 0;

    static TitleTextDetail fromJson(const Json& object);
    static std::vector<TitleTextDetail> fromJsonList(const Json& list);
    // Non-virtual, since the detail records do not derive from WidgetNodeData.
    Json toJson() const;
};

// "tit_text"
struct TitleTextData final : WidgetNodeData {
    std::vector<TitleTextDetail> list;

    static TitleTextData fromJson(const Json& object);
    Json toJson() const override;
};

// One cell of a "mul_text" row.
struct TextDetail {
    std::string text;
    std::int64_t type = 0;

    static TextDetail fromJson(const Json& object);
    static std::vector<TextDetail> fromJsonList(const Json& list);
    Json toJson() const;
};

// One row of a "mul_text".
struct MultiTextDetail {
    // Two levels deep: MultiTextData.list holds the rows, and each row's list holds its cells.
    std::vector<TextDetail> list;

    static MultiTextDetail fromJson(const Json& object);
    static std::vector<MultiTextDetail> fromJsonList(const Json& list);
    Json toJson() const;
};

// "mul_text"
struct MultiTextData final : WidgetNodeData {
    std::vector<MultiTextDetail> list;

    static MultiTextData fromJson(const Json& object);
    Json toJson() const override;
};

// "con_text"
struct ContentTextData final : WidgetNodeData {
    std::int64_t type = 0;
    std::string text;

    static ContentTextData fromJson(const Json& object);
    Json toJson() const override;
};

// "vo_text". An empty param leaves pre and image absent; a missing key gives "".
struct VoteTextData final : WidgetNodeData {
    std::int64_t total = 0;
    double ratio = 0.0;
    std::int64_t type = 0;
    // Optional, unlike text, so a record can tell an absent pre or image apart from an empty
    // string.
    std::optional<std::string> pre;
    std::optional<std::string> image;
    std::string text;

    static VoteTextData fromJson(const Json& object);
    Json toJson() const override;
};
