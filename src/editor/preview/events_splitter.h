#pragma once
// The centre pane split between what is above (the preview or the local channel) and the
// events panel under it: the author drags the handle, the panel's height is remembered in
// the settings (SP::eventsHeight), and so is whether it is open (SP::eventsOpen); a closed
// panel keeps only its header.

#include <QSplitter>

class PreviewEventsPanel;
class QTimer;

class EventsSplitter final : public QSplitter {
    Q_OBJECT
public:
    static constexpr int kDefaultHeight = 300;
    static constexpr int kMinimumAbove = 160;

    // `bottom` holds `panel` (and whatever stands with it); both become the splitter's.
    EventsSplitter(QWidget* above, QWidget* bottom, PreviewEventsPanel& panel,
                   QWidget* parent = nullptr);

    // The bottom part's height while the panel is open, as last dragged or stored.
    int openHeight() const { return m_openHeight; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void applyOpen(bool open);
    void remember();

    QWidget* m_bottom;
    PreviewEventsPanel& m_panel;
    QTimer* m_store;
    int m_openHeight = kDefaultHeight;
    bool m_applying = false;
};
