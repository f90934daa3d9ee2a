#pragma once

#include <functional>

#include "formats/DpxHeader.h"
#include "formats/ImageFileFormat.h"

/// SMPTE DPX: 8, 10, 12 and 16 bits, either byte order, grey, RGB, RGBA and ABGR, filled (methods A and B) and
/// packed lines, all eight orientations; the first image element is the picture. Writes grey, RGB and RGBA.
///
/// Writer options (keys in docs/formats.md): "BitDepth" 8, 10 (default), 12 or 16; "ByteOrder" "BigEndian"
/// (default) or "LittleEndian"; "Packing" "A" (default) or "B"; "Orientation" 0 to 7 (default 0); "Alpha"
/// (default on: an alpha channel is written when the picture has one); "Transfer" and "Colorimetric" codes
/// (default 2, linear); "TimeCode" "hh:mm:ss:ff" (default: the picture's Src.TimeCode); "Creator". A picture
/// whose "Internal.CopyDPXHeaderFrom" names a DPX file takes that file's texts, source, film and television
/// information (its time code among them, unless "TimeCode" is given); the pixel layout stays the writer's.
class CKvDpxFormat final : public CKvImageFileFormat {
public:
    [[nodiscard]] CKvString GetName() const override { return CKvString("SMPTE DPX"); }
    [[nodiscard]] CKvString GetExtension() const override { return CKvString(".dpx"); }
    [[nodiscard]] std::unique_ptr<CKvImageFileFormat> NewInstance() const override {
        return std::make_unique<CKvDpxFormat>(*this);
    }
    [[nodiscard]] bool Probe(std::span<const std::uint8_t> bytes, std::string_view path) const override;
    [[nodiscard]] std::unique_ptr<CKvStillImage> Read(std::span<const std::uint8_t> bytes,
                                                      const CKvString& path) const override;

    [[nodiscard]] bool CanWrite() const override { return true; }
    [[nodiscard]] bool CanWriteFrame(const CKvStillImage& image) const override;
    [[nodiscard]] CKvString GetOptionsMarkup() const override;
    [[nodiscard]] bool Encode(std::vector<std::uint8_t>& out, const CKvStillImage& image, const IKvSettings* options,
                              CKvString& error) const override;

    /// Packs an unflipped 16-bit RGB or RGBA buffer (the render's frames) row by row, without a picture between.
    [[nodiscard]] EDirectWrite WriteBuffer(CKvByteSink& sink, const CKvImageBuffer& buffer, const IKvSettings* options,
                                           CKvString& error) const override;

    /// Decodes the pixels that `header` describes (already parsed from `bytes`).
    [[nodiscard]] std::unique_ptr<CKvStillImage> Decode(const CKvDpxHeader& header, std::span<const std::uint8_t> bytes,
                                                        const CKvString& path) const;

private:
    using LineVisitor = std::function<void(std::uint32_t, const std::uint16_t*)>;
    /// What the writer needs of a frame: its size, samples and the properties that reach the header.
    struct Source {
        std::uint32_t width, height;
        std::uint32_t channels;        // 1, 3 or 4
        std::uint32_t storedChannels;  // samples to a pixel in the lines that `visitLines` hands over
        std::uint32_t bitDepth;
        bool bgr;  // stored in BGR order
        double pixelAspect;
        CKvString copyHeaderFrom;
        CKvString timeCode;
        bool hasTimeCode;
        /// Calls the visitor with each stored line of the given orientation and its samples.
        std::function<void(std::uint32_t orientation, const LineVisitor&)> visitLines;
    };
    [[nodiscard]] bool EncodeSource(std::vector<std::uint8_t>& out, const Source& image, const IKvSettings* options,
                                    CKvString& error) const;
};
