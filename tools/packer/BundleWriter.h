#pragma once

#include <QImage>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

/// Collects the entries of a UI resource bundle and writes it: "KVRF", version 100, the entry count, an index of
/// 40-byte entries (type, name padded with NULs to 32 bytes, offset of the data) and the entries' data in index
/// order without gaps, all numbers little-endian 32-bit.
class CKvBundleWriter {
public:
    /// A 4-channel "SBMP" picture: width, height, 4, then the rows bottom first as blue, green, red, alpha with the
    /// colour premultiplied by alpha, which is how the widget set's raster images hold their pixels.
    void AddPicture(const std::string& name, const QImage& premultiplied);
    /// A "FONT" entry: the whole font file. Throws std::runtime_error when it cannot be read or is empty.
    void AddFont(const std::string& name, const std::filesystem::path& file);

    /// Writes a temporary file beside `path` and renames it over `path`. Throws std::runtime_error naming the file
    /// when a name does not fit, the bundle would pass the 2 GiB that its offsets allow, or a write fails.
    void Write(const std::filesystem::path& path) const;

private:
    struct Entry {
        std::string type;  // 4 bytes
        std::string name;
        std::string data;
    };
    std::vector<Entry> m_entries;
};
