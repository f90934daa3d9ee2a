#pragma once

#include "formats/ImageFileFormat.h"

/// Compuserve GIF through giflib, read only: the first picture of the file on its logical screen, as 8-bit
/// RGB, or RGBA when the picture has a transparent colour (the screen outside the picture is then transparent
/// too, else of the background colour). Interlaced pictures are put back in line order.
class CKvGifFormat final : public CKvImageFileFormat {
public:
    [[nodiscard]] CKvString GetName() const override { return CKvString("Compuserve GIF"); }
    [[nodiscard]] CKvString GetExtension() const override { return CKvString(".gif"); }
    [[nodiscard]] std::unique_ptr<CKvImageFileFormat> NewInstance() const override {
        return std::make_unique<CKvGifFormat>(*this);
    }
    [[nodiscard]] bool Probe(std::span<const std::uint8_t> bytes, std::string_view path) const override;
    /// Its smallest file: the header, the screen descriptor and the trailer.
    [[nodiscard]] std::uint64_t MinimumFileBytes() const override { return 14; }
    [[nodiscard]] std::unique_ptr<CKvStillImage> Read(std::span<const std::uint8_t> bytes,
                                                      const CKvString& path) const override;
};
