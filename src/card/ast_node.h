#pragma once
// The node tree of a card. One parse builds a new tree; nodes are held by shared_ptr,
// their records too (views hold and mutate the same record objects).

#include <any>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "card/ast_visitor.h"
#include "card/json.h"
#include "card/node_controller.h"
#include "card/widget_config.h"
#include "card/widget_node_data.h"

// What every node answers.
class AstNode {
public:
    virtual ~AstNode() = default;

    // Calls the visitor's operation for this node's kind and returns its result.
    virtual std::any accept(AstVisitor& visitor) = 0;
    // The kind's "type" text ("contain" for the empty node).
    virtual std::string widgetType() const = 0;
    // The record, or null ("divider", "contain"). A column builds a new ColumnData.
    virtual std::shared_ptr<WidgetNodeData> data() const = 0;
    // Whether the node counts as an unfilled form member.
    virtual bool isDataEmpty() const = 0;
    // The node's RootParam, or null for kinds without one.
    virtual const RootParam* rootParam() const = 0;

    // The card's rendering configuration (may be null).
    virtual const std::shared_ptr<TempWidgetConfig>& config() const = 0;
    virtual void setConfig(std::shared_ptr<TempWidgetConfig> config) = 0;
    // The node object's "external" value, absent when missing or null.
    virtual const std::optional<Json>& external() const = 0;
    virtual void setExternal(std::optional<Json> external) = 0;

    // Identity of this node (unique for the life of the process); keys its emptiness check.
    virtual NodeKey nodeId() const = 0;
};

// The storage common to all nodes.
class AstNodeImpl : public AstNode {
public:
    AstNodeImpl();

    const std::shared_ptr<TempWidgetConfig>& config() const final { return m_config; }
    void setConfig(std::shared_ptr<TempWidgetConfig> config) final { m_config = std::move(config); }
    const std::optional<Json>& external() const final { return m_external; }
    void setExternal(std::optional<Json> external) final { m_external = std::move(external); }
    NodeKey nodeId() const final { return m_id; }

private:
    std::shared_ptr<TempWidgetConfig> m_config;
    std::optional<Json> m_external;
    NodeKey m_id;
};

// A node with a record of type Data (void: none) and, when HasRootParam, a RootParam.
template <typename Data, bool HasRootParam = true> class WidgetNode : public AstNodeImpl {
public:
    using DataType = Data;

    // The typed record (null only for kinds without one).
    const std::shared_ptr<Data>& record() const { return m_record; }
    void setRecord(std::shared_ptr<Data> record) { m_record = std::move(record); }

    std::shared_ptr<WidgetNodeData> data() const override {
        if constexpr (std::is_void_v<Data>) {
            return nullptr;
        } else {
            return m_record;
        }
    }

    const RootParam* rootParam() const final {
        if constexpr (HasRootParam) {
            return &m_rootParam;
        } else {
            return nullptr;
        }
    }
    void setRootParam(RootParam rootParam) {
        if constexpr (HasRootParam) {
            m_rootParam = std::move(rootParam);
        }
    }

    bool isDataEmpty() const override { return false; }

private:
    std::shared_ptr<Data> m_record;
    RootParam m_rootParam;
};

template <typename Data, bool HasRootParam = true>
class SingleChildWidgetNode : public WidgetNode<Data, HasRootParam> {};

template <typename Data, bool HasRootParam = true>
class MultiChildWidgetNode : public WidgetNode<Data, HasRootParam> {};
