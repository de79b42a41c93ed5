// The editor screen's cost per edit, on the offscreen platform, for generated mixed cards
// (bench/common/card_generator.h) of 10 to 1000 blocks. Each edit is timed to the next frame
// on screen: the paint the edit asked for is delivered as the event loop delivers it (one
// UpdateRequest to the window: the preview's changed part and the JSON pane's), so a view
// that repaints less costs less.
//   BM_EditToPreview   JSON pane text -> (the pause has passed) -> updateShowMap -> parse,
//                      views, editing rows -> the preview painted
//   BM_DataEditToPreview  the "数据" tab's text -> (the pause has passed) -> the card, a
//                      placeholder in every text, filled anew -> parse, views -> painted
//                      (10, 200 and 1000 blocks)
//   BM_HandEdit        the same for one letter typed into (or taken out of) a block's text
//                      in the middle of the card, as an author edits (10, 200 and 1000
//                      blocks)
//   BM_SelectRow       selecting another row: a repaint only
//   BM_StructuralEdit  the first row moved below the second through the controller: both
//                      panes redrawn (preview and JSON text; 10, 200 and 1000 blocks)
//   BM_Undo / BM_Redo  one step of the card's history (a moved row), to the repainted
//                      preview and pane (10, 200 and 1000 blocks)
//   BM_ChannelScroll   "本地频道" holding 100 or 1000 card messages: one step of the scroll bar
//                      (a viewport down) to the repainted view, real input fields moved
//                      to the messages in sight
//   BM_ChannelAppend   one more card message arriving in that channel, laid out, scrolled
//                      to and painted
//   BM_HostileAnswer   a bot's 10 KB answer nested 1000 or 5000 deep, wide, one long string
//                      or many lines, from the server's record to the repainted events panel
//   BM_TypingStall     the longest the event loop is held while typing into a 1000-block
//                      card with the session file kept (a key every 50 ms, so the typing
//                      pause never passes and only the session writes run)
// Pictures point at a closed local port, so no network time is measured.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <Qsci/qsciscintilla.h>

#include <algorithm>
#include <memory>

#include "../../tests/base/await_task.h"
#include "base/sp_service.h"
#include "card/lint/lint.h"
#include "common/card_generator.h"
#include "editor/channel/bot_press.h"
#include "editor/channel/local_channel_view.h"
#include "editor/data/data_pane.h"
#include "editor/home_controller.h"
#include "editor/home_view.h"
#include "editor/json_pane/json_editor.h"
#include "editor/json_pane/json_locator.h"
#include "editor/json_pane/pane_assist.h"
#include "editor/preview/card_preview_widget.h"
#include "editor/preview/events_panel.h"
#include "net/local_channel_client.h"
#include "render/card_canvas.h"

#include <QScrollArea>
#include <QScrollBar>

namespace {

Json offlineCard(std::size_t blocks, std::uint64_t seed) {
    Json card = cardgen::generateCard(blocks, seed);
    // Any picture address becomes one that fails at once, without a network.
    std::function<void(Json&)> strip = [&](Json& v) {
        if (v.is_object()) {
            for (auto& [key, value] : v.items()) {
                if (value.is_string() && value.get<std::string>().rfind("http", 0) == 0)
                    value = "http://127.0.0.1:1/p.jpg";
                else
                    strip(value);
            }
        } else if (v.is_array()) {
            for (auto& e : v)
                strip(e);
        }
    };
    strip(card);
    return card;
}

struct Screen {
    QTemporaryDir home;
    std::unique_ptr<HomeController> controller;
    std::unique_ptr<HomeView> view;

    explicit Screen(const Json& card, bool session = false) {
        qputenv("HV_CARD_EDITOR_HOME", home.path().toUtf8());
        controller = std::make_unique<HomeController>();
        if (session)
            controller->useSession(home.filePath("session.json"));
        controller->onInit();
        controller->changgeRoot(card);
        view = std::make_unique<HomeView>(*controller);
        view->resize(1440, 900);
        view->show();
        QCoreApplication::processEvents();
    }
    // The frame that follows an edit: what the edit asked to repaint, painted.
    static void paintPreview() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    }
    // What the event loop does between two key presses (deferred deletes included), and the
    // frame of what happened in between, so it is not counted with the next edit.
    static void settle() {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        paintPreview();
    }
};

