/*
 * Compares two cards given as JSON and renders the differences as text or as JSON. diffCards
 * compares the card's own members with the "children" array blanked, matches the blocks with
 * matchBlocks, and sorts the block changes into reading order for the new card. diffValues walks
 * nested objects and arrays and records added, removed, changed and reordered members by path.
 * describe and toJson turn the resulting CardDiff into output; long texts are trimmed around the
 * part that changed. whyNotCard checks a card first: a template only by its shape, any other card
 * by parsing it into nodes.
 */
#include "card/diff/card_diff.h"

#include <algorithm>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "card/diff/block_match.h"
#include "card/card_error.h"
#include "card/fill/fill.h"
#include "card/json_to_node.h"
#include "card/node_controller.h"
#include "card/widget_config.h"

namespace carddiff {

namespace {

// Values up to this many characters are shown whole; in a longer text the change is shown
// with this many characters of what both sides share around it, and at most this many of
// the change itself.
constexpr std::size_t kWholeText = 40;
constexpr std::size_t kContext = 10;
constexpr std::size_t kChangeShown = 40;

// Members of the root get no leading dot: ("", "title") gives "title", and ("a", "b") gives "a.b".
std::string memberPath(const std::string& prefix, const std::string& key) {
    return prefix.empty() ? key : prefix + "." + key;
}

// ("children", 2) gives "children[2]"; with an empty prefix it gives "[2]".
std::string elementPath(const std::string& prefix, std::size_t index) {
    std::string path = prefix;
    path += '[';
    path += std::to_string(index);
    path += ']';
    return path;
}

// Equal as a card reads it: nlohmann's own == takes 1 and 1.0 for the same value.
bool sameValue(const Json& a, const Json& b) {
    // Objects are walked in step, so both must have the same keys in the same iteration order.
    // Apart from two integers, values whose JSON types differ are never equal, so 1 and 1.0 count
    // as a change.
    if (a.is_number_integer() && b.is_number_integer()) {
        // Positive integers are read as unsigned; both kinds compare by value.
        return a == b;
    }
    if (a.type() != b.type()) {
        return false;
    }
    if (a.is_object()) {
        if (a.size() != b.size()) {
            return false;
        }
        for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib) {
            if (ia.key() != ib.key() || !sameValue(ia.value(), ib.value())) {
                return false;
            }
        }
        return true;
    }
    if (a.is_array()) {
        if (a.size() != b.size()) {
            return false;
        }
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (!sameValue(a[i], b[i])) {
                return false;
            }
        }
        return true;
    }
    return a == b;
}

// Keys in iteration order, kept as a JSON array so a reordered change can store both sides.
Json memberNames(const Json& object) {
    Json names = Json::array();
    for (auto it = object.begin(); it != object.end(); ++it) {
        names.push_back(it.key());
    }
    return names;
}

// At most one reordered entry is written per object, holding the full key lists of both sides.
// After it come removals in old order, then additions and nested changes in new order. For
// example, old {a,b,c} and new {c,a} give the places c=0 and a=1. The walk skips b and sees a at
// 1, then c at 0, so the object counts as reordered.
void diffObjects(const Json& before, const Json& after, const std::string& prefix,
                 std::vector<MemberChange>& out) {
    std::unordered_map<std::string, std::size_t> placeAfter;
    std::size_t place = 0;
    for (auto it = after.begin(); it != after.end(); ++it) {
        placeAfter.emplace(it.key(), place++);
    }
    // The common members keep their order when their places in the new object rise.
    bool reordered = false;
    std::size_t last = 0;
    bool first = true;
    for (auto it = before.begin(); it != before.end(); ++it) {
        const auto found = placeAfter.find(it.key());
        if (found == placeAfter.end()) {
            continue;
        }
        if (!first && found->second < last) {
            reordered = true;
        }
        last = found->second;
        first = false;
    }
    if (reordered) {
        out.push_back(
            {MemberChange::Kind::reordered, prefix, memberNames(before), memberNames(after)});
    }
    for (auto it = before.begin(); it != before.end(); ++it) {
        if (!after.contains(it.key())) {
            out.push_back({MemberChange::Kind::removed, memberPath(prefix, it.key()), it.value(),
                           std::nullopt});
        }
    }
    for (auto it = after.begin(); it != after.end(); ++it) {
        const auto old = before.find(it.key());
        if (old == before.end()) {
            out.push_back({MemberChange::Kind::added, memberPath(prefix, it.key()), std::nullopt,
                           it.value()});
        } else {
            diffValues(*old, it.value(), memberPath(prefix, it.key()), out);
        }
    }
}

