/*
 * Maps each parsed node kind to its view. visitColumn recurses through visitNode after pushing the
 * column's configuration down to each child, and each leaf visit builds its widget from the node's
 * record and configuration, plus the root parameters for radios, inputs and buttons. Every path
 * yields a non-null CardViewPtr inside the std::any: a missing record, a null view or a result of
 * another type becomes an empty ContainerWidget, so a broken node draws nothing instead of leaving
 * a gap in the tree.
 */
#include "render/dyna_widget_visitor.h"

#include "card/widget_nodes.h"
#include "render/button_widget.h"
#include "render/column_widget.h"
#include "render/dropdown_button_widget.h"
#include "render/image_widgets.h"
#include "render/input_widget.h"
#include "render/radio_widget.h"
#include "render/text_widgets.h"
#include "render/title_widgets.h"

namespace {

template <typename V, typename... A> std::any make(A&&... args) {
    // The view is stored as the base CardViewPtr because visitNode's any_cast only succeeds on the
    // exact stored type.
    return CardViewPtr(std::make_shared<V>(std::forward<A>(args)...));
}

// A node of a kind with a record always has one after parsing; one built by hand might
// not, and draws nothing rather than crashing.
template <typename V, typename N, typename... A> std::any withRecord(N& node, A&&... args) {
    if (!node.record())
        return CardViewPtr(std::make_shared<ContainerWidget>());
    return make<V>(node.record(), std::forward<A>(args)...);
}

RootParam rootParamOf(const AstNode& node) {
    const RootParam* p = node.rootParam();
    // A node without root parameters gets a default-constructed set.
    return p ? *p : RootParam{};
}

} // namespace

DynaWidgetVisitor& DynaWidgetVisitor::instance() {
    // A function-local static is built on first use, and its initialisation is thread-safe.
    static DynaWidgetVisitor visitor;
    return visitor;
}

CardViewPtr DynaWidgetVisitor::visitNode(AstNode& node) {
    std::any result = node.accept(*this);
    if (auto* view = std::any_cast<CardViewPtr>(&result); view && *view)
        return *view;
    return std::make_shared<ContainerWidget>();
}

std::any DynaWidgetVisitor::visitColumn(ColumnNode& node) {
    std::vector<CardViewPtr> children;
    children.reserve(node.children.size());
    for (const auto& child : node.children) {
        // Null children are dropped, so a column may have fewer views than nodes.
        if (!child)
            continue;
        // Every node of a card renders with the configuration of the column holding it.
        child->setConfig(node.config());
        // The configuration is set before the visit because the child's widget takes node.config()
        // when it is built.
        children.push_back(visitNode(*child));
    }
    return make<ColumnWidget>(std::move(children), node.config());
}

std::any DynaWidgetVisitor::visitTitleNode(TitleNode& node) {
    return withRecord<TitleWidget>(node, node.config());
}

std::any DynaWidgetVisitor::visitIconTitleNode(IconTitleNode& node) {
    return withRecord<IconTitleWidget>(node, node.config());
}

std::any DynaWidgetVisitor::visitVoteTitle(VoteTitleNode& node) {
    return withRecord<VoteTitleWidget>(node, node.config());
}

std::any DynaWidgetVisitor::visitTextNode(TextNode& node) {
    return withRecord<TextWidget>(node, node.config());
}

std::any DynaWidgetVisitor::visitHintTextNode(HintTextNode& node) {
    return withRecord<HintTextWidget>(node, node.config());
}

std::any DynaWidgetVisitor::visitTitleTextNode(TitleTextNode& node) {
    return withRecord<TitleTextWidget>(node, node.config());
}

std::any DynaWidgetVisitor::visitMultiTextNode(MultiTextNode& node) {
    return withRecord<MultiTextWidget>(node, node.config());
}

std::any DynaWidgetVisitor::visitContentTextNode(ContentTextNode& node) {
    return withRecord<ContentTextWidget>(node, node.config());
}

std::any DynaWidgetVisitor::visitVoteTextNode(VoteTextNode& node) {
    return withRecord<VoteTextWidget>(node, node.config());
}

std::any DynaWidgetVisitor::visitRadioNode(RadioNode& node) {
    if (!node.record())
        return make<ContainerWidget>();
    // RadioWidget is built by its own factory rather than by make, but the missing-record rule is
    // the same.
    return CardViewPtr(RadioWidget::create(node.record(), node.config(), rootParamOf(node)));
}

std::any DynaWidgetVisitor::visitInputNode(InputNode& node) {
    return withRecord<InputWidget>(node, node.config(), rootParamOf(node));
}

std::any DynaWidgetVisitor::visitDropdownNode(DropdownButtonNode& node) {
    return withRecord<DropdownButtonWidget>(node, node.config());
}

std::any DynaWidgetVisitor::visitButtonNode(ButtonNode& node) {
    return withRecord<ButtonWidget>(node, node.callback, node.config(), rootParamOf(node));
}

std::any DynaWidgetVisitor::visitImageNode(ImageNode& node) {
    return withRecord<ImageWidget>(node, node.config());
}

std::any DynaWidgetVisitor::visitGapDividerNode(GapDividerNode& node) {
    return withRecord<GapDividerWidget>(node, node.config());
}

std::any DynaWidgetVisitor::visitDividerNode(DividerNode& node) {
    // Dividers need no record, so they skip the record check.
    return make<DividerWidget>(node.config());
}

std::any DynaWidgetVisitor::visitContainer(ContainerNode&) {
    return make<ContainerWidget>();
}
