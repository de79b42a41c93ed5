// Presses relayed by the local platform server to a bot: the real hv-devserver, and a bot
// played by an in-process HTTP server that answers well, badly or not at all.

#include "devserver_fixture.h"

#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>

using namespace hvtest;

namespace {

// Collects the headers and body that a signature is computed over, so a request the fake bot
// receives can be checked with the same signature function the tests sign with.
SignedParts partsOf(const httplib::Request& req) {
    return {req.get_header_value("AppKey"), req.get_header_value("Authorization"),
            req.get_header_value("Nonce"), req.get_header_value("Timestamp"), req.body};
}

// The bot: one path per way of answering.
class FakeBot {
public:
    // Handlers run on cpp-httplib's worker threads, so all state the tests read back (received,
    // redirectsFollowed, m_release) is guarded by m_mutex.
    FakeBot() {
        m_server.Post("/ok", [this](const httplib::Request& req, httplib::Response& res) {
            const std::lock_guard lock(m_mutex);
            // The whole request is copied so its headers and body can still be checked after the
            // handler has returned.
            received.push_back(req);
            res.set_content(R"({"ok":true,"thanks":1})", "application/json");
        });
        // A bot whose secret is not the server's: every signature fails its check.
        m_server.Post("/another-secret", [](const httplib::Request& req, httplib::Response& res) {
            // Only a mismatch sets a status; a match falls through to cpp-httplib's default 200
            // with an empty body.
            if (signature(partsOf(req), "another-secret") != req.get_header_value("signature")) {
                res.status = 401;
                res.set_content(R"({"ok":false,"error":"bad signature"})", "application/json");
            }
        });
        m_server.Post("/slow", [this](const httplib::Request&, httplib::Response& res) {
            std::unique_lock lock(m_mutex);
            // Holds the reply until the destructor sets m_release or 30 s pass. wait_for drops
            // m_mutex while waiting, so other handlers and requests() are not blocked, and the 30
            // s bound keeps a missed notify from hanging teardown.
            m_released.wait_for(lock, std::chrono::seconds(30), [this] { return m_release; });
            res.set_content("{}", "application/json");
        });
        // Every read gets a byte in time, so only a limit on the whole answer ends it.
        m_server.Post("/trickle", [this](const httplib::Request&, httplib::Response& res) {
            // The provider is called again after each write. Each call waits up to 100 ms for
            // release and otherwise writes a single byte, so the answer never ends on its own
            // while the test runs.
            res.set_chunked_content_provider(
                "text/plain", [this](std::size_t, httplib::DataSink& sink) {
                    std::unique_lock lock(m_mutex);
                    if (m_released.wait_for(lock, std::chrono::milliseconds(100),
                                            [this] { return m_release; })) {
                        sink.done();
                        return true;
                    }
                    // Unlocked before writing, so a write that blocks does not hold the mutex the
                    // destructor must take.
                    lock.unlock();
                    // Returning write's result ends the stream once the server has dropped the
                    // connection.
                    return sink.write("x", 1);
                });
        });
        m_server.Post("/garbage", [](const httplib::Request&, httplib::Response& res) {
            // Status 200 with a body that is not JSON, which the "garbage" row expects as
            // body_is_json false.
            res.set_content("<html>oops</html>", "text/html");
        });
        m_server.Post("/error", [](const httplib::Request&, httplib::Response& res) {
            res.status = 500;
            res.set_content(R"({"error":"boom"})", "application/json");
        });
        m_server.Post("/redirect", [this](const httplib::Request&, httplib::Response& res) {
            // Built from port, which is set at bind time, before any request can reach this
            // handler.
            res.set_redirect("http://127.0.0.1:" + std::to_string(port) + "/elsewhere", 302);
        });
        m_server.Post("/elsewhere", [this](const httplib::Request&, httplib::Response&) {
            const std::lock_guard lock(m_mutex);
            // Counts hits on the redirect's target; every test expects zero, showing the server
            // never followed it.
            ++redirectsFollowed;
        });
        m_server.Post("/huge", [](const httplib::Request&, httplib::Response& res) {
            // 10 MiB, ten times the 1 MiB limit the "10 MB answer" row expects.
            res.set_content(std::string(10 * 1024 * 1024, 'x'), "text/plain");
        });
        // Binding on the constructing thread fills port before any test reads it; the thread only
        // listens on the bound socket.
        port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }

