#pragma once

#include <QString>

// Which operating system the program runs on. The editor ships for desktop systems; the
// mobile branches exist because the device headers distinguish them.
class UniversalPlatform {
public:
    enum class Os { IOS, Android, Windows, MacOS, Linux, Fuchsia, Other };

    static constexpr Os current() {
#if defined(Q_OS_IOS)
        return Os::IOS;
#elif defined(Q_OS_ANDROID)
        return Os::Android;
#elif defined(Q_OS_WIN)
        return Os::Windows;
#elif defined(Q_OS_MACOS)
        return Os::MacOS;
#elif defined(Q_OS_LINUX)
        return Os::Linux;
#else
        return Os::Other;
#endif
    }

    static constexpr bool isMobileDevice() {
        return current() == Os::IOS || current() == Os::Android;
    }
};
