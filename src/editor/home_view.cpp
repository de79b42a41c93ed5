#include "editor/home_view.h"

#include "editor/home_controller.h"

HomeView::HomeView(HomeController& controller, QWidget* parent)
    : QWidget(parent), m_controller(&controller) {}