    // Releasing first lets the slow and trickling handlers return at once instead of holding
    // stop() for up to 30 s.
    ~FakeBot() {
        {
            const std::lock_guard lock(m_mutex);
            m_release = true;
        }
        m_released.notify_all();
        // Waits until listening has begun, so stop() does not run before the server is running and
        // leave the thread listening with nothing to end it.
        while (!m_server.is_running()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        m_server.stop();
        m_thread.join();
    }

    // Returns a copy taken under the lock; tests compare its size before and after a press because
    // one bot serves every test.
    std::vector<httplib::Request> requests() {
        const std::lock_guard lock(m_mutex);
        return received;
    }

    int followed() {
        const std::lock_guard lock(m_mutex);
        return redirectsFollowed;
    }

    int port = 0;

private:
    httplib::Server m_server;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_release = false;
    // Every request to /ok, in arrival order.
    std::vector<httplib::Request> received;
    int redirectsFollowed = 0;
};

// A bot that takes the connection, reads the event and closes without a word.
class HangUp {
public:
    // bindLoopback writes the chosen port into port; the listen backlog is 4.
    HangUp() {
        m_socket = bindLoopback(&port);
        ::listen(m_socket, 4);
        m_thread = std::thread([this] {
            // Polling with a 50 ms wait lets the loop see m_stop even when no connection ever
            // arrives.
            while (!m_stop) {
                if (!waitReadable(m_socket, 50))
                    continue;
                const RawSocket connection = ::accept(m_socket, nullptr, nullptr);
                // A failed accept just goes back to polling.
                if (connection == kNoSocket)
                    continue;
                // All of the event first: unread bytes would make the close a reset.
                char buffer[16 * 1024];
                // Drains until the peer sends nothing for 100 ms, closes, or recv fails.
                while (waitReadable(connection, 100) &&
                       ::recv(connection, buffer, sizeof buffer, 0) > 0) {
                }
                closeSocket(connection);
            }
        });
    }
    // The thread is joined before the listening socket is closed, so it never polls a closed
    // socket.
    ~HangUp() {
        m_stop = true;
        m_thread.join();
        closeSocket(m_socket);
    }
    int port = 0;

private:
    RawSocket m_socket = kNoSocket;
    // Atomic because the destructor writes it while the accept loop reads it.
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// A single form field f1; eventIsSignedAsBotRequestsAre compares the event's form with this dump,
// so its non-ASCII text must reach the bot unchanged.
const Json kForm = {
    {"f1", Json::array({{{"type", "input"}, {"param", {{"text", "你好"}, {"hint", "name"}}}}})}};

// message_id 0 is accepted by the server in every test that posts pressBody(), while 999999 is
// refused as a message that does not exist.
Json pressBody(std::int64_t messageId = 0) {
    return {{"chat_id", kChannel},
            {"message_id", messageId},
            {"user", {{"id", "u-7"}, {"name", "测试者"}}},
            {"method", "vote"},
            {"param", {{"poll", "p1"}}},
            {"form", kForm}};
}

// One JSON value per line of presses.jsonl; empty lines, such as the one after a trailing newline,
// are skipped, and a malformed line throws from Json::parse.
std::vector<Json> recordedPresses(const QString& dataDir) {
    std::vector<Json> lines;
    for (const QString& line : fileText(dataDir + "/presses.jsonl").split('\n')) {
        if (!line.isEmpty()) {
            lines.push_back(Json::parse(line.toStdString()));
        }
    }
    return lines;
}

} // namespace

// m_bot and m_hangUp are members, so one fake bot and one hang-up listener serve every test
// function; counts on them are taken as differences from a "before" value.
class TestPressRelay : public QObject {
    Q_OBJECT

private:
    // A server that delivers presses to the path of the fake bot (or to callback itself
    // when it is an address; no callback at all when it is empty).
    bool startServer(ServerProcess& server, const QString& dataDir, const QString& callback) {
        // A 500 ms limit, the value the "within 500 ms" errors and limit_ms 500 in the rows
        // expect.
        QStringList args{"--bot-callback-timeout", "500"};
        if (!callback.isEmpty()) {
            // A callback starting with '/' becomes an address on the fake bot; anything else goes
            // in verbatim, so malformed addresses reach the server's own checks.
            args << "--bot-callback"
                 << (callback.startsWith('/')
                         ? QString("http://127.0.0.1:%1%2").arg(m_bot.port).arg(callback)
                         : callback);
        }
        return server.start(dataDir, args);
    }

