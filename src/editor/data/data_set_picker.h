#pragma once
// Above the preview, for a card with data sets: which set the preview fills in. Hidden for
// a card without data sets, so such a card's screen looks as it always did.

#include <QWidget>

class HomeController;
class QComboBox;

class DataSetPicker final : public QWidget {
    Q_OBJECT
public:
    explicit DataSetPicker(HomeController& controller, QWidget* parent = nullptr);

    // The controller's sets and choice, shown (or hidden without sets).
    void refresh();
    QComboBox* box() const { return m_box; }

private:
    HomeController* m_controller;
    QComboBox* m_box;
    bool m_filling = false;
};