void BM_EditToPreview(benchmark::State& state) {
    const auto blocks = std::size_t(state.range(0));
    // Two versions of the card, so every edit is a real change.
    const QString texts[2] = {
        QString::fromStdString(offlineCard(blocks, 1).dump(2)),
        QString::fromStdString(offlineCard(blocks, 2).dump(2)),
    };
    Screen screen(offlineCard(blocks, 3));
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        screen.view->jsonEditor()->editor()->setText(texts[i++ % 2]);
        Screen::paintPreview();
        state.ResumeTiming();
        screen.view->jsonEditor()->flush();
        screen.paintPreview();
    }
    state.counters["rows"] = screen.view->preview()->rowCount();
}
BENCHMARK(BM_EditToPreview)->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);

// A data edit to the repainted preview: the "数据" tab's text reported, the card (a
// placeholder in every text) filled anew, parsed, built and painted.
void BM_DataEditToPreview(benchmark::State& state) {
    const auto blocks = std::size_t(state.range(0));
    Json card = offlineCard(blocks, 3);
    std::function<void(Json&)> template_ = [&](Json& v) {
        if (v.is_object()) {
            for (auto& [key, value] : v.items()) {
                if (key == "text" && value.is_string())
                    value = "${label}" + value.get<std::string>();
                else
                    template_(value);
            }
        } else if (v.is_array()) {
            for (auto& e : v)
                template_(e);
        }
    };
    template_(card);
    const QString data[2] = {QStringLiteral(R"({"一": {"label": "A "}})"),
                             QStringLiteral(R"({"一": {"label": "B "}})")};
    Screen screen(Json::object());
    screen.controller->changgeRoot(card, -1, {}, data[0].toStdString());
    QCoreApplication::processEvents();
    JsonEditor* pane = screen.view->dataPane()->editor();
    int i = 1;
    for (auto _ : state) {
        state.PauseTiming();
        pane->editor()->setText(data[i++ % 2]);
        Screen::paintPreview();
        state.ResumeTiming();
        pane->flush();
        screen.paintPreview();
    }
    state.counters["rows"] = screen.view->preview()->rowCount();
}
BENCHMARK(BM_DataEditToPreview)->Arg(10)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond);

// The byte position inside the text of the first block from the middle on that has one (a
// small card may have none there: then from the start).
long middleText(const std::string& text, std::size_t blocks) {
    for (std::size_t n = 0; n < blocks; ++n) {
        const std::size_t i = (blocks / 2 + n) % blocks;
        const auto located = jsonpane::locate(
            text, jsonpane::parsePath("children[" + std::to_string(i) + "].param.text"));
        if (located && located->value.end > located->value.begin + 2)
            return long(located->value.begin + 1);
    }
    return -1;
}

void BM_HandEdit(benchmark::State& state) {
    const auto blocks = std::size_t(state.range(0));
    Screen screen(offlineCard(blocks, 3));
    QsciScintilla* pane = screen.view->jsonEditor()->editor();
    const long at = middleText(screen.view->jsonEditor()->text().toStdString(), blocks);
    if (at < 0) {
        state.SkipWithError("no block with a text");
        return;
    }
    // The caret where the author types, as typing leaves it (brace matching and the caret
    // line are drawn around it).
    pane->SendScintilla(QsciScintilla::SCI_GOTOPOS, (unsigned long)at);
    bool typed = false;
    for (auto _ : state) {
        state.PauseTiming();
        Screen::settle();
        // One letter in, then out again: every edit changes the card.
        if (typed)
            pane->SendScintilla(QsciScintilla::SCI_DELETERANGE, (unsigned long)at, 1L);
        else
            pane->SendScintilla(QsciScintilla::SCI_INSERTTEXT, (unsigned long)at, "x");
        typed = !typed;
        // The typed letter on screen: the pane's own frame, before the pause passes.
        Screen::paintPreview();
        state.ResumeTiming();
        screen.view->jsonEditor()->flush();
        screen.paintPreview();
    }
    state.counters["rows"] = screen.view->preview()->rowCount();
}
BENCHMARK(BM_HandEdit)->Arg(10)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_SelectRow(benchmark::State& state) {
    Screen screen(offlineCard(std::size_t(state.range(0)), 3));
    int i = 0;
    for (auto _ : state) {
        screen.view->preview()->select(i++ % 3);
        screen.paintPreview();
    }
}
BENCHMARK(BM_SelectRow)->Arg(10)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_StructuralEdit(benchmark::State& state) {
    Screen screen(offlineCard(std::size_t(state.range(0)), 3));
    for (auto _ : state) {
        state.PauseTiming();
        Screen::settle();
        state.ResumeTiming();
        screen.controller->replease(0, 1);
        screen.paintPreview();
    }
}
BENCHMARK(BM_StructuralEdit)->Arg(10)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond);