    FakeBot m_bot;
    HangUp m_hangUp;

private slots:
    // What the record says for each way a bot can fail, and that the server is still
    // there afterwards.
    void callbackFaults_data() {
        QTest::addColumn<QString>("callback");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<int>("status"); // -1: no status in the record
        QTest::addColumn<bool>("bodyIsJson");
        QTest::addColumn<QString>("error"); // part of "error"; empty: no "error"
        // The members the editor words the outcome from ("location": the end of it).
        QTest::addColumn<QByteArray>("codes");
        const auto codes = [](const Json& members) {
            return QByteArray::fromStdString(members.dump());
        };
        // The "down" row expects connect_failed at this port, so nothing may be listening on it.
        const QString down = QString("http://127.0.0.1:%1/").arg(freePort());
        const QString hangUp = QString("http://127.0.0.1:%1/").arg(m_hangUp.port);
        // "answered" covers any reply that came back, 401 and 500 included; these rows carry none
        // of the reason members, hence "{}".
        QTest::newRow("answers") << "/ok"
                                 << "answered" << 200 << true << "" << QByteArray("{}");
        QTest::newRow("refuses the signature")
            << "/another-secret"
            << "answered" << 401 << true << "" << QByteArray("{}");
        QTest::newRow("fails") << "/error"
                               << "answered" << 500 << true << "" << QByteArray("{}");
        QTest::newRow("garbage") << "/garbage"
                                 << "answered" << 200 << false << "" << QByteArray("{}");
        QTest::newRow("down") << down << "unreachable" << -1 << false << "cannot reach the bot"
                              << codes({{"reason", "connect_failed"},
                                        {"callback", down.toStdString()}});
        QTest::newRow("hangs up") << hangUp << "unreachable" << -1 << false
                                  << "cannot reach the bot"
                                  << codes({{"reason", "closed"},
                                            {"callback", hangUp.toStdString()}});
        // Both slow and trickling bots must end in deadline, so the limit has to cover the whole
        // answer, not each read.
        QTest::newRow("slow") << "/slow"
                              << "timeout" << -1 << false << "within 500 ms"
                              << codes({{"reason", "deadline"}, {"limit_ms", 500}});
        QTest::newRow("trickles") << "/trickle"
                                  << "timeout" << -1 << false << "within 500 ms"
                                  << codes({{"reason", "deadline"}, {"limit_ms", 500}});
        // Only the end of location is checked, as the Location header carries a full address with
        // the bot's port.
        QTest::newRow("redirects") << "/redirect"
                                   << "redirected" << 302 << false << "not followed"
                                   << codes({{"location", "/elsewhere"}});
        QTest::newRow("10 MB answer")
            << "/huge"
            << "too_large" << -1 << false << "1 MiB" << codes({{"limit_bytes", 1048576}});
        QTest::newRow("not http") << "ftp://127.0.0.1/bot"
                                  << "bad_url" << -1 << false
                                  << "not an http:// or https:// address"
                                  << codes({{"callback", "ftp://127.0.0.1/bot"}});
        // No scheme at all is refused as bad_url with "http" somewhere in the error.
        QTest::newRow("no scheme")
            << "127.0.0.1:8790"
            << "bad_url" << -1 << false << "http" << codes({{"callback", "127.0.0.1:8790"}});
        // An empty callback makes startServer pass no --bot-callback.
        QTest::newRow("not configured")
            << ""
            << "not_configured" << -1 << false << "--bot-callback" << QByteArray("{}");
    }

