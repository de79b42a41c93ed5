#pragma once
// What the parts of the Go writer share. go_code.cpp writes the program's frame: its
// header, imports, JSON values read and written, main, and the choice of the functions the
// rest names; go_fill.cpp the filling of a card with data; go_send.cpp the signing and
// sending.

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "codegen/code_writer.h"

namespace botcode::gocode {

inline const Layout kLayout{"\t", 100};

// The parts of the program after its import list, each written only when the rest of the
// program names one of the identifiers it declares.
struct Piece {
    std::vector<std::string> declares;
    std::string text;
};

// The identifiers of Go source outside comments and literals; qualifiers are the ones
// right before a "." that do not follow one themselves (package names among them).
struct GoIdentifiers {
    std::set<std::string> all;
    std::set<std::string> qualifiers;
};

GoIdentifiers scanGo(std::string_view text);

// Names for the variables of buildCard, none of which hides anything the program declares
// or uses.
class Names {
public:
    explicit Names(std::set<std::string> taken) : m_taken(std::move(taken)) {}

    std::string take(const std::string& wanted);

private:
    std::set<std::string> m_taken;
};

// A string literal Go reads as the text; a byte order mark, which Go refuses inside a
// file, is escaped.
std::string goString(std::string_view text);

// The JSON value as a Go expression of the program's values, laid out after indent levels.
std::string literal(const Json& json, std::size_t indent);

// go_fill.cpp: the pieces the program fills with.
extern const char* const kMaxCopies;
extern const char* const kScope;
extern const char* const kEvaluate;
extern const char* const kPlaceholder;
extern const char* const kEach;
extern const char* const kPlaceholderText;
extern const char* const kTruthy;
extern const char* const kAllOf;
extern const char* const kAnyOf;
extern const char* const kCompareNumbers;
extern const char* const kSame;
extern const char* const kOrder;

// sampleData and buildCard, which fills the card (one with data) from a data set; its
// variables are taken from names.
std::string buildCardCode(const CodeRequest& request, const CardTemplate& card, Names& names);

// go_send.cpp: signing, sending and the settings, as written before @BUILT_IN@ is filled in.
extern const char* const kSend;

// The settings written into the program, if any, then the functions that sign and send.
std::string sendCode(const CodeRequest& request);

} // namespace botcode::gocode
