#pragma once
// What changed between two cards, block by block: the answer of `hv-card diff` in words and
// the frames of its picture, kept free of Qt so that any reader of cards can use it.
//
// Cards are compared as JSON values the way the card format reads them: member order and
// integer against decimal (1 against 1.0) are changes. The blocks of the root are matched
// by content, not by place:
//   1. the longest run of equal blocks (the same compact text) that keeps its order on both
//      sides stays: unchanged, whatever its index (blocks added or removed before a block
//      shift it without moving it);
//   2. an equal block outside that run has moved (the k-th left-over copy of a block with
//      the k-th);
//   3. between two blocks that stayed, the blocks left on each side are paired as changed
//      where they are alike: the same "type", and at least half of their values (leaf
//      paths with their values, counted over both blocks, the type among them) the same,
//      a text counting as far as its start and end agree. The pairs keep the order of both sides,
//      the most alike set of pairs wins;
//   4. the rest were removed (old card) or added (new card).
// A block that moved and changed is therefore a removal and an addition.

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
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
    bool moved = false;                // set for moved (a changed block stays in its stretch)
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

// The words of the change lists. The defaults are those of `hv-card diff`; the editor hands
// in its own language's.
struct Words {
    std::string added = "added";
    std::string removed = "removed";
    std::string moved = "moved";
    std::string changed = "changed";
    std::string card = "card"; // the line of the card's own members: "changed  card"
    // Before a member's value; each ends with its separator.
    std::string memberAdded = "added ";
    std::string memberRemoved = "removed ";
    std::string memberOrder = "member order ";
    // The kind is padded with spaces to this many characters, so places line up.
    std::size_t kindWidth = 8;
};

// The changes as words, one block per line and its members indented below it, e.g.
//   changed  children[3] radio
//     param.list[1].data.text: "下午场" → "晚场"
//   moved    children[2] → children[4] hin_text
// A long text shows where it changed: the start and end both sides share are shortened to
// "…", inside the quotes ("…会议在三楼…" → "…会议在四楼…").
std::string describe(const CardDiff& diff, const Words& words = {});
// The lines describe writes for one block, and for the card's own members (nothing when
// they are the same).
std::string describeBlock(const BlockChange& block, const Words& words = {});
std::string describeCard(const std::vector<MemberChange>& card, const Words& words = {});
// One member's old and new value as describe writes them.
std::pair<std::string, std::string> describeValues(const Json& before, const Json& after);

// The changes as a JSON list for tools: one object per block
// {"change", "old", "new", "type", "moved", "members": [{"change", "path", "old", "new"}]}
// ("old"/"new" are block indices, absent on the side without the block), and first, when the
// card's own members differ, {"change": "card", "members": [...]}.
Json toJson(const CardDiff& diff);

} // namespace carddiff
