/*
 * The splash route's controller runs start-up as a coroutine. It waits for the settings store,
 * checks that the store's folder and file can be written, loads the package info, token and cached
 * user, sets the environment and HTTP, and then pushes the home route. An unwritable store or any
 * exception ends in fail(), which keeps the reason and emits failed for the view to show. QPointer
 * checks after each await stop the sequence once the controller has been deleted.
 */
#include "app/splash.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include "app/app_pages.h"
#include "app/app_window.h"
#include "base/config.h"
#include "base/logger.h"
#include "base/package_info.h"
#include "base/sp_service.h"
#include "net/http.h"
#include "net/local_user.h"

void SplashController::onInit() {
    // Started from the event loop, so the splash route is on the stack before the
    // sequence can push the editor over it.
    QTimer::singleShot(0, this, [this] { start(QPointer<SplashController>(this)); });
}

void SplashController::start(QPointer<SplashController> controller) {
    // The coroutine holds a QPointer instead of this, so the catch can tell whether the controller
    // still exists before it reports the failure.
    [](QPointer<SplashController> self) -> QCoro::Task<void> {
        try {
            co_await self->_init();
        } catch (const std::exception& e) {
            if (self) {
                self->fail(QString::fromUtf8(e.what()));
            }
        }
    }(controller);
}

QCoro::Task<void> SplashController::_init() {
    QPointer<SplashController> self(this);
    SpService& store = SpService::instance();
    co_await store._initializedFuture();
    // A popped route deletes its scope and, with it, this controller; after the await, nothing
    // more may touch it.
    if (!self) {
        co_return;
    }
    // QSettings opens anything; a folder we cannot write would silently lose every save.
    const QFileInfo folder(QFileInfo(store.settingsFilePath()).absolutePath());
    const QFileInfo file(store.settingsFilePath());
    // A missing settings file passes when its folder is writable; an existing file must be
    // writable too.
    if (!folder.isDir() || !folder.isWritable() || (file.exists() && !file.isWritable())) {
        fail(QStringLiteral("无法打开设置存储：%1")
                 .arg(QDir::toNativeSeparators(store.settingsFilePath())));
        co_return;
    }
    PackageInfo::load();
    Config::setToken(store.getString(SP::token));
    try {
        co_await LocalUser::read();
    } catch (const std::exception& e) {
        // An unreadable cached user never stops start-up.
        logSevere(logger(), QStringLiteral("cached user: %1").arg(e.what()));
    }
    if (!self) {
        co_return;
    }
    Config::setEnv(Env::newtest);
    Http::init();
    // Skipped when home is already on top, so the editor is never pushed over itself.
    if (AppWindow* window = AppWindow::instance();
        window && window->currentRouteName() != Routes::home) {
        window->pushNamed(Routes::home);
    }
}

void SplashController::fail(const QString& reason) {
    m_failure = reason;
    logSevere(logger(), reason);
    emit failed(reason);
}

SplashView::SplashView(RouteScope& scope, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    m_message = new QLabel(this);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_message->setStyleSheet(QStringLiteral("color: #F24848; font-size: 16px;"));
    m_message->hide();
    layout->addWidget(m_message);
    auto& controller = scope.find<SplashController>();
    connect(&controller, &SplashController::failed, this, &SplashView::showFailure);
    // failed may have been emitted before this connection was made; the stored reason shows that
    // case too.
    if (controller.failure()) {
        showFailure(*controller.failure());
    }
}

void SplashView::showFailure(const QString& reason) {
    m_message->setText(reason + QStringLiteral("\n请检查该文件夹的权限后重新启动。"));
    m_message->show();
}
