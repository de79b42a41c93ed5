/*
 * Builds the configuration the screen draws cards with: builders for the radio selection marks and
 * the drop-down arrow, and the card width.
 */
#include "editor/screen/card_config.h"

#include "editor/screen/screen_icons.h"
#include "editor/screen/screen_style.h"
#include "render/widget_config.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

std::shared_ptr<TempWidgetConfig> screenCardConfig(double cardWidth) {
    auto radio = std::make_shared<RadioConfig>();
    // The marks are builders, so each call makes a new IconView.
    radio->singleSelectedMark = [] {
        return std::make_shared<IconView>(ScreenIcon::radioChecked, 20, screen::primary);
    };
    radio->groupSelectedMark = [] {
        return std::make_shared<IconView>(ScreenIcon::radioCheckedSharp, 20, screen::primary);
    };
    auto button = std::make_shared<ButtonConfig>();
    button->dropdownConfig.arrowIconBuilder = [] {
        return std::make_shared<IconView>(ScreenIcon::arrowDropDown, 24, 0xFF8F959E);
    };
    auto config = std::make_shared<TempWidgetConfig>();
    config->radioConfig = radio;
    config->buttonConfig = button;
    // A negative width becomes the primary screen's available width, but at least 1024, or 4096
    // when there is no primary screen. A 1920-wide screen gives 1920 and an 800-wide one gives
    // 1024.
    if (cardWidth < 0) {
        const QScreen* s = QGuiApplication::primaryScreen();
        cardWidth = s ? std::max(1024, s->availableGeometry().width()) : 4096;
    }
    config->commonConfig.cardWidth = cardWidth;
    return config;
}
