#pragma once

#include <QLoggingCategory>
#include <QString>

#include <functional>

// The application log is a tree of Qt logging categories under "hv". Its named levels map
// onto Qt's: fine = debug, info = info, severe = critical. The program installs no output
// of its own; Qt's message handler (stderr unless replaced) receives the records.
Q_DECLARE_LOGGING_CATEGORY(logger)        // "hv": the application log's root
Q_DECLARE_LOGGING_CATEGORY(lcHttp)        // "hv.http": request pipeline and client
Q_DECLARE_LOGGING_CATEGORY(lcHttpVerbose) // "hv.http.verbose": the verbose request log
Q_DECLARE_LOGGING_CATEGORY(lcUpload)      // "hv.upload": object-storage upload
Q_DECLARE_LOGGING_CATEGORY(lcStore)       // "hv.store": settings and protected store

void logFine(const QLoggingCategory& category, const QString& text);
void logInfo(const QLoggingCategory& category, const QString& text);
void logSevere(const QLoggingCategory& category, const QString& text);

// One diagnostic console line ("init... ", "reinitialize ", "write error ", ...), written to
// standard error exactly as given (no category prefix).
void printConsole(const QString& text);

// Replaces where console lines go (tests record them); an empty sink restores stderr.
using ConsoleSink = std::function<void(const QString& line)>;
ConsoleSink setConsoleSink(ConsoleSink sink);
