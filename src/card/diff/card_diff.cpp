#include "card/diff/card_diff.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "card/card_error.h"
#include "card/fill/fill.h"
#include "card/json_to_node.h"
#include "card/node_controller.h"
#include "card/widget_config.h"

namespace carddiff {

namespace {

// Pairs of similar blocks are looked for among all leftovers of one type up to this many
// candidate pairs; a larger group only pairs blocks whose ranks in it are close.
constexpr std::size_t kMaxCandidatePairs = 4'000'000;
constexpr std::size_t kNearRanks = 256;
// Blocks this alike (agreeing values over all values of both) are one block changed.
constexpr double kMinSimilarity = 0.5;
// Each block in order counts this much, a changed one one more: the count always decides.
constexpr std::size_t kStayWeight = 1'000'000;

std::string memberPath(const std::string& prefix, const std::string& key) {
    return prefix.empty() ? key : prefix + "." + key;
}

std::string elementPath(const std::string& prefix, std::size_t index) {
    std::string path = prefix;
    path += '[';
    path += std::to_string(index);
    path += ']';
    return path;
}

// Equal as a card reads it: nlohmann's own == takes 1 and 1.0 for the same value.
bool sameValue(const Json& a, const Json& b) {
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

Json memberNames(const Json& object) {
    Json names = Json::array();
    for (auto it = object.begin(); it != object.end(); ++it) {
        names.push_back(it.key());
    }
    return names;
}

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

// The leaves of a value ("path" and compact value) as hashes, sorted: two blocks are as
// alike as the leaves they share.
void collectLeaves(const Json& value, const std::string& path, std::vector<std::size_t>& out) {
    if (value.is_object() && !value.empty()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            collectLeaves(it.value(), memberPath(path, it.key()), out);
        }
    } else if (value.is_array() && !value.empty()) {
        for (std::size_t i = 0; i < value.size(); ++i) {
            collectLeaves(value[i], elementPath(path, i), out);
        }
    } else {
        out.push_back(std::hash<std::string>{}(path + '\0' + dumpCompact(value)));
    }
}

std::vector<std::size_t> leavesOf(const Json& block) {
    std::vector<std::size_t> leaves;
    collectLeaves(block, std::string(), leaves);
    std::sort(leaves.begin(), leaves.end());
    return leaves;
}

double similarity(const std::vector<std::size_t>& a, const std::vector<std::size_t>& b) {
    std::size_t common = 0;
    for (std::size_t i = 0, j = 0; i < a.size() && j < b.size();) {
        if (a[i] == b[j]) {
            ++common;
            ++i;
            ++j;
        } else if (a[i] < b[j]) {
            ++i;
        } else {
            ++j;
        }
    }
    const std::size_t total = a.size() + b.size();
    return total == 0 ? 1.0 : 2.0 * double(common) / double(total);
}

std::string blockType(const Json& block) {
    if (block.is_object()) {
        const auto type = block.find("type");
        if (type != block.end() && type->is_string()) {
            return type->get<std::string>();
        }
    }
    return std::string();
}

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

struct Pair {
    std::size_t before;
    std::size_t after;
};

// Step 2 of the matching: leftovers of the same type, the most alike first.
void pairSimilar(const Json& before, const Json& after, std::vector<bool>& pairedBefore,
                 std::vector<bool>& pairedAfter, std::vector<Pair>& pairs) {
    std::unordered_map<std::string, std::pair<std::vector<std::size_t>, std::vector<std::size_t>>>
        groups;
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (!pairedBefore[i]) {
            groups[blockType(before[i])].first.push_back(i);
        }
    }
    for (std::size_t j = 0; j < after.size(); ++j) {
        if (!pairedAfter[j]) {
            groups[blockType(after[j])].second.push_back(j);
        }
    }
    std::vector<std::vector<std::size_t>> leavesBefore(before.size());
    std::vector<std::vector<std::size_t>> leavesAfter(after.size());
    struct Candidate {
        double score;
        std::size_t distance;
        std::size_t before;
        std::size_t after;
    };
    std::vector<Candidate> candidates;
    for (auto& [type, group] : groups) {
        const auto& [olds, news] = group;
        if (olds.empty() || news.empty()) {
            continue;
        }
        for (const std::size_t i : olds) {
            leavesBefore[i] = leavesOf(before[i]);
        }
        for (const std::size_t j : news) {
            leavesAfter[j] = leavesOf(after[j]);
        }
        const bool near = olds.size() * news.size() > kMaxCandidatePairs;
        for (std::size_t a = 0; a < olds.size(); ++a) {
            const std::size_t from = near && a > kNearRanks ? a - kNearRanks : 0;
            const std::size_t to = near ? std::min(news.size(), a + kNearRanks + 1) : news.size();
            for (std::size_t b = from; b < to; ++b) {
                const std::size_t i = olds[a];
                const std::size_t j = news[b];
                const double score = similarity(leavesBefore[i], leavesAfter[j]);
                if (score >= kMinSimilarity) {
                    candidates.push_back({score, i > j ? i - j : j - i, i, j});
                }
            }
        }
    }
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& x, const Candidate& y) {
        return std::tie(y.score, x.distance, x.before, x.after) <
               std::tie(x.score, y.distance, y.before, y.after);
    });
    for (const auto& candidate : candidates) {
        if (!pairedBefore[candidate.before] && !pairedAfter[candidate.after]) {
            pairedBefore[candidate.before] = true;
            pairedAfter[candidate.after] = true;
            pairs.push_back({candidate.before, candidate.after});
        }
    }
}

