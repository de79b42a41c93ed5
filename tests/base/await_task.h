#pragma once

#include <QEventLoop>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <stdexcept>

// Runs the event loop until a task completes and gives its result or rethrows its failure
// (QCoro::waitFor cannot report a failure). A task that never completes fails the wait
// after a generous safety limit instead of hanging the test run.
namespace test_detail {

template <typename T>
QCoro::Task<void> drive(QCoro::Task<T> task, std::optional<T>* out, std::exception_ptr* error,
                        bool* done, QEventLoop* loop) {
    try {
        out->emplace(co_await task);
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
    loop->quit();
}

inline QCoro::Task<void> driveVoid(QCoro::Task<void> task, std::exception_ptr* error, bool* done,
                                   QEventLoop* loop) {
    try {
        co_await task;
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
    loop->quit();
}

inline void runUntil(bool& done, QEventLoop& loop) {
    if (done) {
        return;
    }
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    guard.start(60000);
    loop.exec();
    if (!done) {
        throw std::runtime_error("task did not complete");
    }
}

} // namespace test_detail

template <typename T> T awaitTask(QCoro::Task<T> task) {
    QEventLoop loop;
    std::optional<T> out;
    std::exception_ptr error;
    bool done = false;
    test_detail::drive(std::move(task), &out, &error, &done, &loop);
    test_detail::runUntil(done, loop);
    if (error) {
        std::rethrow_exception(error);
    }
    return std::move(*out);
}

inline void awaitTask(QCoro::Task<void> task) {
    QEventLoop loop;
    std::exception_ptr error;
    bool done = false;
    test_detail::driveVoid(std::move(task), &error, &done, &loop);
    test_detail::runUntil(done, loop);
    if (error) {
        std::rethrow_exception(error);
    }
}
