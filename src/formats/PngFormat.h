#pragma once

#include "formats/ImageFileFormat.h"

/// PNG through libpng: every colour type and depth, interlaced or not. 16-bit files stay 16 bits, all others
/// become 8 bits; palettes and transparency chunks become RGB or RGBA, grey with alpha becomes RGBA.
///
/// Writes grey, RGB and RGBA at 8 or 16 bits. Writer options (docs/formats.md): "BitDepth" (0: 8 bits for an
/// 8-bit picture, else 16; or 8, 16) and "CompressionLevel" (0 to 9, default 6).
class CKvPngFormat final : public CKvImageFileFormat {
public:
    [[nodiscard]] CKvString GetName() const override { return CKvString("PNG"); }
    [[nodiscard]] CKvString GetExtension() const override { return CKvString(".png"); }
    [[nodiscard]] std::unique_ptr<CKvImageFileFormat> NewInstance() const override {
        return std::make_unique<CKvPngFormat>(*this);
    }
    [[nodiscard]] bool Probe(std::span<const std::uint8_t> bytes, std::string_view path) const override;
    /// Its smallest file: the signature, the header chunk and the end chunk: libpng finds a missing picture itself.
    [[nodiscard]] std::uint64_t MinimumFileBytes() const override { return 45; }
    [[nodiscard]] std::unique_ptr<CKvStillImage> Read(std::span<const std::uint8_t> bytes,
                                                      const CKvString& path) const override;

    [[nodiscard]] bool CanWrite() const override { return true; }
    [[nodiscard]] bool CanWriteFrame(const CKvStillImage& image) const override;
    [[nodiscard]] CKvString GetOptionsMarkup() const override;
    [[nodiscard]] bool Encode(std::vector<std::uint8_t>& out, const CKvStillImage& image, const IKvSettings* options,
                              CKvString& error) const override;
};