// Undo and redo alternate over one step (a moved row), each to the painted preview.
void historyStep(benchmark::State& state, bool undo) {
    Screen screen(offlineCard(std::size_t(state.range(0)), 3));
    screen.controller->replease(0, 1);
    screen.paintPreview();
    const int after = screen.controller->history().undoCount();
    for (auto _ : state) {
        state.PauseTiming();
        Screen::settle();
        const bool atAfter = screen.controller->history().undoCount() == after;
        if (undo != atAfter) {
            undo ? screen.controller->redo() : screen.controller->undo();
            Screen::settle();
        }
        state.ResumeTiming();
        undo ? screen.controller->undo() : screen.controller->redo();
        screen.paintPreview();
    }
}
void BM_Undo(benchmark::State& state) {
    historyStep(state, true);
}
void BM_Redo(benchmark::State& state) {
    historyStep(state, false);
}
BENCHMARK(BM_Undo)->Arg(10)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Redo)->Arg(10)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_TypingStall(benchmark::State& state) {
    Screen screen(offlineCard(std::size_t(state.range(0)), 3), true);
    QsciScintilla* pane = screen.view->jsonEditor()->editor();
    pane->setCursorPosition(1, 0);
    for (auto _ : state) {
        QElapsedTimer clock;
        qint64 last = 0;
        qint64 worst = 0;
        QTimer tick;
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            worst = std::max(worst, now - last);
            last = now;
        });
        clock.start();
        tick.start();
        for (int key = 0; key < 40; ++key) {
            pane->insert(QStringLiteral(" "));
            QEventLoop wait;
            QTimer::singleShot(50, &wait, &QEventLoop::quit);
            wait.exec();
        }
        tick.stop();
        state.SetIterationTime(double(worst) / 1e9);
        screen.view->jsonEditor()->flush();
    }
}
BENCHMARK(BM_TypingStall)->Arg(1000)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// The byte position just inside the middle block's node object (a member-name place).
long middleBlock(JsonEditor& pane, std::size_t blocks) {
    const std::string text = pane.text().toStdString();
    const auto located =
        jsonpane::locate(text, jsonpane::parsePath("children[" + std::to_string(blocks / 2) + "]"));
    return located ? long(located->value.begin + 1) : 0;
}

