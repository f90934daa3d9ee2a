#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "core/PooledAllocator.h"
#include "core/String.h"

// Left uninitialised: readers write every sample. From the pool, so that a render's pictures reuse pages.
using CKvSampleArray = std::vector<std::uint16_t, KvDefaultInitAllocator<std::uint16_t>>;

/// A picture as a still-image reader hands it over, before it is imported into an image buffer: integer
/// samples at the file's own bit depth, channel-interleaved (grey; R G B; R G B A), the top line first. The
/// readers fill the "Src." properties that the file holds, in the order the file holds them.
///
/// Samples are 16-bit whatever the depth: a 10-bit sample is 0..1023, an 8-bit one 0..255. Floating-point
/// pictures (OpenEXR) hold IEEE 754 half floats as their bits in the same 16-bit array, or 32-bit floats in an
/// array of their own; `SampleType` says which.
enum class EStillSampleType { Integer, Half, Float };

class CKvStillImage {
public:
    CKvStillImage() = default;

    /// Sizes the sample array for width × height × channels, its samples not yet set; false (and nothing allocated)
    /// when the product exceeds `kMaxSamples` or is 0. Sizes come from file headers and are multiplied in 64 bits.
    [[nodiscard]] bool Allocate(std::uint32_t width, std::uint32_t height, std::uint32_t channels,
                                std::uint32_t bitDepth);

    /// Sizes a picture of 32-bit float samples (`FloatRow`); false as `Allocate`.
    [[nodiscard]] bool AllocateFloat(std::uint32_t width, std::uint32_t height, std::uint32_t channels);
    /// Marks integer samples as the bits of half floats (bit depth 16), or back.
    void SetSampleType(EStillSampleType type) { m_sampleType = type; }
    [[nodiscard]] EStillSampleType SampleType() const { return m_sampleType; }
    [[nodiscard]] float* FloatRow(std::uint32_t line) { return m_floats.data() + line * RowSamples(); }
    [[nodiscard]] const float* FloatRow(std::uint32_t line) const { return m_floats.data() + line * RowSamples(); }

    [[nodiscard]] std::uint32_t Width() const { return m_width; }
    [[nodiscard]] std::uint32_t Height() const { return m_height; }
    [[nodiscard]] std::uint32_t Channels() const { return m_channels; }
    [[nodiscard]] std::uint32_t BitDepth() const { return m_bitDepth; }
    [[nodiscard]] bool HasAlpha() const { return m_channels == 4; }
    /// Samples in one line: width × channels.
    [[nodiscard]] std::size_t RowSamples() const { return std::size_t{m_width} * m_channels; }
    [[nodiscard]] std::uint16_t* Row(std::uint32_t line) { return m_samples.data() + line * RowSamples(); }
    [[nodiscard]] const std::uint16_t* Row(std::uint32_t line) const { return m_samples.data() + line * RowSamples(); }
    [[nodiscard]] const CKvSampleArray& Samples() const { return m_samples; }
    [[nodiscard]] CKvSampleArray& Samples() { return m_samples; }

    /// Width over height of one pixel; 1 when the file says nothing.
    [[nodiscard]] double PixelAspect() const { return m_pixelAspect; }
    void SetPixelAspect(double aspect) { m_pixelAspect = aspect; }

    /// Sets a property, replacing one of the same name (compared without regard to case).
    void SetProperty(std::string_view name, const CKvString& value);
    /// The value, or null when the property is absent. Names are compared without regard to case.
    [[nodiscard]] const CKvString* FindProperty(std::string_view name) const;
    [[nodiscard]] const std::vector<std::pair<CKvString, CKvString>>& Properties() const { return m_properties; }

    /// The largest picture a reader accepts: 2^28 samples (e.g. 16384 × 16384 RGBA), 512 MiB of samples.
    static constexpr std::uint64_t kMaxSamples = std::uint64_t{1} << 28;

private:
    std::uint32_t m_width = 0;
    std::uint32_t m_height = 0;
    std::uint32_t m_channels = 0;
    std::uint32_t m_bitDepth = 0;
    CKvSampleArray m_samples;
    std::vector<float, KvDefaultInitAllocator<float>> m_floats;
    EStillSampleType m_sampleType = EStillSampleType::Integer;
    double m_pixelAspect = 1.0;
    std::vector<std::pair<CKvString, CKvString>> m_properties;
};
