#pragma once
// What changed between two cards, block by block: the answer of `hv-card diff` in words and
// the frames of its picture, kept free of Qt so that any reader of cards can use it.
//
// Cards are compared as JSON values the way the card format reads them: member order and
// integer against decimal (1 against 1.0) are changes. The blocks of the root are matched
// by content, not by place:
//   1. equal blocks (the same compact text) are paired, in order of appearance;
//   2. the blocks left over are paired when they have the same "type" and at least half of
//      their values (leaf paths with their values, counted over both blocks) agree, the most
//      alike pair first, then the nearest;
//   3. of the paired blocks, the longest run that keeps its order stays in place; every other
//      pair has moved. A paired block whose text differs has also changed.
// Blocks left without a partner were removed (old card) or added (new card).

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "card/json.h"

namespace carddiff {

// One value that differs inside a block, or inside the card's own members.
struct MemberChange {
    enum class Kind {
        changed,   // a different value (or kind of value) at the same path
        added,     // a member or element only the new card has
        removed,   // a member or element only the old card has
        reordered, // the same members of an object in another order
    };
    Kind kind = Kind::changed;
    // Relative to the block (for the card's own members: to the card), written as CardError
    // writes paths: "param.list[1].data.text"; "" for the block itself.
    std::string path;
    // The values (for reordered: the arrays of member names in their order); absent on the
    // side that has none.
    std::optional<Json> before;
    std::optional<Json> after;
};

enum class BlockKind { added, removed, moved, changed };

// One block of the root that is not the same at the same place.
struct BlockChange {
    BlockKind kind = BlockKind::changed;
    std::optional<std::size_t> before; // index among the old card's children
    std::optional<std::size_t> after;  // index among the new card's children
    bool moved = false;                // set for moved, and for a changed block that also moved
    // For removed: where the block stood, as a place in the new card (the number of new
    // blocks before it: those that stayed before it, in order).
    std::size_t where = 0;
    std::string type;                  // the block's "type" (the new one when it has both)
    std::vector<MemberChange> members; // for changed
};

struct CardDiff {
    // The card's own members other than "children" ("type", "formId", ...).
    std::vector<MemberChange> card;
    // In reading order of the new card; a removed block comes where it stood.
    std::vector<BlockChange> blocks;

    bool same() const { return card.empty() && blocks.empty(); }
};

// Why a side cannot be compared, as "PATH: MESSAGE"; nothing when it can. A card is read
// whole as the preview reads it; a template (something to fill) is compared as written, and
// only its shape can be checked before a fill: a "column" object of block objects.
std::optional<std::string> whyNotCard(const Json& card);

// The differences from before to after. A card without "children" (or whose "children" is
// no array) has no blocks; its own members are still compared.
CardDiff diffCards(const Json& before, const Json& after);

// The differences inside one value, appended to out with paths under prefix.
void diffValues(const Json& before, const Json& after, const std::string& prefix,
                std::vector<MemberChange>& out);

// "added", "removed", "moved", "changed".
const char* kindName(BlockKind kind);

// The changes as words, one block per line and its members indented below it, e.g.
//   changed  children[3] radio
//     param.list[1].data.text: "下午场" → "晚场"
//   moved    children[2] → children[4] hin_text
std::string describe(const CardDiff& diff);
// The lines describe writes for one block, and for the card's own members (nothing when
// they are the same).
std::string describeBlock(const BlockChange& block);
std::string describeCard(const std::vector<MemberChange>& card);

// The changes as a JSON list for tools: one object per block
// {"change", "old", "new", "type", "moved", "members": [{"change", "path", "old", "new"}]}
// ("old"/"new" are block indices, absent on the side without the block), and first, when the
// card's own members differ, {"change": "card", "members": [...]}.
Json toJson(const CardDiff& diff);

} // namespace carddiff
