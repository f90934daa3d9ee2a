#pragma once

#include <cstdint>
#include <string>
#include <vector>

/// The bytes of a font of Debian's fonts-dejavu-core ("DejaVuSans.ttf", "DejaVuSans-Bold.ttf" …); empty when the
/// package is missing.
std::string DejaVuBytes(const std::string& file);
/// A resource bundle in memory, written in the order the entries are added.
class BundleBuilder {
public:
    /// A picture entry ("JPEG" or "SBMP"): its header and the pixel rows as given (bottom row first).
    BundleBuilder& Image(const std::string& name, std::uint32_t width, std::uint32_t height, std::uint8_t channels,
                         const std::string& rows, const char* type = "SBMP");
    BundleBuilder& Font(const std::string& name, const std::string& fontFile);
    /// Any other type: 4 skipped bytes, then the payload.
    BundleBuilder& Data(const std::string& type, const std::string& name, const std::string& payload);
    /// The file: header, index, entry data.
    [[nodiscard]] std::string Bytes(std::uint32_t version = 100, const char* magic = "KVRF") const;

private:
    struct Entry {
        std::string type, name, data;
    };
    std::vector<Entry> m_entries;
};
