#pragma once

#include "formats/ImageFileFormat.h"

class CKvPlanarImage;

/// Windows Bitmap: 1, 4 and 8-bit palettes (uncompressed and run-length), 16, 24 and 32 bits with or without
/// bit-field masks, bottom-up and top-down, the OS/2 and Windows headers. 32-bit pixels without masks carry
/// alpha when any of their fourth bytes is not 0. Writes 8-bit RGB as 24 bits and RGBA as 32 bits.
///
/// Writer option: "Alpha" (default on: an alpha channel is written when the picture has one).
class CKvBmpFormat final : public CKvImageFileFormat {
public:
    [[nodiscard]] CKvString GetName() const override { return CKvString("Windows Bitmap"); }
    [[nodiscard]] CKvString GetExtension() const override { return CKvString(".bmp"); }
    [[nodiscard]] std::unique_ptr<CKvImageFileFormat> NewInstance() const override {
        return std::make_unique<CKvBmpFormat>(*this);
    }
    [[nodiscard]] bool Probe(std::span<const std::uint8_t> bytes, std::string_view path) const override;
    [[nodiscard]] std::unique_ptr<CKvStillImage> Read(std::span<const std::uint8_t> bytes,
                                                      const CKvString& path) const override;

    [[nodiscard]] bool CanWrite() const override { return true; }
    [[nodiscard]] bool CanWriteFrame(const CKvStillImage& image) const override;
    [[nodiscard]] CKvString GetOptionsMarkup() const override;
    [[nodiscard]] bool Encode(std::vector<std::uint8_t>& out, const CKvStillImage& image, const IKvSettings* options,
                              CKvString& error) const override;
};

/// Writes a planar image as a Windows bitmap file, for looking at a decoder's planes: a planar image is first
/// cloned and interleaved, the image itself stays as it is. False when it has no planes, its layout has no image
/// buffer form, or the write fails.
[[nodiscard]] bool SaveAsBitmap(const CKvPlanarImage& image, const CKvString& path);
