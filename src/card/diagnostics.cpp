#include "card/diagnostics.h"

#include <cstdio>
#include <utility>

namespace {

void writeToStderr(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

DiagnosticSink& currentSink() {
    static DiagnosticSink sink = writeToStderr;
    return sink;
}

} // namespace

void diagnosticLine(const std::string& line) {
    // A copy, so that a sink that replaces itself while writing stays alive.
    const DiagnosticSink sink = currentSink();
    sink(line);
}

DiagnosticSink setDiagnosticSink(DiagnosticSink sink) {
    if (!sink) {
        sink = writeToStderr;
    }
    return std::exchange(currentSink(), std::move(sink));
}
