/*
 * Checks how requests are signed. Http::signingText joins the AppKey, Authorization, Nonce,
 * RequestBody and Timestamp values in that order and appends the secret. Http::sign is compared
 * against fixed MD5 vectors. Http::getHeader is checked for the headers it builds from the config
 * token and app key, for the random transaction it writes into a JSON body before signing, for
 * letting caller headers win, and for throwing when a signing value is missing. init runs before
 * every test, so each one starts with the token "tok-abc".
 */
#include "net_test_support.h"

#include "net/http.h"
#include "net/random_string.h"

#include <QRegularExpression>
#include <QTest>

namespace {

// Fixes the nonce and timestamp so the signature depends only on the authorization, the body and
// the secret, which keeps hand-worked vectors repeatable. The headers are added in a different
// order from the one the expected signing text in encodingOfSpecialCharacters lists.
Headers fixedHeaders(const QString& authorization) {
    Headers headers;
    headers.set(QStringLiteral("Nonce"), QStringLiteral("0b7c5a3e-9d2f-4c61-8e4a-1f2b3c4d5e6f"));
    headers.set(QStringLiteral("Timestamp"), QStringLiteral("1700000000000"));
    headers.set(QStringLiteral("Authorization"), authorization);
    headers.set(QStringLiteral("AppKey"), kTestAppKey);
    return headers;
}

} // namespace

class TestSigning : public QObject {
    Q_OBJECT

private slots:
    void init();
    void handComputedVectors_data();
    void handComputedVectors();
    void encodingOfSpecialCharacters();
    void requestWithoutBody();
    void bodyGetsTransaction();
    void existingTransactionIsReplacedInPlace();
    void callerHeaderWins();
    void absentTokenSignsEmptyAuthorization();
    void missingSigningValuesSendNothing();
    void randomStringAlphabet();
};

// Points the config at a local address and drops any token observer, so setting the token triggers
// nothing else. It then installs the token that getHeader copies into Authorization.
void TestSigning::init() {
    ConfigFile::setCurrent(localConfig(QStringLiteral("http://127.0.0.1:9")));
    Config::setTokenObserver({});
    Config::setToken(QStringLiteral("tok-abc"));
}

void TestSigning::handComputedVectors_data() {
    QTest::addColumn<QString>("authorization");
    // An empty optional means there is no body; requestWithoutBody shows that getHeader signs that
    // case with an empty RequestBody.
    QTest::addColumn<std::optional<QString>>("body");
    QTest::addColumn<QString>("signature");
    // MD5 of the percent-encoded text "AppKey=...&Authorization=...&Nonce=...&RequestBody=
    // ...&Timestamp=...&<secret>", worked out independently of this code.
    QTest::newRow("no body") << "tok-abc" << std::optional<QString>()
                             << "fede9226433377df1d7abfc8ad667b32";
    // The empty authorization and the body with parentheses, quotes, tilde, space and a non-ASCII
    // character bring in the escaping rules that encodingOfSpecialCharacters checks separately.
    QTest::newRow("body with reserved characters")
        << ""
        << std::optional<QString>(
               QStringLiteral("{\"a\":\"b (x)!*'~ 卡\",\"transaction\":\"abcDEF123456\"}"))
        << "b8aed277ef2ed31beb30fa147e8a0a12";
}

void TestSigning::handComputedVectors() {
    QFETCH(QString, authorization);
    QFETCH(std::optional<QString>, body);
    QFETCH(QString, signature);
    QCOMPARE(Http::sign(fixedHeaders(authorization), body, kTestSecret), signature);
}

// First checks the plain signing text, then checks what QUrl::toPercentEncoding makes of it. With
// no exception lists, that call escapes everything except letters, digits and -._~. So characters
// that looser encoders leave bare must appear escaped here, and the tilde must stay literal.
void TestSigning::encodingOfSpecialCharacters() {
    const QString text = Http::signingText(fixedHeaders(QString()),
                                           QStringLiteral("{\"a\":\"b (x)!*'~ 卡\"}"), kTestSecret);
    QCOMPARE(text, QStringLiteral("AppKey=AK0123456789abcdefgh&Authorization=&Nonce=0b7c5a3e-9d2f-"
                                  "4c61-8e4a-1f2b3c4d5e6f&RequestBody={\"a\":\"b (x)!*'~ 卡\"}&"
                                  "Timestamp=1700000000000&SS0123456789abcdefgh"));
    const QByteArray encoded = QUrl::toPercentEncoding(text);
    for (const char* escaped :
         {"%28", "%29", "%21", "%2A", "%27", "%20", "%3D", "%26", "%E5%8D%A1"}) {
        // The escape is passed as the failure message, so a failing run names the missing one; the
        // non-ASCII character must show up as its UTF-8 bytes.
        QVERIFY2(encoded.contains(escaped), escaped);
    }
    for (const char bare : {'(', ')', '!', '*', '\'', ' ', '=', '&'}) {
        QVERIFY(!encoded.contains(bare));
    }
    QVERIFY(encoded.contains('~'));
}

