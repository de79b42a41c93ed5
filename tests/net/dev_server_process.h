/*
 * Runs the development server as a child process for one test and stops it when the object goes
 * away. start writes a JSON configuration into a temporary folder owned by this object, launches
 * the program with port 0 and a data folder inside that same folder, then reads standard output
 * until a "listening on N" line gives the port that was chosen. base builds the local address from
 * that port, so it is only meaningful after start returned true. Standard error is kept on its own
 * channel, so log can hand back the server's diagnostics after a failed start.
 */
#pragma once

#include "base/config_file.h"
#include "../test_platform.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

// hv-devserver, started from the folder of the test executable on a free port with a
// configuration file and a data folder of its own; stopped when this goes away.
class DevServerProcess {
public:
    static QString executable() {
        return hvtest::programFile(QCoreApplication::applicationDirPath(), QStringLiteral("hv-devserver"));
    }
    static bool available() { return QFileInfo(executable()).isExecutable(); }

    // Writes the configuration, starts the server and waits for "listening on PORT".
    bool start(const ConfigFile& config, const QStringList& extraArgs = {}) {
        QFile file(m_dir.filePath(QStringLiteral("config.json")));
        if (!file.open(QIODevice::WriteOnly)) {
            return false;
        }
        const QString json =
            QStringLiteral("{\"botEndpoint\":\"http://127.0.0.1:1\",\"channelId\":\"%1\","
                           "\"appKey\":\"%2\",\"signingSecret\":\"%3\"}")
                .arg(config.channelId, config.appKey, config.signingSecret);
        file.write(json.toUtf8());
        file.close();
        m_process.setProgram(executable());
        m_process.setArguments(QStringList{QStringLiteral("--config"), file.fileName(),
                                           QStringLiteral("--port"), QStringLiteral("0"),
                                           QStringLiteral("--data"), dataDir()} +
                               extraArgs);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start();
        if (!m_process.waitForStarted(10000)) {
            return false;
        }
        const QRegularExpression listening(QStringLiteral("listening on (\\d+)"));
        QByteArray out;
        // The loop gives up after 100 rounds of up to 100 ms each, about ten seconds, or earlier
        // once a port is known or the process is no longer running; output keeps accumulating in
        // out, so a line split across two reads still matches.
        for (int i = 0; i < 100 && m_port == 0; ++i) {
            m_process.waitForReadyRead(100);
            out += m_process.readAllStandardOutput();
            const auto match = listening.match(QString::fromUtf8(out));
            if (match.hasMatch()) {
                // toUShort gives 0 for text out of range, which keeps the loop going and makes
                // start return false.
                m_port = match.captured(1).toUShort();
            }
            if (m_process.state() != QProcess::Running) {
                break;
            }
        }
        return m_port != 0;
    }

    // terminate gives the server a chance to shut down on its own; kill follows only when five
    // seconds pass without it ending.
    ~DevServerProcess() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000)) {
                m_process.kill();
                m_process.waitForFinished(5000);
            }
        }
    }

    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    QString dataDir() const { return m_dir.path() + QStringLiteral("/data"); }
    QByteArray log() { return m_process.readAllStandardError(); }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
};