// An empty result makes describeBlock leave the type out of the block's line.
std::string blockType(const Json& block) {
    if (block.is_object()) {
        const auto type = block.find("type");
        if (type != block.end() && type->is_string()) {
            return type->get<std::string>();
        }
    }
    return std::string();
}

// The static empty array lets a reference be returned for a card that has no array "children", so
// such a card simply has no blocks.
const Json& childrenOf(const Json& card) {
    static const Json kNone = Json::array();
    if (card.is_object()) {
        const auto children = card.find("children");
        if (children != card.end() && children->is_array()) {
            return *children;
        }
    }
    return kNone;
}

// The card without its blocks; "children" keeps its place so a move of it still counts.
Json ownMembers(const Json& card) {
    if (!card.is_object()) {
        return card;
    }
    Json own = Json::object();
    for (auto it = card.begin(); it != card.end(); ++it) {
        own[it.key()] = it.key() == "children" && it->is_array() ? Json() : it.value();
    }
    return own;
}

// changed leaves the switch and shares the fallback, so any other value also reads as changed.
const std::string& kindWord(BlockKind kind, const Words& words) {
    switch (kind) {
    case BlockKind::added:
        return words.added;
    case BlockKind::removed:
        return words.removed;
    case BlockKind::moved:
        return words.moved;
    case BlockKind::changed:
        break;
    }
    return words.changed;
}

// The names written as "change" by membersJson.
const char* memberKindName(MemberChange::Kind kind) {
    switch (kind) {
    case MemberChange::Kind::changed:
        return "changed";
    case MemberChange::Kind::added:
        return "added";
    case MemberChange::Kind::removed:
        return "removed";
    case MemberChange::Kind::reordered:
        return "reordered";
    }
    return "";
}

// A block whose index changed reads as "children[1] → children[3]". A removed block has only an
// old index and an added block only a new one, so either of these prints a single place.
std::string blockPlace(const BlockChange& block) {
    const auto place = [](std::size_t index) { return elementPath("children", index); };
    if (block.before && block.after && *block.before != *block.after) {
        return place(*block.before) + " → " + place(*block.after);
    }
    return place(block.after ? *block.after : *block.before);
}

// Each name is written as compact JSON, so keys appear quoted: "a", "b".
std::string memberNamesText(const Json& names) {
    std::string text;
    for (const auto& name : names) {
        text += (text.empty() ? "" : ", ") + dumpCompact(name);
    }
    return text;
}

// The byte offsets of a text's characters, and its size at the end.
std::vector<std::size_t> characterStarts(const std::string& text) {
    std::vector<std::size_t> starts;
    for (std::size_t k = 0; k < text.size(); ++k) {
        if ((static_cast<unsigned char>(text[k]) & 0xC0) != 0x80) {
            starts.push_back(k);
        }
    }
    starts.push_back(text.size());
    return starts;
}

// A text as a JSON string, shortened to the characters [from, to) and, when the change in
// it is longer than shown, to its start: "…" stands for what is left out.
std::string quotedPart(const std::string& text, const std::vector<std::size_t>& starts,
                       std::size_t from, std::size_t to) {
    const std::size_t count = starts.size() - 1;
    std::string part = from > 0 ? "…" : "";
    part += text.substr(starts[from], starts[to] - starts[from]);
    if (to < count) {
        part += "…";
    }
    return dumpCompact(Json(part));
}

// A text longer than kWholeText characters keeps its first 40 characters. Any other value goes to
// describeJson.
std::string describeValue(const Json& value) {
    if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        const std::vector<std::size_t> starts = characterStarts(text);
        if (starts.size() - 1 > kWholeText) {
            return quotedPart(text, starts, 0, kWholeText);
        }
        return dumpCompact(value);
    }
    return describeJson(value);
}

