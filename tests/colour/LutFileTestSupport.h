#pragma once

#include "colour/LutReader.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

// Builders of LUT files for the reader tests, written from the formats' descriptions.
namespace luttest {

inline void PutU32(std::string& bytes, std::size_t at, std::uint32_t v, bool big = false) {
    if (bytes.size() < at + 4) bytes.resize(at + 4, '\0');
    for (int i = 0; i < 4; ++i) bytes[at + i] = char(v >> (8 * (big ? 3 - i : i)));
}
inline void AppendF32(std::string& bytes, float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, 4);
    PutU32(bytes, bytes.size(), bits);
}

/// An entry colour that differs on every channel and axis.
inline std::array<float, 3> Sample(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t n) {
    const float s = 1.0f / float(n - 1);
    return {r * s * 0.9f + 0.05f, g * s * g * s, 1.0f - b * s * 0.5f - r * s * 0.25f};
}

/// "KLX2", "KLX3" or "KVTX" with n entries per axis (dimensions 1 or 3), red fastest.
/// At most `maxEntries` entries are written.
inline std::string BinaryLut(const char* magic, std::uint32_t n, std::uint32_t dimensions, std::uint32_t enciphered = 0,
                             std::uint64_t maxEntries = ~std::uint64_t{0}) {
    std::string bytes(magic, 4);
    PutU32(bytes, 4, n);
    PutU32(bytes, 8, dimensions);
    PutU32(bytes, 12, enciphered);
    if (std::strcmp(magic, "KVTX") != 0) {
        for (float v : {0.0f, -0.5f, 0.0f}) AppendF32(bytes, v);
        for (float v : {1.0f, 1.5f, 2.0f}) AppendF32(bytes, v);
    }
    const std::uint64_t count = std::min<std::uint64_t>(dimensions == 3 ? std::uint64_t(n) * n * n : n, maxEntries);
    for (std::uint32_t i = 0; i < count; ++i) {
        const auto e = dimensions == 3 ? Sample(i % n, i / n % n, i / (n * n), n) : Sample(i, i, i, n);
        for (float v : e) AppendF32(bytes, v);
    }
    return bytes;
}

/// A "3LUT" file ("TUL3" little-endian) with b = bits; words from `word`(r, g, b), blue fastest.
inline std::string ThreeLut(bool bigEndian, std::uint32_t bits,
                            const std::function<std::uint32_t(std::uint32_t, std::uint32_t, std::uint32_t)>& word,
                            std::uint32_t offset = 1024) {
    std::string bytes(offset, '\0');
    std::memcpy(bytes.data(), bigEndian ? "3LUT" : "TUL3", 4);
    PutU32(bytes, 4, offset, bigEndian);
    PutU32(bytes, 660, 0xFFFFFFFFu, bigEndian);
    bytes[768] = char(bigEndian ? bits >> 8 : bits);
    bytes[769] = char(bigEndian ? bits : bits >> 8);
    const std::uint32_t n = (1u << bits) + 1;
    for (std::uint32_t r = 0; r < n; ++r)
        for (std::uint32_t g = 0; g < n; ++g)
            for (std::uint32_t b = 0; b < n; ++b) PutU32(bytes, bytes.size(), word(r, g, b), bigEndian);
    return bytes;
}

/// A cube text of n entries per axis from Sample.
inline std::string CubeText(std::uint32_t n) {
    std::string text = "TITLE \"test\"\n# comment\nLUT_3D_SIZE " + std::to_string(n) + "\n";
    char line[96];
    for (std::uint32_t b = 0; b < n; ++b)
        for (std::uint32_t g = 0; g < n; ++g)
            for (std::uint32_t r = 0; r < n; ++r) {
                const auto e = Sample(r, g, b, n);
                std::snprintf(line, sizeof line, "%.7f %.7f %.7f\n", e[0], e[1], e[2]);
                text += line;
            }
    return text;
}

/// An integer mesh: a shaper line of n evenly spaced codes up to `top`, then n³ triples of `bits`-bit values.
inline std::string MeshText(std::uint32_t n, std::uint32_t top, std::uint32_t maxValue) {
    std::string text;
    for (std::uint32_t i = 0; i < n; ++i) text += std::to_string(i * top / (n - 1)) + (i + 1 < n ? " " : "\n");
    for (std::uint32_t r = 0; r < n; ++r)
        for (std::uint32_t g = 0; g < n; ++g)
            for (std::uint32_t b = 0; b < n; ++b) {
                const auto e = Sample(r, g, b, n);
                for (int c = 0; c < 3; ++c)
                    text += std::to_string(std::uint32_t(e[c] * maxValue + 0.5f)) + (c < 2 ? " " : "\n");
            }
    return text;
}

struct Result {
    bool ok = false;
    std::string error;
};

inline Result Read(CKvLut& lut, std::string bytes, SKvLutReadOptions options = {}) {
    CKvString error;
    Result result;
    result.ok = ReadLut(lut, {reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()}, CKvString("test.lut"),
                        options, &error);
    result.error = error.Str();
    return result;
}

inline SKvLutReadOptions Options(ELutKind kind, bool upsample = false, bool lookupTable = true) {
    SKvLutReadOptions options;
    options.kind = kind;
    options.upsample = upsample;
    options.allowLookupTable = lookupTable;
    return options;
}

}  // namespace luttest
