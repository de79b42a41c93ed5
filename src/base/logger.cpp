/*
 * Defines the "hv" logging categories and sends the three named levels to Qt's debug, info and
 * critical streams; noquote keeps texts free of the quotes Qt adds around strings. Console lines
 * go to the installed sink, or else as UTF-8 plus a newline to stderr, flushed at once.
 */
#include "base/logger.h"

#include <cstdio>
#include <utility>

Q_LOGGING_CATEGORY(logger, "hv")
Q_LOGGING_CATEGORY(lcHttp, "hv.http")
Q_LOGGING_CATEGORY(lcHttpVerbose, "hv.http.verbose")
Q_LOGGING_CATEGORY(lcUpload, "hv.upload")
Q_LOGGING_CATEGORY(lcStore, "hv.store")

void logFine(const QLoggingCategory& category, const QString& text) {
    qCDebug(category).noquote() << text;
}

void logInfo(const QLoggingCategory& category, const QString& text) {
    qCInfo(category).noquote() << text;
}

void logSevere(const QLoggingCategory& category, const QString& text) {
    qCCritical(category).noquote() << text;
}

namespace {
ConsoleSink& consoleSink() {
    static ConsoleSink sink;
    return sink;
}
} // namespace

void printConsole(const QString& text) {
    if (const ConsoleSink& sink = consoleSink()) {
        sink(text);
        return;
    }
    const QByteArray line = text.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stderr);
    std::fflush(stderr);
}

// Returns the previous sink so that a test can put it back afterwards.
ConsoleSink setConsoleSink(ConsoleSink sink) {
    return std::exchange(consoleSink(), std::move(sink));
}
