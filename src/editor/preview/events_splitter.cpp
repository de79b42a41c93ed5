/*
 * Puts the editor's upper pane above the events panel's container in a vertical splitter and keeps
 * the panel's open height and its open state in the settings. The constructor reads both settings
 * and wires three paths. A drag goes through remember() into a 400 ms single-shot timer that
 * writes the height. The panel's expandedChanged goes through applyOpen() and writes the open
 * flag. applyOpen() runs with m_applying set, so sizes it sets itself are never taken for a height
 * the author chose.
 */
#include "editor/preview/events_splitter.h"

#include "base/sp_service.h"
#include "editor/preview/events_panel.h"

#include <QLayout>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <algorithm>

EventsSplitter::EventsSplitter(QWidget* above, QWidget* bottom, PreviewEventsPanel& panel,
                               QWidget* parent)
    : QSplitter(Qt::Vertical, parent), m_bottom(bottom), m_panel(panel), m_store(new QTimer(this)) {
    setObjectName(QStringLiteral("eventsSplitter"));
    setChildrenCollapsible(false);
    setHandleWidth(7);
    addWidget(above);
    addWidget(bottom);
    setStretchFactor(0, 1);
    setStretchFactor(1, 0);
    above->setMinimumHeight(kMinimumAbove);
    // A stored height of zero or less is ignored and kDefaultHeight stays; a larger one is capped
    // at 4000.
    if (const auto stored = SpService::instance().getInt(SP::eventsHeight); stored && *stored > 0)
        m_openHeight = int(std::min<qint64>(*stored, 4000));

    // A drag moves the handle many times a second; the settings are written once it rests.
    m_store->setSingleShot(true);
    m_store->setInterval(400);
    // The height is passed to the coroutine as an argument, so the write does not read
    // m_openHeight later. Each restart of the timer postpones it, so a whole drag ends in one
    // write.
    connect(m_store, &QTimer::timeout, this, [this] {
        [](int height) -> QCoro::Task<void> {
            co_await SpService::instance().setInt(SP::eventsHeight, height);
        }(m_openHeight);
    });
    connect(this, &QSplitter::splitterMoved, this, [this] { remember(); });
    connect(&m_panel, &PreviewEventsPanel::expandedChanged, this, [this](bool open) {
        applyOpen(open);
        [](bool value) -> QCoro::Task<void> {
            co_await SpService::instance().setBool(SP::eventsOpen, value);
        }(open);
    });
    // Open again when it was left open.
    if (SpService::instance().getBool(SP::eventsOpen).value_or(false))
        m_panel.setExpanded(true);
    // Before the first show height() is not yet the real one, so showEvent applies the same sizes
    // again.
    applyOpen(m_panel.expanded());
}

void EventsSplitter::showEvent(QShowEvent* event) {
    QSplitter::showEvent(event);
    applyOpen(m_panel.expanded());
}

void EventsSplitter::applyOpen(bool open) {
    m_applying = true;
    if (open) {
        m_bottom->setMaximumHeight(QWIDGETSIZE_MAX);
        // Example: height 500, open height 300, kMinimumAbove 160: total 500, bottom min(300, 340)
        // = 300, sizes {200, 300}. At height 400 total becomes 460, giving {160, 300}, and the
        // splitter then fits these to its real height.
        const int total = std::max(height(), kMinimumAbove + m_openHeight);
        const int bottom = std::min(m_openHeight, std::max(total - kMinimumAbove, 0));
        setSizes({total - bottom, bottom});
    } else {
        // Closed, the panel is its header: the handle stays, but there is nothing to drag.
        // The list was hidden just now: the layouts must forget its height first.
        m_panel.layout()->invalidate();
        m_panel.layout()->activate();
        m_bottom->layout()->invalidate();
        m_bottom->layout()->activate();
        // The header alone is the container's minimum height once the list is gone. Capping its
        // maximum height there keeps the splitter from giving it more.
        const int header = m_bottom->minimumSizeHint().height();
        m_bottom->setMaximumHeight(header);
        setSizes({std::max(height() - header, 0), header});
    }
    handle(1)->setEnabled(open);
    m_applying = false;
}

void EventsSplitter::remember() {
    // A closed panel's header height is never stored as the open height.
    if (m_applying || !m_panel.expanded())
        return;
    m_openHeight = sizes().value(1, m_openHeight);
    m_store->start();
}
