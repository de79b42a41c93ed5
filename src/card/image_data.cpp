/*
 * Reads and writes the records of image and gap divider widgets. Each fromJson accepts only an
 * object and returns the defaults for an empty one. Otherwise it reads the fields through a
 * FieldReader named after the record, and toJson writes every field back.
 */
#include "card/image_data.h"

#include <cmath>

#include "card/card_format.h"
#include "card/number_text.h"

ImageData ImageData::fromJson(const Json& object) {
    cardread::requireObject(object);
    ImageData data;
    if (object.empty()) {
        return data;
    }
    const cardformat::FieldReader read(object, "ImageData");
    data.image = read.text("image");
    data.type = read.integer("type");
    return data;
}

Json ImageData::toJson() const {
    return Json{{"image", image}, {"type", type}};
}

GapDividerData GapDividerData::fromJson(const Json& object) {
    cardread::requireObject(object);
    GapDividerData data;
    if (object.empty()) {
        return data;
    }
    const cardformat::FieldReader read(object, "GapDividerData");
    // Strings and numbers are both accepted here because their text is parsed, so "8", 8 and 8.0
    // all give 8.0. A missing height keeps the default 8.5.
    if (const Json* height = read.value("height", cardformat::Way::height)) {
        // The value's text form: a string as it is, anything else as its JSON text.
        const std::string form =
            height->is_string() ? height->get<std::string>() : dumpCompact(*height);
        const NumberLiteral literal = parseNumberLiteral(form, false);
        switch (literal.kind) {
        case NumberLiteral::Kind::decimal:
            data.height = literal.decimal;
            break;
        case NumberLiteral::Kind::integer:
        // Integers, even out of range, are taken through their decimal value. Only a non-finite
        // value falls through to the error, as text that is no number does.
        case NumberLiteral::Kind::integerOutOfRange:
            if (std::isfinite(literal.decimal)) {
                data.height = literal.decimal;
                break;
            }
            [[fallthrough]];
        case NumberLiteral::Kind::none:
            throw CardError::expected("height", "a number", *height);
        }
    }
    return data;
}

Json GapDividerData::toJson() const {
    return Json{{"height", height}};
}
