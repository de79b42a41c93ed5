/*
 * The holder stays empty until load() fills it from the HV_VERSION and HV_BUILD_NUMBER build
 * macros; set() replaces or clears it.
 */
#include "base/package_info.h"

namespace {
std::optional<PackageInfo>& holder() {
    static std::optional<PackageInfo> info;
    return info;
}
} // namespace

void PackageInfo::load() {
    holder() = PackageInfo{QStringLiteral(HV_VERSION), QStringLiteral(HV_BUILD_NUMBER)};
}

const std::optional<PackageInfo>& PackageInfo::current() {
    return holder();
}

void PackageInfo::set(const std::optional<PackageInfo>& info) {
    holder() = info;
}
