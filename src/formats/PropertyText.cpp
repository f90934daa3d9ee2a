#include "formats/PropertyText.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace kvproperty {

void SetText(CKvStillImage& image, std::string_view name, std::string_view text) {
    if (!text.empty()) image.SetProperty(name, CKvString(text));
}

void SetNumber(CKvStillImage& image, std::string_view name, std::uint32_t value) {
    if (value != 0xFFFFFFFFu) image.SetProperty(name, CKvString(std::to_string(value)));
}

void SetReal(CKvStillImage& image, std::string_view name, double value) {
    if (!std::isfinite(value)) return;
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    image.SetProperty(name, CKvString(text));
}

void SetUserBits(CKvStillImage& image, std::uint32_t userBits) {
    if (userBits == 0xFFFFFFFFu) return;
    char hex[16];
    std::snprintf(hex, sizeof hex, "%08X", userBits);
    std::string binary(32, '0');
    for (int i = 0; i < 32; ++i) {
        if (userBits >> (31 - i) & 1) binary[i] = '1';
    }
    image.SetProperty("Src.UserBitsHex", CKvString(hex));
    image.SetProperty("Src.UserBitsDecimal", CKvString(std::to_string(userBits)));
    image.SetProperty("Src.UserBitsBinary", CKvString(binary));
}

void SetPictureProperties(CKvStillImage& image) {
    SetPictureProperties(image, image.Width(), image.Height(), image.BitDepth());
}

void SetPictureProperties(CKvStillImage& image, std::uint64_t width, std::uint64_t height, std::uint32_t bitDepth) {
    image.SetProperty("Src.Width", CKvString(std::to_string(width)));
    image.SetProperty("Src.Height", CKvString(std::to_string(height)));
    image.SetProperty("Src.BitDepth", CKvString(std::to_string(bitDepth)));
    SetReal(image, "Src.AspectRatio", image.PixelAspect());
}

}  // namespace kvproperty
