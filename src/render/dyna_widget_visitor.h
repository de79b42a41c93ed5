#pragma once

#include "card/ast_visitor.h"
#include "render/card_view.h"

#include <memory>

class AstNode;

// Turns a node tree into views. Stateless; one instance serves the application. Every
// visit operation returns a CardViewPtr inside the std::any.
class DynaWidgetVisitor final : public AstVisitor {
public:
    static DynaWidgetVisitor& instance();

    // The view of a node (asks the node to accept this visitor).
    CardViewPtr visitNode(AstNode& node);

    std::any visitColumn(ColumnNode& node) override;
    std::any visitTitleNode(TitleNode& node) override;
    std::any visitIconTitleNode(IconTitleNode& node) override;
    std::any visitVoteTitle(VoteTitleNode& node) override;
    std::any visitTextNode(TextNode& node) override;
    std::any visitHintTextNode(HintTextNode& node) override;
    std::any visitTitleTextNode(TitleTextNode& node) override;
    std::any visitMultiTextNode(MultiTextNode& node) override;
    std::any visitContentTextNode(ContentTextNode& node) override;
    std::any visitVoteTextNode(VoteTextNode& node) override;
    std::any visitRadioNode(RadioNode& node) override;
    std::any visitInputNode(InputNode& node) override;
    std::any visitDropdownNode(DropdownButtonNode& node) override;
    std::any visitButtonNode(ButtonNode& node) override;
    std::any visitImageNode(ImageNode& node) override;
    std::any visitGapDividerNode(GapDividerNode& node) override;
    std::any visitDividerNode(DividerNode& node) override;
    std::any visitContainer(ContainerNode& node) override;
};
