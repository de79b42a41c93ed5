// The application shell: start-up sequence, routes and their controllers, theme, toasts.

#include <QDialog>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "app/app_pages.h"
#include "app/app_window.h"
#include "app/my_app.h"
#include "app/qt_translations.h"
#include "app/splash.h"
#include "app/theme.h"
#include "app/toast_host.h"
#include "base/config.h"
#include "base/sp_service.h"
#include "card/json_text.h"
#include "editor/home_controller.h"
#include "editor/home_view.h"
#include "editor/json_pane/json_editor.h"
#include "editor/screen/file_menu.h"
#include "editor/screen/screen_style.h"
#include "net/global.h"
#include "net/local_user.h"
#include "render/accessibility.h"

#include <QAccessible>

#include <algorithm>
#include <cmath>

namespace {

// Whether the text in area of shot reads: the area's most common colour is its background,
// the text's strokes must reach WCAG's 4.5 : 1 against it.
bool textReads(const QImage& shot, const QRect& area, QString* why) {
    if (!shot.rect().contains(area)) {
        *why = QStringLiteral("the text is outside the picture");
        return false;
    }
    const auto luminance = [](QRgb c) {
        const auto channel = [](int v) {
            const double s = v / 255.0;
            return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) +
               0.0722 * channel(qBlue(c));
    };
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[shot.pixel(x, y)];
    QRgb background = 0;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    const double behind = luminance(background);
    double best = 1.0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const double l = luminance(it.key());
        best = std::max(best, (std::max(l, behind) + 0.05) / (std::min(l, behind) + 0.05));
    }
    *why = QStringLiteral("text on #%1 reaches only %2 : 1")
               .arg(background & 0xFFFFFF, 6, 16, QLatin1Char('0'))
               .arg(best, 0, 'f', 2);
    return best >= 4.5;
}

} // namespace

class TstApp : public QObject {
    Q_OBJECT
    QTemporaryDir m_home;

private slots:
    void initTestCase() { qputenv("HV_CARD_EDITOR_HOME", m_home.path().toUtf8()); }

    void startupOpensTheEditorOverTheSplash() {
        auto window = MyApp::build();
        QCOMPARE(window->windowTitle(), QString("消息卡片编辑器[*]"));
        QCOMPARE(window->routeNames(), QStringList{"/splash"});
        QTRY_COMPARE(window->routeNames(), (QStringList{"/splash", "/home"}));
        QVERIFY(!Config::token());
        QVERIFY(Config::env() == Env::newtest);
        QVERIFY(Global::user().isEmpty());
        QVERIFY(window->currentScope()->isCreated<HomeController>());
        // The editor's controller loads the initial card.
        auto& home = window->currentScope()->find<HomeController>();
        QTRY_VERIFY(home.showMap() != nullptr);

        // Asking for "/home" again while it is current changes nothing.
        const auto* scope = window->currentScope();
        QCoro::waitFor(SplashController()._init());
        QCOMPARE(window->routeNames(), (QStringList{"/splash", "/home"}));
        QCOMPARE(window->currentScope(), scope);
    }

