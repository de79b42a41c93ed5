#pragma once
// One node class per kind. The kinds and their builders are listed in one table in
// json_to_node.cpp.

#include <memory>
#include <string>
#include <vector>

#include "card/ast_node.h"
#include "card/records.h"

struct ColumnData;

// "column": the only node with children. Its record is computed from the children.
class ColumnNode final : public MultiChildWidgetNode<void> {
public:
    std::vector<std::shared_ptr<AstNode>> children;

    std::any accept(AstVisitor& visitor) override { return visitor.visitColumn(*this); }
    std::string widgetType() const override { return "column"; }
    // A new ColumnData with the children's records in order (children without one skipped).
    std::shared_ptr<WidgetNodeData> data() const override;
    // True at the first child that is empty.
    bool isDataEmpty() const override;

    // {formId: [{"type", "param", "external"?}, ...]} for the direct children whose
    // RootParam carries formId, in child order.
    Json getFormIdData(const std::string& formId) const;
    // The direct children of the form formId that are still unfilled, in child order: what
    // its buttons wait for.
    std::vector<std::shared_ptr<AstNode>> emptyFormMembers(const std::string& formId) const;
};

class TitleNode final : public SingleChildWidgetNode<TitleData, false> {
public:
    std::any accept(AstVisitor& visitor) override { return visitor.visitTitleNode(*this); }
    std::string widgetType() const override { return "title"; }
};

// "ic_title" and "ic_bg_tt": the kind is the record's type.
class IconTitleNode final : public SingleChildWidgetNode<IconTitleData> {
public:
    std::any accept(AstVisitor& visitor) override { return visitor.visitIconTitleNode(*this); }
    std::string widgetType() const override { return record() ? record()->type : "ic_title"; }
};

class VoteTitleNode final : public SingleChildWidgetNode<VoteTitleData, false> {
public:
    std::any accept(AstVisitor& visitor) override { return visitor.visitVoteTitle(*this); }
    std::string widgetType() const override { return "vo_title"; }
};

class TextNode final : public SingleChildWidgetNode<TextData> {
public:
    std::any accept(AstVisitor& visitor) override { return visitor.visitTextNode(*this); }
    std::string widgetType() const override { return "text"; }
};

class HintTextNode final : public SingleChildWidgetNode<HintTextData> {
public:
    std::any accept(AstVisitor& visitor) override { return visitor.visitHintTextNode(*this); }
    std::string widgetType() const override { return "hin_text"; }
};

class TitleTextNode final : public SingleChildWidgetNode<TitleTextData> {
public:
    std::any accept(AstVisitor& visitor) override { return visitor.visitTitleTextNode(*this); }
    std::string widgetType() const override { return "tit_text"; }
};

class MultiTextNode final : public SingleChildWidgetNode<MultiTextData> {
public:
    std::any accept(AstVisitor& visitor) override { return visitor.visitMultiTextNode(*this); }
    std::string widgetType() const override { return "mul_text"; }
};

class ContentTextNode final : public SingleChildWidgetNode<ContentTextData> {
public:
    std::any accept(AstVisitor& visitor) override { return visitor.visitContentTextNode(*this); }
    std::string widgetType() const override { return "con_text"; }
};

class VoteTextNode final : public SingleChildWidgetNode<VoteTextData> {
public:
    std::any accept(AstVisitor& visitor) override { return visitor.visitVoteTextNode(*this); }
    std::string widgetType() const override { return "vo_text"; }
};

// Empty when no item is selected (also without items).
class RadioNode final : public SingleChildWidgetNode<RadioData> {
public:
    std::any accept(AstVisitor& visitor) override { return visitor.visitRadioNode(*this); }
    std::string widgetType() const override { return "radio"; }
    bool isDataEmpty() const override;
};

// Empty when the text is empty.
class InputNode final : public SingleChildWidgetNode<InputData> {
public:
    std::any accept(AstVisitor& visitor) override { return visitor.visitInputNode(*this); }
    std::string widgetType() const override { return "input"; }
    bool isDataEmpty() const override;
};

// Reading always gives "select" a value, so a drop-down never counts as unfilled.
class DropdownButtonNode final : public SingleChildWidgetNode<DropdownData> {
public:
    std::any accept(AstVisitor& visitor) override { return visitor.visitDropdownNode(*this); }
    std::string widgetType() const override { return "dropdown"; }
};

class ButtonNode final : public SingleChildWidgetNode<ButtonData> {
public:
    ButtonCallback callback; // the host's button callback, may be empty

    std::any accept(AstVisitor& visitor) override { return visitor.visitButtonNode(*this); }
    std::string widgetType() const override { return "button"; }
};

class ImageNode final : public SingleChildWidgetNode<ImageData> {
public:
    std::any accept(AstVisitor& visitor) override { return visitor.visitImageNode(*this); }
    std::string widgetType() const override { return "image"; }
};

class GapDividerNode final : public SingleChildWidgetNode<GapDividerData> {
public:
    std::any accept(AstVisitor& visitor) override { return visitor.visitGapDividerNode(*this); }
    std::string widgetType() const override { return "g_divider"; }
};

class DividerNode final : public SingleChildWidgetNode<void, false> {
public:
    std::any accept(AstVisitor& visitor) override { return visitor.visitDividerNode(*this); }
    std::string widgetType() const override { return "divider"; }
};

// The empty node: an empty node object or one of an unknown kind. Draws nothing.
class ContainerNode final : public SingleChildWidgetNode<void, false> {
public:
    std::any accept(AstVisitor& visitor) override { return visitor.visitContainer(*this); }
    std::string widgetType() const override { return "contain"; }
};
