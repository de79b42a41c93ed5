#pragma once
// Small helpers shared by the card tests.

#include <QString>
#include <QTest>

#include <string>
#include <vector>

#include "card/diagnostics.h"
#include "card/json.h"

inline QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// Json from a literal written in the tests' JSON text.
inline Json J(const char* text) {
    return Json::parse(text);
}
inline Json J(const QString& text) {
    return Json::parse(text.toStdString());
}

inline QString dumped(const Json& value) {
    return qs(dumpCompact(value));
}

// Collects the console lines written while it lives.
class DiagnosticCapture {
public:
    DiagnosticCapture() : m_scope([this](const std::string& line) { lines.push_back(line); }) {}
    std::vector<std::string> lines;
    QStringList qlines() const {
        QStringList list;
        for (const auto& line : lines) {
            list << qs(line);
        }
        return list;
    }

private:
    ScopedDiagnosticSink m_scope;
};

#define COMPARE_JSON(actual, expected) QCOMPARE(dumped(actual), dumped(expected))