void TestSigning::requestWithoutBody() {
    // A null body means there is no JSON to change and nothing in RequestBody.
    const Headers headers = Http::getHeader(nullptr);
    const QString nonce = headers.value(QStringLiteral("Nonce")).value_or(QString());
    // The nonce must be a version-4 UUID in lowercase hex.
    QVERIFY(
        QRegularExpression(
            QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"))
            .match(nonce)
            .hasMatch());
    QCOMPARE(headers.value(QStringLiteral("Authorization")), QStringLiteral("tok-abc"));
    QCOMPARE(headers.value(QStringLiteral("AppKey")), kTestAppKey);
    const qint64 timestamp = headers.value(QStringLiteral("Timestamp"))->toLongLong();
    // Allows one minute, in milliseconds, between the header's timestamp and this check.
    QVERIFY(qAbs(timestamp - QDateTime::currentMSecsSinceEpoch()) < 60000);
    // Signed with RequestBody "".
    QCOMPARE(headers.value(QStringLiteral("signature")),
             Http::sign(headers, QString(), kTestSecret));
    // Five entries: the four signed values plus the signature, which is appended last.
    QCOMPARE(headers.entries().size(), 5);
    QCOMPARE(headers.entries().last().first, QStringLiteral("signature"));
}

// getHeader changes the body. It adds a 12-character alphanumeric transaction after the existing
// keys, and the signature covers the body as serialized after that insertion, so the text sent and
// the text signed are the same.
void TestSigning::bodyGetsTransaction() {
    Json body = Json::parse("{\"a\":\"b\"}");
    const Headers headers = Http::getHeader(&body);
    QCOMPARE(body.size(), std::size_t(2));
    QCOMPARE(body.begin().key(), std::string("a"));
    const QString transaction = QString::fromStdString(body["transaction"].get<std::string>());
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-zA-Z]{12}$")).match(transaction).hasMatch());
    const QString sent = QString::fromStdString(jsonText(body));
    // This literal matches only if jsonText gives compact output that keeps the insertion order.
    QCOMPARE(sent, QStringLiteral("{\"a\":\"b\",\"transaction\":\"%1\"}").arg(transaction));
    QCOMPARE(headers.value(QStringLiteral("signature")), Http::sign(headers, sent, kTestSecret));
}

// A transaction already in the body keeps its first position and gets a new value; other keys keep
// their values.
void TestSigning::existingTransactionIsReplacedInPlace() {
    Json body = Json::parse("{\"transaction\":\"old\",\"z\":1}");
    Http::getHeader(&body);
    QCOMPARE(body.begin().key(), std::string("transaction"));
    QVERIFY(body["transaction"] != "old");
    QCOMPARE_JSON(body["z"], Json(1));
}

// A caller's "authorization" in lower case still counts as Authorization. The caller's entry keeps
// its own spelling and its first place, the config token is not used, extra caller headers
// survive, and the signature covers the caller's token.
void TestSigning::callerHeaderWins() {
    Headers given;
    given.set(QStringLiteral("authorization"), QStringLiteral("caller-token"));
    given.set(QStringLiteral("X-Extra"), QStringLiteral("1"));
    const Headers headers = Http::getHeader(nullptr, given);
    QCOMPARE(headers.value(QStringLiteral("Authorization")), QStringLiteral("caller-token"));
    QCOMPARE(headers.entries().first().first, QStringLiteral("authorization"));
    QVERIFY(headers.contains(QStringLiteral("X-Extra")));
    QCOMPARE(headers.value(QStringLiteral("signature")),
             Http::sign(headers, QString(), kTestSecret));
    // Signing the same headers with the config token gives a different signature, which shows the
    // caller's value is the one that was signed.
    Headers withConfigToken = headers;
    withConfigToken.set(QStringLiteral("Authorization"), QStringLiteral("tok-abc"));
    QVERIFY(Http::sign(withConfigToken, QString(), kTestSecret) !=
            headers.value(QStringLiteral("signature")));
}

// Without a token, Authorization is an empty string rather than missing, so the signing text still
// carries the name with an empty value.
void TestSigning::absentTokenSignsEmptyAuthorization() {
    Config::setToken(std::nullopt);
    const Headers headers = Http::getHeader(nullptr);
    QCOMPARE(headers.value(QStringLiteral("Authorization")), QString());
    QVERIFY(Http::signingText(headers, QString(), kTestSecret)
                .contains(QStringLiteral("&Authorization=&")));
}

// An empty signing secret makes getHeader throw ConfigError before the body is touched, so no
// transaction is added.
void TestSigning::missingSigningValuesSendNothing() {
    ConfigFile values = localConfig(QStringLiteral("http://127.0.0.1:9"));
    values.signingSecret.clear();
    ConfigFile::setCurrent(values);
    Json body = Json::parse("{\"a\":\"b\"}");
    QVERIFY_THROWS_EXCEPTION(ConfigError, Http::getHeader(&body));
    QVERIFY(!body.contains("transaction"));
}

// RandomString draws from a 62-character alphabet. Across 200 strings of 12 characters, every
// character must come from that alphabet.
void TestSigning::randomStringAlphabet() {
    QCOMPARE(QString::fromLatin1(RandomString::kAlphabet).size(), 62);
    QSet<QChar> seen;
    for (int i = 0; i < 200; ++i) {
        const QString text = RandomString::generate(12);
        QCOMPARE(text.size(), 12);
        for (const QChar c : text) {
            QVERIFY(QString::fromLatin1(RandomString::kAlphabet).contains(c));
            seen.insert(c);
        }
    }
    // 2400 draws from 62 characters: every character shows up.
    QCOMPARE(seen.size(), 62);
    // This compares two random draws; with 62^12 possible strings, a collision is not a practical
    // concern.
    QVERIFY(RandomString::generate(12) != RandomString::generate(12));
}

QTEST_GUILESS_MAIN(TestSigning)
#include "tst_signing.moc"
