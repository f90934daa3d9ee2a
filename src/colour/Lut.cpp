#include "colour/Lut.h"

#include "colour/LutInterpolation.h"
#include "colour/LutProcessor.h"
#include "core/AnimCurve.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

using namespace lutmath;

namespace {

constexpr std::size_t kAlignment = 64;
// Pixels from which ApplyToPixels builds a row kernel.
constexpr std::size_t kProcessorPixels = 16384;

// Catmull-Rom through `n` samples at k/(n - 1), read at `count` times j/(count - 1).
class AxisResampler {
public:
    AxisResampler(std::uint32_t n, std::uint32_t count) : m_n(n), m_count(count) {}

    template <class Get, class Put>
    void Run(Get get, Put put) {
        CKvAnimCurve curve(EAnimInterpolation::CatmullRom, 0);
        for (std::uint32_t k = 0; k < m_n; ++k) curve.SetKey(get(k), m_n > 1 ? double(k) / (m_n - 1) : 0.0, true);
        for (std::uint32_t j = 0; j < m_count; ++j)
            put(j, float(curve.Evaluate(m_count > 1 ? double(j) / (m_count - 1) : 0.0)));
    }

private:
    std::uint32_t m_n;
    std::uint32_t m_count;
};

}  // namespace

void CKvLut::AlignedFree::operator()(float* block) const {
    ::operator delete[](block, std::align_val_t(kAlignment));
}

CKvLut::CKvLut() = default;
CKvLut::~CKvLut() = default;

CKvLut::Block CKvLut::Allocate(std::size_t entries) {
    void* memory = ::operator new[](std::max<std::size_t>(entries, 1) * 4 * sizeof(float), std::align_val_t(kAlignment),
                                    std::nothrow);
    return Block(static_cast<float*>(memory));
}

void CKvLut::Adopt(Block block, std::uint32_t size, bool is3D) {
    m_block = std::move(block);
    m_data = m_block.get();
    m_size = size;
    m_is3D = is3D;
    m_strideG = is3D ? 4 * size : 0;
    m_strideB = is3D ? 4 * size * size : 0;
}

void CKvLut::Clear() {
    m_block.reset();
    m_data = nullptr;
    m_size = 0;
    m_is3D = false;
    m_strideG = m_strideB = 0;
}

std::size_t CKvLut::GetEntryCount() const {
    return m_is3D ? std::size_t(m_size) * m_size * m_size : std::size_t(m_size);
}

bool CKvLut::Resize(std::uint32_t size, bool is3D) {
    if ((is3D && size > kMaxCubeSize) || size > kMaxSize) return false;
    if (size == m_size && is3D == m_is3D && (size == 0 || m_data)) return true;
    Clear();
    if (size > 0) {
        Block block = Allocate(is3D ? std::size_t(size) * size * size : size);
        if (!block) return false;
        Adopt(std::move(block), size, is3D);
    }
    SetUniformDomain(0, 1);
    return true;
}

void CKvLut::SetDomain(const std::array<float, 4>& min, const std::array<float, 4>& max) {
    m_domainMin = min;
    m_domainMax = max;
    const float n = float(m_size);
    for (int c = 0; c < 3; ++c) {
        const float d = max[c] - min[c];
        m_indexScale[c] = std::fabs(d) > 0.0001f ? (n - 1) / d : (n - 1) * 10000.0f;
    }
    for (int c = 0; c < 4; ++c) {
        if (m_size == 0) {
            m_texScale[c] = 0;
            m_texOffset[c] = 0;
            continue;
        }
        m_texScale[c] = (1 - 1 / n) / (max[c] - min[c]);
        m_texOffset[c] = 0.5f / n - m_texScale[c] * min[c];
    }
}

void CKvLut::SetUniformDomain(float min, float max) {
    SetDomain({min, min, min, min}, {max, max, max, max});
}

void CKvLut::Lookup(float* rgb) const {
    if (m_size == 0) return;
    if (m_size == 1) {
        std::copy_n(m_data, 3, rgb);
        return;
    }
    const Cell r = Locate(rgb[0], m_domainMin[0], m_indexScale[0], m_size);
    const Cell g = Locate(rgb[1], m_domainMin[1], m_indexScale[1], m_size);
    const Cell b = Locate(rgb[2], m_domainMin[2], m_indexScale[2], m_size);
    if (m_is3D) {
        const float* p =
            m_data + 4 * std::size_t(r.index) + std::size_t(m_strideG) * g.index + std::size_t(m_strideB) * b.index;
        const Vec4 v = Trilinear(p, 4, m_strideG, m_strideB, r.fraction, g.fraction, b.fraction);
        rgb[0] = v[0];
        rgb[1] = v[1];
        rgb[2] = v[2];
        return;
    }
    const Cell cells[3] = {r, g, b};
    for (int c = 0; c < 3; ++c) {
        const float* e = m_data + 4 * std::size_t(cells[c].index) + c;
        rgb[c] = e[0] + (e[4] - e[0]) * cells[c].fraction;
    }
}

