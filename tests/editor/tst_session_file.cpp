// The session file and its keeper: byte-exact round trips, unusable files moved aside,
// failed writes that leave the old file alone, and background writes that follow changes.

#include <QDir>
#include <QLockFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <optional>

#include "card/json_text.h"
#include "editor/document/session_file.h"
#include "editor/document/session_keeper.h"

namespace {

// Whole file contents, or an empty array when the file cannot be opened.
QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// True only if the open succeeds and every byte is written.
bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

// The session's pane text, or nothing while the file is not there (yet).
std::optional<QString> paneIn(const QString& path) {
    // load returns no value for a missing file and throws SessionError for an unusable one; only
    // the first case becomes nullopt here.
    const std::optional<SessionState> state = SessionFile(path).load();
    return state ? std::optional<QString>(state->paneText) : std::nullopt;
}

// A minimal file that load accepts; each bad row below is this text with one piece replaced.
const QByteArray kGood =
    R"({"version":1,"paneText":"x","map":null,"saveIndex":0,"tab":0,"extra":{}})";

// QByteArray::replace changes every occurrence of from; the assert stops a row whose from is
// absent, which would otherwise test the good file unchanged.
QByteArray goodWith(const char* from, const char* to) {
    QByteArray bytes = kGood;
    Q_ASSERT(bytes.contains(from));
    return bytes.replace(from, to);
}

} // namespace

class TstSessionFile : public QObject {
    Q_OBJECT

private slots:
    void defaultPathIsBesideTheSettings() {
        QTemporaryDir home;
        const QByteArray before = qgetenv("HV_CARD_EDITOR_HOME");
        // HV_CARD_EDITOR_HOME is process-wide, so it is set only around the call and put back for
        // the test functions that follow.
        qputenv("HV_CARD_EDITOR_HOME", home.path().toUtf8());
        QCOMPARE(SessionFile::defaultPath(), home.filePath("session.json"));
        qputenv("HV_CARD_EDITOR_HOME", before);
        // A missing file is no session: load returns nothing instead of throwing.
        QVERIFY(!SessionFile(home.filePath("session.json")).load());
    }

    void roundTripIsByteExact_data() {
        QTest::addColumn<QString>("pane");
        QTest::addColumn<QByteArray>("map");
        QTest::addColumn<int>("saveIndex");
        QTest::addColumn<int>("tab");
        QTest::addColumn<QByteArray>("extra");
        // The pane text is unfinished JSON, kept as a plain string; the map holds 1.0, keys out of
        // order, escapes and non-ASCII text, all of which must survive byte for byte.
        QTest::newRow("card, pane mid-edit")
            << QString::fromUtf8("{\"type\":\"column\",\n  \"children\": [ {\"text\": \"你好\" ,]")
            << QByteArray("{\"type\":\"column\",\"b\":{\"b\":1.0,\"a\":1},\"children\":[{\"type\":"
                          "\"text\",\"param\":{\"text\":\"卡片 \\\"引号\\\"\\n\",\"size\":1.5}}]}")
            << 3 << 2 << QByteArray(R"({"home":"saved/3","zoom":1.0,"ids":[2,1]})");
        // No card: the map is the text null and saveIndex is -1.
        QTest::newRow("no card") << QString() << QByteArray("null") << -1 << 0 << QByteArray("{}");
    }

    void roundTripIsByteExact() {
        QFETCH(QString, pane);
        QFETCH(QByteArray, map);
        QFETCH(int, saveIndex);
        QFETCH(int, tab);
        QFETCH(QByteArray, extra);
        // The map text is what the controller would hand over.
        QCOMPARE(QByteArray::fromStdString(dumpCompact(parseCardText(map.toStdString()))), map);

        QTemporaryDir dir;
        // Also creates the missing folder.
        const QString path = dir.filePath("profile/session.json");
        SessionState state;
        state.paneText = pane;
        state.mapText = map.toStdString();
        state.saveIndex = saveIndex;
        state.tab = tab;
        state.extra = parseCardText(extra.toStdString());
        QString why;
        // why receives the reason whenever write returns false.
        QVERIFY2(SessionFile(path).write(state, &why), qPrintable(why));

        // The map is embedded as JSON, spliced in unchanged.
        const QByteArray bytes = bytesOf(path);
        // The raw map text must appear right after "map": and before a comma, neither escaped nor
        // serialised again.
        QVERIFY(bytes.contains("\"map\":" + map + ","));
        // The file carries version 1 as a number.
        QVERIFY(parseCardText(bytes.toStdString()).at("version") == Json(1));

        const std::optional<SessionState> back = SessionFile(path).load();
        QVERIFY(back);
        QCOMPARE(back->paneText, pane);
        QCOMPARE(QByteArray::fromStdString(back->mapText), map);
        QCOMPARE(back->saveIndex, saveIndex);
        QCOMPARE(back->tab, tab);
        // extra comes back as a Json value; dumping it compactly must give the row's bytes again.
        QCOMPARE(QByteArray::fromStdString(dumpCompact(back->extra)), extra);
    }

