#include "support/FileBytes.h"

#include <fstream>
#include <iterator>

std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool MakePlainFloatWav(const std::string& path) {
    std::string bytes = ReadFileBytes(path);
    if (bytes.size() < 22 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 8, "WAVEfmt ") != 0 ||
        bytes.compare(20, 2, "\xfe\xff") != 0)
        return false;
    bytes[20] = 3;
    bytes[21] = 0;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(out);
}
