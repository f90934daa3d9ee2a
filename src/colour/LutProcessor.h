#pragma once

#include "colour/Lut.h"

#include <cstdint>
#include <vector>

/// Applies a LUT to rows of RGBA float pixels in place (alpha untouched), with the values of `CKvLut::Apply`. For a
/// cube without a pre-LUT it works from its own compact copy of the table (three floats an entry, which keeps a
/// 33-point cube in a core's second-level cache) and locates four pixels at a time; any other table goes through
/// `CKvLut::Apply`. Build it once per frame and call it for every row; it borrows the LUT, which must outlive it
/// and stay unchanged meanwhile. One thread at a time.
class CKvLutProcessor {
public:
    explicit CKvLutProcessor(const CKvLut& lut);

    void Apply(float* rgba, std::size_t count) const;

private:
    void ApplyCube(float* rgba, std::size_t count) const;

    const CKvLut& m_lut;
    bool m_cube = false;
    std::uint32_t m_size = 0;
    std::vector<float> m_rgb;  // R, G, B of every entry, red fastest, one float of padding at the end
    float m_min[3] = {};
    float m_scale[3] = {};
};
