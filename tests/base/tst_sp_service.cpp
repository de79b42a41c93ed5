/*
 * Exercises SpService, which maps each SP member to a settings key and keeps plain entries in a
 * settings file but protected ones (token, cosAuth, the device id) out of it. Every test creates a
 * store on a temporary directory with a fresh service name and waits on _initializedFuture before
 * use, because a store that is not yet open throws on reads. Stores are destroyed and reopened on
 * the same directory and service to show what persisted. Tests that need a working Secret Service
 * check keychainAvailable and skip, or expect nothing to persist, when it is missing.
 */
#include "await_task.h"
#include "message_capture.h"

#include "base/sp_service.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

namespace {

// A missing or unreadable file reads as an empty array instead of failing here, so the caller's
// contains checks decide the outcome.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A service name of its own per test store, so parallel test programs on one session
// bus never see each other's entries.
QString uniqueService() {
    return QStringLiteral("hv-card-editor-test:") +
           QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace

class TestSpService : public QObject {
    Q_OBJECT

private slots:
    void keyOfEveryMember_data();
    void keyOfEveryMember();
    void memberCountAndPositions();
    void plainEntriesRoundTrip();
    void plainEntriesSurviveReopening();
    void secretsNeverReachTheSettingsFile();
    void protectedEntriesSurviveReopening();
    void laterProtectedWriteWins();
    void useBeforeOpenFails();
};

// Position is the member's integer value cast to SP; the rows include members whose key is not
// "SP." plus their name, e.g. position 8, tokenUpdateTime, is stored as "login_time".
void TestSpService::keyOfEveryMember_data() {
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("key");
    QTest::newRow("useProxy") << 1 << "SP.useProxy";
    QTest::newRow("userInfoSharedKey") << 4 << "UserInfo_2";
    QTest::newRow("networkEnv") << 5 << "NetworkEnv";
    QTest::newRow("proxySharedKey") << 6 << "Proxy";
    QTest::newRow("token") << 7 << "token";
    QTest::newRow("tokenUpdateTime") << 8 << "login_time";
    QTest::newRow("cosAuth") << 16 << "cos-auth";
    QTest::newRow("userSaveMasterPlate") << 39 << "SP.userSaveMasterPlate";
}

void TestSpService::keyOfEveryMember() {
    QFETCH(int, position);
    QFETCH(QString, key);
    QCOMPARE(_enum2String(static_cast<SP>(position)), key);
}

void TestSpService::memberCountAndPositions() {
    // The loop below casts every integer from 0 to kSpMemberCount - 1, so this pins the last
    // member to the top of that range.
    QCOMPARE(static_cast<int>(SP::userSaveMasterPlate), kSpMemberCount - 1);
    // Members without a fixed key are stored as "SP." + their name, and no two members
    // share a key.
    QSet<QString> keys;
    for (int i = 0; i < kSpMemberCount; ++i) {
        keys.insert(_enum2String(static_cast<SP>(i)));
    }
    QCOMPARE(keys.size(), kSpMemberCount);
    // Only the protected members bypass the settings file; userInfoSharedKey is a plain entry
    // despite its name.
    QVERIFY(isProtectedEntry(SP::token));
    QVERIFY(isProtectedEntry(SP::cosAuth));
    QVERIFY(!isProtectedEntry(SP::userInfoSharedKey));
}

void TestSpService::plainEntriesRoundTrip() {
    QTemporaryDir dir;
    SpService store(dir.path(), uniqueService());
    awaitTask(store._initializedFuture());

    // Before any write, missing entries read as empty or false results and containsKey reports
    // them absent.
    QVERIFY(!store.getString(SP::proxySharedKey));
    QVERIFY(!store.getBool(SP::useProxy));
    QVERIFY(!store.getInt(SP::tokenUpdateTime));
    QVERIFY(!store.containsKey(SP::useProxy));

    QVERIFY(awaitTask(store.setString(SP::proxySharedKey, QStringLiteral("127.0.0.1:8888"))));
    QVERIFY(awaitTask(store.setBool(SP::useProxy, true)));
    // The value is above the 32-bit range, so the comparison with qint64 shows getInt keeps all 64
    // bits.
    QVERIFY(awaitTask(store.setInt(SP::tokenUpdateTime, 1700000000123)));
    QCOMPARE(store.getString(SP::proxySharedKey), QStringLiteral("127.0.0.1:8888"));
    QCOMPARE(store.getBool(SP::useProxy), true);
    QCOMPARE(store.getInt(SP::tokenUpdateTime), qint64(1700000000123));
    QVERIFY(store.containsKey(SP::useProxy));

    // Removal makes containsKey false and getBool fall back to its empty result.
    QVERIFY(awaitTask(store.remove(SP::useProxy)));
    QVERIFY(!store.containsKey(SP::useProxy));
    QVERIFY(!store.getBool(SP::useProxy));
}

void TestSpService::plainEntriesSurviveReopening() {
    QTemporaryDir dir;
    const QString service = uniqueService();
    {
        SpService store(dir.path(), service);
        awaitTask(store._initializedFuture());
        awaitTask(
            store.setString(SP::userSaveMasterPlate, QStringLiteral("[{\"title\":\"卡片\"}]")));
        awaitTask(store.setString(SP::userInfoSharedKey, QString()));
    }
    // The store's scope has closed, so the file is read after the store was destroyed; the plain
    // entries are expected in settings.ini under their keys.
    const QByteArray file = fileBytes(dir.filePath(QStringLiteral("settings.ini")));
    QVERIFY2(file.contains("SP.userSaveMasterPlate"), file.constData());
    QVERIFY2(file.contains("UserInfo_2"), file.constData());

    SpService reopened(dir.path(), service);
    awaitTask(reopened._initializedFuture());
    // The non-ASCII text round-trips unchanged through the file.
    QCOMPARE(reopened.getString(SP::userSaveMasterPlate), QStringLiteral("[{\"title\":\"卡片\"}]"));
    QCOMPARE(reopened.getString(SP::userInfoSharedKey), QString());
}

void TestSpService::secretsNeverReachTheSettingsFile() {
    QTemporaryDir dir;
    SpService store(dir.path(), uniqueService());
    awaitTask(store._initializedFuture());

    const QString token = QStringLiteral("tok-3f9a1c-SECRET");
    const QString cos =
        QStringLiteral("{\"token\":\"cos-sts-SECRET\",\"secretKey\":\"sk-SECRET\"}");
    const QString deviceId = QStringLiteral("hv_7d1e0c55-SECRET");
    awaitTask(store.setString(SP::token, token));
    awaitTask(store.setString(SP::cosAuth, cos));
    awaitTask(store.setProtected(QString::fromLatin1(kDeviceIdKey), deviceId));
    // A plain entry next to them proves the file is written at all.
    awaitTask(store.setInt(SP::tokenUpdateTime, 42));

    QCOMPARE(store.getString(SP::token), token);
    QCOMPARE(store.getString(SP::cosAuth), cos);
    QCOMPARE(store.getProtected(QString::fromLatin1(kDeviceIdKey)), deviceId);
    QVERIFY(store.containsKey(SP::token));

    const QByteArray file = fileBytes(store.settingsFilePath());
    QVERIFY(file.contains("login_time"));
    QVERIFY2(!file.contains("SECRET"), file.constData());
    QVERIFY2(!file.contains("cos-auth"), file.constData());
    QVERIFY2(!file.contains("hv_device_id"), file.constData());
    // Matching "token=" only at a line's start looks for the key itself, not the word inside other
    // text.
    QVERIFY2(!QRegularExpression(QStringLiteral("(^|\\n)token="))
                  .match(QString::fromUtf8(file))
                  .hasMatch(),
             file.constData());

    // Clears the entries from the session's keychain; passing std::nullopt to setProtected removes
    // the device id.
    awaitTask(store.remove(SP::token));
    awaitTask(store.remove(SP::cosAuth));
    awaitTask(store.setProtected(QString::fromLatin1(kDeviceIdKey), std::nullopt));
    QVERIFY(!store.containsKey(SP::token));
}

void TestSpService::protectedEntriesSurviveReopening() {
    QTemporaryDir dir;
    const QString service = uniqueService();
    // Held in unique_ptr so reset() can destroy the store before another opens the same directory
    // and service.
    auto store = std::make_unique<SpService>(dir.path(), service);
    awaitTask(store->_initializedFuture());
    // A Secret Service without an unlocked collection answers reads but refuses writes.
    const bool written = store->keychainAvailable() &&
                         awaitTask(store->setString(SP::token, QStringLiteral("persisted-token")));
    if (!written) {
        // Setting HV_REQUIRE_KEYRING turns the skip into a failure, for runs where a keyring
        // session is expected.
        if (qEnvironmentVariableIsSet("HV_REQUIRE_KEYRING")) {
            QFAIL("the keyring session was set up but the keychain cannot be used");
        }
        QSKIP("no usable Secret Service on this session bus (scripts/test provides one)");
    }
    QVERIFY(awaitTask(
        store->setProtected(QString::fromLatin1(kDeviceIdKey), QStringLiteral("hv_dev"))));
    // Destroying the store first means the reopened one can only find these values in the
    // keychain.
    store.reset();

    auto reopened = std::make_unique<SpService>(dir.path(), service);
    awaitTask(reopened->_initializedFuture());
    QCOMPARE(reopened->getString(SP::token), QStringLiteral("persisted-token"));
    QCOMPARE(reopened->getProtected(QString::fromLatin1(kDeviceIdKey)), QStringLiteral("hv_dev"));
    // cosAuth was never written, so it must read as absent.
    QVERIFY(!reopened->getString(SP::cosAuth));

    // Removal reaches the keychain as well.
    QVERIFY(awaitTask(reopened->remove(SP::token)));
    QVERIFY(awaitTask(reopened->setProtected(QString::fromLatin1(kDeviceIdKey), std::nullopt)));
    reopened.reset();
    // A third store shows the removals reached the keychain and were not only dropped from memory.
    SpService third(dir.path(), service);
    awaitTask(third._initializedFuture());
    QVERIFY(!third.getString(SP::token));
    QVERIFY(!third.getProtected(QString::fromLatin1(kDeviceIdKey)));
}

void TestSpService::laterProtectedWriteWins() {
    QTemporaryDir dir;
    const QString service = uniqueService();
    auto store = std::make_unique<SpService>(dir.path(), service);
    awaitTask(store->_initializedFuture());
    // Writes that are not waited for (the token setter's) must land in the order made.
    store->setString(SP::token, QStringLiteral("first"));
    store->setString(SP::token, QStringLiteral("second"));
    QCOMPARE(store->getString(SP::token), QStringLiteral("second"));
    // Awaiting this last write lets the reopened store check that it, and not an earlier write,
    // was stored.
    awaitTask(store->setString(SP::token, QStringLiteral("third")));
    // Read before reset, since the store is gone afterwards.
    const bool persisted = store->keychainAvailable();
    store.reset();

    SpService reopened(dir.path(), service);
    awaitTask(reopened._initializedFuture());
    if (persisted) {
        QCOMPARE(reopened.getString(SP::token), QStringLiteral("third"));
        awaitTask(reopened.remove(SP::token));
    } else {
        // Without a keychain the token lived only in memory and is absent after reopening.
        QVERIFY(!reopened.getString(SP::token));
    }
}

void TestSpService::useBeforeOpenFails() {
    QTemporaryDir dir;
    SpService store(dir.path(), uniqueService());
    // When the constructor already finished opening, the throwing path cannot be reached.
    if (store.isOpen()) {
        QSKIP("the store opened synchronously");
    }
    // Until initialization completes, reads throw std::logic_error; once awaited, the same read
    // returns an empty result.
    QVERIFY_THROWS_EXCEPTION(std::logic_error, store.getString(SP::token));
    awaitTask(store._initializedFuture());
    QVERIFY(!store.getString(SP::token));
}

QTEST_GUILESS_MAIN(TestSpService)
#include "tst_sp_service.moc"
