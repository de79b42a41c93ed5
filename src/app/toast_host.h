#pragma once
// Toasts and the loading overlay over the window's content.

#include <QPointer>
#include <QWidget>

#include "base/toast.h"

class QLabel;

class ToastHost final : public QWidget, public Toast {
    Q_OBJECT
public:
    // Covers `content` (follows its size) and installs itself as the toast service.
    explicit ToastHost(QWidget* content);
    ~ToastHost() override;

    void success(const QString& text) override;
    void information(const QString& text) override;
    void plain(const QString& text) override;
    void showLoading(const QString& text) override;
    void dismissLoading() override;

    bool loadingVisible() const;
    QString loadingText() const;
    // The texts of the toasts on screen, oldest first.
    QStringList visibleToasts() const;

    // How long a toast stays before it fades.
    static constexpr int kToastMilliseconds = 2000;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    enum class Kind { success, information, plain };
    void showToast(Kind kind, const QString& text);
    void relayout();

    QList<QPointer<QWidget>> m_toasts;
    QWidget* m_loading = nullptr;
    QLabel* m_loadingText = nullptr;
};
