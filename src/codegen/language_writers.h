#pragma once
// One writer per language; bot_code.cpp picks one.

#include <string>

#include "codegen/bot_code.h"
#include "codegen/card_template.h"

namespace botcode {

std::string writePython(const CodeRequest& request, const CardTemplate& card);
std::string writeNode(const CodeRequest& request, const CardTemplate& card);
std::string writeGo(const CodeRequest& request, const CardTemplate& card);
std::string writeShell(const CodeRequest& request, const CardTemplate& card);

} // namespace botcode
