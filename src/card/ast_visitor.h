/*
 * Declares the visitor interface with one pure operation for each of the eighteen node kinds. Each
 * operation takes its node by non-const reference, so a visitor may change it, and returns
 * std::any, so visitors producing different results share one interface.
 */
#pragma once
// Double dispatch over the node kinds: a node's accept() calls the visit operation of
// its kind. The renderer implements this interface; it never inspects node classes.

#include <any>

// Forward declarations suffice because every operation takes its node by reference.
class ColumnNode;
class TitleNode;
class IconTitleNode;
class VoteTitleNode;
class TextNode;
class HintTextNode;
class TitleTextNode;
class MultiTextNode;
class ContentTextNode;
class VoteTextNode;
class RadioNode;
class InputNode;
class DropdownButtonNode;
class ButtonNode;
class ImageNode;
class GapDividerNode;
class DividerNode;
class ContainerNode;

// All operations are pure, so adding a node kind here forces every implementing visitor to handle
// it before it compiles.
class AstVisitor {
public:
    // Lets a visitor be destroyed through a base pointer.
    virtual ~AstVisitor() = default;

    // Some operation names differ from their class names (visitVoteTitle, visitDropdownNode,
    // visitContainer), so match operations to kinds by parameter type.
    virtual std::any visitColumn(ColumnNode& node) = 0;
    virtual std::any visitTitleNode(TitleNode& node) = 0;
    virtual std::any visitIconTitleNode(IconTitleNode& node) = 0;
    virtual std::any visitVoteTitle(VoteTitleNode& node) = 0;
    virtual std::any visitTextNode(TextNode& node) = 0;
    virtual std::any visitHintTextNode(HintTextNode& node) = 0;
    virtual std::any visitTitleTextNode(TitleTextNode& node) = 0;
    virtual std::any visitMultiTextNode(MultiTextNode& node) = 0;
    virtual std::any visitContentTextNode(ContentTextNode& node) = 0;
    virtual std::any visitVoteTextNode(VoteTextNode& node) = 0;
    virtual std::any visitRadioNode(RadioNode& node) = 0;
    virtual std::any visitInputNode(InputNode& node) = 0;
    virtual std::any visitDropdownNode(DropdownButtonNode& node) = 0;
    virtual std::any visitButtonNode(ButtonNode& node) = 0;
    virtual std::any visitImageNode(ImageNode& node) = 0;
    virtual std::any visitGapDividerNode(GapDividerNode& node) = 0;
    virtual std::any visitDividerNode(DividerNode& node) = 0;
    virtual std::any visitContainer(ContainerNode& node) = 0;
};
