#pragma once

#include <QString>

// The toast and loading-overlay service over the window. The window implements it; until
// one is installed, toasts go to the log so nothing the user should see disappears.
class Toast {
public:
    virtual ~Toast() = default;

    virtual void success(const QString& text) = 0;
    virtual void information(const QString& text) = 0;
    virtual void plain(const QString& text) = 0;
    virtual void showLoading(const QString& text) = 0;
    virtual void dismissLoading() = 0;

    // How long a toast with text stays before it fades: a second to notice it, then the
    // time to read it (a Chinese character, or a word in Latin letters or digits, about
    // 200 ms), never less than kMinimumMilliseconds and never more than kMaximumMilliseconds.
    static constexpr int kMinimumMilliseconds = 2000;
    static constexpr int kMaximumMilliseconds = 8000;
    static int readingMilliseconds(const QString& text);

    static Toast& instance();
    // The installed object must outlive its use; nullptr restores the logging default.
    static void install(Toast* toast);
};
