#pragma once

#include "formats/ImageFileFormat.h"

/// JPEG through libjpeg(-turbo): baseline and progressive, grey, YCbCr, RGB, CMYK and YCCK files, decoded with
/// the library's defaults (accurate integer transform, smooth upsampling) to 8-bit grey or RGB. A file whose
/// data end early or are corrupt is refused, not shown half grey.
///
/// Writes grey and RGB (alpha is dropped) at 8 bits. Writer option (docs/formats.md): "IntegerQuality" (1 to
/// 100, default 90).
class CKvJpegFormat final : public CKvImageFileFormat {
public:
    [[nodiscard]] CKvString GetName() const override { return CKvString("JPEG"); }
    [[nodiscard]] CKvString GetExtension() const override { return CKvString(".jpg"); }
    [[nodiscard]] std::unique_ptr<CKvImageFileFormat> NewInstance() const override {
        return std::make_unique<CKvJpegFormat>(*this);
    }
    [[nodiscard]] bool Probe(std::span<const std::uint8_t> bytes, std::string_view path) const override;
    /// Its smallest file: the start and end markers: libjpeg finds what is missing between them.
    [[nodiscard]] std::uint64_t MinimumFileBytes() const override { return 4; }
    [[nodiscard]] std::unique_ptr<CKvStillImage> Read(std::span<const std::uint8_t> bytes,
                                                      const CKvString& path) const override;

    [[nodiscard]] bool CanWrite() const override { return true; }
    [[nodiscard]] bool CanWriteFrame(const CKvStillImage& image) const override;
    [[nodiscard]] CKvString GetOptionsMarkup() const override;
    [[nodiscard]] bool Encode(std::vector<std::uint8_t>& out, const CKvStillImage& image, const IKvSettings* options,
                              CKvString& error) const override;
};
