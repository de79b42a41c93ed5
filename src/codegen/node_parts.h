#pragma once
// What the parts of the Node.js writer share. node_code.cpp writes the program's frame:
// its header, JSON values read and written, main; node_fill.cpp the filling of a card
// with data; node_send.cpp the signing and sending.

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "codegen/code_writer.h"

namespace botcode::nodecode {

inline const Layout kLayout{"  ", 100};

// An object of (name, code) members: a plain object, or a Map where one would not keep
// the names in their place.
std::string objectCode(const std::vector<std::pair<std::string, std::string>>& members,
                       std::size_t indent);

// The JSON value as a JavaScript expression of the program's values, laid out after
// indent levels.
std::string literal(const Json& json, std::size_t indent);

// The program's numbers as comparisons read them: an integer, or a Decimal.
extern const char* const kNumbers;

// node_fill.cpp: the helpers the program fills with, the sample data and buildCard, for a
// card with data.
std::string fillCode(const CodeRequest& request, const CardTemplate& card);

// node_send.cpp: signing, sending and the settings (BUILT_IN, when the request has
// settings, is written before them).
std::string sendCode(const CodeRequest& request);

} // namespace botcode::nodecode
