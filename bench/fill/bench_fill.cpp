// Time of one fill (cardfill::fill) of a card with data: realistic mixed cards of 200 and
// 1000 blocks with a placeholder in every text, the same cards without placeholders, and a
// block repeated over 200 and 1000 elements. "items" are blocks of the filled card, so
// items_per_second gives the time per block.

#include <benchmark/benchmark.h>

#include "card/fill/fill.h"
#include "common/card_generator.h"

namespace {

// Every string of the card except the node kinds gets a placeholder in front.
void addPlaceholders(Json& value, bool nodeKind = false) {
    if (value.is_string() && !nodeKind) {
        value = "${who.name} " + value.get<std::string>();
    } else if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            addPlaceholders(it.value(), it.key() == "type" && it.value().is_string());
        }
    } else if (value.is_array()) {
        for (auto& element : value) {
            addPlaceholders(element);
        }
    }
}

const Json kData{{"who", {{"name", "周敏"}}}};

void fillCard(benchmark::State& state, const Json& card, const Json& data, std::size_t blocks) {
    for (auto _ : state) {
        auto filled = cardfill::fill(card, data);
        benchmark::DoNotOptimize(filled);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(blocks));
    state.counters["blocks"] = static_cast<double>(blocks);
}

void BM_FillPlaceholders(benchmark::State& state) {
    const auto blocks = static_cast<std::size_t>(state.range(0));
    Json card = cardgen::generateCard(blocks);
    addPlaceholders(card);
    fillCard(state, card, kData, blocks);
}

// For comparison: the same cards without placeholders (what every card without data costs).
void BM_FillWithoutPlaceholders(benchmark::State& state) {
    const auto blocks = static_cast<std::size_t>(state.range(0));
    fillCard(state, cardgen::generateCard(blocks), kData, blocks);
}

void BM_FillRepeatedBlock(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    const Json card{
        {"type", "column"},
        {"children", Json::array({Json{{"type", "vo_title"}, {"param", {{"text", "${title}"}}}},
                                  Json{{"$data", "${options}"},
                                       {"$when", "${votes > 0 || $root.showEmpty}"},
                                       {"type", "vo_text"},
                                       {"param",
                                        {{"pre", "${$index}. "},
                                         {"text", "${name}（${votes} 票）"},
                                         {"total", "${votes}"},
                                         {"ratio", "${ratio}"},
                                         {"type", 1}}}}})}};
    Json options = Json::array();
    for (std::size_t i = 0; i < count; ++i) {
        options.push_back(Json{{"name", "选项 " + std::to_string(i)},
                               {"votes", static_cast<int>(i % 50) + 1},
                               {"ratio", static_cast<double>(i % 50) / 50.0}});
    }
    const Json data{{"title", "投票结果"}, {"showEmpty", false}, {"options", options}};
    fillCard(state, card, data, count + 1);
}

} // namespace

BENCHMARK(BM_FillPlaceholders)->Arg(200)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FillWithoutPlaceholders)->Arg(200)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FillRepeatedBlock)->Arg(200)->Arg(1000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