// Marks the pairs (sorted by their old place) outside the longest run whose new places
// rise. Among runs of that length the one holding the most changed blocks wins: an author
// who moves a block seldom edits it on the way, so an edited block is taken to stay.
std::vector<bool> movedPairs(const std::vector<Pair>& pairs, const std::vector<bool>& changed) {
    // A Fenwick tree over new places holding the best run ending at or below a place.
    struct Best {
        std::size_t weight = 0;
        std::ptrdiff_t pair = -1;
    };
    std::size_t places = 0;
    for (const Pair& pair : pairs) {
        places = std::max(places, pair.after + 1);
    }
    std::vector<Best> tree(places + 1);
    std::vector<std::ptrdiff_t> previous(pairs.size(), -1);
    Best overall;
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        Best before;
        for (std::size_t at = pairs[k].after; at > 0; at -= at & (~at + 1)) {
            if (tree[at].weight > before.weight) {
                before = tree[at];
            }
        }
        previous[k] = before.pair;
        const Best mine{before.weight + kStayWeight + (changed[k] ? 1 : 0), std::ptrdiff_t(k)};
        for (std::size_t at = pairs[k].after + 1; at <= places; at += at & (~at + 1)) {
            if (mine.weight > tree[at].weight) {
                tree[at] = mine;
            }
        }
        if (mine.weight > overall.weight) {
            overall = mine;
        }
    }
    std::vector<bool> moved(pairs.size(), true);
    for (std::ptrdiff_t k = overall.pair; k >= 0; k = previous[std::size_t(k)]) {
        moved[std::size_t(k)] = false;
    }
    return moved;
}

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

std::string blockPlace(const BlockChange& block) {
    const auto place = [](std::size_t index) { return elementPath("children", index); };
    if (block.before && block.after && *block.before != *block.after) {
        return place(*block.before) + " → " + place(*block.after);
    }
    return place(block.after ? *block.after : *block.before);
}

std::string memberNamesText(const Json& names) {
    std::string text;
    for (const auto& name : names) {
        text += (text.empty() ? "" : ", ") + dumpCompact(name);
    }
    return text;
}

void describeMembers(const std::vector<MemberChange>& members, std::string& out) {
    for (const auto& member : members) {
        out += "    " + (member.path.empty() ? std::string("$") : member.path) + ": ";
        switch (member.kind) {
        case MemberChange::Kind::changed:
            out += describeJson(*member.before) + " → " + describeJson(*member.after);
            break;
        case MemberChange::Kind::added:
            out += "added " + describeJson(*member.after);
            break;
        case MemberChange::Kind::removed:
            out += "removed " + describeJson(*member.before);
            break;
        case MemberChange::Kind::reordered:
            out += "member order " + memberNamesText(*member.before) + " → " +
                   memberNamesText(*member.after);
            break;
        }
        out += '\n';
    }
}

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

