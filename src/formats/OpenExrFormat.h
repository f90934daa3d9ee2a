#pragma once

#include "formats/ImageFileFormat.h"

/// OpenEXR through the OpenEXR library, in the calling thread: scan-line and tiled files, half, float and
/// unsigned-int channels R, G, B, A or Y, every compression the library reads. Half channels stay half and the
/// others become float; nothing is rounded on the way. The picture is the display window; pixels of the data
/// window outside it are cut, and display pixels that the data window leaves out are 0.
///
/// Writes grey, RGB and RGBA as scan lines with one of the eight compressions none, RLE, ZIPS, ZIP, PIZ,
/// PXR24, B44 and B44A. Writer options (docs/formats.md): "Compression" (0 to 7 in that order, default 3,
/// ZIP) and "PixelType" (0: half, except float for a float picture; 1: half; 2: float).
class CKvOpenExrFormat final : public CKvImageFileFormat {
public:
    [[nodiscard]] CKvString GetName() const override { return CKvString("OpenEXR"); }
    [[nodiscard]] CKvString GetExtension() const override { return CKvString(".exr"); }
    [[nodiscard]] std::unique_ptr<CKvImageFileFormat> NewInstance() const override {
        return std::make_unique<CKvOpenExrFormat>(*this);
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
