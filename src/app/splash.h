#pragma once
// The splash route: an empty screen while the start-up sequence runs.

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class RouteScope;

class SplashController final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Starts the start-up sequence without waiting for it.
    void onInit();
    // Opens the settings store, loads the package information, restores the token and the
    // cached user, fixes the environment, starts the HTTP client and opens the editor.
    QCoro::Task<void> _init();

    // Why start-up could not continue, when it could not.
    const std::optional<QString>& failure() const { return m_failure; }

signals:
    void failed(const QString& reason);

private:
    static void start(QPointer<SplashController> controller);
    void fail(const QString& reason);
    std::optional<QString> m_failure;
};

class SplashView final : public QWidget {
    Q_OBJECT
public:
    explicit SplashView(RouteScope& scope, QWidget* parent = nullptr);

private:
    void showFailure(const QString& reason);
    QLabel* m_message = nullptr;
};
