// When the settings store cannot be opened the window says so instead of showing an
// empty splash forever.

#include <QDir>
#include <QLabel>
#include <QTemporaryFile>
#include <QTest>

#include "app/app_window.h"
#include "app/my_app.h"
#include "app/splash.h"

class TstStoreFailure : public QObject {
    Q_OBJECT
private slots:
    void splashExplainsAnUnusableStore() {
        // A plain file where the settings folder should be.
        QTemporaryFile blocker;
        QVERIFY(blocker.open());
        qputenv("HV_CARD_EDITOR_HOME", (blocker.fileName() + "/profile").toUtf8());

        auto window = MyApp::build();
        QTRY_VERIFY(window->findChild<SplashView*>() != nullptr);
        QLabel* message = nullptr;
        QTRY_VERIFY((message = [&]() -> QLabel* {
                        for (QLabel* label : window->findChildren<QLabel*>()) {
                            if (label->isVisibleTo(window.get()) &&
                                label->text().contains("无法打开设置存储")) {
                                return label;
                            }
                        }
                        return nullptr;
                    }()) != nullptr);
        // Named as the system writes paths (backslashes on Windows).
        QVERIFY(message->text().contains(QDir::toNativeSeparators(blocker.fileName())));
        QCOMPARE(window->routeNames(), QStringList{"/splash"});
    }
};

QTEST_MAIN(TstStoreFailure)
#include "tst_store_failure.moc"