// One line per change, indented four spaces. An empty path prints "$", as for a reordering of a
// block's top-level keys. A changed value goes through describeValues so that both sides are
// trimmed around the same spot.
void describeMembers(const std::vector<MemberChange>& members, const Words& words,
                     std::string& out) {
    for (const auto& member : members) {
        out += "    " + (member.path.empty() ? std::string("$") : member.path) + ": ";
        switch (member.kind) {
        case MemberChange::Kind::changed: {
            const auto [before, after] = describeValues(*member.before, *member.after);
            out += before + " → " + after;
            break;
        }
        case MemberChange::Kind::added:
            out += words.memberAdded + describeValue(*member.after);
            break;
        case MemberChange::Kind::removed:
            out += words.memberRemoved + describeValue(*member.before);
            break;
        case MemberChange::Kind::reordered:
            out += words.memberOrder + memberNamesText(*member.before) + " → " +
                   memberNamesText(*member.after);
            break;
        }
        out += '\n';
    }
}

// "old" and "new" appear only for the sides that exist: an added member has only "new", a removed
// one only "old", and a reordered one holds the two key lists.
Json membersJson(const std::vector<MemberChange>& members) {
    Json list = Json::array();
    for (const auto& member : members) {
        Json item{{"change", memberKindName(member.kind)}, {"path", member.path}};
        if (member.before) {
            item["old"] = *member.before;
        }
        if (member.after) {
            item["new"] = *member.after;
        }
        list.push_back(std::move(item));
    }
    return list;
}

// Templates are checked only for their shape. A missing "type" reads as null and fails the
// "column" test, while a missing "children" is accepted.
std::optional<std::string> templateShapeProblem(const Json& card) {
    if (!card.is_object()) {
        return "$: a card is a JSON object";
    }
    if (card.value("type", Json()) != "column") {
        return "type: a card's root is a \"column\"";
    }
    const auto children = card.find("children");
    if (children == card.end()) {
        return std::nullopt;
    }
    if (!children->is_array()) {
        return "children: expected an array";
    }
    for (const auto& child : *children) {
        if (!child.is_object()) {
            return "children: every block is a JSON object";
        }
    }
    return std::nullopt;
}

} // namespace

// A card that is not a template is parsed with a fresh config and node controller. The first
// CardError thrown becomes "path: message"; other exceptions are not caught here.
std::optional<std::string> whyNotCard(const Json& card) {
    if (cardfill::isTemplate(card)) {
        return templateShapeProblem(card);
    }
    try {
        auto config = std::make_shared<TempWidgetConfig>();
        config->nodeController = std::make_shared<NodeController>();
        JsonToNodeParser::instance().toNode(card, nullptr, config, true);
    } catch (const CardError& error) {
        return error.path() + ": " + error.message();
    }
    return std::nullopt;
}

// Arrays are compared by index, so an insertion shifts everything after it. For example, [1,2] →
// [0,1,2] gives [0]: 1→0, [1]: 2→1, and [2] added as 2. Mismatched kinds and scalars become a
// single changed entry at prefix.
void diffValues(const Json& before, const Json& after, const std::string& prefix,
                std::vector<MemberChange>& out) {
    if (before.is_object() && after.is_object()) {
        diffObjects(before, after, prefix, out);
    } else if (before.is_array() && after.is_array()) {
        const std::size_t common = std::min(before.size(), after.size());
        for (std::size_t i = 0; i < common; ++i) {
            diffValues(before[i], after[i], elementPath(prefix, i), out);
        }
        for (std::size_t i = common; i < before.size(); ++i) {
            out.push_back(
                {MemberChange::Kind::removed, elementPath(prefix, i), before[i], std::nullopt});
        }
        for (std::size_t i = common; i < after.size(); ++i) {
            out.push_back(
                {MemberChange::Kind::added, elementPath(prefix, i), std::nullopt, after[i]});
        }
    } else if (!sameValue(before, after)) {
        out.push_back({MemberChange::Kind::changed, prefix, before, after});
    }
}

