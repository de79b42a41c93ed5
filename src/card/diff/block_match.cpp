#include "card/diff/block_match.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <tuple>
#include <unordered_map>

namespace carddiff {

namespace {

// Pairs of blocks (equal ones for the common run, blocks of one type in one stretch for
// likeness) are all looked at up to this many; beyond it a block is only set against the
// blocks whose ranks among their kind are close to its own. Only cards made of thousands of
// copies of one block get there.
constexpr std::size_t kMaxCandidatePairs = 4'000'000;
constexpr std::size_t kNearRanks = 256;
// Blocks at least this alike (half of their values the same, "type" among them) are one
// block changed: a block of two values, its type and its text, with another text is still
// that block.
constexpr double kAlike = 0.5;

bool continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

std::size_t characters(const std::string& text, std::size_t from, std::size_t to) {
    std::size_t count = 0;
    for (std::size_t k = from; k < to; ++k) {
        count += continuation(text[k]) ? 0 : 1;
    }
    return count;
}

double textLikeness(const std::string& a, const std::string& b) {
    if (a == b) {
        return 1.0;
    }
    const auto [head, tail] = commonEnds(a, b);
    const std::size_t shared = characters(a, 0, head) + characters(a, a.size() - tail, a.size());
    const std::size_t all = characters(a, 0, a.size()) + characters(b, 0, b.size());
    return all == 0 ? 1.0 : 2.0 * double(shared) / double(all);
}

// One value of a block: the hashes of its path and of its compact value, and the text
// itself when it is one.
struct Leaf {
    std::size_t path;
    std::size_t value;
    const std::string* text;
};

void collectLeaves(const Json& value, const std::string& path, std::vector<Leaf>& out) {
    if (value.is_object() && !value.empty()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            collectLeaves(it.value(), path.empty() ? it.key() : path + "." + it.key(), out);
        }
    } else if (value.is_array() && !value.empty()) {
        for (std::size_t i = 0; i < value.size(); ++i) {
            collectLeaves(value[i], path + "[" + std::to_string(i) + "]", out);
        }
    } else {
        out.push_back({std::hash<std::string>{}(path), std::hash<std::string>{}(dumpCompact(value)),
                       value.is_string() ? &value.get_ref<const std::string&>() : nullptr});
    }
}

std::vector<Leaf> leavesOf(const Json& block) {
    std::vector<Leaf> leaves;
    collectLeaves(block, std::string(), leaves);
    std::sort(leaves.begin(), leaves.end(), [](const Leaf& x, const Leaf& y) {
        return std::tie(x.path, x.value) < std::tie(y.path, y.value);
    });
    return leaves;
}

double likeness(const std::vector<Leaf>& a, const std::vector<Leaf>& b) {
    double agree = 0;
    for (std::size_t i = 0, j = 0; i < a.size() && j < b.size();) {
        if (a[i].path == b[j].path) {
            if (a[i].text && b[j].text) {
                agree += textLikeness(*a[i].text, *b[j].text);
            } else if (a[i].value == b[j].value) {
                agree += 1;
            }
            ++i;
            ++j;
        } else if (a[i].path < b[j].path) {
            ++i;
        } else {
            ++j;
        }
    }
    // Each agreeing value counts on both sides.
    const std::size_t all = a.size() + b.size();
    return all == 0 ? 1.0 : 2.0 * agree / double(all);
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

// The range of ranks among count candidates that the rank-th of others is set against.
std::pair<std::size_t, std::size_t> nearRanks(std::size_t rank, std::size_t others,
                                              std::size_t count) {
    if (count * others <= kMaxCandidatePairs) {
        return {0, count};
    }
    const std::size_t centre = rank * count / others;
    return {centre > kNearRanks ? centre - kNearRanks : 0,
            std::min(count, centre + kNearRanks + 1)};
}

// The longest common subsequence of two id sequences: the shared start and end directly,
// the middle by Hunt and Szymanski (patience piles over the matching pairs).
std::vector<BlockPair> commonRun(const std::vector<std::size_t>& a,
                                 const std::vector<std::size_t>& b) {
    std::vector<BlockPair> run;
    std::size_t head = 0;
    while (head < a.size() && head < b.size() && a[head] == b[head]) {
        run.push_back({head, head});
        ++head;
    }
    std::size_t tail = 0;
    while (tail < a.size() - head && tail < b.size() - head &&
           a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) {
        ++tail;
    }
    const std::size_t aEnd = a.size() - tail;
    const std::size_t bEnd = b.size() - tail;

    std::unordered_map<std::size_t, std::vector<std::size_t>> where; // id -> old places
    for (std::size_t i = head; i < aEnd; ++i) {
        where[a[i]].push_back(i);
    }
    std::unordered_map<std::size_t, std::size_t> copies; // id -> new copies
    for (std::size_t j = head; j < bEnd; ++j) {
        ++copies[b[j]];
    }
    std::unordered_map<std::size_t, std::size_t> seen;
    struct Node {
        std::size_t i;
        std::size_t j;
        std::ptrdiff_t previous;
    };
    std::vector<Node> nodes;
    std::vector<std::size_t> tops;    // the old place on top of each pile, rising
    std::vector<std::size_t> topNode; // the node on top of each pile
    for (std::size_t j = head; j < bEnd; ++j) {
        const auto found = where.find(b[j]);
        if (found == where.end()) {
            continue;
        }
        const std::vector<std::size_t>& olds = found->second;
        const auto [from, to] = nearRanks(seen[b[j]]++, copies[b[j]], olds.size());
        // Falling old places: the pairs of one new block cannot follow each other.
        for (std::size_t k = to; k-- > from;) {
            const std::size_t i = olds[k];
            const std::size_t pile =
                std::size_t(std::lower_bound(tops.begin(), tops.end(), i) - tops.begin());
            nodes.push_back({i, j, pile == 0 ? -1 : std::ptrdiff_t(topNode[pile - 1])});
            if (pile == tops.size()) {
                tops.push_back(i);
                topNode.push_back(nodes.size() - 1);
            } else {
                tops[pile] = i;
                topNode[pile] = nodes.size() - 1;
            }
        }
    }
    std::vector<BlockPair> middle;
    for (std::ptrdiff_t k = topNode.empty() ? -1 : std::ptrdiff_t(topNode.back()); k >= 0;
         k = nodes[std::size_t(k)].previous) {
        middle.push_back({nodes[std::size_t(k)].i, nodes[std::size_t(k)].j});
    }
    run.insert(run.end(), middle.rbegin(), middle.rend());
    for (std::size_t k = tail; k > 0; --k) {
        run.push_back({a.size() - k, b.size() - k});
    }
    return run;
}

// The most alike set of pairs between the blocks left in one stretch that keeps the order
// of both sides: a heaviest rising chain over the alike pairs.
void pairStretch(const Json& before, const Json& after, const std::vector<std::size_t>& olds,
                 const std::vector<std::size_t>& news, std::vector<BlockPair>& out) {
    std::map<std::string, std::pair<std::vector<std::size_t>, std::vector<std::size_t>>> kinds;
    for (std::size_t a = 0; a < olds.size(); ++a) {
        kinds[blockType(before[olds[a]])].first.push_back(a);
    }
    for (std::size_t b = 0; b < news.size(); ++b) {
        kinds[blockType(after[news[b]])].second.push_back(b);
    }
    struct Candidate {
        std::size_t a; // rank among olds
        std::size_t b; // rank among news
        double score;
    };
    std::vector<Candidate> candidates;
    std::vector<std::vector<Leaf>> oldLeaves(olds.size());
    std::vector<std::vector<Leaf>> newLeaves(news.size());
    for (const auto& [type, group] : kinds) {
        const auto& [as, bs] = group;
        if (as.empty() || bs.empty()) {
            continue;
        }
        for (const std::size_t a : as) {
            oldLeaves[a] = leavesOf(before[olds[a]]);
        }
        for (const std::size_t b : bs) {
            newLeaves[b] = leavesOf(after[news[b]]);
        }
        for (std::size_t r = 0; r < as.size(); ++r) {
            const auto [from, to] = nearRanks(r, as.size(), bs.size());
            for (std::size_t s = from; s < to; ++s) {
                const double score = likeness(oldLeaves[as[r]], newLeaves[bs[s]]);
                if (score >= kAlike) {
                    candidates.push_back({as[r], bs[s], score});
                }
            }
        }
    }
    if (candidates.empty()) {
        return;
    }
    // By old rank; one old block's pairs by falling new rank, so that they cannot chain.
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& x, const Candidate& y) {
        return x.a != y.a ? x.a < y.a : x.b > y.b;
    });
    struct Best {
        double weight = 0;
        std::ptrdiff_t candidate = -1;
    };
    std::vector<Best> tree(news.size() + 1); // Fenwick tree of the best chain by new rank
    std::vector<std::ptrdiff_t> previous(candidates.size(), -1);
    Best overall;
    for (std::size_t k = 0; k < candidates.size(); ++k) {
        Best below;
        for (std::size_t at = candidates[k].b; at > 0; at -= at & (~at + 1)) {
            if (tree[at].weight > below.weight) {
                below = tree[at];
            }
        }
        previous[k] = below.candidate;
        const Best mine{below.weight + candidates[k].score, std::ptrdiff_t(k)};
        for (std::size_t at = candidates[k].b + 1; at <= news.size(); at += at & (~at + 1)) {
            if (mine.weight > tree[at].weight) {
                tree[at] = mine;
            }
        }
        if (mine.weight > overall.weight) {
            overall = mine;
        }
    }
    const std::size_t first = out.size();
    for (std::ptrdiff_t k = overall.candidate; k >= 0; k = previous[std::size_t(k)]) {
        const Candidate& c = candidates[std::size_t(k)];
        out.push_back({olds[c.a], news[c.b]});
    }
    std::reverse(out.begin() + std::ptrdiff_t(first), out.end());
}

} // namespace

