#pragma once
// Above the preview: the card width to draw at. "手机" is the chat client's card width,
// "桌面" the pane's whole width, "自定义" any width from 200 to 800. The choice is kept in
// the settings.

#include <QWidget>

class QSpinBox;
class QToolButton;

class PreviewWidthControl final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPhoneWidth = 304;
    static constexpr int kMinWidth = 200;
    static constexpr int kMaxWidth = 800;

    enum class Mode { phone, desktop, custom };

    explicit PreviewWidthControl(QWidget* parent = nullptr);

    Mode mode() const { return m_mode; }
    // The card width to draw at; below 0 for the pane's whole width.
    double cardWidth() const;
    void setMode(Mode mode, int customWidth = 0);

    QToolButton* button(Mode mode) const;

    // The stored form of a choice ("phone", "desktop", or the custom width) and back;
    // anything unreadable is the pane's whole width, as before there was a choice.
    static QString toSetting(Mode mode, int customWidth);
    static std::pair<Mode, int> fromSetting(const QString& text);

signals:
    void cardWidthChanged(double width);

private:
    void apply(Mode mode, int customWidth, bool store);

    Mode m_mode = Mode::desktop;
    QToolButton* m_phone;
    QToolButton* m_desktop;
    QToolButton* m_custom;
    QSpinBox* m_spin;
};