// Only moved, changed, added and removed blocks produce entries, since unchanged ones are not
// reported. Each entry carries a sort key of new place, rank and old index.
CardDiff diffCards(const Json& before, const Json& after) {
    CardDiff diff;
    diffValues(ownMembers(before), ownMembers(after), std::string(), diff.card);

    const Json& oldBlocks = childrenOf(before);
    const Json& newBlocks = childrenOf(after);
    const BlockMatching matching = matchBlocks(oldBlocks, newBlocks);

    // Reading order: by place in the new card; a removed block after the block that stayed
    // before it.
    std::vector<std::tuple<std::ptrdiff_t, int, std::size_t, BlockChange>> entries;
    // Slot i+1 records the new place of old block i when it stays in order. After the running
    // maximum, slot i holds the new place of the last staying block before old index i, or -1 if
    // there is none.
    std::vector<bool> pairedBefore(oldBlocks.size(), false);
    std::vector<bool> pairedAfter(newBlocks.size(), false);
    std::vector<std::ptrdiff_t> stayedBefore(oldBlocks.size() + 1, -1); // new place, by old
    // Moved pairs mark both sides as paired but do not record a place, because they are out of
    // order and cannot anchor a removed block.
    const auto pairUp = [&](const BlockPair& pair, bool stays) {
        pairedBefore[pair.before] = true;
        pairedAfter[pair.after] = true;
        if (stays) {
            stayedBefore[pair.before + 1] = std::ptrdiff_t(pair.after);
        }
    };
    for (const BlockPair& pair : matching.unchanged) {
        pairUp(pair, true);
    }
    for (const BlockPair& pair : matching.moved) {
        pairUp(pair, false);
        BlockChange block;
        block.kind = BlockKind::moved;
        block.before = pair.before;
        block.after = pair.after;
        block.moved = true;
        block.type = blockType(newBlocks[pair.after]);
        entries.emplace_back(std::ptrdiff_t(pair.after), 0, 0, std::move(block));
    }
    for (const BlockPair& pair : matching.changed) {
        pairUp(pair, true);
        BlockChange block;
        block.kind = BlockKind::changed;
        block.before = pair.before;
        block.after = pair.after;
        block.type = blockType(newBlocks[pair.after]);
        diffValues(oldBlocks[pair.before], newBlocks[pair.after], std::string(), block.members);
        entries.emplace_back(std::ptrdiff_t(pair.after), 0, 0, std::move(block));
    }
    // Running maximum, e.g. old [A,B,C] → new [A,C] with A and C unchanged gives [-1,0,-1,1],
    // which becomes [-1,0,0,1]. Removed B gets key 0 and so sorts right after new place 0.
    for (std::size_t i = 1; i < stayedBefore.size(); ++i) {
        stayedBefore[i] = std::max(stayedBefore[i], stayedBefore[i - 1]);
    }
    for (std::size_t i = 0; i < oldBlocks.size(); ++i) {
        if (!pairedBefore[i]) {
            BlockChange block;
            block.kind = BlockKind::removed;
            block.before = i;
            // The new index the removed block would have had; it is 0 when no block before it
            // stayed.
            block.where = std::size_t(stayedBefore[i] + 1);
            block.type = blockType(oldBlocks[i]);
            // Rank 1 puts a removed block after the entry with the same new place. The old index
            // then orders several removed blocks that share that place.
            entries.emplace_back(stayedBefore[i], 1, i, std::move(block));
        }
    }
    for (std::size_t j = 0; j < newBlocks.size(); ++j) {
        if (!pairedAfter[j]) {
            BlockChange block;
            block.kind = BlockKind::added;
            block.after = j;
            block.type = blockType(newBlocks[j]);
            entries.emplace_back(std::ptrdiff_t(j), 0, 0, std::move(block));
        }
    }
    // Only the first three tuple fields are compared, so BlockChange itself needs no ordering.
    std::sort(entries.begin(), entries.end(), [](const auto& x, const auto& y) {
        return std::tie(std::get<0>(x), std::get<1>(x), std::get<2>(x)) <
               std::tie(std::get<0>(y), std::get<1>(y), std::get<2>(y));
    });
    diff.blocks.reserve(entries.size());
    for (auto& entry : entries) {
        diff.blocks.push_back(std::move(std::get<3>(entry)));
    }
    return diff;
}

// The names written as "change" by toJson.
const char* kindName(BlockKind kind) {
    switch (kind) {
    case BlockKind::added:
        return "added";
    case BlockKind::removed:
        return "removed";
    case BlockKind::moved:
        return "moved";
    case BlockKind::changed:
        return "changed";
    }
    return "";
}

