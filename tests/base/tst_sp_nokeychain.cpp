/*
 * Checks how SpService behaves when no credential store can be reached. Writes of protected
 * entries (token, cosAuth and the device id) report false, yet the values stay readable from
 * memory. The plain tokenUpdateTime entry still reaches the settings file. Over the first store's
 * life exactly one hv.store warning is expected, and neither the file nor any captured message may
 * contain the secrets; a second store on the same directory then finds only the plain entry.
 */
#include "await_task.h"
#include "message_capture.h"

#include "base/sp_service.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Runs with DBUS_SESSION_BUS_ADDRESS pointing nowhere: no credential store can be reached.
class TestSpNoKeychain : public QObject {
    Q_OBJECT

private slots:
    void protectedEntriesStayInMemoryWithOneWarning();
};

void TestSpNoKeychain::protectedEntriesStayInMemoryWithOneWarning() {
    MessageCapture capture;
    QTemporaryDir dir;
    {
        SpService store(dir.path(), QStringLiteral("hv-card-editor-test-nobus"));
        awaitTask(store._initializedFuture());
        QVERIFY(!store.keychainAvailable());

        QVERIFY(!awaitTask(store.setString(SP::token, QStringLiteral("mem-token-SECRET"))));
        QVERIFY(
            !awaitTask(store.setString(SP::cosAuth, QStringLiteral("{\"secretKey\":\"SECRET\"}"))));
        QVERIFY(!awaitTask(
            store.setProtected(QString::fromLatin1(kDeviceIdKey), QStringLiteral("hv_SECRET"))));
        awaitTask(store.setInt(SP::tokenUpdateTime, 7));
        QCOMPARE(store.getString(SP::token), QStringLiteral("mem-token-SECRET"));

        QFile file(store.settingsFilePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.contains("login_time"));
        QVERIFY2(!bytes.contains("SECRET"), bytes.constData());
    }
    // The inner scope has ended, so the first store is destroyed and all of its messages are
    // captured: three refused protected writes must still yield a single warning.
    QCOMPARE(capture.count(QtWarningMsg, QStringLiteral("hv.store")), 1);
    QVERIFY2(!capture.all().contains(QStringLiteral("SECRET")), qPrintable(capture.all()));

    // Nothing was written anywhere: a new run starts without them.
    SpService next(dir.path(), QStringLiteral("hv-card-editor-test-nobus"));
    awaitTask(next._initializedFuture());
    QVERIFY(!next.getString(SP::token));
    QVERIFY(!next.getString(SP::cosAuth));
    QCOMPARE(next.getInt(SP::tokenUpdateTime), qint64(7));
}

QTEST_GUILESS_MAIN(TestSpNoKeychain)
#include "tst_sp_nokeychain.moc"
