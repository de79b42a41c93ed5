/*
 * Supplies the shared toast service and a display-time estimate. A static slot holds whatever
 * install() puts there, and instance() returns it, or a function-local LogToast while the slot is
 * null. LogToast sends toasts to the log.
 */
#include "base/toast.h"

#include "base/logger.h"

#include <algorithm>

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

// A function-local static, so the slot is initialized on first use whatever the order of static
// initialization across files.
Toast*& installed() {
    static Toast* toast = nullptr;
    return toast;
}

} // namespace

int Toast::readingMilliseconds(const QString& text) {
    constexpr int kNotice = 1000;
    constexpr int kPerUnit = 200;
    int units = 0;
    bool inWord = false;
    // Iterating code points rather than UTF-16 units counts a character outside the basic plane
    // once.
    for (const char32_t c : text.toUcs4()) {
        const QChar::Script script = QChar::script(c);
        if (script == QChar::Script_Han || script == QChar::Script_Hiragana ||
            script == QChar::Script_Katakana || script == QChar::Script_Hangul) {
            // Each character is read as a word is.
            ++units;
            // Resetting here makes a Latin word right after a Han character count as a new word.
            inWord = false;
        } else if (QChar::isLetterOrNumber(c) ||
                   (inWord && (c == U'.' || c == U'_' || c == U'-'))) {
            // "vote.json", "hv-card" and "3000" are each one word.
            units += inWord ? 0 : 1;
            inWord = true;
        } else {
            inWord = false;
        }
    }
    // For example, "saved vote.json" gives 2 units, 1000 + 400 = 1400, clamped up to 2000; 40 Han
    // characters give 9000, clamped down to 8000.
    const qint64 total = kNotice + qint64(units) * kPerUnit;
    return int(std::clamp<qint64>(total, kMinimumMilliseconds, kMaximumMilliseconds));
}

Toast& Toast::instance() {
    static LogToast fallback;
    Toast* toast = installed();
    return toast ? *toast : fallback;
}

void Toast::install(Toast* toast) {
    installed() = toast;
}
