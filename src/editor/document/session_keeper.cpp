#include "editor/document/session_keeper.h"

#include <QtConcurrent/QtConcurrentRun>

#include <utility>

SessionKeeper::SessionKeeper(QString path, std::function<SessionState()> collect, QObject* parent)
    : QObject(parent), m_file(std::move(path)), m_collect(std::move(collect)) {
    m_pool.setMaxThreadCount(1);
    m_timer.setSingleShot(true);
    m_timer.setInterval(kDelay);
    connect(&m_timer, &QTimer::timeout, this, &SessionKeeper::startWrite);
}

SessionKeeper::~SessionKeeper() {
    // A write in progress is let finish; no new one starts, as the collect function may
    // already point at parts of a closed window.
    m_pool.waitForDone();
}

void SessionKeeper::markDirty() {
    m_dirty = true;
    // Not restarted by later changes: that would put the write off for as long as the
    // author keeps typing.
    if (!m_timer.isActive()) {
        m_timer.start();
    }
}

void SessionKeeper::startWrite() {
    // A change made during a write is picked up when that write finishes.
    if (m_busy || !m_dirty) {
        return;
    }
    m_dirty = false;
    m_busy = true;
    const quint64 id = ++m_writeId;
    m_writing = QtConcurrent::run(&m_pool, [file = m_file, state = m_collect()] {
        Outcome outcome;
        outcome.ok = file.write(state, &outcome.reason);
        return outcome;
    });
    m_writing.then(this, [this, id](const Outcome& outcome) {
        if (id != m_writeId) {
            return;
        }
        m_busy = false;
        report(outcome);
        if (m_dirty && !m_timer.isActive()) {
            startWrite();
        }
    });
}

bool SessionKeeper::flushNow(QString* why) {
    m_timer.stop();
    if (m_busy) {
        // Otherwise the older state could land after this one. Its outcome no longer
        // matters: this write replaces it.
        m_writing.waitForFinished();
        m_busy = false;
    }
    ++m_writeId;
    m_dirty = false;
    Outcome outcome;
    outcome.ok = m_file.write(m_collect(), &outcome.reason);
    report(outcome);
    if (why) {
        *why = outcome.reason;
    }
    return outcome.ok;
}

void SessionKeeper::report(const Outcome& outcome) {
    if (outcome.ok) {
        m_failing = false;
        return;
    }
    if (!m_failing) {
        m_failing = true;
        emit writeFailed(outcome.reason);
    }
}
