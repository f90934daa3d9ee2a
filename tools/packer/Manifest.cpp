#include "Manifest.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

namespace {

std::string Folded(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

bool ReadSize(const std::string& text, std::uint32_t& width, std::uint32_t& height) {
    const std::size_t cross = text.find('x');
    if (cross == std::string::npos) return false;
    const char* end = text.data() + text.size();
    const auto [w, we] = std::from_chars(text.data(), text.data() + cross, width);
    const auto [h, he] = std::from_chars(text.data() + cross + 1, end, height);
    return we == std::errc() && he == std::errc() && w == text.data() + cross && h == end && width > 0 && height > 0 &&
           width <= 4096 && height <= 4096;
}

}  // namespace

std::vector<SKvArtEntry> ReadManifest(const std::filesystem::path& path) {
    std::ifstream file(path);
    if (!file) throw std::runtime_error(path.string() + ": cannot be opened");
    std::vector<SKvArtEntry> entries;
    std::set<std::string> names;
    std::string text;
    for (int line = 1; std::getline(file, text); ++line) {
        const auto fail = [&](const std::string& reason) {
            throw std::runtime_error(path.string() + ":" + std::to_string(line) + ": " + reason);
        };
        std::istringstream words(text);
        SKvArtEntry entry;
        std::string size, drawing, rest;
        if (!(words >> entry.name) || entry.name.front() == '#') continue;
        if (!(words >> size)) fail("\"" + entry.name + "\" has no size");
        words >> drawing;
        if (words >> rest) fail("more than a name, a size and a drawing");
        if (entry.name.size() > 31) fail("the name \"" + entry.name + "\" is longer than 31 bytes");
        if (!ReadSize(size, entry.width, entry.height)) fail("\"" + size + "\" is no size WIDTHxHEIGHT up to 4096");
        if (!names.insert(Folded(entry.name)).second) fail("\"" + entry.name + "\" is named twice");
        entry.drawing = path.parent_path() / (drawing.empty() ? entry.name + ".svg" : drawing);
        entry.line = line;
        entries.push_back(std::move(entry));
    }
    if (file.bad()) throw std::runtime_error(path.string() + ": cannot be read");
    return entries;
}
