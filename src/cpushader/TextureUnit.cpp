#include "cpushader/TextureUnit.h"

bool BindTextureUnit(CKvCpuTextureUnit& unit, std::uint32_t width, std::uint32_t height, std::uint32_t depth,
                     std::int32_t target, std::uint32_t channels, const float* texels, bool flip) {
    if (channels != 1 && channels != 4) return false;
    constexpr std::uint64_t kMaxTexels3D = 16777216;  // keeps texel indices exact in float
    if (target == static_cast<std::int32_t>(ETextureTarget::Texture3D) &&
        static_cast<std::uint64_t>(width) * height * depth > kMaxTexels3D)
        return false;

    CKvCpuTextureUnit bound;
    bound.base = texels;
    bound.target = target;
    bound.channels = channels;
    bound.width = width;
    bound.widthF = static_cast<float>(width);
    bound.nearestX = bound.widthF - 0.501f;
    bound.linearX = bound.widthF - 1.01f;
    const std::ptrdiff_t rowFloats = static_cast<std::ptrdiff_t>(width) * channels;
    if (target != static_cast<std::int32_t>(ETextureTarget::Texture1D)) {
        bound.rowStride = rowFloats;
        bound.height = height;
        bound.heightF = static_cast<float>(height);
        bound.nearestY = bound.heightF - 0.501f;
        bound.linearY = bound.heightF - 1.01f;
    } else {
        bound.height = 1;
    }
    if (flip && target == static_cast<std::int32_t>(ETextureTarget::Rectangle) && height > 0) {
        bound.base = texels + rowFloats * (static_cast<std::ptrdiff_t>(height) - 1);
        bound.rowStride = -rowFloats;
    } else if (target == static_cast<std::int32_t>(ETextureTarget::Texture2D)) {
        // Rows lie at the power of two at or above the row's bytes.
        std::uint32_t doublings = 0;
        while ((std::uint64_t{1} << doublings) < std::uint64_t{4} * width) ++doublings;
        bound.rowShift = doublings + channels / 2;
        bound.rowStride = 0;
    } else if (target == static_cast<std::int32_t>(ETextureTarget::Texture3D)) {
        bound.depth = depth;
        bound.depthF = static_cast<float>(depth);
        bound.linearZ = bound.depthF - 1.01f;
        bound.sliceStride = rowFloats * static_cast<std::ptrdiff_t>(height);
    }
    unit = bound;
    return true;
}
