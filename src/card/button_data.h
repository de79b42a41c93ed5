#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "card/widget_node_data.h"

// What a press asks the host to do.
struct ClickEvent {
    std::string method;
    Json param = Json::object(); // always an object

    static ClickEvent fromJson(const Json& object);
    Json toJson() const;
};

// One button of a "button" row. An empty entry object has no click event at all; an
// entry without "event" has an empty one.
struct ButtonDetailData {
    std::int64_t type = 0;
    std::string text;
    std::optional<ClickEvent> event;
    std::int64_t enable = 1;

    static ButtonDetailData fromJson(const Json& object);
    static std::vector<ButtonDetailData> fromJsonList(const Json& list);
    Json toJson() const;
};

// "button"
struct ButtonData final : WidgetNodeData {
    std::vector<ButtonDetailData> list;

    static ButtonData fromJson(const Json& object);
    Json toJson() const override;
};

// What a press hands to the host's button callback.
struct ButtonCallbackParam {
    std::optional<ClickEvent> event; // the pressed entry's event (absent for an empty entry)
    std::string text;                // the pressed entry's text, as the button shows it
    // The form's data (ColumnNode::getFormIdData of the card's root column) when the
    // button belongs to a form and the card has one; null otherwise.
    Json formData;
};

// The host's reaction to a press, continuation style (the card layer has no event loop):
// the callback calls done(nullptr) once the press is handled, done(error) when it failed.
// done must be called exactly once, possibly later from the same thread.
using ButtonCallback = std::function<void(const ButtonCallbackParam& param,
                                          std::function<void(std::exception_ptr)> done)>;
