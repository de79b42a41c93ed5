#include "base/logger.h"

Q_LOGGING_CATEGORY(logger, "hv")
Q_LOGGING_CATEGORY(lcHttp, "hv.http")
Q_LOGGING_CATEGORY(lcHttpVerbose, "hv.http.verbose")
Q_LOGGING_CATEGORY(lcUpload, "hv.upload")
Q_LOGGING_CATEGORY(lcStore, "hv.store")
Q_LOGGING_CATEGORY(lcConsole, "hv.console")

void logFine(const QLoggingCategory& category, const QString& text) {
    qCDebug(category).noquote() << text;
}

void logInfo(const QLoggingCategory& category, const QString& text) {
    qCInfo(category).noquote() << text;
}

void logSevere(const QLoggingCategory& category, const QString& text) {
    qCCritical(category).noquote() << text;
}

void printConsole(const QString& text) {
    qCInfo(lcConsole).noquote() << text;
}
