#pragma once
// Which block of an old card is which block of a new one: the matching behind carddiff
// (card_diff.h tells the rules). Kept apart from the words so that it can be read, and
// measured, on its own.

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "card/json.h"

namespace carddiff {

struct BlockPair {
    std::size_t before; // index among the old blocks
    std::size_t after;  // index among the new blocks
};

struct BlockMatching {
    // Equal blocks in the order of both sides; by old index (and so by new index).
    std::vector<BlockPair> unchanged;
    // Equal blocks outside that order; by old index.
    std::vector<BlockPair> moved;
    // Alike blocks paired between two unchanged ones; by old index (and so by new index).
    std::vector<BlockPair> changed;
};

// Matches the blocks of two "children" arrays. Fast on large cards: equal blocks are found
// by their compact text, the common run of them by a longest common subsequence over those
// ids (linear for cards that share their start and end, and bounded for cards made of many
// copies of one block), and likeness is measured only within one stretch and one "type".
BlockMatching matchBlocks(const Json& before, const Json& after);

// How alike two blocks are, from 0 to 1: their values (leaf paths with their values, "type"
// among them) that agree, counted on both sides, over all values of both; two texts at one
// path agree as far as their start and end do. Blocks are alike from one half up.
double blockLikeness(const Json& a, const Json& b);

// The bytes two texts share at their start and at their end, on character boundaries and
// never overlapping in the shorter one.
std::pair<std::size_t, std::size_t> commonEnds(const std::string& a, const std::string& b);

} // namespace carddiff
