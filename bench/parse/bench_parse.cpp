// Time of one whole-card parse (JsonToNodeParser::toNode) of realistic mixed cards of
// 10, 50, 200 and 1000 root children. "items" are blocks (root children), so
// items_per_second gives the time per block.

#include <benchmark/benchmark.h>

#include <memory>

#include "card/card.h"
#include "common/card_generator.h"

namespace {

void parseCard(benchmark::State& state, bool withController) {
    const auto blocks = static_cast<std::size_t>(state.range(0));
    const Json card = cardgen::generateCard(blocks);
    const ScopedDiagnosticSink quiet([](const std::string&) {});
    auto config = std::make_shared<TempWidgetConfig>();
    if (withController) {
        config->nodeController = std::make_shared<NodeController>();
    }
    for (auto _ : state) {
        auto node = JsonToNodeParser::instance().toNode(card, nullptr, config, true);
        benchmark::DoNotOptimize(node);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(blocks));
    state.counters["blocks"] = static_cast<double>(blocks);
}

void BM_ToNode(benchmark::State& state) {
    parseCard(state, true);
}
void BM_ToNodeWithoutController(benchmark::State& state) {
    parseCard(state, false);
}

// For comparison: what reading the card's text costs before the parse.
void BM_CardText(benchmark::State& state) {
    const auto blocks = static_cast<std::size_t>(state.range(0));
    const std::string text = dumpCompact(cardgen::generateCard(blocks));
    for (auto _ : state) {
        auto json = parseCardText(text);
        benchmark::DoNotOptimize(json);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(blocks));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

} // namespace

BENCHMARK(BM_ToNode)->Arg(10)->Arg(50)->Arg(200)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ToNodeWithoutController)->Arg(10)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CardText)->Arg(10)->Arg(1000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
