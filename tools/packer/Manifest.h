#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

/// One picture of the bundle: its name, the size it must have and the drawing it is rendered from.
struct SKvArtEntry {
    std::string name;  // 1 to 31 bytes, as the bundle's index holds it
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::filesystem::path drawing;  // an SVG whose own size is width × height
    int line = 0;                   // of the manifest, for messages
};

/// Reads the manifest: one picture a line, `Name WIDTHxHEIGHT [drawing.svg]`, the drawing `Name.svg` beside the
/// manifest when it is left out; blank lines and lines starting with "#" are skipped. Throws std::runtime_error with
/// the file, the line and the reason for a line that does not read, a name out of range, or a name given twice
/// (names ignore case, as the bundle's lookups do).
[[nodiscard]] std::vector<SKvArtEntry> ReadManifest(const std::filesystem::path& path);
