// bench_send: 200 sends started together from one client (UserApi.sendPreView through the
// signed request pipeline, as the editor sends) against hv-devserver on 127.0.0.1, which
// it starts from its own folder. Every message must be stored exactly once; the run fails
// otherwise. Reports messages per second.

#include "base/config_file.h"
#include "base/logger.h"
#include "base/sp_service.h"
#include "base/toast.h"
#include "net/session.h"
#include "net/user_api.h"

#include <QCoreApplication>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <vector>

namespace {

// main starts hv-devserver through startServer, which keeps it in the server() singleton, then
// makes a config pointing at its address current and opens a network session before any benchmark
// runs. Each iteration of BM_OverlappingSends starts kOverlapping sendPreView tasks, each carrying
// a title text unique to its round and index, and awaitAll counts how many finish. With timing
// paused, storedMarkers reads the server's messages.jsonl so every marker can be checked.
// SilentToast absorbs the toasts raised on the send path.
constexpr int kOverlapping = 200;

// The temporary dir holds config.json and the data folder given to the process; base is set only
// once the listening port is known.
struct Server {
    QTemporaryDir dir;
    QProcess process;
    QString base;
    QString messages() const { return dir.path() + QStringLiteral("/data/messages.jsonl"); }
};

// Stays empty until startServer succeeds; main and storedMarkers dereference it, so both rely on a
// successful start.
std::unique_ptr<Server>& server() {
    static std::unique_ptr<Server> instance;
    return instance;
}

// The server's config.json and the client's current config both take channel, key and secret from
// here, so both sides carry the same values.
ConfigFile benchConfig(const QString& base) {
    ConfigFile values = ConfigFile::defaults();
    for (auto& host : values.hosts) {
        host = base;
    }
    values.botEndpoint = base;
    values.channelId = QStringLiteral("123456789012345678");
    values.appKey = QStringLiteral("AKbench0123456789abc");
    values.signingSecret = QStringLiteral("SSbench0123456789abc");
    return values;
}

bool startServer() {
    auto created = std::make_unique<Server>();
    // Only the channel, key and secret of this config are written below; the hosts it sets are not
    // used.
    const ConfigFile config = benchConfig(QStringLiteral("http://127.0.0.1:1"));
    QFile file(created->dir.filePath(QStringLiteral("config.json")));
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    file.write(
        QStringLiteral("{\"botEndpoint\":\"http://127.0.0.1:1\",\"channelId\":\"%1\",\"appKey\":"
                       "\"%2\",\"signingSecret\":\"%3\"}")
            .arg(config.channelId, config.appKey, config.signingSecret)
            .toUtf8());
    file.close();
    created->process.setProgram(QCoreApplication::applicationDirPath() +
                                QStringLiteral("/hv-devserver"));
    // Port 0 leaves the choice of port to the server, which reports it on standard output as
    // "listening on N".
    created->process.setArguments(
        {QStringLiteral("--config"), file.fileName(), QStringLiteral("--port"), QStringLiteral("0"),
         QStringLiteral("--data"), created->dir.path() + QStringLiteral("/data")});
    created->process.setStandardErrorFile(QProcess::nullDevice());
    created->process.start();
    if (!created->process.waitForStarted(10000)) {
        return false;
    }
    QByteArray out;
    const QRegularExpression listening(QStringLiteral("listening on (\\d+)"));
    // Up to 100 waits of 100 ms, about 10 s in all; output accumulates because the line may arrive
    // in pieces. On timeout the Server is destroyed and false is returned.
    for (int i = 0; i < 100; ++i) {
        created->process.waitForReadyRead(100);
        out += created->process.readAllStandardOutput();
        const auto match = listening.match(QString::fromUtf8(out));
        if (match.hasMatch()) {
            created->base = QStringLiteral("http://127.0.0.1:") + match.captured(1);
            server() = std::move(created);
            return true;
        }
    }
    return false;
}

// A task that throws is skipped without stopping the rest, so the result is the number that
// completed normally.
QCoro::Task<int> awaitAll(std::vector<QCoro::Task<Json>> sends) {
    int succeeded = 0;
    for (auto& send : sends) {
        try {
            co_await send;
            ++succeeded;
        } catch (const std::exception&) {
        }
    }
    co_return succeeded;
}

// How often each marker occurs among the stored messages.
std::map<std::string, int> storedMarkers() {
    // An unreadable file gives an empty map, so every marker then counts 0 and the iteration
    // fails.
    std::map<std::string, int> counts;
    QFile file(server()->messages());
    if (!file.open(QIODevice::ReadOnly)) {
        return counts;
    }
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.trimmed().isEmpty()) {
            continue;
        }
        const Json message = Json::parse(line.toStdString(), nullptr, false);
        if (message.is_discarded()) {
            continue;
        }
        const Json& content = message.value("content", Json::object());
        if (content.contains("children") && !content["children"].empty()) {
            // The key is the first child's param text, where BM_OverlappingSends puts its marker,
            // e.g. "load-2-7".
            ++counts[content["children"][0]["param"].value("text", std::string())];
        }
    }
    return counts;
}

