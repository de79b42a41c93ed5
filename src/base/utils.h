#pragma once

#include <QString>

#include <optional>

// True when the text is present and not empty.
inline bool isNotNullAndEmpty(const std::optional<QString>& text) {
    return text.has_value() && !text->isEmpty();
}

inline bool isNotNullAndEmpty(const QString& text) {
    return !text.isEmpty();
}
