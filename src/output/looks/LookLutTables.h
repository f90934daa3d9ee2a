#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

/// The 3D LUT files of a look package, written from a baked table of RGB triples (`BakeGradingToLut`).
/// Truelight and .cube take a 16-point table with the first component fastest; LUTher and 3DL a 17-point
/// table with the third component fastest.
namespace kvlooklut {

inline constexpr std::uint32_t kCubePoints = 16;
inline constexpr std::uint32_t kMeshPoints = 17;
inline constexpr std::uint32_t kLutherBytes = 20676;

/// FilmLight Truelight cube v2.0, CR LF line ends. The input LUT maps 0..1 onto the lattice indices 0..n-1.
[[nodiscard]] std::string FormatTruelightCube(std::span<const float> rgb, std::uint32_t n = kCubePoints);
/// A .cube file with only its size line, CR LF line ends, values unclamped.
[[nodiscard]] std::string FormatCube(std::span<const float> rgb, std::uint32_t n = kCubePoints);
/// The Thomson LUTher box table: a 1024-byte header, then one big-endian word per point of 10-bit c0, c1, c2.
[[nodiscard]] std::vector<std::uint8_t> FormatLutherTable(std::span<const float> rgb);
/// A 3DL mesh of 12-bit output values on a 10-bit input mesh, LF line ends.
[[nodiscard]] std::string Format3dl(std::span<const float> rgb);

}  // namespace kvlooklut