void BM_OverlappingSends(benchmark::State& state) {
    int round = 0;
    int64_t stored = 0;
    for (auto _ : state) {
        std::vector<QCoro::Task<Json>> sends;
        sends.reserve(kOverlapping);
        for (int i = 0; i < kOverlapping; ++i) {
            // Round 2, index 7 gives "load-2-7"; round grows only after a passing iteration, so
            // markers never repeat while the file keeps all earlier rounds.
            const std::string marker = "load-" + std::to_string(round) + "-" + std::to_string(i);
            Json card = Json::parse(
                R"({"type":"column","children":[{"type":"title","param":{"text":""}}]})");
            card["children"][0]["param"]["text"] = marker;
            sends.push_back(UserApi::sendPreView(card));
        }
        const int succeeded = runToCompletion(awaitAll(std::move(sends)));
        // Reading and checking the file stay out of the timing; each marker of this round must
        // occur exactly once.
        state.PauseTiming();
        const auto counts = storedMarkers();
        for (int i = 0; i < kOverlapping; ++i) {
            const std::string marker = "load-" + std::to_string(round) + "-" + std::to_string(i);
            const auto found = counts.find(marker);
            const int times = found == counts.end() ? 0 : found->second;
            if (times != 1) {
                state.SkipWithError(
                    ("message " + marker + " stored " + std::to_string(times) + " times").c_str());
                return;
            }
        }
        // Duplicate or missing messages are reported before failed sends, because the marker
        // checks run first.
        if (succeeded != kOverlapping) {
            state.SkipWithError("some sends failed");
            return;
        }
        stored += kOverlapping;
        ++round;
        state.ResumeTiming();
    }
    state.counters["messages"] = benchmark::Counter(static_cast<double>(stored));
    state.counters["messages_per_s"] =
        benchmark::Counter(static_cast<double>(stored), benchmark::Counter::kIsRate);
}
// Five fixed iterations measured in real time, since the work waits on another process.
BENCHMARK(BM_OverlappingSends)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// Success and loading toasts are dropped; information and plain texts go to qWarning.
class SilentToast final : public Toast {
public:
    void success(const QString&) override {}
    void information(const QString& text) override { qWarning("bench_send: %s", qPrintable(text)); }
    void plain(const QString& text) override { qWarning("bench_send: %s", qPrintable(text)); }
    void showLoading(const QString&) override {}
    void dismissLoading() override {}
};

} // namespace

int main(int argc, char** argv) {
    // Set before the application exists, so the editor's home for this run is a fresh temporary
    // folder.
    QTemporaryDir home;
    qputenv("HV_CARD_EDITOR_HOME", home.path().toUtf8());
    QCoreApplication app(argc, argv);
    // The request logs would measure the console, not the send path.
    QLoggingCategory::setFilterRules(
        QStringLiteral("hv.debug=false\nhv.info=false\nhv.*.debug=false\nhv.*.info=false"));
    setConsoleSink([](const QString&) {});
    SilentToast toast;
    Toast::install(&toast);
    if (!startServer()) {
        qCritical("bench_send: hv-devserver could not be started from %s",
                  qPrintable(QCoreApplication::applicationDirPath()));
        return 1;
    }
    // The client targets the server only once its port is known from startServer.
    ConfigFile::setCurrent(benchConfig(server()->base));
    runToCompletion(openNetworkSession());

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // The server is stopped, and the singleton reset, before the toast is uninstalled.
    server()->process.terminate();
    server()->process.waitForFinished(5000);
    server().reset();
    Toast::install(nullptr);
    return 0;
}
