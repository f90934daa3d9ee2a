#pragma once

#include <cstddef>
#include <cstdint>

/// OpenGL texture targets, the values that binders pass.
enum class ETextureTarget : std::int32_t {
    Texture1D = 0x0DE0,
    Texture2D = 0x0DE1,
    Texture3D = 0x806F,
    Rectangle = 0x84F5,
};

/// One texture unit of the CPU shader machine: float texels (one or four channels) that the caller keeps alive
/// for every run that samples the unit. Texel row 0 is the top row; a flipped rectangle texture starts at its
/// last stored row and steps backwards.
struct CKvCpuTextureUnit {
    const float* base = nullptr;     ///< texel (0, 0); null while unbound
    std::ptrdiff_t rowStride = 0;    ///< floats from one texel row to the next (rectangle, 3D), may be negative
    std::ptrdiff_t sliceStride = 0;  ///< floats from one slice to the next (3D)
    std::uint32_t rowShift = 0;      ///< 2D: texel row y begins at byte y << rowShift
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t depth = 0;
    std::uint32_t channels = 0;
    std::int32_t target = 0;
    // As floats, and the largest coordinates that nearest and interpolating fetches clamp to.
    float widthF = 0.0f, heightF = 0.0f, depthF = 0.0f;
    float nearestX = 0.0f, nearestY = 0.0f;
    float linearX = 0.0f, linearY = 0.0f, linearZ = 0.0f;

    [[nodiscard]] bool IsBound() const { return base != nullptr; }
    /// The texel count of a 2D texture's row pitch, in floats.
    [[nodiscard]] std::ptrdiff_t RowPitch2D() const { return static_cast<std::ptrdiff_t>(1) << rowShift >> 2; }
};

/// Fills a unit as `CKvCpuShaderMachine::SetTexture` describes; false (unit unchanged) for channels other than 1
/// and 4 and for a 3D texture of more than 16,777,216 texels. A refused binding leaves the whole unit unchanged,
/// so that no later fetch reads new texels through stale sizes.
[[nodiscard]] bool BindTextureUnit(CKvCpuTextureUnit& unit, std::uint32_t width, std::uint32_t height,
                                   std::uint32_t depth, std::int32_t target, std::uint32_t channels,
                                   const float* texels, bool flip);