void CKvLut::Apply(float* rgb) const {
    if (m_next) m_next->Apply(rgb);
    Lookup(rgb);
}

void CKvLut::ApplyToPixels(float* rgba, std::size_t count) const {
    // A whole frame goes through the row kernel, whose compact copy of the table costs less than the cache misses it
    // saves; a few pixels are looked up one by one.
    if (count >= kProcessorPixels && m_is3D && !m_next) {
        CKvLutProcessor(*this).Apply(rgba, count);
        return;
    }
    for (std::size_t i = 0; i < count; ++i) Apply(rgba + 4 * i);
}

bool CKvLut::Resample(std::uint32_t count) {
    if (count == m_size) return true;
    if (count == 0 || m_size == 0 || (m_is3D && count > kMaxCubeSize) || count > kMaxSize) return false;
    if (!(m_is3D ? ResampleCube(count) : Resample1D(count))) return false;
    // The domain stays; its index and texture scales follow the new size.
    SetDomain(m_domainMin, m_domainMax);
    return true;
}

bool CKvLut::Resample1D(std::uint32_t count) {
    Block block = Allocate(count);
    if (!block) return false;
    float* out = block.get();
    AxisResampler axis(m_size, count);
    for (int c = 0; c < 3; ++c)
        axis.Run([&](std::uint32_t k) { return m_data[4 * k + c]; },
                 [&](std::uint32_t j, float v) { out[4 * j + c] = v; });
    for (std::uint32_t j = 0; j < count; ++j) out[4 * j + 3] = 1.0f;
    Adopt(std::move(block), count, false);
    return true;
}

bool CKvLut::ResampleCube(std::uint32_t count) {
    // Separable: along red, then green, then blue, each axis through its own Catmull-Rom curves.
    const std::size_t n = m_size, m = count;
    std::vector<float> alongRed, alongGreen;
    Block block = Allocate(m * m * m);
    if (!block) return false;
    try {
        alongRed.resize(m * n * n * 3);    // [b][g][j]
        alongGreen.resize(m * m * n * 3);  // [b][i][j]
    } catch (const std::bad_alloc&) {
        return false;
    }
    AxisResampler red(m_size, count);
    for (std::size_t b = 0; b < n; ++b)
        for (std::size_t g = 0; g < n; ++g)
            for (int c = 0; c < 3; ++c)
                red.Run([&](std::uint32_t k) { return m_data[4 * k + m_strideG * g + m_strideB * b + c]; },
                        [&](std::uint32_t j, float v) { alongRed[((b * n + g) * m + j) * 3 + c] = v; });
    for (std::size_t b = 0; b < n; ++b)
        for (std::size_t j = 0; j < m; ++j)
            for (int c = 0; c < 3; ++c)
                red.Run([&](std::uint32_t k) { return alongRed[((b * n + k) * m + j) * 3 + c]; },
                        [&](std::uint32_t i, float v) { alongGreen[((b * m + i) * m + j) * 3 + c] = v; });
    float* out = block.get();
    for (std::size_t i = 0; i < m; ++i)
        for (std::size_t j = 0; j < m; ++j)
            for (int c = 0; c < 3; ++c)
                red.Run([&](std::uint32_t k) { return alongGreen[((k * m + i) * m + j) * 3 + c]; },
                        [&](std::uint32_t l, float v) { out[((l * m + i) * m + j) * 4 + c] = v; });
    for (std::size_t e = 0; e < m * m * m; ++e) out[4 * e + 3] = 1.0f;
    Adopt(std::move(block), count, true);
    return true;
}

bool CKvLut::UpsampleToPowerOfTwo(std::uint32_t limit) {
    if ((m_size & (m_size - 1)) == 0) return true;
    std::uint32_t p = 1;
    while (p < m_size) p <<= 1;
    return Resample(std::min(p, limit));
}

std::unique_ptr<CKvLut> CKvLut::ExtractCurves(std::uint32_t minimumSize) const {
    if (!m_is3D || m_size == 0) return nullptr;
    const std::uint32_t m = std::max(m_size, minimumSize);
    auto curves = std::make_unique<CKvLut>();
    if (!curves->Resize(m, false)) return nullptr;
    float step[3];
    for (int c = 0; c < 3; ++c) step[c] = m > 1 ? (m_domainMax[c] - m_domainMin[c]) / float(m - 1) : 0.0f;
    for (std::uint32_t i = 0; i < m; ++i) {
        float* e = curves->GetEntry(i);
        for (int c = 0; c < 3; ++c) {
            float rgb[3] = {m_domainMin[0], m_domainMin[1], m_domainMin[2]};
            rgb[c] = m_domainMin[c] + float(i) * step[c];
            Apply(rgb);
            e[c] = rgb[c];
        }
        e[3] = 1.0f;
    }
    curves->SetDomain(m_domainMin, m_domainMax);
    return curves;
}
