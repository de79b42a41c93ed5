/*
 * Maps each language to its name and back, and passes generation to the writer for the chosen
 * language once the card has been read.
 */
#include "codegen/bot_code.h"

#include "codegen/code_writer.h"
#include "codegen/language_writers.h"

namespace botcode {

std::string_view languageName(Language language) {
    switch (language) {
    case Language::python:
        return "python";
    case Language::node:
        return "node";
    case Language::go:
        return "go";
    case Language::shell:
        return "shell";
    }
    // Reached only for a value outside the four enumerators.
    return {};
}

// A linear search over kLanguages. The match is exact and case-sensitive; an unknown name gives
// nullopt.
std::optional<Language> languageNamed(std::string_view name) {
    for (const Language language : kLanguages) {
        if (languageName(language) == name) {
            return language;
        }
    }
    return std::nullopt;
}

std::string generate(Language language, const CodeRequest& request) {
    // The card is read once, before the switch, so each writer gets the same CardTemplate.
    const CardTemplate card = readOrThrow(request.card);
    switch (language) {
    case Language::python:
        return writePython(request, card);
    case Language::node:
        return writeNode(request, card);
    case Language::go:
        return writeGo(request, card);
    case Language::shell:
        return writeShell(request, card);
    }
    return {};
}

} // namespace botcode
