// A writer killed in the middle of many saves never leaves the settings file torn: every
// save it reported as completed reads back.

#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include "card/json.h"

class TstSaveCrash : public QObject {
    Q_OBJECT
private slots:
    void killedWriterLosesNothingSaved() {
        QTemporaryDir home;
        int confirmed = -1;
        for (int round = 0; round < 4; ++round) {
            QProcess writer;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("HV_CARD_EDITOR_HOME", home.path());
            env.insert("QT_QPA_PLATFORM", "offscreen");
            writer.setProcessEnvironment(env);
            writer.start(QCoreApplication::applicationDirPath() + "/save_writer", {"100000"});
            QVERIFY(writer.waitForStarted());
            // Let it save for a while, then kill it without warning.
            const int wanted = 5 + int(QRandomGenerator::global()->bounded(20));
            QByteArray out;
            while (out.count('\n') < wanted) {
                QVERIFY2(writer.waitForReadyRead(20000), "the writer stopped saving");
                out += writer.readAllStandardOutput();
            }
            writer.kill(); // SIGKILL: no chance to finish a write
            writer.waitForFinished();
            out += writer.readAllStandardOutput();
            const QList<QByteArray> lines = out.trimmed().split('\n');
            const int lastThisRound = lines.last().mid(6).toInt();

            QSettings settings(home.filePath("settings.ini"), QSettings::IniFormat);
            QCOMPARE(settings.status(), QSettings::NoError);
            const QString stored = settings.value("SP.userSaveMasterPlate").toString();
            const Json doc = Json::parse(stored.toStdString()); // throws if torn
            const Json& children = doc.at("children");
            confirmed += lastThisRound + 1;
            // Every reported save is there (one more may have landed just before the kill).
            QVERIFY2(
                int(children.size()) >= confirmed + 1,
                qPrintable(
                    QString("%1 entries, %2 confirmed").arg(children.size()).arg(confirmed + 1)));
            for (int i = 0; i <= lastThisRound; ++i) {
                const Json card =
                    Json::parse(children.at(std::size_t(confirmed - lastThisRound + i))
                                    .at("file")
                                    .get<std::string>());
                QCOMPARE(card.at("id").get<int>(), i);
            }
            confirmed = int(children.size()) - 1;
        }
    }
};

QTEST_GUILESS_MAIN(TstSaveCrash)
#include "tst_save_crash.moc"
