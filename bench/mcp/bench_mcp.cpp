// hv-card mcp measured through the protocol, as an assistant uses it: one server started
// once, each iteration one tools/call written to its standard input and the answer read
// back whole from its standard output.
//   BM_ValidateRoundTrip  validate_card on a 50-block card, inline (goal: under 20 ms)
//   BM_RenderRoundTrip    render_card of the same card to a PNG, inline (goal: under 100 ms)
// The cards come from bench/common/card_generator.h with their picture addresses emptied,
// so no iteration waits for the network.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QProcess>

#include <stdexcept>
#include <string>

#include "card/json.h"
#include "common/card_generator.h"

namespace {

void dropPictures(Json& value) {
    if (value.is_string() && value.get<std::string>().rfind("https://", 0) == 0)
        value = "";
    else if (value.is_structured())
        for (auto& child : value)
            dropPictures(child);
}

class McpServer {
public:
    McpServer() {
        m_process.setProgram(QStringLiteral(HV_CARD_PROGRAM));
        m_process.setArguments({QStringLiteral("mcp")});
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        if (!m_process.waitForStarted())
            throw std::runtime_error("hv-card mcp did not start");
        call("initialize", {{"protocolVersion", "2025-11-25"},
                            {"capabilities", Json::object()},
                            {"clientInfo", {{"name", "bench_mcp"}, {"version", "1"}}}});
        send({{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}});
    }
    ~McpServer() {
        m_process.closeWriteChannel();
        m_process.waitForFinished(5000);
    }

    Json call(const std::string& method, Json params) {
        send({{"jsonrpc", "2.0"},
              {"id", ++m_id},
              {"method", method},
              {"params", std::move(params)}});
        for (;;) {
            while (!m_process.canReadLine()) {
                if (!m_process.waitForReadyRead(30000))
                    throw std::runtime_error("hv-card mcp did not answer");
            }
            Json message = Json::parse(m_process.readLine().toStdString());
            if (message.value("id", Json()) == m_id)
                return message;
        }
    }

private:
    void send(const Json& message) {
        const std::string line = dumpCompact(message) + "\n";
        m_process.write(line.data(), qint64(line.size()));
        m_process.waitForBytesWritten();
    }
    QProcess m_process;
    long long m_id = 0;
};

McpServer& server() {
    static McpServer instance;
    return instance;
}

Json card(std::size_t blocks) {
    Json out = cardgen::generateCard(blocks);
    dropPictures(out);
    return out;
}

void roundTrip(benchmark::State& state, const char* tool) {
    const Json arguments = {{"card", card(std::size_t(state.range(0)))}};
    const Json first = server().call("tools/call", {{"name", tool}, {"arguments", arguments}});
    if (!first.contains("result") || first["result"].value("isError", true))
        state.SkipWithError("the tool failed on the card");
    std::size_t bytes = 0;
    for (auto _ : state) {
        const Json answer = server().call("tools/call", {{"name", tool}, {"arguments", arguments}});
        bytes = dumpCompact(answer).size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["answer_bytes"] = double(bytes);
}

void BM_ValidateRoundTrip(benchmark::State& state) {
    roundTrip(state, "validate_card");
}

void BM_RenderRoundTrip(benchmark::State& state) {
    roundTrip(state, "render_card");
}

} // namespace

BENCHMARK(BM_ValidateRoundTrip)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderRoundTrip)->Arg(50)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
