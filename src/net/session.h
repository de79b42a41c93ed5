#pragma once

#include <QEventLoop>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <utility>

// Brings the networking up as the editor's start-up does (settings store open, package
// information, token restored, cached user read, environment newtest, Http::init) and,
// unlike the editor, also waits for the device information, so that a program that sends
// at once (hv-card) sends the full device headers.
QCoro::Task<void> openNetworkSession();

namespace session_detail {
template <typename T>
QCoro::Task<void> drive(QCoro::Task<T> task, std::optional<T>* out, std::exception_ptr* error,
                        QEventLoop* loop, bool* done) {
    try {
        out->emplace(co_await task);
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
    loop->quit();
}
inline QCoro::Task<void> driveVoid(QCoro::Task<void> task, std::exception_ptr* error,
                                   QEventLoop* loop, bool* done) {
    try {
        co_await task;
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
    loop->quit();
}
} // namespace session_detail

// Runs the event loop until the task completes; gives its result or rethrows its failure.
// For programs without a window (QCoro::waitFor cannot pass a failure on).
template <typename T> T runToCompletion(QCoro::Task<T> task) {
    QEventLoop loop;
    std::optional<T> out;
    std::exception_ptr error;
    bool done = false;
    session_detail::drive(std::move(task), &out, &error, &loop, &done);
    if (!done) {
        loop.exec();
    }
    if (error) {
        std::rethrow_exception(error);
    }
    return std::move(*out);
}

inline void runToCompletion(QCoro::Task<void> task) {
    QEventLoop loop;
    std::exception_ptr error;
    bool done = false;
    session_detail::driveVoid(std::move(task), &error, &loop, &done);
    if (!done) {
        loop.exec();
    }
    if (error) {
        std::rethrow_exception(error);
    }
}
