/*
 * Gives every node a unique id at construction and implements the column's child-derived
 * behaviour: its record, its emptiness and its form members. It also implements the emptiness
 * rules of radio and input nodes.
 */
#include "card/widget_nodes.h"

#include <atomic>

#include "card/column_data.h"

namespace {

NodeKey nextNodeId() {
    // Atomic, so nodes built on different threads never share an id; the pre-increment makes the
    // first id 1.
    static std::atomic<NodeKey> last{0};
    return ++last;
}

} // namespace

AstNodeImpl::AstNodeImpl() : m_id(nextNodeId()) {}

std::shared_ptr<WidgetNodeData> ColumnNode::data() const {
    auto column = std::make_shared<ColumnData>();
    column->list.reserve(children.size());
    for (const auto& child : children) {
        if (!child) {
            continue;
        }
        // A child whose data() is null adds no entry, so positions in list can differ from child
        // positions.
        if (auto record = child->data()) {
            column->list.push_back(std::move(record));
        }
    }
    return column;
}

bool ColumnNode::isDataEmpty() const {
    // A column without children, or with only null children, is not empty.
    for (const auto& child : children) {
        if (child && child->isDataEmpty()) {
            return true;
        }
    }
    return false;
}

Json ColumnNode::getFormIdData(const std::string& formId) const {
    Json members = Json::array();
    for (const auto& child : children) {
        if (!child) {
            continue;
        }
        const RootParam* param = child->rootParam();
        // Compares the optional with a string, so a child without a formId never matches.
        if (!param || param->formId != formId) {
            continue;
        }
        const auto record = child->data();
        Json member{{"type", child->widgetType()},
                    {"param", record ? record->toJson() : Json(nullptr)}};
        if (child->external()) {
            member["external"] = *child->external();
        }
        members.push_back(std::move(member));
    }
    Json result = Json::object();
    // With no matching child the result is still {formId: []}.
    result[formId] = std::move(members);
    return result;
}

std::vector<std::shared_ptr<AstNode>>
ColumnNode::emptyFormMembers(const std::string& formId) const {
    std::vector<std::shared_ptr<AstNode>> out;
    for (const auto& child : children) {
        const RootParam* param = child ? child->rootParam() : nullptr;
        if (param && param->formId == formId && child->isDataEmpty()) {
            out.push_back(child);
        }
    }
    return out;
}

bool RadioNode::isDataEmpty() const {
    return !record() || record()->noneSelected();
}

bool InputNode::isDataEmpty() const {
    return !record() || record()->text.empty();
}
