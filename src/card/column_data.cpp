/*
 * Writes a column's records as {"list": [...]}, with null for each empty pointer.
 */
#include "card/column_data.h"

Json ColumnData::toJson() const {
    Json items = Json::array();
    for (const auto& record : list) {
        items.push_back(record ? record->toJson() : Json(nullptr));
    }
    return Json{{"list", std::move(items)}};
}
