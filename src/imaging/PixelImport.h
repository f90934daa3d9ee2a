#pragma once

#include <array>
#include <cstdint>

#include "imaging/PlanarFormat.h"

/// Source row layouts that decoders hand to `CKvPlanarImage::ImportPixels`. The numbers are the ones decoders
/// pass. Packed 10- and 12-bit words are read as little-endian 32-bit words; `swapBytes` serves big-endian
/// files (DPX and Cineon written most significant byte first).
enum class EImportKind : std::int32_t {
    ImageLayout = 0,           ///< the image's own layout
    OneSample = 1,             ///< one sample per pixel, into a plane
    ThreeSamples = 2,          ///< three samples per pixel (RGB, BGR), the fourth position filled
    FourSamples = 3,           ///< four samples per pixel
    Chroma422Pairs = 4,        ///< Cb Y Cr Y: (chroma, luma) per pixel, chroma alternating
    Rgba8ToHls = 5,            ///< 8-bit RGBA into the fixed hue, lightness, saturation model, as float
    ChromaPlaneHalfWidth = 6,  ///< 8-bit chroma plane of half width
    ChromaPlaneHalfSize = 7,   ///< 8-bit chroma plane of half width and half height; odd rows cleared
    Words16 = 8,               ///< 16-bit samples of a grey or raw image (types 4 to 11)
    Packed12Words = 9,         ///< 12-bit, packed from the low bit of 32-bit words (DPX packed)
    Packed12Msb = 10,          ///< 12-bit, two samples in three bytes, high bits first
    Packed12Lsb = 11,          ///< 12-bit, two samples in three bytes, low bits first
    Packed10Msb = 12,          ///< 10-bit, four samples in five bytes, high bits first
    Packed10Lsb = 13,          ///< 10-bit, four samples in five bytes, low bits first
    GreyAlpha10Msb = 14,       ///< 10-bit grey and alpha per pixel, high bits first
    GreyAlpha10Lsb = 15,
    AlphaGrey10Msb = 16,  ///< 10-bit alpha and grey per pixel
    AlphaGrey10Lsb = 17,
    Rgba10Msb = 18,  ///< 10-bit RGBA, forty bits per pixel, high bits first
    Rgba10Lsb = 19,
    CbYCrA10Msb = 20,  ///< as 18 with the first two channels exchanged, into luma/chroma 4:4:4
    CbYCrA10Lsb = 21,
    YCbCrA422Msb = 22,  ///< 10-bit Y Cb Cr A per pixel, chroma taken from the even pixels
    YCbCrA422Lsb = 23,
    YCrCbA422Msb = 24,          ///< as 22 with the two chroma samples exchanged
    Packed422Msb = 25,          ///< 10-bit Cb Y Cr Y, packed high bits first
    V210 = 26,                  ///< six pixels in four 32-bit words, samples from the low bit
    V210Swapped = 27,           ///< as 26 with every word stored most significant byte first
    Chroma422Words = 28,        ///< one 32-bit word per pixel: chroma in bits 31-22, luma in 21-12
    YCbCr10Words = 29,          ///< three 10-bit samples in a 32-bit word, from bit 31 (DPX method A)
    Rgb10Words = 30,            ///< the same for RGB
    Rgba10WordsA = 31,          ///< 10-bit RGBA stream, three samples a word, from bit 31 (method A)
    Rgba10WordsB = 32,          ///< the same, from bit 29 (method B)
    Grey10WordsA = 33,          ///< 10-bit grey stream, three samples a word, method A
    Grey10WordsB = 34,          ///< method B
    Packed12MsbTo16 = 35,       ///< as 10, delivered as 16-bit samples
    Packed12WordsSwapped = 36,  ///< as 9 with every word stored most significant byte first
    YCbCrA422MsbAlias = 37,     ///< as 22
};

/// A decoder's description of its source rows, read by `CKvPlanarImage::ImportPixels`.
struct CKvPixelImportSpec {
    EImportKind kind = EImportKind::ImageLayout;
    /// The sample type of the source samples; None: the image's own (or the kind's).
    EPlanarSample sourceSampleType = EPlanarSample::None;
    /// The source is in the other byte order.
    bool swapBytes = false;
    /// Optional table through which every sample is mapped (indexed by the sample value, or by the bits of a
    /// half); its results are of `tableSampleType`.
    const std::uint16_t* lookupTable = nullptr;
    /// Arrangement of the source pixels; 0 means 1 (or the kind's fixed layout).
    std::uint32_t sourceArrangement = 0;
    /// For planar images: the channel mask of the plane to fill; 0 for interleaved and one-channel images (and
    /// the chroma position for the chroma-plane kinds of interleaved images).
    std::uint32_t channelMask = 0;
    /// First source row; null when `rowPointers` is given.
    const std::uint8_t* data = nullptr;
    std::uint32_t rowBytes = 0;
    /// 0 none; 2 raw mosaic gains: even rows by the pair (scale 0, scale 1), odd rows by (scale 2, scale 3);
    /// any other value: one scale per sample position. Scaled samples become float.
    std::int32_t scaleMode = 0;
    /// Work on half the width (two fields side by side become one).
    bool halfWidth = false;
    /// One source row per image row; null for none.
    const std::uint8_t* const* rowPointers = nullptr;
    /// Unit of the byte swap: 2, 4 or 5 (64-bit); 0 chooses by sample size and kind.
    std::int32_t swapWidth = 0;
    EPlanarSample tableSampleType = EPlanarSample::None;
    std::uint32_t firstRow = 0;
    /// Limited to height − 1; 0xFFFFFFFF for all rows.
    std::uint32_t lastRow = 0xFFFFFFFFu;
    std::array<float, 4> scales{1.0f, 1.0f, 1.0f, 1.0f};
};

/// Bytes of one source row of `width` pixels in the kind's layout (rounded up to the kind's granule); 0 for an
/// unknown kind. `sampleBytes` is the size of a source sample for the kinds of plain samples.
[[nodiscard]] std::uint64_t RowBytesForKind(EImportKind kind, std::uint32_t width, std::uint32_t sampleBytes);
