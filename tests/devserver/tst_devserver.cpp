// The local platform server, driven as a black box: the real hv-devserver executable is
// started on a free port and spoken to over HTTP, as the editor and the CLI do.

#include "devserver_fixture.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <mutex>
#include <set>
#include <thread>

using namespace hvtest;

namespace {

// Fields in a fixed order that tests edit by index: 0 key, 1 success_action_status, 2 Signature, 3
// x-cos-security-token, 4 file. Credential fields missing from the answer are sent as empty text.
httplib::MultipartFormDataItems uploadForm(const std::string& key, const Json& credentials,
                                           const std::string& bytes) {
    return {{"key", key, "", ""},
            {"success_action_status", "200", "", ""},
            {"Signature", credentials.value("authorization", ""), "", ""},
            {"x-cos-security-token", credentials.value("token", ""), "", ""},
            {"file", bytes, "picture.png", "image/png"}};
}

} // namespace

// Qt runs the private slots in declaration order against one shared server started in
// initTestCase, so messages and objects from earlier slots remain; tests count stored lines before
// and after a request and use keys no other slot uses. Slots that need other options, a restart or
// a fresh data folder launch their own ServerProcess in a QTemporaryDir.
class TestDevServer : public QObject {
    Q_OBJECT

private:
    // Asks for upload credentials with a signed empty body. On success every secret field of the
    // answer joins m_secrets for the final log check; on refusal an empty object comes back.
    Json credentials(ServerProcess& server) {
        auto client = server.client();
        const Json answer = postSigned(*client, "/api/file/token", "");
        if (answer.value("status", false) != true) {
            return Json::object();
        }
        const Json data = answer["data"];
        for (const char* secret : {"token", "authorization", "secretKey", "audit_secretKey",
                                   "audit_token", "audit_authorization"}) {
            m_secrets.insert(data.value(secret, ""));
        }
        return data;
    }