    void callbackFaults() {
        QFETCH(QString, callback);
        QFETCH(QString, outcome);
        QFETCH(int, status);
        QFETCH(bool, bodyIsJson);
        QFETCH(QString, error);
        QFETCH(QByteArray, codes);
        QTemporaryDir dir;
        ServerProcess server;
        QVERIFY(startServer(server, dir.filePath("data"), callback));
        auto client = server.client();
        // Far shorter than the slow bot's 30 s: a server that sat it out fails here.
        client->set_read_timeout(10, 0);
        const Json answer = postSigned(*client, "/webapi/bot/press", pressBody().dump());
        // ok is true even when the bot failed: the press is accepted and the bot's fate is
        // reported in result.
        QVERIFY2(answer.value("ok", false), answer.dump().c_str());
        const Json record = answer["result"];
        QCOMPARE(QString::fromStdString(record.value("outcome", "")), outcome);
        QCOMPARE(record.contains("status") ? record["status"].get<int>() : -1, status);
        // The fallback is the opposite of the expected value, so a missing body_is_json fails the
        // comparison.
        QCOMPARE(record.value("body_is_json", !bodyIsJson), bodyIsJson);
        QVERIFY(record["body"].is_string());
        // The body is capped at 64 KiB even when the bot sent 10 MiB.
        QVERIFY(record["body"].get<std::string>().size() <= 64 * 1024);
        QVERIFY(record["elapsed_ms"].is_number_integer());
        QCOMPARE(record.contains("error"), !error.isEmpty());
        // When error is empty, contains("") is true, so only the presence check above applies.
        QVERIFY2(QString::fromStdString(record.value("error", "")).contains(error),
                 record.dump().c_str());
        const Json expected = Json::parse(codes.toStdString());
        // Each of these five members must be present exactly when the expected codes name it, so
        // an extra member fails as surely as a missing one.
        for (const char* member : {"reason", "callback", "location", "limit_ms", "limit_bytes"}) {
            QVERIFY2(record.contains(member) == expected.contains(member),
                     (std::string(member) + " in " + record.dump()).c_str());
        }
        for (const auto& [member, value] : expected.items()) {
            if (member == "location") {
                QVERIFY2(record[member].get<std::string>().ends_with(value.get<std::string>()),
                         record.dump().c_str());
            } else {
                QCOMPARE(record[member].dump(), value.dump());
            }
        }
        QCOMPARE(m_bot.followed(), 0);
        // The record is what the data folder keeps, and the server goes on serving.
        const auto kept = recordedPresses(dir.filePath("data"));
        // The temporary data folder is fresh for each row, so exactly one line must be kept.
        QCOMPARE(kept.size(), std::size_t(1));
        QCOMPARE(kept[0].dump(), record.dump());
        // A response to a later request shows the server survived the fault.
        QVERIFY(client->Get("/webapi/bot/messages"));
        QCOMPARE(server.stop(), 0);
    }

    // The bot receives the event signed as a bot's own requests are: the signature code
    // the server checks requests with accepts it.
    void eventIsSignedAsBotRequestsAre() {
        QTemporaryDir dir;
        ServerProcess server;
        QVERIFY(startServer(server, dir.filePath("data"), "/ok"));
        auto client = server.client();
        // A real message is sent first so the first press can refer to its id.
        const Json sent = postSigned(*client, "/webapi/bot/sendmessage", messageBody(kCard));
        const std::int64_t messageId = sent["result"]["message_id"].get<std::int64_t>();
        const std::size_t before = m_bot.requests().size();
        const Json first = postSigned(*client, "/webapi/bot/press", pressBody(messageId).dump());
        const Json second = postSigned(*client, "/webapi/bot/press", pressBody(0).dump());
        // Press ids count from 1 in a fresh data folder, one per press, whatever message_id the
        // press names.
        QCOMPARE(first["result"]["press_id"].get<int>(), 1);
        QCOMPARE(second["result"]["press_id"].get<int>(), 2);

        const auto requests = m_bot.requests();
        QCOMPARE(requests.size(), before + 2);
        std::set<std::string> nonces;
        for (std::size_t i = 0; i < 2; ++i) {
            const httplib::Request& req = requests[before + i];
            QCOMPARE(req.get_header_value("AppKey"), kAppKey);
            // A 36-character nonce; the set below checks the two events do not share one.
            QCOMPARE(req.get_header_value("Nonce").size(), std::size_t(36));
            // The signature recomputed from the received headers and body with kSecret must match
            // the one sent.
            QCOMPARE(req.get_header_value("signature"), signature(partsOf(req), kSecret));
            QVERIFY(req.get_header_value("Content-Type").starts_with("application/json"));
            nonces.insert(req.get_header_value("Nonce"));
            const Json event = Json::parse(req.body);
            // The event the bot received is the same event the server reports back in result.
            QCOMPARE(event.dump(), (i == 0 ? first : second)["result"]["event"].dump());
        }
        QCOMPARE(nonces.size(), std::size_t(2));
        const Json event = Json::parse(requests[before].body);
        QCOMPARE(event["type"].get<std::string>(), std::string("card_press"));
        QCOMPARE(event["chat_id"].get<std::string>(), kChannel);
        QCOMPARE(event["message_id"].get<std::int64_t>(), messageId);
        QCOMPARE(event["user"].dump(), pressBody()["user"].dump());
        QCOMPARE(event["method"].get<std::string>(), std::string("vote"));
        QCOMPARE(event["param"].dump(), pressBody()["param"].dump());
        QCOMPARE(event["form"].dump(), kForm.dump());
        // Event time is in milliseconds and must lie within a minute of the test's clock.
        QVERIFY(std::llabs(event["time"].get<std::int64_t>() - nowMs()) < 60 * 1000);
        QCOMPARE(first["result"]["body"].get<std::string>(),
                 std::string(R"({"ok":true,"thanks":1})"));
    }

