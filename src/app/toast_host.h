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
    // The toast bubbles on screen, oldest first: on the window, or on the modal dialog that
    // was over it when the toast came (each bubble's "readingMilliseconds" property is how
    // long it stays before it fades).
    QList<QWidget*> toastBubbles() const;

    // How long the fade takes once a toast's reading time (Toast::readingMilliseconds) is
    // over: the text keeps its contrast for most of it and then goes quickly.
    static constexpr int kFadeMilliseconds = 300;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    enum class Kind { success, information, plain };
    void showToast(Kind kind, const QString& text);
    // Where a new toast is drawn: a modal dialog over the window hides what is drawn on the
    // window, so a toast that comes while one is open ("复制" in a dialog) goes onto it.
    QWidget* surface() const;
    void relayout();

    QList<QPointer<QWidget>> m_toasts;
    QWidget* m_loading = nullptr;
    QLabel* m_loadingText = nullptr;
};
