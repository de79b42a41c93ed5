// Starts the real editor on a private X server, waits for its window and takes a
// screenshot. Skipped where Xvfb, xwininfo or ImageMagick's import is missing.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

QString run(const QString& program, const QStringList& args, const QString& display) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished();
        return QString();
    }
    return p.exitCode() == 0 ? QString::fromUtf8(p.readAllStandardOutput()) : QString();
}

// Stops a child process and waits for it.
void stop(QProcess& p) {
    if (p.state() == QProcess::NotRunning)
        return;
    p.terminate();
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished();
    }
}

} // namespace

class TstScreenSmoke : public QObject {
    Q_OBJECT

private slots:
    // Printing the version or the usage needs no display, and ends with a newline.
    void helpAndVersionPrintWithoutADisplay_data() {
        QTest::addColumn<QString>("arg");
        QTest::addColumn<QString>("expected");
        QTest::newRow("--version") << "--version"
                                   << "^hv-card-editor \\d+\\.\\d+\\.\\d+\n$";
        QTest::newRow("-v") << "-v"
                            << "^hv-card-editor \\d+\\.\\d+\\.\\d+\n$";
        QTest::newRow("--help") << "--help"
                                << "^Usage: .*--config <FILE>.*\n$";
    }
    void helpAndVersionPrintWithoutADisplay() {
        QFETCH(QString, arg);
        QFETCH(QString, expected);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.insert("QT_QPA_PLATFORM", "xcb");
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(HV_BINARY_DIR "/bin/hv-card-editor"), {arg});
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        QVERIFY2(QRegularExpression(expected, QRegularExpression::DotMatchesEverythingOption)
                     .match(out)
                     .hasMatch(),
                 qPrintable(out));
    }

    void editorWindowAppearsAndDraws() {
        const QString xvfb = QStandardPaths::findExecutable("Xvfb");
        const QString xwininfo = QStandardPaths::findExecutable("xwininfo");
        const QString import = QStandardPaths::findExecutable("import");
        if (xvfb.isEmpty() || xwininfo.isEmpty() || import.isEmpty())
            QSKIP("Xvfb, xwininfo or import is not installed");
        const QString editor = QStringLiteral(HV_BINARY_DIR "/bin/hv-card-editor");
        QVERIFY2(QFile::exists(editor), qPrintable(editor));

        // A display number nobody holds.
        QString display;
        for (int attempt = 0; attempt < 50 && display.isEmpty(); ++attempt) {
            const int n = 200 + int(QRandomGenerator::global()->bounded(500));
            if (!QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
                display = QStringLiteral(":%1").arg(n);
        }
        QVERIFY(!display.isEmpty());

        QProcess server;
        server.start(xvfb, {display, "-screen", "0", "1440x900x24", "-nolisten", "tcp"});
        QVERIFY(server.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(!run(xwininfo, {"-root"}, display).isEmpty(), 15000);

        QTemporaryDir home;
        QProcess app;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", display);
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("HOME", home.path());
        env.insert("HV_CARD_EDITOR_HOME", home.path());
        env.insert("XDG_RUNTIME_DIR", home.path());
        // No desktop session: the protected store falls back to memory instead of asking
        // a keyring for a password on the test's screen.
        env.insert("DBUS_SESSION_BUS_ADDRESS", "disabled:");
        env.remove("HV_CARD_EDITOR_ASSETS");
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::MergedChannels);
        app.start(editor, {});
        QVERIFY(app.waitForStarted());

        // The top-level window with the product's title, at a real size.
        const QString title = QStringLiteral("\"消息卡片编辑器\"");
        auto windowShown = [&] {
            const QString tree = run(xwininfo, {"-root", "-tree"}, display);
            for (const QString& line : tree.split('\n'))
                if (line.contains(title) && line.contains("hv-card-editor"))
                    return true;
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(windowShown(), 30000);
        // Let the first frames (and the templates' thumbnails) draw.
        QTest::qWait(1500);

        const QString shot = QStringLiteral(HV_BINARY_DIR "/screen_smoke.png");
        QFile::remove(shot);
        run(import, {"-window", "root", shot}, display);
        const QImage image(shot);
        const QByteArray output = app.readAll();
        stop(app);
        stop(server);
        QVERIFY2(!image.isNull(), output.constData());
        // A drawn screen, not a blank one: the panes, the card and the text have many
        // colours.
        QSet<QRgb> colours;
        for (int y = 0; y < image.height(); y += 7)
            for (int x = 0; x < image.width(); x += 7)
                colours.insert(image.pixel(x, y));
        QVERIFY2(colours.size() > 50, qPrintable(QString::number(colours.size())));
    }
};

QTEST_GUILESS_MAIN(TstScreenSmoke)
#include "tst_screen_smoke.moc"
