#include "output/looks/LookLutTables.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kvlooklut {
namespace {

std::uint32_t Quantise(float value, double scale) {
    const double clamped = std::clamp(static_cast<double>(value), 0.0, 1.0);
    return static_cast<std::uint32_t>(std::floor(clamped * scale + 0.5));
}

void AppendTriples(std::string& out, std::span<const float> rgb, std::size_t count, const char* format) {
    char line[96];
    for (std::size_t i = 0; i < count && i * 3 + 2 < rgb.size(); ++i) {
        const int length = std::snprintf(line, sizeof line, format, double(rgb[i * 3]), double(rgb[i * 3 + 1]),
                                         double(rgb[i * 3 + 2]));
        out.append(line, static_cast<std::size_t>(std::max(length, 0)));
    }
}

void PutBigEndian(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value, int size) {
    for (int k = 0; k < size; ++k) bytes[offset + k] = static_cast<std::uint8_t>(value >> (8 * (size - 1 - k)));
}

}  // namespace

std::string FormatTruelightCube(std::span<const float> rgb, std::uint32_t n) {
    char text[512];
    // The input LUT's second row is the index of the last lattice point: readers scale 0..1 by it.
    std::snprintf(text, sizeof text,
                  "# Truelight Cube v2.0\r\n# lutLength 2\r\n# iDims 3\r\n# oDims 3\r\n# width %u %u %u\r\n\r\n"
                  "# InputLUT\r\n 0.000000 0.000000 0.000000\r\n %.6f %.6f %.6f\r\n\r\n# Cube\r\n",
                  n, n, n, double(n - 1), double(n - 1), double(n - 1));
    std::string out(text);
    AppendTriples(out, rgb, std::size_t(n) * n * n, " %.6f %.6f %.6f\r\n");
    out += "\r\n# end\r\n";
    return out;
}

std::string FormatCube(std::span<const float> rgb, std::uint32_t n) {
    std::string out = "LUT_3D_SIZE " + std::to_string(n) + "\r\n";
    AppendTriples(out, rgb, std::size_t(n) * n * n, "%.6f %.6f %.6f\r\n");
    return out;
}

std::vector<std::uint8_t> FormatLutherTable(std::span<const float> rgb) {
    constexpr std::uint32_t kHeaderBytes = 1024, kEntries = kMeshPoints * kMeshPoints * kMeshPoints;
    std::vector<std::uint8_t> bytes(kLutherBytes, 0);
    std::copy_n("3LUT", 4, bytes.begin());
    PutBigEndian(bytes, 4, kHeaderBytes, 4);
    std::copy_n("V1.0", 4, bytes.begin() + 8);
    PutBigEndian(bytes, 16, kLutherBytes, 4);
    std::fill_n(bytes.begin() + 20, 16, 0xFF);
    std::fill_n(bytes.begin() + 660, 4, 0xFF);
    PutBigEndian(bytes, 768, 4, 2);
    PutBigEndian(bytes, 770, 1, 2);
    PutBigEndian(bytes, 772, kEntries, 4);
    std::fill_n(bytes.begin() + 776, 248, 0xFF);
    for (std::uint32_t i = 0; i < kEntries && i * 3 + 2 < rgb.size(); ++i) {
        const std::uint32_t word =
            Quantise(rgb[i * 3], 1023) << 20 | Quantise(rgb[i * 3 + 1], 1023) << 10 | Quantise(rgb[i * 3 + 2], 1023);
        PutBigEndian(bytes, kHeaderBytes + 4 * std::size_t(i), word, 4);
    }
    return bytes;
}

std::string Format3dl(std::span<const float> rgb) {
    std::string out =
        "#Tokens required by applications - do not edit\n\n3DMESH\nMesh 4 12\n"
        "0 64 128 192 256 320 384 448 512 576 640 704 768 832 896 960 1023\n\n";
    char line[48];
    const std::size_t entries = std::size_t(kMeshPoints) * kMeshPoints * kMeshPoints;
    for (std::size_t i = 0; i < entries && i * 3 + 2 < rgb.size(); ++i) {
        const int length = std::snprintf(line, sizeof line, "%u %u %u\n", Quantise(rgb[i * 3], 4095),
                                         Quantise(rgb[i * 3 + 1], 4095), Quantise(rgb[i * 3 + 2], 4095));
        out.append(line, static_cast<std::size_t>(std::max(length, 0)));
    }
    out += "\n#Tokens required by applications - do not edit\n\nLUT8\ngamma 1.0\n\n";
    return out;
}

}  // namespace kvlooklut
