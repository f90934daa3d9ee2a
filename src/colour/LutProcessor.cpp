#include "colour/LutProcessor.h"

#include "colour/LutInterpolation.h"

#include <cstring>

using namespace lutmath;

CKvLutProcessor::CKvLutProcessor(const CKvLut& lut) : m_lut(lut) {
    m_cube = lut.Is3D() && lut.GetSize() >= 2 && !lut.GetNext();
    if (!m_cube) return;
    m_size = lut.GetSize();
    const std::size_t entries = lut.GetEntryCount();
    // The padding float lets the last entry be read as four floats like every other.
    m_rgb.resize(3 * entries + 1);
    const float* data = lut.GetData().data();
    for (std::size_t e = 0; e < entries; ++e)
        for (int c = 0; c < 3; ++c) m_rgb[3 * e + c] = data[4 * e + c];
    for (int c = 0; c < 3; ++c) {
        m_min[c] = lut.GetDomainMin()[c];
        m_scale[c] = lut.GetIndexScale()[c];
    }
}

void CKvLutProcessor::Apply(float* rgba, std::size_t count) const {
    if (m_cube) {
        ApplyCube(rgba, count);
        return;
    }
    for (std::size_t i = 0; i < count; ++i) m_lut.Apply(rgba + 4 * i);
}

void CKvLutProcessor::ApplyCube(float* rgba, std::size_t count) const {
    const std::size_t strideG = 3 * std::size_t(m_size), strideB = strideG * m_size;
    const Int4 scale{3, std::int32_t(strideG), std::int32_t(strideB), 0};
    const float* table = m_rgb.data();
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        float* p = rgba + 4 * i;
        const Vec4 p0 = Load4(p), p1 = Load4(p + 4), p2 = Load4(p + 8), p3 = Load4(p + 12);
        const Cells4 r = Locate4(Vec4{p0[0], p1[0], p2[0], p3[0]}, m_min[0], m_scale[0], m_size);
        const Cells4 g = Locate4(Vec4{p0[1], p1[1], p2[1], p3[1]}, m_min[1], m_scale[1], m_size);
        const Cells4 b = Locate4(Vec4{p0[2], p1[2], p2[2], p3[2]}, m_min[2], m_scale[2], m_size);
        const Int4 offset = r.index * scale[0] + g.index * scale[1] + b.index * scale[2];
        for (int k = 0; k < 4; ++k) {
            const Vec4 v =
                Trilinear(table + offset[k], 3, strideG, strideB, r.fraction[k], g.fraction[k], b.fraction[k]);
            float* out = p + 4 * k;
            out[0] = v[0];
            out[1] = v[1];
            out[2] = v[2];
        }
    }
    for (; i < count; ++i) {
        float* p = rgba + 4 * i;
        const Cell r = Locate(p[0], m_min[0], m_scale[0], m_size);
        const Cell g = Locate(p[1], m_min[1], m_scale[1], m_size);
        const Cell b = Locate(p[2], m_min[2], m_scale[2], m_size);
        const float* corner = table + 3 * std::size_t(r.index) + strideG * g.index + strideB * b.index;
        const Vec4 v = Trilinear(corner, 3, strideG, strideB, r.fraction, g.fraction, b.fraction);
        p[0] = v[0];
        p[1] = v[1];
        p[2] = v[2];
    }
}
