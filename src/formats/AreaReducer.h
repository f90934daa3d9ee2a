#pragma once

#include <cstdint>
#include <vector>

/// Shrinks a picture line by line while it is decoded, so that a small picture of a large frame needs neither the
/// frame in memory nor a resample after it. Each output sample is the area average of the source samples under
/// its pixel, every source sample weighted by the share of the output pixel it covers: the filter with which the
/// cache's resampler shrinks. The weights are exact (integer shares of the source × output grid).
///
/// Memory: two source-wide lines of floats and the output. One decoder thread uses a reducer.
class CKvAreaReducer {
public:
    /// `outWidth` and `outHeight` from 1 to the source's sides; `channels` samples to a pixel.
    CKvAreaReducer(std::uint32_t width, std::uint32_t height, std::uint32_t channels, std::uint32_t outWidth,
                   std::uint32_t outHeight);

    /// The next source line from the top: `width` × `channels` samples.
    void AddLine(const std::uint16_t* samples);
    /// Output line `y` in the source's sample units, once every source line is in.
    [[nodiscard]] const float* Row(std::uint32_t y) const { return m_output.data() + std::size_t{y} * m_outStride; }
    [[nodiscard]] std::uint32_t Width() const { return m_outWidth; }
    [[nodiscard]] std::uint32_t Height() const { return m_outHeight; }

private:
    /// Where source position i goes on an axis of `count` positions shrunk to `outCount`: its share `first`
    /// (in units of 1 / outCount of a source position) lies in output `index`, the rest in the next.
    struct SShare {
        std::uint32_t index;
        float first;
        float rest;
    };
    [[nodiscard]] static SShare ShareOf(std::uint32_t i, std::uint32_t count, std::uint32_t outCount);
    /// Folds the accumulated line into output line `y`.
    void FinishRow(std::uint32_t y);

    const std::uint32_t m_width, m_height, m_channels, m_outWidth, m_outHeight;
    const std::size_t m_outStride;
    std::vector<SShare> m_columns;  // per source column
    std::vector<float> m_current;   // source-wide: the lines of output line m_row, weighted
    std::vector<float> m_next;      // the share of the last line that belongs to the line after
    std::vector<float> m_output;
    std::uint32_t m_line = 0;  // source lines added
    std::uint32_t m_row = 0;   // the output line being gathered
};
