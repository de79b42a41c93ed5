#pragma once
// Input and message helpers shared by the commands.

#include <stdexcept>
#include <string>

// A file (or standard input) that could not be read.
class InputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The bytes of path; "-" reads standard input. Throws InputError.
std::string readInput(const std::string& path);

// Writes one line to standard error.
void errorLine(const std::string& line);

// True for "-h" and "--help".
bool isHelpFlag(const std::string& arg);
