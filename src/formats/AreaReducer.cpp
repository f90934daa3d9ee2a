#include "formats/AreaReducer.h"

#include <algorithm>

#include "formats/AreaKernels.h"

CKvAreaReducer::CKvAreaReducer(std::uint32_t width, std::uint32_t height, std::uint32_t channels,
                               std::uint32_t outWidth, std::uint32_t outHeight)
    : m_width(width),
      m_height(height),
      m_channels(channels),
      m_outWidth(std::clamp(outWidth, 1u, width)),
      m_outHeight(std::clamp(outHeight, 1u, height)),
      m_outStride(std::size_t{m_outWidth} * channels),
      m_current(std::size_t{width} * channels),
      m_next(std::size_t{width} * channels),
      m_output(m_outStride * m_outHeight) {
    m_columns.reserve(width);
    for (std::uint32_t x = 0; x < width; ++x) m_columns.push_back(ShareOf(x, width, m_outWidth));
}

CKvAreaReducer::SShare CKvAreaReducer::ShareOf(std::uint32_t i, std::uint32_t count, std::uint32_t outCount) {
    // On a grid of count × outCount units, source position i spans [i × outCount, (i + 1) × outCount) and output
    // position o spans [o × count, (o + 1) × count); an output position is never shorter than a source one.
    const std::uint64_t from = std::uint64_t{i} * outCount, to = from + outCount;
    const auto index = static_cast<std::uint32_t>(from / count);
    const std::uint64_t boundary = std::uint64_t{index + 1} * count;
    const std::uint64_t first = std::min(to, boundary) - from;
    return {index, static_cast<float>(first), static_cast<float>(outCount - first)};
}

void CKvAreaReducer::AddLine(const std::uint16_t* samples) {
    if (m_line >= m_height) return;
    const SShare share = ShareOf(m_line++, m_height, m_outHeight);
    if (share.index != m_row) {
        FinishRow(m_row);
        m_current.swap(m_next);
        std::fill(m_next.begin(), m_next.end(), 0.0f);
        m_row = share.index;
    }
    AccumulateWeighted(samples, share.first, m_current.data(), m_current.size());
    if (share.rest > 0) AccumulateWeighted(samples, share.rest, m_next.data(), m_next.size());
    if (m_line == m_height) FinishRow(m_row);
}

void CKvAreaReducer::FinishRow(std::uint32_t y) {
    if (y >= m_outHeight) return;
    float* out = m_output.data() + std::size_t{y} * m_outStride;
    const float* line = m_current.data();
    for (std::uint32_t x = 0; x < m_width; ++x, line += m_channels) {
        const SShare& share = m_columns[x];
        float* first = out + std::size_t{share.index} * m_channels;
        for (std::uint32_t c = 0; c < m_channels; ++c) first[c] += share.first * line[c];
        if (share.rest > 0) {
            float* rest = first + m_channels;
            for (std::uint32_t c = 0; c < m_channels; ++c) rest[c] += share.rest * line[c];
        }
    }
    // Every output sample gathered width × height units of weight.
    const float scale = 1.0f / (static_cast<float>(m_width) * static_cast<float>(m_height));
    for (std::size_t i = 0; i < m_outStride; ++i) out[i] *= scale;
}
