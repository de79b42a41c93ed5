/*
 * Returns a file's bytes, or standard input's for "-", and turns read failures into InputError
 * carrying the system's reason. Also writes one flushed line to standard error and recognises the
 * help flags.
 */
#include "cli_io.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

std::string readInput(const std::string& path) {
    // Only a bad stream counts as failure here; reaching the end of input does not.
    if (path == "-") {
        std::ostringstream buffer;
        buffer << std::cin.rdbuf();
        if (std::cin.bad()) {
            throw InputError("cannot read standard input");
        }
        return buffer.str();
    }
    // The name is UTF-8 (on Windows too, where a plain std::string would be read in the
    // ANSI code page).
    std::ifstream file(std::filesystem::path(std::u8string(path.begin(), path.end())),
                       std::ios::binary);
    if (!file) {
        throw InputError(std::string("cannot read file: ") + std::strerror(errno));
    }
    // Binary mode keeps the bytes exactly as stored, with no newline translation; an empty file
    // gives an empty string.
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) {
        throw InputError(std::string("cannot read file: ") + std::strerror(errno));
    }
    return bytes;
}

void errorLine(const std::string& line) {
    std::cerr << line << '\n';
    std::cerr.flush();
}

bool isHelpFlag(const std::string& arg) {
    return arg == "-h" || arg == "--help";
}