    void unusableFileIsMovedAside_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        // The first 30 bytes of kGood end at "m inside the third key, so the text cannot parse.
        QTest::newRow("cut short") << kGood.left(30) << "not JSON";
        QTest::newRow("empty") << QByteArray() << "not JSON";
        QTest::newRow("not JSON") << QByteArray("session") << "not JSON";
        // A 0xff byte inside the pane string is not valid UTF-8 and counts as not JSON.
        QTest::newRow("bad UTF-8") << goodWith("\"x\"", "\"\xff\"") << "not JSON";
        QTest::newRow("not an object") << QByteArray("[1]") << "object";
        QTest::newRow("other version")
            << goodWith("\"version\":1", "\"version\":2") << "another format";
        // The string "1" is not version 1: the type must match as well as the value.
        QTest::newRow("version as text")
            << goodWith("\"version\":1", "\"version\":\"1\"") << "another format";
        QTest::newRow("no version") << goodWith("\"version\":1,", "") << "\"version\"";
        QTest::newRow("map is an array") << goodWith("null", "[]") << "\"map\"";
        QTest::newRow("map as text") << goodWith("null", "\"{}\"") << "\"map\"";
        QTest::newRow("no pane text") << goodWith("\"paneText\":\"x\",", "") << "\"paneText\"";
        // A number where text is expected is refused, with the field named in the reason.
        QTest::newRow("pane text a number") << goodWith("\"x\"", "7") << "\"paneText\"";
        // 1.0 is refused for saveIndex although it equals 1, so whole-number fields must be
        // written as integers.
        QTest::newRow("save index a decimal")
            << goodWith("\"saveIndex\":0", "\"saveIndex\":1.0") << "\"saveIndex\"";
        // 4294967296 is 2^32, beyond a 32-bit int, so it is refused rather than wrapped.
        QTest::newRow("tab too large") << goodWith("\"tab\":0", "\"tab\":4294967296") << "\"tab\"";
        QTest::newRow("extra an array") << goodWith("\"extra\":{}", "\"extra\":[]") << "\"extra\"";
        // The reader stops at the depth cards may have, however deep the file goes.
        QTest::newRow("nested 200000 deep")
            << goodWith("\"extra\":{}", "\"extra\":{\"a\":" + QByteArray(200000, '[') +
                                            QByteArray(200000, ']') + "}")
            << "not JSON";
        // 200000 braces that never close must fail as not JSON, like the deep nesting above.
        QTest::newRow("brackets that never close")
            << goodWith("\"extra\":{}", "\"extra\":" + QByteArray(200000, '{')) << "not JSON";
    }

    void unusableFileIsMovedAside() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString path = dir.filePath("session.json");
        QVERIFY(writeBytes(path, bytes));

        QString movedTo;
        try {
            // load must throw; reaching QFAIL means the bad file was taken as a session.
            SessionFile(path).load();
            QFAIL("the file was accepted");
        } catch (const SessionError& error) {
            QVERIFY2(QString::fromUtf8(error.what()).contains(reason), error.what());
            movedTo = error.movedTo();
        }
        // The bad file is renamed to path.broken- plus a suffix with its bytes intact, and the
        // session path is then free, so the next load sees no session.
        QVERIFY(movedTo.startsWith(path + ".broken-"));
        QCOMPARE(bytesOf(movedTo), bytes);
        QVERIFY(!QFileInfo::exists(path));
        QVERIFY(!SessionFile(path).load());
    }

    void everyUnusableFileIsKept() {
        QTemporaryDir dir;
        const QString path = dir.filePath("session.json");
        QStringList kept;
        // Two bad files in a row must get two different names, so the second does not overwrite
        // the first.
        for (const QByteArray& bytes : {QByteArray("first"), QByteArray("second")}) {
            QVERIFY(writeBytes(path, bytes));
            try {
                SessionFile(path).load();
                QFAIL("the file was accepted");
            } catch (const SessionError& error) {
                kept << error.movedTo();
            }
        }
        QCOMPARE(kept.size(), 2);
        QVERIFY(kept[0] != kept[1]);
        QCOMPARE(bytesOf(kept[0]), QByteArray("first"));
        QCOMPARE(bytesOf(kept[1]), QByteArray("second"));
    }

    void refusedWriteKeepsTheOldFile_data() {
        QTest::addColumn<QByteArray>("map");
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<bool>("lockHeld");
        QTest::addColumn<QString>("reason");
        QTest::newRow("map not JSON")
            << QByteArray(R"({"type":)") << QByteArray("{}") << false << "not JSON";
        // A JSON array is refused as a map, just as text that does not parse is.
        QTest::newRow("map an array") << QByteArray("[]") << QByteArray("{}") << false << "neither";
        QTest::newRow("extra an array")
            << QByteArray("null") << QByteArray("[]") << false << "extra";
        // Another holder of path.lock makes the write fail with a reason that mentions the lock.
        QTest::newRow("another editor holds the lock")
            << QByteArray("null") << QByteArray("{}") << true << "locked";
    }

    void refusedWriteKeepsTheOldFile() {
        QFETCH(QByteArray, map);
        QFETCH(QByteArray, extra);
        QFETCH(bool, lockHeld);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString path = dir.filePath("session.json");
        SessionState old;
        old.paneText = "old";
        QVERIFY(SessionFile(path).write(old));
        const QByteArray oldBytes = bytesOf(path);

        // Taking path.lock here acts as another editor holding the same profile.
        QLockFile other(path + ".lock");
        if (lockHeld) {
            // tryLock(0) takes the lock without waiting.
            QVERIFY(other.tryLock(0));
        }
        SessionState state;
        state.paneText = "new";
        state.mapText = map.toStdString();
        state.extra = parseCardText(extra.toStdString());
        QString why;
        // Every refused write must leave the old bytes in place.
        QVERIFY(!SessionFile(path).write(state, &why));
        QVERIFY2(why.contains(reason), qPrintable(why));
        QCOMPARE(bytesOf(path), oldBytes);
        // No half-written temporary file is left behind either.
        QCOMPARE(QDir(dir.path()).entryList({"session.json*"}, QDir::Files),
                 lockHeld ? QStringList({"session.json", "session.json.lock"})
                          : QStringList({"session.json"}));
    }

    void writeIntoAnUnusableFolderFails() {
        QTemporaryDir dir;
        // Tests run as root, which a read-only folder does not stop; a file in the way of
        // the folder does.
        const QString blocker = dir.filePath("afile");
        QVERIFY(writeBytes(blocker, "in the way"));
        QString why;
        // The folder's place is taken by a regular file, so the folder cannot be made and the
        // write says so.
        QVERIFY(!SessionFile(blocker + "/session.json").write(SessionState(), &why));
        QVERIFY2(why.contains("cannot be created"), qPrintable(why));
        // The file in the way must not be replaced or truncated.
        QCOMPARE(bytesOf(blocker), QByteArray("in the way"));
    }

    void concurrentWritersNeverTearTheFile() {
        QTemporaryDir dir;
        const QString path = dir.filePath("session.json");
        // Two editors on one profile, each writing now and then while the other does.
        const auto writer = [path](QChar fill) {
            // Each writer writes 15 states of about 200000 characters, 20 ms apart, so writes from
            // both threads and the reads below overlap.
            SessionState state;
            for (int i = 0; i < 15; ++i) {
                // Each state ends with its iteration number, so the last one ends with 14.
                state.paneText = QString(200000, fill) + QString::number(i);
                if (!SessionFile(path).write(state)) {
                    return false;
                }
                QThread::msleep(20);
            }
            return true;
        };
        QFuture<bool> a = QtConcurrent::run(writer, QChar('a'));
        QFuture<bool> b = QtConcurrent::run(writer, QChar('b'));
        // Reads on this thread for as long as either writer runs; any load that throws means a
        // read caught a partial or unreadable file.
        while (!a.isFinished() || !b.isFinished()) {
            try {
                paneIn(path);
            } catch (const SessionError& error) { // a torn file, or one that cannot be read
                // Waits for both writers before failing, so no thread still uses path when the
                // temporary folder is removed.
                a.waitForFinished();
                b.waitForFinished();
                QFAIL(error.what());
            }
        }
        QVERIFY(a.result());
        QVERIFY(b.result());
        const QString last = paneIn(path).value_or(QString());
        // Whichever writer finished last, its final state ends with 14.
        QVERIFY(last.endsWith("14"));
        // No temporary or lock file remains once both writers are done.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList({"session.json"}));
    }

    // Another program reading the file (a virus scanner, the search indexer, an older
    // editor) holds it open without letting it be replaced, as Windows opens files; the
    // save waits for it instead of failing, and keeps the new state.
    void aWriteOutlastsAReaderHoldingTheFile() {
        QTemporaryDir dir;
        const QString path = dir.filePath("session.json");
        SessionState state;
        state.paneText = "old";
        QVERIFY(SessionFile(path).write(state));
        QFile held(path);
        QVERIFY(held.open(QIODevice::ReadOnly));
        // Closes the handle from a worker thread after 300 ms, while write runs on this thread.
        QFuture<void> release = QtConcurrent::run([&held] {
            QThread::msleep(300);
            held.close();
        });
        state.paneText = "new";
        QString why;
        QVERIFY2(SessionFile(path).write(state, &why), qPrintable(why));
        // Joins the worker before the QFile it closes, which lives on this stack, goes away.
        release.waitForFinished();
        QCOMPARE(paneIn(path), std::optional<QString>("new"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList({"session.json"}));
    }

    void keeperWritesSoonAfterAChange() {
        QTemporaryDir dir;
        const QString path = dir.filePath("session.json");
        // The keeper calls this function to collect the state each time it writes.
        SessionKeeper keeper(path, [] {
            SessionState state;
            state.paneText = "typed";
            return state;
        });
        keeper.markDirty();
        // markDirty only schedules the write; QTRY keeps the event loop running for up to 3 s
        // until it lands.
        QTRY_VERIFY_WITH_TIMEOUT(paneIn(path) == QString("typed"), 3000);
    }

    void keeperWritesDuringContinuousTypingAndCoalesces() {
        QTemporaryDir dir;
        const QString path = dir.filePath("session.json");
        int typed = 0;
        int collected = 0;
        SessionKeeper keeper(path, [&] {
            ++collected;
            SessionState state;
            state.paneText = QString::number(typed);
            return state;
        });
        // A change every 20 ms must not put the write off indefinitely.
        int changes = 0;
        // Each call counts a change, marks the keeper dirty and runs the event loop for 20 ms.
        const auto type = [&] {
            ++typed;
            ++changes;
            keeper.markDirty();
            QTest::qWait(20);
        };
        // Types until the first write appears, capped at 500 changes, about 10 s, showing that a
        // write happens while changes keep coming.
        while (!QFileInfo::exists(path) && changes < 500) {
            type();
        }
        QVERIFY(QFileInfo::exists(path));
        // 60 more changes while the file already exists, so later writes must catch up too.
        for (int i = 0; i < 60; ++i) {
            type();
        }
        // The last state lands once the typing stops.
        QTRY_VERIFY_WITH_TIMEOUT(paneIn(path) == QString::number(typed), 5000);
        // Coalescing means fewer than one collection per four changes: with 80 changes at most 19
        // collections pass, as 19 times 4 is 76.
        QVERIFY2(collected * 4 < changes,
                 qPrintable(QString("%1 writes for %2 changes").arg(collected).arg(changes)));
    }

    void flushNowWritesAtOnce() {
        QTemporaryDir dir;
        const QString path = dir.filePath("session.json");
        int collected = 0;
        SessionKeeper keeper(path, [&] {
            ++collected;
            SessionState state;
            state.paneText = "closing";
            return state;
        });
        keeper.markDirty();
        // flushNow writes at once and reports whether the write succeeded.
        QVERIFY(keeper.flushNow());
        QCOMPARE(paneIn(path).value_or(QString()), QString("closing"));
        // The change it wrote is not written a second time.
        QTest::qWait(int(SessionKeeper::kDelay.count()) + 500);
        // After waiting past kDelay plus 500 ms a timed write would have fired, yet collected
        // stays 1 because the flush consumed the change.
        QCOMPARE(collected, 1);
    }

    void writeFailedOncePerRunOfFailures() {
        QTemporaryDir dir;
        const QString blocker = dir.filePath("afile");
        QVERIFY(writeBytes(blocker, "in the way"));
        // The path lies under a regular file, so every write fails.
        SessionKeeper keeper(blocker + "/session.json", [] { return SessionState(); });
        QSignalSpy failed(&keeper, &SessionKeeper::writeFailed);

        keeper.markDirty();
        // The first failure of a run is signalled once, with a reason that is not empty.
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 3000);
        QVERIFY(!failed.at(0).at(0).toString().isEmpty());
        QString why;
        // Later failures in the same run still return false and fill why, but do not emit
        // writeFailed again.
        QVERIFY(!keeper.flushNow(&why));
        QVERIFY(!why.isEmpty());
        QVERIFY(!keeper.flushNow());
        QCOMPARE(failed.count(), 1);

        // A success ends the run; the next failure is reported again.
        QVERIFY(QFile::remove(blocker));
        // Removing the file in the way lets the flush create the folder and succeed, which ends
        // the run of failures.
        QVERIFY(keeper.flushNow());
        // Removing that folder and putting the file back makes the next flush fail, and this new
        // failure is reported.
        QVERIFY(QDir(blocker).removeRecursively());
        QVERIFY(writeBytes(blocker, "in the way"));
        QVERIFY(!keeper.flushNow());
        QCOMPARE(failed.count(), 2);
    }
};

// QTEST_GUILESS_MAIN gives a QCoreApplication, enough for QTRY and qWait to run the event loop
// that the keeper's delayed writes need.
QTEST_GUILESS_MAIN(TstSessionFile)
#include "tst_session_file.moc"
