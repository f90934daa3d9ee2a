#pragma once

#include <cstdint>

class CKvFrameBuffer;

/// The channel views of the display, by the mode number that menus and settings store (0 … 38).
enum class EChannelView : std::int32_t {
    Normal = 0,
    Red = 1,
    Green = 2,
    Blue = 3,
    RedOnly = 4,
    GreenOnly = 5,
    BlueOnly = 6,
    RedHidden = 7,
    GreenHidden = 8,
    BlueHidden = 9,
    Alpha = 10,
    AlphaOverlay = 11,
    InvertedAlphaOverlay = 12,
    HsvHue = 13,
    HsvSaturation = 14,
    HsvValue = 15,
    HlsHue = 16,
    HlsLightness = 17,
    HlsSaturation = 18,
    X = 19,
    Y = 20,
    Z = 21,
    LabL = 22,
    LabA = 23,
    LabB = 24,
    YuvY = 25,
    YuvU = 26,
    YuvV = 27,
    YuvInvalid = 28,
    YiqY = 29,
    YiqI = 30,
    YiqQ = 31,
    YiqInvalid = 32,
    HsvComposite = 33,
    HlsComposite = 34,
    XyzComposite = 35,
    LabComposite = 36,
    YuvComposite = 37,
    YiqComposite = 38,
};

inline constexpr std::int32_t kChannelViewCount = 39;

/// The view of an 8-bit frame (3 or 4 bytes a pixel, bytes 0, 1, 2 read as red, green, blue) in `destination`,
/// which is allocated with the source's size and row order. Returns the source itself for the alpha views of a
/// frame without alpha and when the destination cannot be allocated; else the destination.
[[nodiscard]] CKvFrameBuffer& ConvertChannelView(std::int32_t mode, CKvFrameBuffer& source,
                                                 CKvFrameBuffer& destination);

/// Converts `height` rows of `width` pixels; bytes 0, 1, 2 of each destination pixel get the view (byte 3 only in
/// mode 0, which copies whole rows). Saturations at their full value show as 255. Modes above 38 do nothing.
void ConvertChannelViewRows(std::int32_t mode, std::uint32_t width, std::uint32_t height, std::int64_t sourceStride,
                            std::int64_t destinationStride, std::uint32_t bytesPerPixel, const std::uint8_t* source,
                            std::uint8_t* destination);
