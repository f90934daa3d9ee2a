#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/String.h"
#include "imaging/ImageBuffer.h"

class CKvLut;

/// Automatic output calibration: 32 test frames of 32 × 32 patches go through an output's container and codec and
/// are read back; the colour each patch comes back as is measured, and a 32³ LUT that inverts the distortion is
/// found by a pattern search. Every later frame then passes through that LUT before it is written.
namespace kvcalibration {

/// Levels per axis of the test patterns, the measured table and the LUT.
inline constexpr std::uint32_t kLevels = 32;
/// Side of a test frame: 32 patches of 16 pixels.
inline constexpr std::uint32_t kFrameSide = 512;

/// The measured colour of every patch, red, green, blue, alpha, at index blue × 1024 + green × 32 + red.
using Table = std::vector<std::array<float, 4>>;

/// level(n) = floor(n / 31 × 255 + 0.5): the 8-bit code of lattice point n.
[[nodiscard]] std::uint8_t Level(std::uint32_t n);
/// Draws test frame k into an 8-bit RGBA picture of 512 × 512: patch (column c, row r from the top) is
/// (level(c), level(r), level(k)), opaque, in the picture's channel order.
void DrawPattern(CKvImageBuffer& picture, std::uint32_t k);
/// Averages the 8 × 8 pixels 4 in from each patch's corner of read-back frame k into the table. False when the
/// frame is not 512 × 512.
[[nodiscard]] bool Measure(const CKvImageBuffer& frame, std::uint32_t k, Table& table);
/// The RMS distance of the measured colours from the lattice's own.
[[nodiscard]] double Error(const Table& table);

/// The inverse of the measured distortion: for every lattice colour T, the input whose measured output comes
/// nearest to T. `progress` hears each blue slice (0 to 31). `after` receives the RMS error that remains.
[[nodiscard]] std::unique_ptr<CKvLut> Invert(const Table& table, double& after,
                                             const std::function<void(std::uint32_t)>& progress);

/// Runs the picture through the 3D LUT on the CPU shader machine, sampling the lattice at its texel centres (a
/// colour c reads the table at c × (N − 1) / N + 0.5 / N, so that each lattice point is met exactly). The result
/// replaces the picture and keeps its attributes. False when the machine refuses it.
[[nodiscard]] bool Apply(const CKvLut& lut, std::unique_ptr<CKvImageBuffer>& picture);

}  // namespace kvcalibration