// If both texts are at most 40 characters they are shown whole; otherwise both are cut around the
// differing part. For example, take a of 100 characters and b with one character inserted at 50,
// so head=50 and tail=50. Side a is cut to [40,60) and side b to [40,61), with "…" at both ends.
std::pair<std::string, std::string> describeValues(const Json& before, const Json& after) {
    if (!before.is_string() || !after.is_string()) {
        return {describeValue(before), describeValue(after)};
    }
    const std::string& a = before.get_ref<const std::string&>();
    const std::string& b = after.get_ref<const std::string&>();
    const std::vector<std::size_t> startsA = characterStarts(a);
    const std::vector<std::size_t> startsB = characterStarts(b);
    const std::size_t countA = startsA.size() - 1;
    const std::size_t countB = startsB.size() - 1;
    if (countA <= kWholeText && countB <= kWholeText) {
        return {dumpCompact(before), dumpCompact(after)};
    }
    // In characters: the start both share, and the end (the rest of the shorter text).
    const auto [headBytes, tailBytes] = commonEnds(a, b);
    // commonEnds keeps to character boundaries, so lower_bound finds the exact character index.
    // The shared bytes are the same in b, so the counts hold for both texts.
    const std::size_t head = std::size_t(
        std::lower_bound(startsA.begin(), startsA.end(), headBytes) - startsA.begin());
    const std::size_t tail =
        countA - std::size_t(std::lower_bound(startsA.begin(), startsA.end(),
                                              a.size() - tailBytes) -
                             startsA.begin());
    const auto side = [head, tail](const std::string& text,
                                   const std::vector<std::size_t>& starts) {
        const std::size_t count = starts.size() - 1;
        // A few characters are not worth a "…".
        std::size_t from = head > kContext + 1 ? head - kContext : 0;
        std::size_t to = count - tail + kContext + 1 < count ? count - tail + kContext : count;
        // head plus tail never exceeds the shorter count, so this difference cannot wrap. A change
        // longer than 40 characters is cut at head plus 40, and the end context is dropped.
        if (count - tail - head > kChangeShown) {
            to = head + kChangeShown;
        }
        return quotedPart(text, starts, from, to);
    };
    return {side(a, startsA), side(b, startsB)};
}

// No card-level changes give an empty string. Otherwise the header is words.changed padded to
// kindWidth, followed by the card's member lines.
std::string describeCard(const std::vector<MemberChange>& card, const Words& words) {
    std::string out;
    if (!card.empty()) {
        std::string kind = words.changed;
        kind.resize(std::max(kind.size(), words.kindWidth), ' ');
        out += kind + " " + words.card + "\n";
        describeMembers(card, words, out);
    }
    return out;
}

// Only changed blocks have members, so lines for other kinds stand alone.
std::string describeBlock(const BlockChange& block, const Words& words) {
    std::string kind = kindWord(block.kind, words);
    kind.resize(std::max(kind.size(), words.kindWidth), ' ');
    std::string out = kind + " " + blockPlace(block);
    if (!block.type.empty()) {
        out += " " + block.type;
    }
    out += '\n';
    describeMembers(block.members, words, out);
    return out;
}

// Card-level changes come first, then the blocks in the order diffCards sorted them.
std::string describe(const CardDiff& diff, const Words& words) {
    std::string out = describeCard(diff.card, words);
    for (const auto& block : diff.blocks) {
        out += describeBlock(block, words);
    }
    return out;
}

// The card's entry comes first and is written only when the card changed. "type" is always
// written, empty for a block without one, and "members" only for changed blocks.
Json toJson(const CardDiff& diff) {
    Json list = Json::array();
    if (!diff.card.empty()) {
        list.push_back(Json{{"change", "card"}, {"members", membersJson(diff.card)}});
    }
    for (const auto& block : diff.blocks) {
        Json item{{"change", kindName(block.kind)}};
        if (block.before) {
            item["old"] = *block.before;
        }
        if (block.after) {
            item["new"] = *block.after;
        }
        item["type"] = block.type;
        item["moved"] = block.moved;
        if (block.kind == BlockKind::changed) {
            item["members"] = membersJson(block.members);
        }
        list.push_back(std::move(item));
    }
    return list;
}

} // namespace carddiff
