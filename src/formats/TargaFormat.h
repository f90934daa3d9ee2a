#pragma once

#include "formats/ImageFileFormat.h"

/// Truevision Targa: colour-mapped, true-colour and grey pictures, uncompressed or run-length, of 8, 15, 16, 24
/// and 32 bits, in any of the four corner origins. Files carry no signature, so the probe checks that every
/// header field is one the format defines (and prefers the version 2 footer when there is one). Writes 8-bit
/// grey, RGB and RGBA, top line first, with the version 2 footer.
///
/// Writer options: "Compress" (run-length packets; default off) and "Alpha" (default on).
class CKvTargaFormat final : public CKvImageFileFormat {
public:
    [[nodiscard]] CKvString GetName() const override { return CKvString("Truevision Targa"); }
    [[nodiscard]] CKvString GetExtension() const override { return CKvString(".tga"); }
    [[nodiscard]] std::unique_ptr<CKvImageFileFormat> NewInstance() const override {
        return std::make_unique<CKvTargaFormat>(*this);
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
