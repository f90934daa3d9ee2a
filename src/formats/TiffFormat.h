#pragma once

#include "formats/ImageFileFormat.h"

/// TIFF through libtiff. Grey, grey with alpha, RGB and RGBA of 8 and 16-bit unsigned samples and of 16 and 32-bit
/// floats in strips or tiles, in one plane or several, with any compression the library reads, keep their depth
/// (16 bits stay 16 bits, floats stay floats: 32-bit ones as floats, 16-bit ones as halves). Anything else that the
/// library can turn into RGBA (palettes, YCbCr, CMYK, other depths) is read through it at 8 bits.
///
/// Writes grey, RGB and RGBA at 8 or 16 bits or as 32-bit floats. Writer options (docs/formats.md): "BitDepth" (0:
/// 8 bits for a picture of up to 8 bits, 16 for deeper integers, 32-bit float for half and float pictures; or 8,
/// 16, 32) and "Compression" (0 none, 1 LZW, 2 Deflate, 3 PackBits; default 1).
class CKvTiffFormat final : public CKvImageFileFormat {
public:
    [[nodiscard]] CKvString GetName() const override { return CKvString("TIFF"); }
    [[nodiscard]] CKvString GetExtension() const override { return CKvString(".tif"); }
    [[nodiscard]] std::unique_ptr<CKvImageFileFormat> NewInstance() const override {
        return std::make_unique<CKvTiffFormat>(*this);
    }
    [[nodiscard]] bool Probe(std::span<const std::uint8_t> bytes, std::string_view path) const override;
    [[nodiscard]] std::unique_ptr<CKvStillImage> Read(std::span<const std::uint8_t> bytes,
                                                      const CKvString& path) const override;

    [[nodiscard]] bool CanWrite() const override { return true; }
    [[nodiscard]] bool CanWriteFrame(const CKvStillImage& image) const override;
    [[nodiscard]] bool TakesFloatSamples() const override { return true; }
    [[nodiscard]] CKvString GetOptionsMarkup() const override;
    [[nodiscard]] bool Encode(std::vector<std::uint8_t>& out, const CKvStillImage& image, const IKvSettings* options,
                              CKvString& error) const override;
};
