/*
 * The shell writer: each call throws a CodeError instead of returning code.
 */
#include "card/code/code_writer.h"
#include "card/code/language_writers.h"
namespace botcode {
std::string writeShell(const CodeRequest&, const CardTemplate&) {
    throw CodeError("not yet");
}
} // namespace botcode
