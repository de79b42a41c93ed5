/*
 * Resolves per-widget settings, taking them from a TempWidgetConfig when present and otherwise
 * from one shared default WidgetConfig.
 */
#include "render/widget_config.h"

#include "render/style.h"

const WidgetConfig& WidgetConfig::instance() {
    // A function-local static is built once, on first call, and C++11 makes that initialisation
    // thread-safe.
    static const WidgetConfig config;
    return config;
}

double cardWidthOf(const std::shared_ptr<TempWidgetConfig>& config) {
    // Only a null config falls back to the default width, and the stored card width is used as it
    // is.
    return config ? config->commonConfig.cardWidth : WidgetConfig::instance().defaultWidth;
}

std::shared_ptr<const RadioConfig> radioConfigOf(const std::shared_ptr<TempWidgetConfig>& config) {
    if (config && config->radioConfig)
        return config->radioConfig;
    return WidgetConfig::instance().radioConfig;
}

std::shared_ptr<const ButtonConfig>
buttonConfigOf(const std::shared_ptr<TempWidgetConfig>& config) {
    if (config && config->buttonConfig)
        return config->buttonConfig;
    return WidgetConfig::instance().buttonConfig;
}

std::shared_ptr<NodeController> nodeControllerOf(const std::shared_ptr<TempWidgetConfig>& config) {
    // Unlike the other lookups, this has no shared default, so a null config gives a null
    // controller.
    return config ? config->nodeController : nullptr;
}