// From Ctrl+Space to the open list, in the middle of a large card.
void BM_CompletionOpens(benchmark::State& state) {
    const auto blocks = std::size_t(state.range(0));
    Screen screen(offlineCard(blocks, 5));
    JsonEditor& pane = *screen.view->jsonEditor();
    const long at = middleBlock(pane, blocks);
    // The offscreen screen is narrower than the window: bring the pane onto it, since the
    // list opens on the screen under the caret.
    screen.view->resize(screen.view->width(), 560);
    screen.view->move(-screen.view->width() + 700, 0);
    pane.editor()->SendScintilla(QsciScintilla::SCI_GOTOPOS, (unsigned long)at);
    pane.editor()->setFirstVisibleLine(
        int(pane.editor()->SendScintilla(QsciScintilla::SCI_LINEFROMPOSITION, (unsigned long)at)));
    QCoreApplication::processEvents();
    for (auto _ : state) {
        if (!pane.assist()->showCompletion()) {
            state.SkipWithError("no completion list at the caret");
            break;
        }
        state.PauseTiming();
        pane.editor()->cancelList();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CompletionOpens)->Arg(1000)->Unit(benchmark::kMillisecond);

// The explanation of a member name resting under the pointer.
void BM_HoverExplanation(benchmark::State& state) {
    const auto blocks = std::size_t(state.range(0));
    Screen screen(offlineCard(blocks, 5));
    JsonEditor& pane = *screen.view->jsonEditor();
    const std::string text = pane.text().toStdString();
    const auto located = jsonpane::locate(
        text, jsonpane::parsePath("children[" + std::to_string(blocks / 2) + "].type"));
    const int position = located && located->key ? int(located->key->begin + 1) : 0;
    for (auto _ : state) {
        const QString explanation = pane.assist()->explanationAt(position);
        if (explanation.isEmpty()) {
            state.SkipWithError("nothing to explain");
            break;
        }
        benchmark::DoNotOptimize(explanation);
    }
}
BENCHMARK(BM_HoverExplanation)->Arg(1000)->Unit(benchmark::kMillisecond);

// Finding and marking the warnings of a large card (part of every report after the pause).
void BM_MarkWarnings(benchmark::State& state) {
    const auto blocks = std::size_t(state.range(0));
    Screen screen(offlineCard(blocks, 5));
    JsonEditor& pane = *screen.view->jsonEditor();
    const Json card = *screen.controller->showMap();
    for (auto _ : state) {
        pane.assist()->clearMarks();
        pane.assist()->markWarnings(cardlint::lintCard(card));
        pane.assist()->markError("children[" + std::to_string(blocks / 2) + "].param",
                                 "expected an object, got 1");
    }
}
BENCHMARK(BM_MarkWarnings)->Arg(1000)->Unit(benchmark::kMillisecond);

// A channel as the local server lists it: `count` card messages of a few blocks each.
Json channelMessages(int from, int count) {
    Json out = Json::array();
    for (int i = from; i < from + count; ++i)
        out.push_back(Json{{"message_id", i},
                           {"chat_id", "1"},
                           {"date", 0},
                           {"content", offlineCard(6, std::uint64_t(i))}});
    return out;
}

struct Channel {
    LocalChannelView view{QStringLiteral("http://127.0.0.1:1")};

    explicit Channel(int messages) {
        view.resize(640, 900);
        view.show();
        // Nothing listens at that port: the messages are handed in as the server lists them.
        view.client()->stop();
        view.addMessages(channelMessages(1, messages));
        QCoreApplication::processEvents();
        view.canvas()->repaint();
    }
    void settle() {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

void BM_ChannelScroll(benchmark::State& state) {
    Channel channel(int(state.range(0)));
    QScrollBar* bar = channel.view.scrollArea()->verticalScrollBar();
    bar->setValue(0);
    channel.settle();
    const int step = channel.view.scrollArea()->viewport()->height();
    for (auto _ : state) {
        const int next = bar->value() + step > bar->maximum() ? 0 : bar->value() + step;
        bar->setValue(next);
        channel.settle();
        channel.view.scrollArea()->viewport()->repaint();
    }
    state.counters["height"] = bar->maximum();
}
BENCHMARK(BM_ChannelScroll)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_ChannelAppend(benchmark::State& state) {
    Channel channel(int(state.range(0)));
    int id = int(state.range(0));
    for (auto _ : state) {
        channel.view.addMessages(channelMessages(++id, 1));
        channel.settle();
        channel.view.scrollArea()->viewport()->repaint();
    }
    state.counters["messages"] = channel.view.messageCount();
}
BENCHMARK(BM_ChannelAppend)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

// A bot's answer of about 10 KB in a hostile shape, from the server's record to the
// repainted events panel: 0 nested 1000 deep, 1 nested 5000 deep, 2 a list of 2000
// numbers, 3 one 10 KB string, 4 1000 lines of text.
void BM_HostileAnswer(benchmark::State& state) {
    std::string body;
    bool json = true;
    switch (state.range(0)) {
    case 0:
        body = std::string(1000, '[') + std::string(1000, ']');
        break;
    case 1:
        body = std::string(5000, '[') + std::string(5000, ']');
        break;
    case 2:
        body = "[";
        for (int i = 0; i < 2000; ++i)
            body += (i ? "," : "") + std::to_string(i);
        body += "]";
        break;
    case 3:
        body = "\"" + std::string(10000, 'x') + "\"";
        break;
    default:
        json = false;
        for (int i = 0; i < 1000; ++i)
            body += "line " + std::to_string(i) + "\n";
    }
    const Json record{{"outcome", "answered"},
                      {"status", 200},
                      {"body", body},
                      {"body_is_json", json},
                      {"elapsed_ms", 1}};
    Screen screen(offlineCard(10, 1));
    PreviewEventsPanel* panel = screen.view->eventsPanel();
    panel->setExpanded(true);
    for (auto _ : state) {
        const quint64 id =
            panel->addPress(QStringLiteral("x"), Json::object(), QString(), {}, true);
        const PressAnswer answer = botpress::answerOf(record);
        panel->setAnswer(id, answer.summary, answer.detail, answer.body, answer.answered);
        QCoreApplication::processEvents();
        panel->repaint();
        state.PauseTiming();
        panel->clear();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["bytes"] = double(body.size());
}
BENCHMARK(BM_HostileAnswer)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The screen reads saved cards from the settings store, which opens asynchronously.
    QTemporaryDir home;
    qputenv("HV_CARD_EDITOR_HOME", home.path().toUtf8());
    awaitTask(SpService::instance()._initializedFuture());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
