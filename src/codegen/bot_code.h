#pragma once
// Bot code: a complete program, in one of a few languages, that sends one card to a
// channel through the bot send-message endpoint, signed as the editor signs. A card with
// placeholders becomes a function that builds it from a data set, written out for that
// card, which fills exactly as the fill engine does; the program sends it with the sample
// data set chosen here, or with a data file given to it. The signing secret is never part
// of the program: it comes from the environment or a configuration file when it runs.

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "card/json.h"

namespace botcode {

enum class Language { python, node, go, shell };

// "python", "node", "go", "shell".
std::string_view languageName(Language language);
std::optional<Language> languageNamed(std::string_view name);
inline constexpr Language kLanguages[] = {Language::python, Language::node, Language::go,
                                          Language::shell};

// The card cannot be written as a program in this language; what() says why, one problem
// per line ("PATH: MESSAGE" for errors in the card's placeholders).
class CodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct CodeRequest {
    Json card;
    std::string cardName;   // the card's file name, for the program's comments ("" when none)
    Json sampleData;        // the data set main sends by default (an object)
    std::string sampleName; // its name ("" for none)
    // Settings written into the program, for when neither its environment nor its
    // configuration file gives them ("" for none). The application key and the signing
    // secret have no such place: they are never written into a program.
    std::string endpoint;
    std::string channel;
};

// The program's text. Throws CodeError.
std::string generate(Language language, const CodeRequest& request);

} // namespace botcode
