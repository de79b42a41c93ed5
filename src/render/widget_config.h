#pragma once
// The view-holding parts of a card's rendering configuration. The card layer declares
// RadioConfig and ButtonConfig; they hold views, so they live here.

#include "card/widget_config.h"
#include "render/card_view.h"

#include <functional>
#include <memory>

// Builds a fresh view each time it is called: one view object cannot sit at two places.
using ViewFactory = std::function<CardViewPtr()>;

struct DropdownConfig {
    ViewFactory arrowIconBuilder; // the drop-down arrow
};

struct ButtonConfig {
    DropdownConfig dropdownConfig;
};

struct RadioConfig {
    ViewFactory singleSelectedMark; // empty: the built-in mark
    ViewFactory groupSelectedMark;  // empty: the built-in mark
};

// The process-wide fallback for views without a configuration. Nothing fills its
// members, so views that fall back to it draw their built-in look.
class WidgetConfig {
public:
    static const WidgetConfig& instance();

    std::shared_ptr<const RadioConfig> radioConfig;
    std::shared_ptr<const ButtonConfig> buttonConfig;
    double defaultWidth = 304;

private:
    WidgetConfig() = default;
};

// The card width every view uses: the configuration's, else the default.
double cardWidthOf(const std::shared_ptr<TempWidgetConfig>& config);
// The configuration's radio/button parts, else the fallback's.
std::shared_ptr<const RadioConfig> radioConfigOf(const std::shared_ptr<TempWidgetConfig>& config);
std::shared_ptr<const ButtonConfig> buttonConfigOf(const std::shared_ptr<TempWidgetConfig>& config);
std::shared_ptr<NodeController> nodeControllerOf(const std::shared_ptr<TempWidgetConfig>& config);
