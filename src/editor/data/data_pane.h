#pragma once
// The "数据" tab of the right pane: the card's data sets as JSON text (an object whose
// members are data sets by name), edited like the card's text: marked at the token where it
// does not read, and each edit one step of the card's history, so Ctrl+Z takes it back.

#include <QWidget>

class HomeController;
class JsonEditor;

class DataPane final : public QWidget {
    Q_OBJECT
public:
    explicit DataPane(HomeController& controller, QWidget* parent = nullptr);

    JsonEditor* editor() const { return m_editor; }
    // Shows the controller's data text (nothing is reloaded when the pane shows it).
    void refresh();

private:
    HomeController* m_controller;
    JsonEditor* m_editor;
};
