#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/PooledAllocator.h"

class CKvImageBuffer;

/// A working picture of the software engine: float RGBA rows, top row first, cleared to transparent black. Its
/// pixels come from the memory pool: a render makes and drops several of these a frame, and fresh pages would
/// cost more than the work on them.
struct CKvWorkingPicture {
    /// Asks for a picture whose every pixel the caller writes before anything reads it: it is not cleared.
    struct Uncleared {};

    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<float, KvDefaultInitAllocator<float>> pixels;

    CKvWorkingPicture() = default;
    CKvWorkingPicture(std::int32_t w, std::int32_t h)
        : width(w), height(h), pixels(std::size_t(w) * std::size_t(h) * 4, 0.0f) {}
    CKvWorkingPicture(std::int32_t w, std::int32_t h, Uncleared)
        : width(w), height(h), pixels(std::size_t(w) * std::size_t(h) * 4) {}

    [[nodiscard]] float* At(std::int32_t x, std::int32_t y) { return pixels.data() + (std::size_t(y) * width + x) * 4; }
    [[nodiscard]] const float* At(std::int32_t x, std::int32_t y) const {
        return pixels.data() + (std::size_t(y) * width + x) * 4;
    }

    /// An image buffer over the floats, for the machine's runs. It borrows them: the picture must outlive it and
    /// keep its size.
    [[nodiscard]] std::unique_ptr<CKvImageBuffer> Wrap();

    /// The colour at (u, v) in pixels (pixel centres at half-integers), bilinear or nearest, transparent black
    /// outside.
    void Sample(double u, double v, bool linear, float* rgba) const;
};
