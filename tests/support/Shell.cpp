#include "support/Shell.h"

#include <cstdio>

std::string Shell(const std::string& command) {
    std::string out;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char chunk[65536];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) out.append(chunk, n);
    return pclose(pipe) == 0 ? out : std::string();
}

std::string NumpyPython() {
    for (const char* candidate : {"python3", "/usr/bin/python3"})
        if (Shell(std::string(candidate) + " -c 'import numpy; print(1)' 2>/dev/null") == "1\n") return candidate;
    return std::string();
}
