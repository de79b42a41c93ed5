#pragma once

#include "editor/document/session_file.h"

#include <QFuture>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QTimer>

#include <chrono>
#include <functional>

// Keeps the session file current while the author works, without ever making typing
// wait for the disk: the state is collected on the UI thread and written on a thread of
// the keeper's own.
class SessionKeeper final : public QObject {
    Q_OBJECT
public:
    // How long after the first unsaved change its write starts. Counted from the first
    // change, not the last, so continuous typing still gets written.
    static constexpr std::chrono::milliseconds kDelay{800};

    // collect is called on the UI thread, once per write.
    SessionKeeper(QString path, std::function<SessionState()> collect, QObject* parent = nullptr);
    // Waits for a write in progress; writes nothing new (flushNow() is for closing).
    ~SessionKeeper() override;

    QString path() const { return m_file.path(); }

    // Something the session holds has changed.
    void markDirty();

    // Collects and writes at once, after any write in progress. For the window's close.
    bool flushNow(QString* why = nullptr);

signals:
    // Once per run of failed writes; after a write succeeds the next failure is reported
    // again.
    void writeFailed(QString reason);

private:
    struct Outcome {
        bool ok = false;
        QString reason;
    };

    void startWrite();
    void report(const Outcome& outcome);

    SessionFile m_file;
    std::function<SessionState()> m_collect;
    QTimer m_timer;
    // One thread: one write at a time, in the order they were collected.
    QThreadPool m_pool;
    QFuture<Outcome> m_writing;
    // Tells a finished write apart from one flushNow() already waited for.
    quint64 m_writeId = 0;
    bool m_busy = false;
    bool m_dirty = false;
    bool m_failing = false;
};