    QTemporaryDir m_dir;
    QString m_data;
    ServerProcess m_server;
    // Everything that must not appear in the server's log; starts with the key and secret and
    // grows as tokens and credentials are handed out.
    std::set<std::string> m_secrets{kAppKey, kSecret};

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        // Setting HV_KEEP_TEST_DATA keeps the folder for inspection after the run.
        m_dir.setAutoRemove(qEnvironmentVariableIsEmpty("HV_KEEP_TEST_DATA"));
        // The data folder sits inside the temporary folder, so the config file and stderr log that
        // ServerProcess writes beside it are removed along with it.
        m_data = m_dir.filePath("data");
        QVERIFY(m_server.start(m_data));
    }

    void cleanupTestCase() {
        QCOMPARE(m_server.stop(SIGTERM), 0);
        // Nothing the server was given or handed out in secret shows up in its output.
        const QByteArray log = m_server.logText();
        // The log must show the server reached its stopped message, so a clean exit code alone
        // does not pass.
        QVERIFY(log.contains("stopped"));
        for (const std::string& secret : m_secrets) {
            // Empty values are skipped, as an empty needle is found in any text.
            if (!secret.empty()) {
                QVERIFY2(!log.contains(QByteArray::fromStdString(secret)), secret.c_str());
            }
        }
    }

    // The signer the tests forge requests with must itself be right: a vector worked out
    // independently of this code.
    void signerMatchesAWorkedExample() {
        // The body holds ( ) ! * ' ~, a space and a three-byte UTF-8 character; the expected text
        // escapes each of them except ~, and shows the parts joined as name=value with & in name
        // order, the secret appended last.
        const SignedParts parts{
            kAppKey, "", "0f8fad5b-d9cb-469f-a165-70867728950e", "1700000000000",
            "{\"a\":\"b (x)!*'~ \xE4\xB8\xAD\",\"transaction\":\"a1B2c3D4e5F6\"}"};
        const std::string text = signingText({{"AppKey", parts.appKey},
                                              {"Authorization", parts.authorization},
                                              {"Nonce", parts.nonce},
                                              {"RequestBody", parts.requestBody},
                                              {"Timestamp", parts.timestamp}},
                                             kSecret);
        QCOMPARE(percentEncodeComponent(text),
                 std::string("AppKey%3DTk3AppKey0123456789a%26Authorization%3D%26Nonce%3D0f8fad5b-"
                             "d9cb-469f-a165-70867728950e%26RequestBody%3D%7B%22a%22%3A%22b%20%28x%"
                             "29%21%2A%27~%20%E4%B8%AD%22%2C%22transaction%22%3A%22a1B2c3D4e5F6%22%"
                             "7D%26Timestamp%3D1700000000000%26Ts7Secret0123456789b"));
        QCOMPARE(signature(parts, kSecret), std::string("fd45fe3766e97687596a2aef40ba833e"));
        QCOMPARE(md5Hex(""), std::string("d41d8cd98f00b204e9800998ecf8427e"));
    }

    // 33 rows: each of the 11 tamper cases against each of the three signed paths. The tamper
    // column is an int, so the enum needs no metatype registration.
    void signedRequests_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("tamper");
        QTest::addColumn<int>("code"); // 0: accepted
        const std::pair<const char*, Tamper> rows[] = {
            {"valid", Tamper::None},
            {"forged signature", Tamper::ForgedSignature},
            {"signed with another secret", Tamper::WrongSecret},
            {"wrong application key", Tamper::WrongAppKey},
            {"stale time stamp", Tamper::StaleTimestamp},
            {"time stamp from the future", Tamper::FutureTimestamp},
            {"time stamp not a number", Tamper::TextTimestamp},
            {"no nonce", Tamper::MissingNonce},
            {"no signature", Tamper::MissingSignature},
            {"body changed after signing", Tamper::BodyChangedAfterSigning},
            {"token changed after signing", Tamper::AuthorizationChangedAfterSigning},
        };
        // Expected codes: 1043 for a timestamp moved out of range, 1001 for a missing or
        // non-numeric field, 1042 for every other tamper, each of which leaves a signature that
        // does not match the server's key and secret.
        const auto codeOf = [](Tamper t) {
            switch (t) {
            case Tamper::None:
                return 0;
            case Tamper::StaleTimestamp:
            case Tamper::FutureTimestamp:
                return 1043;
            case Tamper::TextTimestamp:
            case Tamper::MissingNonce:
            case Tamper::MissingSignature:
                return 1001;
            default:
                return 1042;
            }
        };
        for (const char* path : {"/api/file/token", "/webapi/bot/sendmessage", "/api/common/ctk"}) {
            for (const auto& [name, tamper] : rows) {
                QTest::addRow("%s %s", path, name)
                    << QString(path) << static_cast<int>(tamper) << codeOf(tamper);
            }
        }
    }

    void signedRequests() {
        QFETCH(QString, path);
        QFETCH(int, tamper);
        QFETCH(int, code);
        // Only the bot path takes a message body; the other two are signed over an empty one.
        const bool bot = path.startsWith("/webapi");
        const std::string body = bot ? messageBody(kCard) : "";
        // Counted before the request, as earlier slots have already stored messages on the shared
        // server.
        const auto before = storedMessages(m_data).size();

        auto client = m_server.client();
        const Json answer =
            postSigned(*client, path.toStdString(), body, {}, static_cast<Tamper>(tamper));
        // The bot path reports success in ok, the others in status.
        const char* success = bot ? "ok" : "status";
        if (code == 0) {
            // The defaults are chosen so a missing key fails in either branch: false where success
            // is expected, true where refusal is.
            QCOMPARE(answer.value(success, false), true);
            // A successful bot send adds exactly one stored line; the other paths store nothing.
            QCOMPARE(storedMessages(m_data).size(), before + (bot ? 1 : 0));
        } else {
            QCOMPARE(answer.value(success, true), false);
            QCOMPARE(answer.value("code", 0), code);
            QVERIFY(answer.value("desc", "") != "");
            QCOMPARE(storedMessages(m_data).size(), before);
        }
    }

    void replayedRequestIsRefused_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("bot") << "/webapi/bot/sendmessage";
        QTest::newRow("credentials") << "/api/file/token";
    }

    // One SignedHeaders for both requests gives the same nonce and timestamp twice: the first is
    // accepted, the repeat gets 1094 and is not stored.
    void replayedRequestIsRefused() {
        QFETCH(QString, path);
        const bool bot = path.startsWith("/webapi");
        const std::string body = bot ? messageBody(kCard) : "";
        const SignedHeaders once;
        auto client = m_server.client();
        const auto before = storedMessages(m_data).size();

        const Json first = postSigned(*client, path.toStdString(), body, once);
        QCOMPARE(first.value(bot ? "ok" : "status", false), true);
        const Json replay = postSigned(*client, path.toStdString(), body, once);
        QCOMPARE(replay.value("code", 0), 1094);
        QCOMPARE(storedMessages(m_data).size(), before + (bot ? 1 : 0));
    }

    void forgedRequestDoesNotUseUpTheNonce() {
        // Someone who saw a nonce cannot block the genuine request by sending it first.
        const SignedHeaders values;
        auto client = m_server.client();
        const std::string body = messageBody(kCard);
        // Forged request with the genuine nonce and timestamp is refused with 1042; the genuine
        // request with the same values is then accepted, so a nonce is taken up only by a request
        // whose signature checks out.
        QCOMPARE(
            postSigned(*client, "/webapi/bot/sendmessage", body, values, Tamper::ForgedSignature)
                .value("code", 0),
            1042);
        QCOMPARE(postSigned(*client, "/webapi/bot/sendmessage", body, values).value("ok", false),
                 true);
    }

    void refusedMessages_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("descPart");
        // Each row gives a body, the expected code and a piece the desc text must contain, often
        // the JSON path of the offending value with children counted from zero.
        const auto row = [](const char* name, const std::string& body, int code, const char* desc) {
            QTest::newRow(name) << QByteArray::fromStdString(body) << code << QString(desc);
        };
        const auto card = [](const char* text) { return Json::parse(text); };
        row("other channel", messageBody(kCard, "998877665544332211"), 1021, "chat_id");
        // The number has the same digits as kChannel, so the refusal is about the type: 1001, not
        // the 1021 the other-channel row expects.
        row("channel as a number",
            Json{{"chat_id", 112233445566778899LL},
                 {"type", "task"},
                 {"text", "{}"},
                 {"parse_mode", "Hivora"}}
                .dump(),
            1001, "chat_id");
        // Only the envelope's type changes; the text inside still says task.
        row("type not task", messageBody(kCard, kChannel, "text"), 1001, "type");
        row("parse mode", messageBody(kCard, kChannel, "task", "Markdown"), 1001, "parse_mode");
        // An array and a cut-off object are both reported with a desc that mentions object.
        row("body not an object", "[1,2]", 1001, "object");
        row("body not JSON", "{\"chat_id\":", 1001, "object");
        row("text not JSON",
            Json{{"chat_id", kChannel},
                 {"type", "task"},
                 {"text", "{not json"},
                 {"parse_mode", "Hivora"}}
                .dump(),
            1001, "text");
        // The envelope is valid; the type inside the text string is card.
        row("inner type",
            Json{{"chat_id", kChannel},
                 {"type", "task"},
                 {"text", Json{{"type", "card"}, {"content", kCard}}.dump()},
                 {"parse_mode", "Hivora"}}
                .dump(),
            1001, "type");
        row("no content",
            Json{{"chat_id", kChannel},
                 {"type", "task"},
                 {"text", Json{{"type", "task"}}.dump()},
                 {"parse_mode", "Hivora"}}
                .dump(),
            1001, "content");
        // An empty card has no type at all, so desc names content.type.
        row("empty card", messageBody(Json::object()), 1001, "content.type");
        row("root not a column", messageBody(card(R"({"type":"text","param":{"text":"a"}})")), 1001,
            "content.type");
        row("integer given as a word",
            messageBody(card(R"({"type":"column","children":[{"type":"title"},)"
                             R"({"type":"text","param":{"line":"three"}}]})")),
            1001, "content.children[1].param.line");
        row("param not an object",
            messageBody(card(R"({"type":"column","children":[{"type":"text","param":"a"}]})")),
            1001, "content.children[0].param");
        row("id not a text",
            messageBody(card(R"({"type":"column","children":[{"type":"text","id":7}]})")), 1001,
            "content.children[0].id");
        // The path runs through two levels: the outer column's first child, that column's first
        // child, then its param.list.
        row("nested column",
            messageBody(card(R"({"type":"column","children":[{"type":"column","children":)"
                             R"([{"type":"radio","param":{"list":5}}]}]})")),
            1001, "content.children[0].children[0].param.list");
    }

    // Nesting that would blow a server thread's stack is refused, and the server lives on.
    void deeplyNestedMessages_data() {
        QTest::addColumn<QByteArray>("body");
        // 200000 opening brackets then 200000 closing ones: an array nested 200000 levels deep.
        const std::string deep = std::string(200000, '[') + std::string(200000, ']');
        const std::string inner = R"({"type":"task","content":{"type":"column","children":[)"
                                  R"({"type":"text","external":)" +
                                  deep + "}]}}";
        // Here the nesting sits inside the text string, so the outer body parses shallowly and
        // only the server's parse of the card meets the depth.
        QTest::newRow("inside the card") << QByteArray::fromStdString(
            Json{{"chat_id", kChannel}, {"type", "task"}, {"text", inner}, {"parse_mode", "Hivora"}}
                .dump());
        // Here the nesting is the transaction value of the body itself, met by the server's first
        // parse.
        QTest::newRow("in the body") << QByteArray::fromStdString(
            R"({"chat_id":")" + kChannel + R"(","type":"task","transaction":)" + deep + "}");
    }

    void deeplyNestedMessages() {
        QFETCH(QByteArray, body);
        auto client = m_server.client();
        const Json answer = postSigned(*client, "/webapi/bot/sendmessage", body.toStdString());
        QCOMPARE(answer.value("code", 0), 1001);
        // A normal send over the same client must then succeed, showing the server kept running
        // after the refusal.
        QCOMPARE(
            postSigned(*client, "/webapi/bot/sendmessage", messageBody(kCard)).value("ok", false),
            true);
    }

    void refusedMessages() {
        QFETCH(QByteArray, body);
        QFETCH(int, code);
        QFETCH(QString, descPart);
        const auto before = storedMessages(m_data).size();
        auto client = m_server.client();
        const Json answer = postSigned(*client, "/webapi/bot/sendmessage", body.toStdString());
        QCOMPARE(answer.value("ok", true), false);
        QCOMPARE(answer.value("code", 0), code);
        const QString desc = QString::fromStdString(answer.value("desc", ""));
        // desc is printed on failure to show what the server said.
        QVERIFY2(desc.contains(descPart), qPrintable(desc));
        QCOMPARE(storedMessages(m_data).size(), before);
    }

    void acceptedMessageIsStoredAndListed() {
        auto client = m_server.client();
        const std::string body = messageBody(kCard);
        const Json answer = postSigned(*client, "/webapi/bot/sendmessage", body);
        QCOMPARE(answer.value("ok", false), true);
        // The answer must carry an integer message_id, the channel and an integer date.
        const Json result = answer["result"];
        QVERIFY(result["message_id"].is_number_integer());
        QVERIFY(result["chat_id"] == kChannel);
        QVERIFY(result["date"].is_number_integer());
        const auto id = result["message_id"].get<std::int64_t>();

        const auto lines = storedMessages(m_data);
        QVERIFY(!lines.empty());
        // The last line in messages.jsonl must be this message: same id and channel, the card
        // stored as an object, text as the exact string sent.
        const Json& last = lines.back();
        QCOMPARE(last["message_id"].get<std::int64_t>(), id);
        QVERIFY(last["chat_id"] == kChannel);
        QCOMPARE(last["content"].dump(), kCard.dump()); // member order kept
        QCOMPARE(last["text"].get<std::string>(), Json::parse(body)["text"].get<std::string>());

        // The unfiltered listing returns every stored line, the newest last.
        auto list = client->Get("/webapi/bot/messages");
        QVERIFY(list && list->status == 200);
        const Json all = Json::parse(list->body);
        QVERIFY(all["ok"] == true);
        QCOMPARE(all["result"].size(), lines.size());
        QCOMPARE(all["result"].back()["message_id"].get<std::int64_t>(), id);

        // after is exclusive: with an id of 12, after=11 returns only message 12, as it is also
        // the newest.
        auto after = client->Get(("/webapi/bot/messages?after=" + std::to_string(id - 1)).c_str());
        QVERIFY(after && after->status == 200);
        const Json tail = Json::parse(after->body)["result"];
        QCOMPARE(tail.size(), std::size_t(1));
        QCOMPARE(tail[0]["content"].dump(), kCard.dump());
    }

    // More editors wait for messages than the server once had threads: the send that ends
    // their wait must still get through, and wake every one of them. Each waiter gives up
    // long before the server's own wait would end, so a wait that is not woken fails.
    void waitingListsWakeOnANewMessage() {
        constexpr int kWaiters = 40;
        // The waiters ask for messages after the stored line count taken now and expect only the
        // new send in reply.
        const std::int64_t last = storedMessages(m_data).size();
        // Each thread writes only its own slot of answers, so no lock is needed; a waiter whose
        // request fails stores an error object whose missing ok fails the check.
        std::vector<Json> answers(kWaiters);
        std::vector<std::thread> waiters;
        for (int i = 0; i < kWaiters; ++i) {
            waiters.emplace_back([&, i] {
                auto client = m_server.client();
                client->set_read_timeout(10, 0);
                auto res = client->Get(
                    ("/webapi/bot/messages?wait=30&after=" + std::to_string(last)).c_str());
                answers[i] = res ? Json::parse(res->body) : Json{{"error", to_string(res.error())}};
            });
        }
        // Gives the waiters time to reach the server first; one arriving after the send would get
        // the message without waiting.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        auto client = m_server.client();
        // Its own 10-second timeout fails the test if the send is held up behind the 40 open
        // waits.
        client->set_read_timeout(10, 0);
        const Json sent = postSigned(*client, "/webapi/bot/sendmessage", messageBody(kCard));
        for (auto& waiter : waiters) {
            waiter.join();
        }
        QCOMPARE(sent.value("ok", false), true);
        const auto id = sent["result"]["message_id"].get<std::int64_t>();
        for (const Json& answer : answers) {
            QVERIFY2(answer.value("ok", false), answer.dump().c_str());
            // Exactly one message per waiter, and it is the send, not an older one.
            QCOMPARE(answer["result"].size(), std::size_t(1));
            QCOMPARE(answer["result"][0]["message_id"].get<std::int64_t>(), id);
        }
    }

    void waitingListTimesOutEmpty() {
        // after lies far beyond any id and wait=1, so the wait runs out; the body is compared as
        // text, key order and spacing included.
        auto res = m_server.client()->Get("/webapi/bot/messages?wait=1&after=1000000");
        QVERIFY(res && res->status == 200);
        QCOMPARE(QString::fromStdString(res->body), QString(R"({"ok":true,"result":[]})"));
    }

    // Each value must be refused with HTTP 200, ok false and code 1001; wait=31 is one above the
    // 30 that other slots use.
    void badListParameters_data() {
        QTest::addColumn<QString>("query");
        QTest::newRow("after not a number") << "after=latest";
        QTest::newRow("after with a tail") << "after=3x";
        QTest::newRow("negative wait") << "wait=-1";
        QTest::newRow("wait too long") << "wait=31";
        QTest::newRow("wait with a fraction") << "wait=1.5";
        QTest::newRow("empty wait") << "wait=";
    }

    void badListParameters() {
        QFETCH(QString, query);
        auto res = m_server.client()->Get(("/webapi/bot/messages?" + query).toStdString().c_str());
        QVERIFY(res && res->status == 200);
        const Json answer = Json::parse(res->body);
        QCOMPARE(answer.value("ok", true), false);
        QCOMPARE(answer.value("code", 0), 1001);
    }

    // 20 threads each send 10 messages over their own client, 200 sends in all. Each card's title
    // becomes m followed by t*100+i, so thread 3's send with i=7 reads m307, unique as i stays
    // below 100.
    void overlappingSendsAreEachStoredOnce() {
        constexpr int kThreads = 20;
        constexpr int kPerThread = 10;
        const auto before = storedMessages(m_data);
        std::mutex mutex;
        std::vector<std::int64_t> ids;
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                auto client = m_server.client();
                for (int i = 0; i < kPerThread; ++i) {
                    Json card = kCard;
                    card["children"][0]["param"]["text"] = "m" + std::to_string(t * 100 + i);
                    const Json answer =
                        postSigned(*client, "/webapi/bot/sendmessage", messageBody(card));
                    // The lock guards only ids; the sends themselves run unlocked, so they
                    // overlap.
                    const std::lock_guard lock(mutex);
                    if (answer.value("ok", false)) {
                        ids.push_back(answer["result"]["message_id"].get<std::int64_t>());
                    } else {
                        // -1 marks a refused send and makes the count check fail.
                        ids.push_back(-1);
                        qWarning("refused: %s", answer.dump().c_str());
                    }
                }
            });
        }
        for (auto& thread : threads) {
            thread.join();
        }
        QCOMPARE(std::count(ids.begin(), ids.end(), -1), 0L);
        // 200 distinct ids means no two sends got the same id.
        QCOMPARE(std::set<std::int64_t>(ids.begin(), ids.end()).size(),
                 std::size_t(kThreads * kPerThread));

        const auto after = storedMessages(m_data);
        QCOMPARE(after.size(), before.size() + kThreads * kPerThread);
        std::set<std::string> texts;
        // New ids must exceed the last id stored before this test and rise line by line through
        // the file; all 200 texts must differ, so each send was written once.
        std::int64_t previous =
            before.empty() ? 0 : before.back()["message_id"].get<std::int64_t>();
        for (std::size_t i = before.size(); i < after.size(); ++i) {
            const auto id = after[i]["message_id"].get<std::int64_t>();
            QVERIFY(id > previous); // increasing in file order
            previous = id;
            texts.insert(after[i]["content"]["children"][0]["param"]["text"].get<std::string>());
        }
        QCOMPARE(texts.size(), std::size_t(kThreads * kPerThread));
    }

    void messagesSurviveARestart() {
        QTemporaryDir dir;
        // A data folder of its own, so the shared server is untouched.
        const QString data = dir.filePath("data");
        std::int64_t firstId = 0;
        {
            ServerProcess server;
            QVERIFY(server.start(data));
            auto client = server.client();
            const Json answer = postSigned(*client, "/webapi/bot/sendmessage", messageBody(kCard));
            firstId = answer["result"]["message_id"].get<std::int64_t>();
            // SIGINT, like SIGTERM, must end with code 0; leaving the scope then destroys the
            // object, whose stop returns the recorded code.
            QCOMPARE(server.stop(SIGINT), 0);
        }
        // A torn last line, as a crash in mid-write would leave.
        {
            QFile file(data + "/messages.jsonl");
            QVERIFY(file.open(QIODevice::Append));
            // No newline follows, so the next server starts on a folder whose last line is not
            // JSON.
            file.write("{\"message_id\": 99, \"chat");
        }
        ServerProcess server;
        QVERIFY(server.start(data));
        auto client = server.client();
        const Json answer = postSigned(*client, "/webapi/bot/sendmessage", messageBody(kCard));
        QCOMPARE(answer.value("ok", false), true);
        // The new id must exceed the first, and the listing must hold two entries, the first send
        // and this one, so the fragment is neither listed nor stops the server from storing.
        QVERIFY(answer["result"]["message_id"].get<std::int64_t>() > firstId);
        const Json list = Json::parse(client->Get("/webapi/bot/messages")->body)["result"];
        QCOMPARE(list.size(), std::size_t(2));
        QCOMPARE(list[0]["message_id"].get<std::int64_t>(), firstId);
    }

    void ctkAnswersWithANewToken() {
        auto client = m_server.client();
        httplib::Headers first;
        httplib::Headers second;
        const Json a = postSigned(*client, "/api/common/ctk", "", {}, Tamper::None, &first);
        const Json b = postSigned(*client, "/api/common/ctk", "", {}, Tamper::None, &second);
        QCOMPARE(a.value("status", false), true);
        QCOMPARE(b.value("status", false), true);
        // The token comes back in the authorization response header, not the body.
        const auto tokenOf = [](const httplib::Headers& headers) {
            const auto it = headers.find("authorization");
            return it == headers.end() ? std::string() : it->second;
        };
        // Two calls give two different non-empty tokens, both added to m_secrets so the final log
        // check covers them.
        QVERIFY(!tokenOf(first).empty());
        QVERIFY(tokenOf(first) != tokenOf(second));
        m_secrets.insert(tokenOf(first));
        m_secrets.insert(tokenOf(second));
    }

    void credentialsAnswer() {
        const Json data = credentials(m_server);
        const std::string base = "http://127.0.0.1:" + std::to_string(m_server.port) + "/";
        // Each of these must be a non-empty string.
        for (const char* key :
             {"token", "host", "authorization", "upload_path", "upload_path_service", "url",
              "audit_url", "audit_token", "audit_host", "audit_authorization", "audit_type"}) {
            QVERIFY2(data.contains(key) && data[key].is_string() && data[key] != "", key);
        }
        // host and url must start with the server's own loopback address and port.
        QVERIFY(data["host"].get<std::string>().starts_with(base));
        QVERIFY(data["url"].get<std::string>().starts_with(base));
        // These need only be strings and may be empty.
        for (const char* key : {"secretId", "secretKey", "audit_secretId", "audit_secretKey",
                                "bucket", "audit_bucket"}) {
            QVERIFY2(data[key].is_string(), key);
        }
        QVERIFY(data["start_time"].is_number_integer());
        // expired_time must lie after start_time, both integers.
        QVERIFY(data["expired_time"].get<std::int64_t>() > data["start_time"].get<std::int64_t>());
        // Every answer is a fresh pair.
        QVERIFY(credentials(m_server)["token"] != data["token"]);
    }

    // Rows differ by file name, so each key's first probe finds nothing even on the shared server.
    // The type follows the extension without regard to case; svg and a name with no extension get
    // the generic binary type.
    void uploadProbeAndDownload_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("contentType");
        QTest::newRow("png") << "a1.png"
                             << "image/png";
        QTest::newRow("jpg") << "a2.jpg"
                             << "image/jpeg";
        QTest::newRow("jpeg upper case") << "a3.JPEG"
                                         << "image/jpeg";
        QTest::newRow("svg is not served as a picture") << "a4.svg"
                                                        << "application/octet-stream";
        QTest::newRow("no extension") << "a5"
                                      << "application/octet-stream";
    }

    void uploadProbeAndDownload() {
        QFETCH(QString, name);
        QFETCH(QString, contentType);
        const Json creds = credentials(m_server);
        // Keys sit under the upload_path_service prefix the credentials named.
        const std::string key =
            creds["upload_path_service"].get<std::string>() + "headImage/" + name.toStdString();
        const std::string path = "/storage/" + key;
        // The 8-byte PNG signature, 100000 zero bytes and end: 100011 bytes, the zeros checking
        // that bytes pass through unchanged.
        std::string bytes("\x89PNG\r\n\x1a\n", 8);
        bytes += std::string(100000, '\0') + "end";
        auto client = m_server.client();

        // HEAD finds nothing before the upload; afterwards it answers 200 with Content-Length
        // 100011.
        auto probe = client->Head(path.c_str());
        QVERIFY(probe);
        QCOMPARE(probe->status, 404);

        auto upload = client->Post("/storage", uploadForm(key, creds, bytes));
        QVERIFY(upload);
        QCOMPARE(upload->status, 200);

        probe = client->Head(path.c_str());
        QVERIFY(probe);
        QCOMPARE(probe->status, 200);
        QCOMPARE(probe->get_header_value("Content-Length"), std::to_string(bytes.size()));

        auto get = client->Get(path.c_str());
        QVERIFY(get);
        QCOMPARE(get->status, 200);
        QCOMPARE(QString::fromStdString(get->get_header_value("Content-Type")), contentType);
        QVERIFY(get->body == bytes);
        // The public address names the same object.
        QCOMPARE(creds["url"].get<std::string>() + "/" + key,
                 "http://127.0.0.1:" + std::to_string(m_server.port) + path);
    }

    // Two uploads of different bytes to one key; the read returns the second, so an upload
    // overwrites.
    void uploadReplacesAnObject() {
        const Json creds = credentials(m_server);
        auto client = m_server.client();
        QCOMPARE(
            client->Post("/storage", uploadForm("editor/headImage/r.png", creds, "one"))->status,
            200);
        QCOMPARE(
            client->Post("/storage", uploadForm("editor/headImage/r.png", creds, "two"))->status,
            200);
        QCOMPARE(QString::fromStdString(client->Get("/storage/editor/headImage/r.png")->body),
                 QString("two"));
    }

    // An object and a folder cannot share a name; the clash is refused, nothing is lost.
    void keyClashingWithAnObjectOrFolder() {
        const Json creds = credentials(m_server);
        auto client = m_server.client();
        // a.png is stored as an object, so a key that uses it as a folder and a key naming its
        // folder both get 409, and a.png still reads a.
        QCOMPARE(client->Post("/storage", uploadForm("clash/a.png", creds, "a"))->status, 200);
        QCOMPARE(client->Post("/storage", uploadForm("clash/a.png/b.png", creds, "b"))->status,
                 409);
        QCOMPARE(client->Post("/storage", uploadForm("clash", creds, "c"))->status, 409);
        QCOMPARE(QString::fromStdString(client->Get("/storage/clash/a.png")->body), QString("a"));
    }

    // 200 or 201 is echoed back; an absent field or any other value gives 204.
    void uploadStatusFollowsTheForm_data() {
        QTest::addColumn<QString>("wanted");
        QTest::addColumn<int>("status");
        QTest::newRow("200") << "200" << 200;
        QTest::newRow("201") << "201" << 201;
        QTest::newRow("absent") << "" << 204;
        QTest::newRow("other") << "302" << 204;
    }

    void uploadStatusFollowsTheForm() {
        QFETCH(QString, wanted);
        QFETCH(int, status);
        const Json creds = credentials(m_server);
        auto form = uploadForm("editor/status.png", creds, "x");
        if (wanted.isEmpty()) {
            // Index 1 is success_action_status; erasing it leaves key, Signature, token and file.
            form.erase(form.begin() + 1);
        } else {
            form[1].content = wanted.toStdString();
        }
        auto res = m_server.client()->Post("/storage", form);
        QVERIFY(res);
        QCOMPARE(res->status, status);
    }

    // Complete forms with wrong credentials get 403; a form missing a field or naming key twice
    // gets 400.
    void uploadWithoutLiveCredentials_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("status");
        QTest::newRow("wrong Signature") << "signature" << 403;
        QTest::newRow("wrong security token") << "token" << 403;
        QTest::newRow("pair from two answers") << "mixed" << 403;
        QTest::newRow("empty Signature") << "emptySignature" << 403;
        QTest::newRow("no Signature field") << "noSignature" << 400;
        QTest::newRow("no file field") << "noFile" << 400;
        QTest::newRow("key given twice") << "twoKeys" << 400;
    }

    void uploadWithoutLiveCredentials() {
        QFETCH(QString, change);
        QFETCH(int, status);
        const Json creds = credentials(m_server);
        const std::string key = "editor/refused-" + change.toStdString() + ".png";
        auto form = uploadForm(key, creds, "bytes");
        if (change == "signature") {
            // Signature taken from the answer's audit fields instead of the upload ones.
            form[2].content = creds["audit_authorization"].get<std::string>();
        } else if (change == "token") {
            form[3].content = creds["audit_token"].get<std::string>();
        } else if (change == "mixed") {
            // Token from a second, newer answer beside the Signature from the first: each half
            // came from the server, but not together.
            form[3].content = credentials(m_server)["token"].get<std::string>();
        } else if (change == "emptySignature") {
            form[2].content.clear();
        } else if (change == "noSignature") {
            form.erase(form.begin() + 2);
        } else if (change == "noFile") {
            form.pop_back();
        } else if (change == "twoKeys") {
            // Another key ahead of the real one, so the form names key twice.
            form.insert(form.begin(), {"key", "editor/other.png", "", ""});
        }
        auto client = m_server.client();
        auto res = client->Post("/storage", form);
        QVERIFY(res);
        QCOMPARE(res->status, status);
        // Whatever the refusal, nothing is stored under the key.
        QCOMPARE(client->Head(("/storage/" + key).c_str())->status, 404);
    }

    void expiredCredentialsAreRefused() {
        QTemporaryDir dir;
        ServerProcess server;
        // --credentials-ttl 0 on a server of its own, so the credentials it hands out are already
        // expired at upload and the shared server keeps its default.
        QVERIFY(server.start(dir.filePath("data"), {"--credentials-ttl", "0"}));
        const Json creds = credentials(server);
        QVERIFY(creds.contains("token"));
        auto res = server.client()->Post("/storage", uploadForm("editor/late.png", creds, "x"));
        QVERIFY(res);
        QCOMPARE(res->status, 403);
    }

    void objectSizeLimit_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("status");
        // 10 MiB is 10485760 bytes and is accepted; 10485761 and 12582912 get 413.
        QTest::newRow("exactly 10 MiB") << 10 * 1024 * 1024 << 200;
        QTest::newRow("one byte over") << 10 * 1024 * 1024 + 1 << 413;
        QTest::newRow("far over") << 12 * 1024 * 1024 << 413;
    }

    void objectSizeLimit() {
        QFETCH(int, size);
        QFETCH(int, status);
        const Json creds = credentials(m_server);
        const std::string key = "editor/big-" + std::to_string(size) + ".bin";
        auto client = m_server.client();
        auto res = client->Post("/storage", uploadForm(key, creds, std::string(size, 'b')));
        QVERIFY(res);
        QCOMPARE(res->status, status);
        // Only an accepted upload leaves an object; the size in the key keeps rows apart.
        QCOMPARE(client->Head(("/storage/" + key).c_str())->status, status == 200 ? 200 : 404);
    }

    // Every key must be refused with 400. The absolute key points into the temporary folder, the
    // data folder's parent; the NUL row is built with length 15 so the NUL and .png stay in the
    // key.
    void keysNeverLeaveTheStorage_data() {
        QTest::addColumn<QByteArray>("key");
        QTest::newRow("parent") << QByteArray("../escape.txt");
        QTest::newRow("parent inside") << QByteArray("editor/../../escape.txt");
        QTest::newRow("parent at the end") << QByteArray("editor/..");
        QTest::newRow("dot segment") << QByteArray("editor/./escape.txt");
        QTest::newRow("absolute") << m_dir.filePath("escape.txt").toUtf8();
        QTest::newRow("backslash") << QByteArray("..\\escape.txt");
        QTest::newRow("empty segment") << QByteArray("editor//escape.txt");
        QTest::newRow("trailing slash") << QByteArray("editor/");
        QTest::newRow("empty") << QByteArray("");
        QTest::newRow("NUL") << QByteArray("escape.txt\0.png", 15);
        QTest::newRow("newline") << QByteArray("a\n../escape.txt");
    }

    void keysNeverLeaveTheStorage() {
        QFETCH(QByteArray, key);
        const Json creds = credentials(m_server);
        auto res = m_server.client()->Post("/storage", uploadForm(key.toStdString(), creds, "x"));
        QVERIFY(res);
        QCOMPARE(res->status, 400);
        // Neither the data folder nor its parent may have gained escape.txt.
        QVERIFY(!QFile::exists(m_data + "/escape.txt"));
        QVERIFY(!QFile::exists(m_dir.filePath("escape.txt")));
    }

    // The encoded forms decode to .. or backslash segments aimed at messages.jsonl in the data
    // folder or secret.txt in its parent; an empty key and the editor folder, which earlier
    // uploads created, must not be served either.
    void readsNeverLeaveTheStorage_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("encoded parent") << "/storage/..%2Fmessages.jsonl";
        QTest::newRow("encoded dots") << "/storage/%2e%2e/messages.jsonl";
        QTest::newRow("deep") << "/storage/editor/..%2F..%2Fmessages.jsonl";
        QTest::newRow("encoded backslash") << "/storage/..%5Cmessages.jsonl";
        QTest::newRow("outside the data folder") << "/storage/..%2F..%2Fsecret.txt";
        QTest::newRow("empty key") << "/storage/";
        QTest::newRow("folder") << "/storage/editor";
    }

    void readsNeverLeaveTheStorage() {
        QFETCH(QString, path);
        {
            // secret.txt goes in the temporary folder beside the data folder, the file the outside
            // row aims at.
            QFile secret(m_dir.filePath("secret.txt"));
            QVERIFY(secret.open(QIODevice::WriteOnly));
            secret.write("do not serve");
        }
        auto client = m_server.client();
        // Both GET and HEAD are tried; 400 or 404 is allowed, and no body may carry a stored
        // message or the secret text.
        for (const bool head : {false, true}) {
            auto res = head ? client->Head(path.toUtf8().constData())
                            : client->Get(path.toUtf8().constData());
            QVERIFY(res);
            QVERIFY2(res->status == 400 || res->status == 404,
                     qPrintable(QString::number(res->status)));
            QVERIFY(res->body.find("message_id") == std::string::npos);
            QVERIFY(res->body.find("do not serve") == std::string::npos);
        }
    }

    void stopsCleanlyOnSignals_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGTERM") << SIGTERM;
    }

    // Also while a client waits for messages: the server lets it go instead of sitting
    // out its wait (stop() gives up after ten seconds).
    void stopsCleanlyOnSignals() {
        QFETCH(int, signal);
        QTemporaryDir dir;
        ServerProcess server;
        QVERIFY(server.start(dir.filePath("data")));
        // The request's result is ignored; it only has to be open while the server stops.
        std::thread waiter([&server] { server.client()->Get("/webapi/bot/messages?wait=30"); });
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // join comes after stop so the thread is done before server goes out of scope.
        QCOMPARE(server.stop(signal), 0);
        waiter.join();
    }

    // A non-empty config is written to a file and --config, --port 0 and --data are put before the
    // row's args; otherwise the args run alone. Rows expect exit code 2 for bad command-line
    // options and 1 for configuration problems, and name a text the output must contain.
    void commandLine_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("config"); // written to a file passed as --config
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("output");
        const QByteArray good = QByteArray::fromStdString(
            Json{{"appKey", kAppKey}, {"signingSecret", kSecret}, {"channelId", kChannel}}.dump());
        QTest::newRow("help") << QStringList{"--help"} << QByteArray() << 0 << "--credentials-ttl";
        QTest::newRow("help names the bot callback")
            << QStringList{"--help"} << QByteArray() << 0 << "--bot-callback-timeout MS";
        // 0 is refused as a timeout on the command line.
        QTest::newRow("bad callback timeout")
            << QStringList{"--bot-callback-timeout", "0"} << good << 2 << "--bot-callback-timeout";
        QTest::newRow("callback timeout in the file not a number")
            << QStringList{}
            << QByteArray::fromStdString(Json{
                   {"appKey", kAppKey},
                   {"signingSecret", kSecret},
                   {"channelId", kChannel},
                   {"botCallbackTimeoutMs",
                    "3s"}}.dump())
            << 1 << "botCallbackTimeoutMs";
        QTest::newRow("callback in the file not a text") << QStringList{}
                                                         << QByteArray::fromStdString(Json{
                                                                {"appKey", kAppKey},
                                                                {"signingSecret", kSecret},
                                                                {"channelId", kChannel},
                                                                {"botCallbackUrl", 8790}}.dump())
                                                         << 1 << "botCallbackUrl";
        // No --config and a clean environment: the server exits 1 and names the app key variable.
        QTest::newRow("no configuration at all")
            << QStringList{} << QByteArray() << 1 << "HV_CARD_EDITOR_APP_KEY";
        QTest::newRow("unknown option") << QStringList{"--frobnicate"} << good << 2 << "frobnicate";
        // 70000 is above 65535, the highest TCP port.
        QTest::newRow("bad port") << QStringList{"--port", "70000"} << good << 2 << "--port";
        QTest::newRow("no signing secret")
            << QStringList{}
            << QByteArray::fromStdString(Json{{"appKey", kAppKey}, {"channelId", kChannel}}.dump())
            << 1 << "signingSecret";
        QTest::newRow("short channel") << QStringList{}
                                       << QByteArray::fromStdString(Json{
                                              {"appKey", kAppKey},
                                              {"signingSecret", kSecret},
                                              {"channelId", "123"}}.dump())
                                       << 1 << "channelId";
        QTest::newRow("not JSON") << QStringList{} << QByteArray("{") << 1 << "JSON";
    }

    void commandLine() {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, config);
        QFETCH(int, exitCode);
        QFETCH(QString, output);
        QTemporaryDir dir;
        if (!config.isEmpty()) {
            QFile file(dir.filePath("config.json"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(config);
            args = QStringList{"--config", file.fileName(), "--port",
                               "0",        "--data",        dir.filePath("data")} +
                   args;
        }
        QProcess process;
        // A clean environment, so the runner's keys cannot satisfy the no-configuration row.
        process.setProcessEnvironment(ServerProcess::cleanEnvironment());
        process.start(QCoreApplication::applicationDirPath() + "/hv-devserver", args);
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.exitCode(), exitCode);
        // stdout and stderr are searched together; the signing secret must appear in neither, even
        // for rows given the good config.
        const QString text =
            QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
        QVERIFY2(text.contains(output), qPrintable(text));
        QVERIFY(!text.contains(QString::fromStdString(kSecret)));
    }

    void keysFromTheEnvironment_data() {
        QTest::addColumn<bool>("keysInFile");
        QTest::newRow("file without keys") << false;
        QTest::newRow("environment over the file") << true;
    }

    // The file never carries the test key and secret; the environment does. In the second row the
    // file has other keys as well, and a request signed with the environment's key and secret
    // still succeeds, so the environment wins.
    void keysFromTheEnvironment() {
        QFETCH(bool, keysInFile);
        Json config = ServerProcess::defaultConfig();
        config.erase("appKey");
        config.erase("signingSecret");
        if (keysInFile) {
            config["appKey"] = "FileKey0123456789abc";
            config["signingSecret"] = "FileSecret0123456789";
        }
        QProcessEnvironment env = ServerProcess::cleanEnvironment();
        env.insert("HV_CARD_EDITOR_APP_KEY", QString::fromStdString(kAppKey));
        env.insert("HV_CARD_EDITOR_SIGNING_SECRET", QString::fromStdString(kSecret));
        QTemporaryDir dir;
        ServerProcess server;
        QVERIFY(server.start(dir.filePath("data"), {}, config, env));
        auto client = server.client();
        QCOMPARE(postSigned(*client, "/api/file/token", "").value("status", false), true);
    }

    // A second server on the shared data folder while the first runs must fail to start, say why
    // in its log and end by itself with code 1, which stop reports without sending a signal.
    void dataFolderServesOneServerOnly() {
        ServerProcess second;
        QVERIFY(!second.start(m_data));
        QVERIFY(second.logText().contains("in use by another hv-devserver"));
        QCOMPARE(second.stop(), 1);
    }

    // Asks for the port the shared server already listens on; the process must exit 1 with cannot
    // listen on stderr.
    void busyPortIsReported() {
        QTemporaryDir dir;
        QProcess process;
        process.start(QCoreApplication::applicationDirPath() + "/hv-devserver",
                      {"--config", ServerProcess::configFile(dir.filePath("data")), "--port",
                       QString::number(m_server.port), "--data", dir.filePath("data")});
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.exitCode(), 1);
        QVERIFY(process.readAllStandardError().contains("cannot listen"));
    }
};

// QTEST_GUILESS_MAIN creates the QCoreApplication that applicationDirPath needs, and the moc
// include builds the Q_OBJECT class defined in this file.
QTEST_GUILESS_MAIN(TestDevServer)
#include "tst_devserver.moc"
