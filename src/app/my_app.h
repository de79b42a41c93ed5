#pragma once

#include <memory>

class AppWindow;

// Builds the application: theme, fonts, the window with its routes, "/splash" first.
struct MyApp {
    static std::unique_ptr<AppWindow> build();
};