    // A press the server refuses never reaches the bot and is not recorded.
    void refusedPresses_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("tamper");
        QTest::addColumn<bool>("replay");
        QTest::addColumn<int>("code");
        const auto body = [](const Json& press) { return QByteArray::fromStdString(press.dump()); };
        const QByteArray good = body(pressBody());
        // Signature faults share code 1042; missing or malformed input shares 1001.
        QTest::newRow("forged signature") << good << int(Tamper::ForgedSignature) << false << 1042;
        QTest::newRow("another secret") << good << int(Tamper::WrongSecret) << false << 1042;
        QTest::newRow("body changed after signing")
            << good << int(Tamper::BodyChangedAfterSigning) << false << 1042;
        QTest::newRow("unsigned") << good << int(Tamper::MissingSignature) << false << 1001;
        QTest::newRow("stale") << good << int(Tamper::StaleTimestamp) << false << 1043;
        // The replay row posts the same body with the same signed headers twice; only the second
        // post must be refused.
        QTest::newRow("replayed") << good << int(Tamper::None) << true << 1094;
        Json press = pressBody(999999);
        QTest::newRow("no such message") << body(press) << int(Tamper::None) << false << 1001;
        press = pressBody();
        press["chat_id"] = "998877665544332211";
        QTest::newRow("another channel") << body(press) << int(Tamper::None) << false << 1021;
        press = pressBody();
        press.erase("user");
        QTest::newRow("no user") << body(press) << int(Tamper::None) << false << 1001;
        press = pressBody();
        press["form"] = "f1";
        QTest::newRow("form not an object") << body(press) << int(Tamper::None) << false << 1001;
        press = pressBody();
        press["message_id"] = "1";
        QTest::newRow("message id a text") << body(press) << int(Tamper::None) << false << 1001;
        QTest::newRow("not JSON") << QByteArray("{\"chat_id\":") << int(Tamper::None) << false
                                  << 1001;
    }

    void refusedPresses() {
        QFETCH(QByteArray, body);
        QFETCH(int, tamper);
        QFETCH(bool, replay);
        QFETCH(int, code);
        QTemporaryDir dir;
        ServerProcess server;
        QVERIFY(startServer(server, dir.filePath("data"), "/ok"));
        auto client = server.client();
        const std::size_t before = m_bot.requests().size();
        // Shared by both posts, so a replay resends identical signed headers.
        const SignedHeaders values;
        Json answer =
            postSigned(*client, "/webapi/bot/press", body.toStdString(), values, Tamper(tamper));
        if (replay) {
            // The first post of a replay must be accepted and reach the bot, or the second would
            // not test a replay.
            QCOMPARE(answer["result"]["outcome"].get<std::string>(), std::string("answered"));
            answer = postSigned(*client, "/webapi/bot/press", body.toStdString(), values);
        }
        QCOMPARE(answer.value("ok", true), false);
        QCOMPARE(answer.value("code", 0), code);
        // Only the accepted first post of a replay reaches the bot and is recorded; every other
        // refusal leaves both untouched.
        QCOMPARE(m_bot.requests().size(), before + (replay ? 1 : 0));
        QCOMPARE(recordedPresses(dir.filePath("data")).size(), std::size_t(replay ? 1 : 0));
    }

    // Press numbers go on from the data folder's last one.
    void pressIdsContinueAfterARestart() {
        // One data folder across both runs, so the second run's single press must get id 2.
        QTemporaryDir dir;
        for (int run = 1; run <= 2; ++run) {
            ServerProcess server;
            QVERIFY(startServer(server, dir.filePath("data"), "/ok"));
            auto client = server.client();
            const Json answer = postSigned(*client, "/webapi/bot/press", pressBody().dump());
            QCOMPARE(answer["result"]["press_id"].get<int>(), run);
            QCOMPARE(server.stop(), 0);
        }
    }
};

QTEST_GUILESS_MAIN(TestPressRelay)
#include "tst_press_relay.moc"