CardDiff diffCards(const Json& before, const Json& after) {
    CardDiff diff;
    diffValues(ownMembers(before), ownMembers(after), std::string(), diff.card);

    const Json& oldBlocks = childrenOf(before);
    const Json& newBlocks = childrenOf(after);
    std::vector<bool> pairedBefore(oldBlocks.size(), false);
    std::vector<bool> pairedAfter(newBlocks.size(), false);
    std::vector<Pair> pairs;

    // Step 1: equal blocks, the k-th copy of a block with the k-th copy.
    std::unordered_map<std::string, std::deque<std::size_t>> byText;
    for (std::size_t i = 0; i < oldBlocks.size(); ++i) {
        byText[dumpCompact(oldBlocks[i])].push_back(i);
    }
    std::vector<bool> equal(newBlocks.size(), false);
    for (std::size_t j = 0; j < newBlocks.size(); ++j) {
        const auto found = byText.find(dumpCompact(newBlocks[j]));
        if (found != byText.end() && !found->second.empty()) {
            pairs.push_back({found->second.front(), j});
            found->second.pop_front();
            pairedBefore[pairs.back().before] = true;
            pairedAfter[j] = true;
            equal[j] = true;
        }
    }
    pairSimilar(oldBlocks, newBlocks, pairedBefore, pairedAfter, pairs);

    // Step 3: what stays in order, what moved.
    std::sort(pairs.begin(), pairs.end(),
              [](const Pair& x, const Pair& y) { return x.before < y.before; });
    std::vector<bool> changedPair(pairs.size());
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        changedPair[k] = !equal[pairs[k].after];
    }
    const std::vector<bool> moved = movedPairs(pairs, changedPair);

    // Reading order: by place in the new card; a removed block after the block that stayed
    // before it.
    std::vector<std::tuple<std::ptrdiff_t, int, std::size_t, BlockChange>> entries;
    std::vector<std::ptrdiff_t> stayedBefore(oldBlocks.size() + 1, -1); // new place, by old
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        const Pair& pair = pairs[k];
        if (!moved[k]) {
            stayedBefore[pair.before + 1] = std::ptrdiff_t(pair.after);
        }
        const bool changed = changedPair[k];
        if (!changed && !moved[k]) {
            continue;
        }
        BlockChange block;
        block.kind = changed ? BlockKind::changed : BlockKind::moved;
        block.before = pair.before;
        block.after = pair.after;
        block.moved = moved[k];
        block.type = blockType(newBlocks[pair.after]);
        if (changed) {
            diffValues(oldBlocks[pair.before], newBlocks[pair.after], std::string(), block.members);
        }
        entries.emplace_back(std::ptrdiff_t(pair.after), 0, 0, std::move(block));
    }
    for (std::size_t i = 1; i < stayedBefore.size(); ++i) {
        stayedBefore[i] = std::max(stayedBefore[i], stayedBefore[i - 1]);
    }
    for (std::size_t i = 0; i < oldBlocks.size(); ++i) {
        if (!pairedBefore[i]) {
            BlockChange block;
            block.kind = BlockKind::removed;
            block.before = i;
            block.where = std::size_t(stayedBefore[i] + 1);
            block.type = blockType(oldBlocks[i]);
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

std::string describeCard(const std::vector<MemberChange>& card) {
    std::string out;
    if (!card.empty()) {
        out += "changed  card\n";
        describeMembers(card, out);
    }
    return out;
}

std::string describeBlock(const BlockChange& block) {
    std::string kind = kindName(block.kind);
    if (block.kind == BlockKind::changed && block.moved) {
        kind = "moved, changed";
    }
    kind.resize(std::max<std::size_t>(kind.size(), 8), ' ');
    std::string out = kind + " " + blockPlace(block);
    if (!block.type.empty()) {
        out += " " + block.type;
    }
    out += '\n';
    describeMembers(block.members, out);
    return out;
}

std::string describe(const CardDiff& diff) {
    std::string out = describeCard(diff.card);
    for (const auto& block : diff.blocks) {
        out += describeBlock(block);
    }
    return out;
}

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
