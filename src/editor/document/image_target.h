#pragma once
// Where an uploaded picture's address goes: into the "image" of the "param" object of its
// block, or, when that "image" is one placeholder, into the data set where the
// placeholder points for that copy of the block.

#include <cstddef>
#include <stdexcept>
#include <string>

#include "editor/document/card_data.h"
#include "editor/document/dynamic_widget_content.h"

// The picture cannot go where it was meant to: no such row, or no "param" object.
class ImageTargetError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The block a picture was uploaded for was removed (or the card replaced) meanwhile.
class BlockGoneError : public ImageTargetError {
public:
    using ImageTargetError::ImageTargetError;
};

// A picture's address comes from the data, and the data cannot take the new one there.
class DataTargetError : public ImageTargetError {
public:
    using ImageTargetError::ImageTargetError;
};

struct ImageTarget {
    // The address for the block with this key in content (null: no blocks), copy `copy` of
    // it in the filled card (0 for the first), of card (the map content holds the blocks
    // of) filled with set (null without data sets). True when the block's text changed (the card
    // must be rebuilt from the content), false when the address went into data. Throws
    // BlockGoneError when the block is gone, ImageTargetError without a "param" object,
    // DataTargetError when the data cannot take it; nothing changed then.
    static bool write(DynamicWidgetContent* content, const Json* card, CardData& data,
                      const DataSet* set, DynamicWidgetContent::Key key, int copy,
                      const std::string& url);
};
