#pragma once
// Diagnostic console lines ("未知的Node类型:...", "Radio type:...", "未知按钮类型:...",
// "Button:...") all go through one sink, standard error by default, so that tests and
// tools can capture or silence them.

#include <functional>
#include <string>

using DiagnosticSink = std::function<void(const std::string& line)>;

// Writes one line (without its trailing newline) to the current sink.
void diagnosticLine(const std::string& line);

// Installs a sink and returns the previous one. An empty sink restores standard error.
DiagnosticSink setDiagnosticSink(DiagnosticSink sink);

// Installs a sink for the lifetime of the object and restores the previous one after.
class ScopedDiagnosticSink {
public:
    explicit ScopedDiagnosticSink(DiagnosticSink sink)
        : m_previous(setDiagnosticSink(std::move(sink))) {}
    ~ScopedDiagnosticSink() { setDiagnosticSink(std::move(m_previous)); }
    ScopedDiagnosticSink(const ScopedDiagnosticSink&) = delete;
    ScopedDiagnosticSink& operator=(const ScopedDiagnosticSink&) = delete;

private:
    DiagnosticSink m_previous;
};
