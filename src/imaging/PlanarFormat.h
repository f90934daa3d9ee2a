#pragma once

#include <array>
#include <cstdint>

#include "imaging/PixelFormat.h"

class CKvSharedBuffer;

/// Sample types of planar images. 5 to 11 are 16-bit containers holding 15 down to 9 significant bits in
/// their low bits.
enum class EPlanarSample : std::int32_t {
    None = 0,
    UInt8 = 1,
    Float = 2,
    Half = 3,
    UInt16 = 4,
    Bits15 = 5,
    Bits14 = 6,
    Bits13 = 7,
    Bits12 = 8,
    Bits11 = 9,
    Bits10 = 10,
    Bits9 = 11,
};

/// Colour models of planar images; 6 to 10 are the three-channel counterparts of 1 to 5.
enum class EColourModel : std::int32_t {
    None = 0,
    Rgba = 1,
    HlsAlpha = 2,        ///< the fixed hue, lightness, saturation model, with alpha
    Matrix444Alpha = 3,  ///< converted with the image's own matrices (luma/chroma), full chroma, with alpha
    Matrix422Alpha = 4,  ///< chroma at half horizontal resolution
    Matrix420Alpha = 5,  ///< chroma at half horizontal and vertical resolution
    Rgb = 6,
    Hls = 7,
    Matrix444 = 8,
    Matrix422 = 9,
    Matrix420 = 10,
    GreyAlpha = 11,
    Channel16Alpha = 12,
    Grey = 13,  ///< also the raw mosaic of a Bayer sensor
    Channel16 = 14,
    Alpha = 15,
};

/// Channel masks carried by planes.
namespace channelmask {
inline constexpr std::uint32_t kRed = 1, kGreen = 2, kBlue = 4;
inline constexpr std::uint32_t kHue = 8, kLightness = 16, kSaturation = 32;
inline constexpr std::uint32_t kLuma = 64, kChromaBlue = 128, kChromaRed = 256;
inline constexpr std::uint32_t kGrey = 512, kAlpha = 1024;
}  // namespace channelmask

/// Channel arrangements: which model channel each of the four sample positions of an interleaved pixel holds.
namespace arrangement {
inline constexpr std::uint32_t kRgba = 1;     ///< 0123
inline constexpr std::uint32_t kBgra = 6;     ///< 2103
inline constexpr std::uint32_t kRgb = 25;     ///< 012
inline constexpr std::uint32_t kBgr = 30;     ///< 210
inline constexpr std::uint32_t kSingle = 33;  ///< 0
inline constexpr std::uint8_t kUnused = 255;
}  // namespace arrangement

[[nodiscard]] std::uint32_t BytesPerSample(EPlanarSample type);
/// 255 for 8 bits, 0xFFFFF >> type for the 16-bit types, 0 for float and half.
[[nodiscard]] std::uint32_t SampleMaxValue(EPlanarSample type);
[[nodiscard]] EPixelPrecision PrecisionFromPlanarSampleType(EPlanarSample type);
[[nodiscard]] EPlanarSample PlanarSampleTypeFromPrecision(EPixelPrecision precision);
/// 4, 3, 2 or 1.
[[nodiscard]] std::uint32_t ChannelCountOfModel(EColourModel model);
/// The mask of channel `channel` (0 to 3) of the model; 0 beyond its channels.
[[nodiscard]] std::uint32_t ChannelMaskOf(EColourModel model, std::uint32_t channel);

/// Unpacks an arrangement into the channel of each position (255 unused); returns the used positions, 0 for
/// an unknown code.
std::uint32_t ChannelArrangementOrder(std::uint32_t arrangement, std::array<std::uint8_t, 4>& order);
/// The arrangement of these channels (255 beyond `count`); 0 when there is none.
[[nodiscard]] std::uint32_t ArrangementFromOrder(const std::array<std::uint8_t, 4>& order, std::uint32_t count);
/// The arrangement of `count` channels that keeps the relative order of `arrangement`'s.
[[nodiscard]] std::uint32_t ArrangementWithChannels(std::uint32_t arrangement, std::uint32_t count);
/// The gather order that reorders pixels stored in `from` into `to`, as an arrangement; 0 when the channel
/// counts differ.
[[nodiscard]] std::uint32_t ArrangementSwizzle(std::uint32_t from, std::uint32_t to);
[[nodiscard]] bool IsValidArrangement(EColourModel model, std::uint32_t arrangement);
/// The model an image gets when it moves between planar and interleaved storage; None for none.
[[nodiscard]] EColourModel InterleavedModel(EColourModel model);

/// The largest side of a planar image, and the largest total of its planes.
inline constexpr std::uint32_t kMaxPlanarSide = 1048574;
inline constexpr std::uint64_t kMaxPlanarBytes = 0x800000000ull;

/// Row bytes rounded up to 64 (128 for float samples).
[[nodiscard]] std::uint32_t PlaneLineStride(std::uint32_t width, EPlanarSample type, bool planar);
/// height × stride; 0 when a side is above the limit or the size above 32 GiB.
[[nodiscard]] std::uint64_t PlanarImageSize(std::uint32_t width, std::uint32_t height, EPlanarSample type, bool planar,
                                            std::uint32_t* stride = nullptr);
/// Whether the block can serve as a plane of that geometry: the stride matches, enough bytes follow the data
/// pointer and that pointer is 32-byte aligned.
[[nodiscard]] bool PlanarImageFitsBuffer(const CKvSharedBuffer& buffer, std::uint32_t width, std::uint32_t height,
                                         std::uint32_t stride, EPlanarSample type, bool planar);
