/*
 * Installs Qt's translations, the card fonts and the theme, then builds the window and pushes the
 * splash route first.
 */
#include "app/my_app.h"

#include "app/app_pages.h"
#include "app/app_window.h"
#include "app/qt_translations.h"
#include "app/theme.h"
#include "render/card_fonts.h"

std::unique_ptr<AppWindow> MyApp::build() {
    installQtTranslations();
    ensureCardFonts();
    installApplicationTheme();
    auto window = std::make_unique<AppWindow>();
    window->pushNamed(Routes::splash);
    return window;
}
