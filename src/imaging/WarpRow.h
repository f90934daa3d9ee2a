#pragma once

#include <cstdint>

/// What the filtered image transform hands its row kernel for one destination row: the source positions of the
/// eight pixels of a step (one step behind the first pixel; the kernel advances them), the footprint of the
/// filter, and the source's bounds. Positions are in source pixels; table positions are distances times the
/// axis scale (1023 divided by the filter's reach).
struct CKvWarpRowParameters {
    float u[8] = {};
    float v[8] = {};
    float uStep = 0, vStep = 0;  ///< advance of u and v per step of eight pixels
    float uBias = 0, vBias = 0;  ///< added before rounding down to the first tap (minus the reach)
    float xScale = 0, yScale = 0;
    std::int32_t columns = 0;  ///< taps per filter row
    std::int32_t rows = 0;     ///< filter rows
    /// Source row r starts at source + r × rowStride bytes (negative for bottom-up memory).
    std::int64_t rowStride = 0;
    std::int32_t sourceWidth = 0, sourceHeight = 0;
};

/// Computes destination pixels (RGBA floats) from `destination` while below `end`, eight per step: each the
/// filter-weighted mean of the source pixels under its footprint. Taps outside the source count in the weight
/// sum but add no colour, so footprints past the edge fade toward zero; a footprint wholly outside gives 0.
using WarpRowFunction = void (*)(const float* weights, float* destination, const float* end,
                                 CKvWarpRowParameters& parameters, const float* source);

/// The kernel slot: chosen from the processor's features on first use (the scalar kernel serves every machine
/// until a vector kernel has earned its place in a benchmark).
extern WarpRowFunction WarpFilteredRow;

/// The scalar kernel behind the slot.
void WarpFilteredRowScalar(const float* weights, float* destination, const float* end, CKvWarpRowParameters& parameters,
                           const float* source);
