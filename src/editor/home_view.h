#pragma once

#include <QWidget>

class HomeController;

// The editor screen, drawn from its controller.
class HomeView final : public QWidget {
    Q_OBJECT
public:
    explicit HomeView(HomeController& controller, QWidget* parent = nullptr);
    HomeController& controller() const { return *m_controller; }

private:
    HomeController* m_controller;
};
