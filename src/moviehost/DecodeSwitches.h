#pragma once

#include <cstdint>
#include <vector>

class IKvSettings;

/// A four-character code as it is written, first letter in the highest byte.
constexpr std::uint32_t KvFourCC(const char (&code)[5]) {
    return std::uint32_t(std::uint8_t(code[0])) << 24 | std::uint32_t(std::uint8_t(code[1])) << 16 |
           std::uint32_t(std::uint8_t(code[2])) << 8 | std::uint32_t(std::uint8_t(code[3]));
}

/// The picture formats that a movie's frames can be delivered in. Their codes are the ones the settings name.
enum class EKvMoviePixelCode : std::uint32_t {
    Argb32 = 32,              // 8 bits per channel, delivered as BGRA: what every movie can give
    B64a = KvFourCC("b64a"),  // 16-bit RGBA, delivered as BGRA
    B48r = KvFourCC("b48r"),  // 16-bit RGB
    R4fl = KvFourCC("r4fl"),  // 32-bit float per channel, with alpha
    V210 = KvFourCC("v210"),  // 10-bit Y'CbCr 4:2:2; as RGB one 10-bit word per pixel
    V410 = KvFourCC("v410"),  // 10-bit Y'CbCr 4:4:4; as RGB one 10-bit word per pixel
};

/// A chosen format with the properties of its pictures. `precision` is the pixel format's precision code
/// (0 = 8 bits, 1 = 10 bits, 3 = 16-bit integer, 6 = float).
struct SKvMoviePixelFormat {
    EKvMoviePixelCode code = EKvMoviePixelCode::Argb32;
    std::int32_t precision = 0;
    bool alpha = true;
    bool ycbcr = false;
    bool chroma422 = false;
};

/// What the decoder of a source can produce, in the order it prefers, as our "decompressor" offers it: deep
/// sources offer the deep formats that hold them (4:2:2 first as v210, 4:4:4 as v410, alpha as b64a), 8-bit
/// sources none, so that they arrive as 8-bit BGRA. `depth` is the bits per component of the source and
/// `chromaShift` its horizontal and vertical chroma subsampling (log2).
[[nodiscard]] std::vector<EKvMoviePixelCode> KvOfferedPixelCodes(int depth, bool ycbcr, bool alpha, int chromaShiftX,
                                                                 int chromaShiftY);

/// The first offered format whose switch is on, else 8-bit BGRA. Each switch is read from `settings` only when
/// its format is offered, with get-or-initialise, so a missing key is written back with its default: on for
/// the 16-bit formats, so that deep sources stay deep, off for the 10-bit and float ones.
[[nodiscard]] SKvMoviePixelFormat KvChooseMoviePixelFormat(const std::vector<EKvMoviePixelCode>& offered,
                                                           IKvSettings& settings);

/// The format's properties without any choice.
[[nodiscard]] SKvMoviePixelFormat KvMoviePixelFormatOf(EKvMoviePixelCode code);