std::pair<std::size_t, std::size_t> commonEnds(const std::string& a, const std::string& b) {
    const std::size_t shorter = std::min(a.size(), b.size());
    std::size_t head = 0;
    while (head < shorter && a[head] == b[head]) {
        ++head;
    }
    // Both agree before head, so a character that starts there in one starts in both.
    while (head > 0 && head < a.size() && continuation(a[head])) {
        --head;
    }
    std::size_t tail = 0;
    while (tail < shorter - head && a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) {
        ++tail;
    }
    while (tail > 0 && continuation(a[a.size() - tail])) {
        --tail;
    }
    return {head, tail};
}

double blockLikeness(const Json& a, const Json& b) {
    return likeness(leavesOf(a), leavesOf(b));
}

BlockMatching matchBlocks(const Json& before, const Json& after) {
    BlockMatching matching;
    // Equal blocks have equal ids.
    std::unordered_map<std::string, std::size_t> ids;
    const auto idsOf = [&ids](const Json& blocks) {
        std::vector<std::size_t> out;
        out.reserve(blocks.size());
        for (const auto& block : blocks) {
            out.push_back(ids.emplace(dumpCompact(block), ids.size()).first->second);
        }
        return out;
    };
    const std::vector<std::size_t> oldIds = idsOf(before);
    const std::vector<std::size_t> newIds = idsOf(after);

    matching.unchanged = commonRun(oldIds, newIds);
    std::vector<bool> takenBefore(before.size(), false);
    std::vector<bool> takenAfter(after.size(), false);
    for (const BlockPair& pair : matching.unchanged) {
        takenBefore[pair.before] = true;
        takenAfter[pair.after] = true;
    }

    // The k-th copy of a block left on the old side with the k-th left on the new.
    std::unordered_map<std::size_t, std::deque<std::size_t>> leftOver;
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (!takenBefore[i]) {
            leftOver[oldIds[i]].push_back(i);
        }
    }
    for (std::size_t j = 0; j < after.size(); ++j) {
        const auto found = leftOver.find(newIds[j]);
        if (takenAfter[j] || found == leftOver.end() || found->second.empty()) {
            continue;
        }
        matching.moved.push_back({found->second.front(), j});
        takenBefore[found->second.front()] = true;
        takenAfter[j] = true;
        found->second.pop_front();
    }
    std::sort(matching.moved.begin(), matching.moved.end(),
              [](const BlockPair& x, const BlockPair& y) { return x.before < y.before; });

    // The stretches between two unchanged blocks (and before the first, after the last).
    const auto& run = matching.unchanged;
    for (std::size_t s = 0; s <= run.size(); ++s) {
        const std::size_t oldFrom = s == 0 ? 0 : run[s - 1].before + 1;
        const std::size_t oldTo = s == run.size() ? before.size() : run[s].before;
        const std::size_t newFrom = s == 0 ? 0 : run[s - 1].after + 1;
        const std::size_t newTo = s == run.size() ? after.size() : run[s].after;
        std::vector<std::size_t> olds;
        std::vector<std::size_t> news;
        for (std::size_t i = oldFrom; i < oldTo; ++i) {
            if (!takenBefore[i]) {
                olds.push_back(i);
            }
        }
        for (std::size_t j = newFrom; j < newTo; ++j) {
            if (!takenAfter[j]) {
                news.push_back(j);
            }
        }
        if (!olds.empty() && !news.empty()) {
            pairStretch(before, after, olds, news, matching.changed);
        }
    }
    return matching;
}

} // namespace carddiff
