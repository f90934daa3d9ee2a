#pragma once

#include "formats/ImageFileFormat.h"

/// Kodak Cineon: one or three channels of 8, 10 or 16 bits, pixel-interleaved, in either byte order; 10-bit
/// samples filled three to a 32-bit word (packing 5); all eight orientations. Writes RGB as 10-bit, filled, big endian,
/// with the film information from the picture's "Src." properties.
class CKvCineonFormat final : public CKvImageFileFormat {
public:
    static constexpr std::uint32_t kMagic = 0x802A5FD7u;

    [[nodiscard]] CKvString GetName() const override { return CKvString("Kodak Cineon"); }
    [[nodiscard]] CKvString GetExtension() const override { return CKvString(".cin"); }
    [[nodiscard]] std::unique_ptr<CKvImageFileFormat> NewInstance() const override {
        return std::make_unique<CKvCineonFormat>(*this);
    }
    [[nodiscard]] bool Probe(std::span<const std::uint8_t> bytes, std::string_view path) const override;
    [[nodiscard]] std::unique_ptr<CKvStillImage> Read(std::span<const std::uint8_t> bytes,
                                                      const CKvString& path) const override;

    [[nodiscard]] bool CanWrite() const override { return true; }
    [[nodiscard]] bool CanWriteFrame(const CKvStillImage& image) const override;
    [[nodiscard]] bool Encode(std::vector<std::uint8_t>& out, const CKvStillImage& image, const IKvSettings* options,
                              CKvString& error) const override;
};
