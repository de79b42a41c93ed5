#pragma once
// Screen commands start controller work and do not wait for it; what fails is told in a
// toast, so nothing fails silently.

#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>

#include "base/toast.h"

inline void runTask(QCoro::Task<void> task) {
    [](QCoro::Task<void> t) -> QCoro::Task<void> {
        try {
            co_await std::move(t);
        } catch (const std::exception& e) {
            Toast::instance().plain(QString::fromUtf8(e.what()));
        }
    }(std::move(task));
}
