// What `hv-card diff` costs on two mixed cards (bench/common/card_generator.h) in which
// every block changed (one text of each, or its "id" when it has none):
//   BM_DiffWords    matching the blocks, the member changes and the words
//   BM_DiffPicture  both cards parsed, laid out at 304 and drawn side by side with the
//                   frames (CardDiffPicture as `--png` draws it: unchanged runs as bands,
//                   cut at its height cap), without the PNG encoding
//   BM_DiffPng      the same picture encoded as a PNG, as `--png` writes it
// Network pictures are not waited for: the loader has no network here and gives up at once.

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QImageWriter>

#include <memory>

#include "card/card.h"
#include "card/diff/card_diff.h"
#include "card/diagnostics.h"
#include "common/card_generator.h"
#include "render/card_diff_picture.h"

namespace {

constexpr double kWidth = 304;

// Changes the first "text" (or "title", "hint") of a value; false when it has none.
bool touchOneText(Json& value) {
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            const bool text = it.key() == "text" || it.key() == "title" || it.key() == "hint";
            if (text && it->is_string()) {
                *it = it->get<std::string>() + "（改）";
                return true;
            }
        }
    }
    if (value.is_object() || value.is_array()) {
        for (auto& member : value) {
            if (touchOneText(member)) {
                return true;
            }
        }
    }
    return false;
}

struct Pair {
    Json before;
    Json after;
};

const Pair& everyBlockChanged(std::size_t blocks) {
    static const Pair pair = [blocks] {
        Pair p{cardgen::generateCard(blocks), Json()};
        p.after = p.before;
        for (auto& block : p.after["children"]) {
            auto param = block.find("param");
            if (param == block.end() || !touchOneText(*param)) {
                block["id"] = "changed";
            }
        }
        return p;
    }();
    return pair;
}

void BM_DiffWords(benchmark::State& state) {
    const Pair& cards = everyBlockChanged(std::size_t(state.range(0)));
    std::size_t changed = 0;
    for (auto _ : state) {
        const carddiff::CardDiff diff = carddiff::diffCards(cards.before, cards.after);
        benchmark::DoNotOptimize(carddiff::describe(diff));
        changed = diff.blocks.size();
    }
    state.counters["changes"] = double(changed);
}

QImage drawPicture(const Pair& cards, const carddiff::CardDiff& diff, QSizeF* size) {
    auto& parser = JsonToNodeParser::instance();
    const auto before = parser.toNode(cards.before, nullptr, nullptr, true);
    const auto after = parser.toNode(cards.after, nullptr, nullptr, true);
    CardDiffPicture picture(*before, *after, diff, kWidth, "OLD", "NEW");
    *size = picture.size();
    return picture.draw(1.0);
}

void BM_DiffPicture(benchmark::State& state) {
    const ScopedDiagnosticSink quiet([](const std::string&) {});
    const Pair& cards = everyBlockChanged(std::size_t(state.range(0)));
    const carddiff::CardDiff diff = carddiff::diffCards(cards.before, cards.after);
    QSizeF size;
    for (auto _ : state) {
        benchmark::DoNotOptimize(drawPicture(cards, diff, &size));
    }
    state.counters["height"] = size.height();
}

void BM_DiffPng(benchmark::State& state) {
    const ScopedDiagnosticSink quiet([](const std::string&) {});
    const Pair& cards = everyBlockChanged(std::size_t(state.range(0)));
    const carddiff::CardDiff diff = carddiff::diffCards(cards.before, cards.after);
    QSizeF size;
    for (auto _ : state) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "png");
        writer.write(drawPicture(cards, diff, &size));
        benchmark::DoNotOptimize(bytes.size());
    }
}

} // namespace

BENCHMARK(BM_DiffWords)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DiffPicture)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DiffPng)->Arg(1000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