    // The command line's FILE (the desktop's "open with") replaces the card once, as one
    // step of the history; a file that holds no card still opens: its text waits in the
    // JSON pane with its error, and the card is empty until the text is one.
    void cardFileOpensOnStart_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("opens");
        QTest::newRow("card") << QByteArray(R"({"type":"column","children":[{"type":"text",)"
                                            R"("param":{"text":"hi","type":0,"line":0}}]})")
                              << true;
        QTest::newRow("not JSON") << QByteArray(R"({"type":)") << false;
        QTest::newRow("not an object") << QByteArray("[1]") << false;
    }

    void cardFileOpensOnStart() {
        QFETCH(QByteArray, content);
        QFETCH(bool, opens);
        QTemporaryDir dir;
        const QString path = dir.filePath("card.json");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();

        HomeBinding::openOnStart(path);
        auto window = MyApp::build();
        QTRY_COMPARE(window->routeNames(), (QStringList{"/splash", "/home"}));
        auto& home = window->currentScope()->find<HomeController>();
        QTRY_VERIFY(home.showMap() != nullptr);
        QVERIFY(home.canUndo());
        QCOMPARE(QFileInfo(home.homeFile()).fileName(), QStringLiteral("card.json"));
        if (opens) {
            QVERIFY(*home.showMap() == parseCardText(content.toStdString()));
        } else {
            QCOMPARE(dumpCompact(*home.showMap()),
                     std::string(R"({"type":"column","children":[]})"));
            auto* view = window->findChild<HomeView*>();
            QVERIFY(view);
            QCOMPARE(view->jsonEditor()->text(), QString::fromUtf8(content));
            QTRY_VERIFY(!view->jsonEditor()->errorText().isEmpty());
        }
    }

    void storedUserIsRestored() {
        QCoro::waitFor(SpService::instance()._initializedFuture());
        QVERIFY(QCoro::waitFor(SpService::instance().setString(
            SP::userInfoSharedKey,
            R"({"user_id":"42","nickname":"小明","username":"xm","avatar":"","sign":"hi"})")));
        auto window = MyApp::build();
        QTRY_COMPARE(window->routeNames(), (QStringList{"/splash", "/home"}));
        QCOMPARE(Global::user().fields().userId, QString("42"));
        QCOMPARE(Global::user().fields().nickname, QString("小明"));
    }

    void controllerDiesWithItsRoute() {
        AppWindow window;
        window.pushNamed(Routes::splash);
        window.pushNamed(Routes::home);
        QPointer<HomeController> home(&window.currentScope()->find<HomeController>());
        QVERIFY(home);
        window.replaceCurrentRoute(Routes::home);
        QVERIFY(!home);
        QCOMPARE(window.routeNames(), (QStringList{"/splash", "/home"}));
        QVERIFY(!window.currentScope()->isCreated<HomeController>() ||
                &window.currentScope()->find<HomeController>() != home.data());
    }

    void themeIsLightWithTheDesignedColours() {
        const DefaultTheme theme;
        const QPalette p = theme.themeData.palette();
        QCOMPARE(p.color(QPalette::Window), QColor(0xF2, 0xF4, 0xF7));
        QCOMPARE(p.color(QPalette::Base), QColor(Qt::white));
        QCOMPARE(p.color(QPalette::Highlight), QColor(0x19, 0x8C, 0xFE));
        QCOMPARE(primaryColor()[900], QColor(0x1B, 0x4E, 0xBF));
        QCOMPARE(primaryColor()[50], QColor(0x98, 0xA8, 0xFF));
        QCOMPARE(appThemeData().primarySwatch[900], QColor(0xB7, 0x1C, 0x1C));
        QCOMPARE(appThemeData().text("bodySmall").size, 14.0);
        QCOMPARE(appThemeData().text("bodySmall").color, QColor(0x5C, 0x62, 0x73));
        QCOMPARE(theme.themeData.text("headlineSmall").weight, 600);
        QCOMPARE(theme.themeData.dividerColor.alpha(), 0x1A);
        // The pressed state keeps the normal look: no ripple or flash.
        QVERIFY(theme.themeData.styleSheet().contains("QPushButton:pressed"));
    }

    // Qt's own texts (the file dialogs, QScintilla's menu) follow the interface: Chinese on a
    // Chinese system and on one without a language (C, POSIX), English on an English one.
    void qtTextsFollowTheInterface_data() {
        QTest::addColumn<QLocale>("system");
        QTest::addColumn<QString>("lookIn");
        QTest::addColumn<QString>("undo");
        QTest::newRow("C") << QLocale::c() << "查找范围：" << "撤销(&U)";
        QTest::newRow("POSIX") << QLocale(QStringLiteral("POSIX")) << "查找范围：" << "撤销(&U)";
        QTest::newRow("zh_CN") << QLocale(QLocale::Chinese, QLocale::China) << "查找范围："
                               << "撤销(&U)";
        QTest::newRow("en_US") << QLocale(QLocale::English, QLocale::UnitedStates) << "Look in:"
                               << "&Undo";
    }
    void qtTextsFollowTheInterface() {
        QFETCH(QLocale, system);
        QFETCH(QString, lookIn);
        QFETCH(QString, undo);
        const QLocale before;
        QLocale::setDefault(QLocale::c());
        const auto restore = qScopeGuard([before] {
            QLocale::setDefault(before);
            installQtTranslations();
        });
        const QString file = installQtTranslations(system);
        QCOMPARE(file.isEmpty(), system.language() == QLocale::English);
        // Dates in Qt's widgets (the file dialogs' column) follow too; a system with a
        // language is the default locale already.
        if (system.language() == QLocale::C)
            QCOMPARE(QLocale().language(), QLocale::Chinese);
        QCOMPARE(QCoreApplication::translate("QFileDialog", "Look in:"), lookIn);
        QCOMPARE(QCoreApplication::translate("QsciScintilla", "&Undo"), undo);
    }

    void toastsAndLoadingOverlay() {
        AppWindow window;
        window.resize(800, 600);
        window.show();
        ToastHost* host = window.toastHost();
        QCOMPARE(&Toast::instance(), static_cast<Toast*>(host));
        Toast::instance().success("已复制！");
        Toast::instance().plain("plain");
        QCOMPARE(host->visibleToasts(), (QStringList{"已复制！", "plain"}));
        // Toasts fade on their own.
        QTRY_VERIFY_WITH_TIMEOUT(host->visibleToasts().isEmpty(), 5000);

        Toast::instance().showLoading("上传中");
        QVERIFY(host->loadingVisible());
        QCOMPARE(host->loadingText(), QString("上传中"));
        Toast::instance().dismissLoading();
        QVERIFY(!host->loadingVisible());
    }

    // A toast is read on the pixels of the real editor window: the white text stands on
    // the bubble's own dark colour, not on the light screen behind it. The label's most
    // common colour is its background; its strokes must reach WCAG's 4.5 : 1 against it.
    void toastTextReadsOnTheScreen_data() {
        QTest::addColumn<int>("kind");
        QTest::newRow("success") << 0;
        QTest::newRow("information") << 1;
        QTest::newRow("plain") << 2;
    }
    void toastTextReadsOnTheScreen() {
        QFETCH(int, kind);
        auto window = MyApp::build();
        window->resize(1400, 900);
        window->show();
        QTRY_COMPARE(window->routeNames(), (QStringList{"/splash", "/home"}));
        ToastHost* host = window->toastHost();
        const QString text = QStringLiteral("已保存到我的卡片");
        if (kind == 0)
            host->success(text);
        else if (kind == 1)
            host->information(text);
        else
            host->plain(text);
        QCoreApplication::processEvents();
        QWidget* label = nullptr;
        for (auto* l : window->findChildren<QLabel*>(QStringLiteral("toastText")))
            if (l->text() == text)
                label = l;
        QVERIFY(label);
        const QImage shot = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const qreal ratio = shot.devicePixelRatio();
        const QRect area(label->mapTo(window.get(), QPoint(0, 0)) * ratio, label->size() * ratio);

        QString why;
        QVERIFY2(textReads(shot, area, &why), qPrintable(why));
        QCOMPARE(label->parentWidget()->property("readingMilliseconds").toInt(),
                 Toast::readingMilliseconds(text));
    }

    // "复制" in a modal dialog ("复制为代码") shows its toast on the dialog, where the author
    // looks: drawn on the window, it was hidden behind the dialog.
    void toastOverADialogShowsOnTheDialog() {
        auto window = MyApp::build();
        window->resize(1400, 900);
        window->show();
        QTRY_VERIFY(window->findChild<HomeView*>());
        auto* view = window->findChild<HomeView*>();
        QTRY_VERIFY(view->controller().showMap());
        QAction* entry = nullptr;
        for (QAction* a : view->fileMenu()->menu()->actions())
            if (a->text() == QStringLiteral("复制为代码"))
                entry = a;
        QVERIFY(entry);
        entry->trigger();
        auto* dialog = window->findChild<QDialog*>(QStringLiteral("codeDialog"));
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->isVisible());
        QPushButton* copy = nullptr;
        for (auto* b : dialog->findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("复制"))
                copy = b;
        QVERIFY(copy);
        copy->click();
        QCoreApplication::processEvents();
        ToastHost* host = window->toastHost();
        QCOMPARE(host->visibleToasts(), QStringList{QStringLiteral("已复制！")});
        QWidget* bubble = host->toastBubbles().value(0);
        QVERIFY(bubble);
        QCOMPARE(bubble->window(), static_cast<QWidget*>(dialog));
        QVERIFY(bubble->isVisible());
        QVERIFY(dialog->rect().contains(bubble->geometry()));
        auto* label = bubble->findChild<QLabel*>(QStringLiteral("toastText"));
        const QImage shot = dialog->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const qreal ratio = shot.devicePixelRatio();
        const QRect area(label->mapTo(dialog, QPoint(0, 0)) * ratio, label->size() * ratio);
        QString why;
        QVERIFY2(textReads(shot, area, &why), qPrintable(why));
        // A toast raised just before its dialog closes ("发送成功" as the send dialog
        // closes) stays on screen, over the window.
        host->success(QStringLiteral("发送成功"));
        dialog->reject();
        QCoreApplication::processEvents();
        QCOMPARE(host->visibleToasts(),
                 (QStringList{QStringLiteral("已复制！"), QStringLiteral("发送成功")}));
        for (QWidget* toast : host->toastBubbles()) {
            QCOMPARE(toast->window(), static_cast<QWidget*>(window.get()));
            QVERIFY(toast->isVisible());
        }
        // A toast after the dialog closed is the window's again.
        host->plain(QStringLiteral("发送成功"));
        QCOMPARE(host->toastBubbles().constLast()->window(), static_cast<QWidget*>(window.get()));
    }

    // Under the application's style sheet (which colours every label) a screen label keeps
    // the colour it was made with: an error reads red, a hint grey.
    void screenLabelsKeepTheirColour_data() {
        QTest::addColumn<QRgb>("colour");
        QTest::newRow("error") << screen::errorText;
        QTest::newRow("hint") << screen::color(screen::Role::bodySmall).rgba();
    }
    void screenLabelsKeepTheirColour() {
        QFETCH(QRgb, colour);
        auto window = MyApp::build();
        window->show();
        QLabel* label = screen::buildLabel(QStringLiteral("缺少的值：title"),
                                           screen::font(screen::Role::bodySmall), colour,
                                           window.get());
        label->adjustSize();
        label->show();
        QImage shot(label->size(), QImage::Format_RGB32);
        shot.fill(Qt::white);
        label->render(&shot);
        // The darkest stroke of the text is the colour itself (anti-aliasing only lightens).
        QRgb darkest = qRgb(255, 255, 255);
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (qGray(shot.pixel(x, y)) < qGray(darkest))
                    darkest = shot.pixel(x, y);
        const auto near = [](int a, int b) { return std::abs(a - b) <= 24; };
        QVERIFY2(near(qRed(darkest), qRed(colour)) && near(qGreen(darkest), qGreen(colour)) &&
                     near(qBlue(darkest), qBlue(colour)),
                 qPrintable(QStringLiteral("drawn #%1, made #%2")
                                .arg(darkest & 0xFFFFFF, 6, 16, QLatin1Char('0'))
                                .arg(colour & 0xFFFFFF, 6, 16, QLatin1Char('0'))));
    }

    // What a toast or the loading overlay paints is also said: an alert event, from a node
    // that is an alert named by the text.
    void toastsAndLoadingAreAnnounced() {
        AppWindow window;
        window.resize(800, 600);
        window.show();
        QList<std::pair<int, QString>> alerts;
        cardaccess::setObserver([&](QAccessibleEvent& e) {
            if (e.type() != QAccessible::Alert)
                return;
            QAccessibleInterface* node = e.accessibleInterface();
            QVERIFY(node);
            alerts.push_back({int(node->role()), node->text(QAccessible::Name)});
        });
        Toast::instance().success("发送成功");
        Toast::instance().plain("Card refused: 1042");
        Toast::instance().showLoading("上传中");
        Toast::instance().dismissLoading();
        cardaccess::setObserver({});
        const int alert = QAccessible::AlertMessage;
        QCOMPARE(alerts,
                 (QList<std::pair<int, QString>>{
                     {alert, "发送成功"}, {alert, "Card refused: 1042"}, {alert, "上传中"}}));
    }
};

QTEST_MAIN(TstApp)
#include "tst_app.moc"
