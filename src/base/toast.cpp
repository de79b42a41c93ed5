#include "base/toast.h"

#include "base/logger.h"

namespace {

class LogToast final : public Toast {
public:
    void success(const QString& text) override {
        logInfo(logger(), QStringLiteral("toast: ") + text);
    }
    void information(const QString& text) override {
        logInfo(logger(), QStringLiteral("toast: ") + text);
    }
    void plain(const QString& text) override {
        logInfo(logger(), QStringLiteral("toast: ") + text);
    }
    void showLoading(const QString& text) override {
        logFine(logger(), QStringLiteral("loading: ") + text);
    }
    void dismissLoading() override {}
};

Toast*& installed() {
    static Toast* toast = nullptr;
    return toast;
}

} // namespace

Toast& Toast::instance() {
    static LogToast fallback;
    Toast* toast = installed();
    return toast ? *toast : fallback;
}

void Toast::install(Toast* toast) {
    installed() = toast;
}
