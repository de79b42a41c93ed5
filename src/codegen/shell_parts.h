#pragma once
// What the parts of the shell writer share. shell_code.cpp writes the program's frame: its
// header, the reading of its arguments and settings, the awk program that reads and writes
// JSON, and the card without data; shell_fill.cpp the filling of a card with data;
// shell_send.cpp the signing and sending.

#include <string>

#include "codegen/code_writer.h"

namespace botcode::shellcode {

// shell_fill.cpp: for a card with data, the awk functions it fills with and build_card,
// then the sample data and the run that writes the filled card to "$work/card.json".
std::string fillCode(const CodeRequest& request, const CardTemplate& card);

// shell_send.cpp: the request made from "$work/card.json", signed and sent, and the
// platform's answer.
extern const char* const kSend;

} // namespace botcode::shellcode
