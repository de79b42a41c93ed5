#pragma once

#include <QString>

#include <optional>

// The application's version and build number, loaded once at start; the user agent and
// the device headers read them.
struct PackageInfo {
    QString version;
    QString buildNumber;

    // Loads the values of this build into the holder (start-up does this once).
    static void load();
    // Absent until load() ran.
    static const std::optional<PackageInfo>& current();
    static void set(const std::optional<PackageInfo>& info);
};
