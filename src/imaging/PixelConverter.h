#pragma once

#include <span>

#include "imaging/PixelFormat.h"

class CKvImageBuffer;

/// Converts the lines of one image buffer into another of the same size. Converters are stateless and listed
/// in one fixed table (`PixelConverters`); the first whose `CanConvert` accepts a pair of formats does the work.
class CKvPixelConverter {
public:
    virtual ~CKvPixelConverter() = default;

    /// True when the target's lines are not longer than the source's, not much shorter (at least the source's
    /// divided by 1.3), the row orders agree and `CanConvert` accepts.
    [[nodiscard]] virtual bool CanConvertInPlace(const CKvPixelFormat& source, const CKvPixelFormat& target,
                                                 std::uint32_t width) const;
    [[nodiscard]] virtual bool CanConvert(const CKvPixelFormat& source, const CKvPixelFormat& target) const = 0;
    /// Writes every line of `target` from `source`; both have the same width and height. The lines are taken in
    /// memory order, so a target that lies over the source's own block (in-place conversion) is safe as long as
    /// its lines are not longer.
    [[nodiscard]] virtual bool Convert(const CKvImageBuffer& source, CKvImageBuffer& target) const = 0;

    /// `Convert` when `CanConvert` accepts the two formats; false otherwise.
    [[nodiscard]] bool ConvertIfAccepted(const CKvImageBuffer& source, CKvImageBuffer& target) const;
    /// Converts `buffer` into `format` over its own block (grown when needed). False unless
    /// `CanConvertInPlace` accepts.
    [[nodiscard]] bool ConvertBufferInPlace(CKvImageBuffer& buffer, const CKvPixelFormat& format) const;
};

/// Between the precisions of RGB and RGBA pixels; integer targets are rounded to nearest.
class CKvPrecisionConverter final : public CKvPixelConverter {
public:
    [[nodiscard]] bool CanConvert(const CKvPixelFormat& source, const CKvPixelFormat& target) const override;
    [[nodiscard]] bool Convert(const CKvImageBuffer& source, CKvImageBuffer& target) const override;
};

/// Little-endian 16-bit Intensity to 8-bit Intensity: the high byte of every sample.
class CKvIntensity16To8Converter final : public CKvPixelConverter {
public:
    [[nodiscard]] bool CanConvert(const CKvPixelFormat& source, const CKvPixelFormat& target) const override;
    [[nodiscard]] bool Convert(const CKvImageBuffer& source, CKvImageBuffer& target) const override;
};

/// Anything between RGB and RGBA formats, or between Intensity formats: line copies, channel and byte swaps
/// when only the order differs, otherwise every line through float RGBA.
class CKvGeneralPixelConverter final : public CKvPixelConverter {
public:
    [[nodiscard]] bool CanConvert(const CKvPixelFormat& source, const CKvPixelFormat& target) const override;
    [[nodiscard]] bool Convert(const CKvImageBuffer& source, CKvImageBuffer& target) const override;
};

/// The converters in the order they are tried. Fixed for the life of the process.
[[nodiscard]] std::span<const CKvPixelConverter* const> PixelConverters();
/// The first converter that accepts the pair (in place: that can work in place), or null.
[[nodiscard]] const CKvPixelConverter* FindPixelConverter(const CKvPixelFormat& source, const CKvPixelFormat& target);
[[nodiscard]] const CKvPixelConverter* FindInPlaceConverter(const CKvPixelFormat& source, const CKvPixelFormat& target,
                                                            std::uint32_t width);
