#include "cli_io.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

std::string readInput(const std::string& path) {
    if (path == "-") {
        std::ostringstream buffer;
        buffer << std::cin.rdbuf();
        if (std::cin.bad()) {
            throw InputError("cannot read standard input");
        }
        return buffer.str();
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw InputError(std::string("cannot read file: ") + std::strerror(errno));
    }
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
