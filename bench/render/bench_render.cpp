// Rendering cost of realistic mixed cards (bench/common/card_generator.h) at width 560:
//   BM_ParseAndLayout   JSON card -> nodes -> views -> layout, as the preview does per edit;
//                       the same card every time, so its line breaks come from the cache
//   BM_ParseAndLayoutCold  the same for cards whose texts the process has never laid out
//                       (every text carries a new mark), so every line is broken anew
//   BM_Relayout         a laid-out card laid out again at another width (window resize)
//   BM_PaintVisible     painting the visible 560 x 900 part of a laid-out card
//   BM_RasterWholeCard  the whole card into one image (what hv-card render --png does)
// Pictures are put into the loader's cache first, at the widths the views ask for, so
// painting draws real pictures and no network is touched.

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <memory>

#include "card/card.h"
#include "common/card_generator.h"
#include "render/card_canvas.h"
#include "render/dyna_widget_visitor.h"
#include "render/image_loader.h"
#include "render/loading_image.h"

namespace {

constexpr double kWidth = 560;
constexpr double kViewportHeight = 900;

// Every picture of the card, at the width its view will ask for, goes into the cache.
void seedPictures(CardView& root, double dpr) {
    static const QImage photo = [] {
        QImage img(1200, 800, QImage::Format_ARGB32_Premultiplied);
        img.fill(QColor(0x7f, 0xa0, 0xc8));
        return img;
    }();
    auto& loader = ImageLoader::instance();
    root.visit([&](CardView& v) {
        if (auto* picture = dynamic_cast<LoadingImage*>(&v)) {
            const int w = std::max(1, picture->decodeWidthFor(dpr));
            loader.insert(picture->url(), w, photo.scaledToWidth(w));
        }
    });
}

std::shared_ptr<TempWidgetConfig> makeConfig() {
    auto config = std::make_shared<TempWidgetConfig>();
    config->commonConfig.cardWidth = kWidth;
    config->nodeController = std::make_shared<NodeController>();
    return config;
}

struct LaidOut {
    std::shared_ptr<TempWidgetConfig> config = makeConfig();
    std::shared_ptr<AstNode> node;
    CardViewPtr view;
    OffscreenCardHost host;

    explicit LaidOut(std::size_t blocks) {
        node = JsonToNodeParser::instance().toNode(cardgen::generateCard(blocks), nullptr, config,
                                                   true);
        view = DynaWidgetVisitor::instance().visitNode(*node);
        view->setHost(&host);
        view->layout(kWidth);
    }
    ~LaidOut() { view->setHost(nullptr); }
};

void BM_ParseAndLayout(benchmark::State& state) {
    const auto blocks = static_cast<std::size_t>(state.range(0));
    const Json card = cardgen::generateCard(blocks);
    const ScopedDiagnosticSink quiet([](const std::string&) {});
    auto config = makeConfig();
    for (auto _ : state) {
        auto node = JsonToNodeParser::instance().toNode(card, nullptr, config, true);
        CardViewPtr view = DynaWidgetVisitor::instance().visitNode(*node);
        benchmark::DoNotOptimize(view->layout(kWidth));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(blocks));
}

void BM_ParseAndLayoutCold(benchmark::State& state) {
    const auto blocks = static_cast<std::size_t>(state.range(0));
    const Json card = cardgen::generateCard(blocks);
    const ScopedDiagnosticSink quiet([](const std::string&) {});
    auto config = makeConfig();
    static int fresh = 0; // across all runs of the benchmark: no text ever comes back
    for (auto _ : state) {
        state.PauseTiming();
        Json unseen = card;
        cardgen::markTexts(unseen, " #" + std::to_string(++fresh));
        state.ResumeTiming();
        auto node = JsonToNodeParser::instance().toNode(unseen, nullptr, config, true);
        CardViewPtr view = DynaWidgetVisitor::instance().visitNode(*node);
        benchmark::DoNotOptimize(view->layout(kWidth));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(blocks));
}

void BM_Relayout(benchmark::State& state) {
    const ScopedDiagnosticSink quiet([](const std::string&) {});
    LaidOut card(static_cast<std::size_t>(state.range(0)));
    bool narrow = false;
    for (auto _ : state) {
        narrow = !narrow;
        benchmark::DoNotOptimize(card.view->layout(narrow ? 480 : 520));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void paintViewport(benchmark::State& state, double dpr) {
    const ScopedDiagnosticSink quiet([](const std::string&) {});
    LaidOut card(static_cast<std::size_t>(state.range(0)));
    seedPictures(*card.view, dpr);
    QImage target(QSize(int(kWidth * dpr), int(kViewportHeight * dpr)),
                  QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(dpr);
    // A viewport in the middle of the card (the top for short cards).
    const double top = std::max(0.0, card.view->height() / 2 - kViewportHeight / 2);
    const QRectF visible(0, top, kWidth, kViewportHeight);
    // Warm-up paint: pictures are looked up and scaled once, as on screen.
    for (int i = 0; i < 2; ++i) {
        QPainter p(&target);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(0, -top);
        card.view->paint(p, QPointF(), visible);
    }
    for (auto _ : state) {
        target.fill(Qt::transparent);
        QPainter p(&target);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.translate(0, -top);
        card.view->paint(p, QPointF(), visible);
    }
    state.counters["card_height"] = card.view->height();
}

void BM_PaintVisible(benchmark::State& state) {
    paintViewport(state, 1.0);
}
void BM_PaintVisibleRatio2(benchmark::State& state) {
    paintViewport(state, 2.0);
}

void BM_RasterWholeCard(benchmark::State& state) {
    const ScopedDiagnosticSink quiet([](const std::string&) {});
    LaidOut card(static_cast<std::size_t>(state.range(0)));
    seedPictures(*card.view, 1.0);
    renderCardImage(*card.view, kWidth, 1.0);
    for (auto _ : state)
        benchmark::DoNotOptimize(renderCardImage(*card.view, kWidth, 1.0));
    state.counters["card_height"] = card.view->height();
}

} // namespace

BENCHMARK(BM_ParseAndLayout)->Arg(10)->Arg(50)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseAndLayoutCold)
    ->Arg(10)
    ->Arg(50)
    ->Arg(200)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Relayout)->Arg(10)->Arg(50)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintVisible)->Arg(10)->Arg(50)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintVisibleRatio2)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RasterWholeCard)->Arg(10)->Arg(50)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond);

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
