#pragma once

#include <functional>

#include "formats/DpxHeader.h"
#include "formats/ImageFileFormat.h"
#include "formats/SamplePacking.h"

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

    /// Float-depth reads of RGB and RGBA files in the top-down orientation, without the picture between.
    [[nodiscard]] std::unique_ptr<CKvImageBuffer> ReadBuffer(std::span<const std::uint8_t> bytes, const CKvString& path,
                                                             EDepthKind depth) const override;

    /// Thumbnail and proxy reads: grey, RGB and RGBA files of 8 to 16 bits with square pixels in the top-down
    /// orientation, shrunk line by line as they unpack.
    [[nodiscard]] std::unique_ptr<CKvImageBuffer> ReadReduced(std::span<const std::uint8_t> bytes,
                                                              const CKvString& path, EDepthKind depth,
                                                              const CKvScaleSpec& size) const override;

private:
    /// Where and how the first element's samples lie; checked against the file's size.
    struct Layout {
        std::uint32_t channels = 0, bits = 0;
        ESamplePacking packing{};
        std::uint64_t width = 0, height = 0;  // of the picture
        std::uint64_t lineSamples = 0;        // of a stored line
        std::uint64_t stride = 0;             // bytes from one stored line to the next
        const std::uint8_t* data = nullptr;   // the first stored line
    };
    /// Throws the reader's error for a layout that is not read or a file too short for it.
    [[nodiscard]] Layout LayOut(const CKvDpxHeader& header, std::span<const std::uint8_t> bytes,
                                const CKvString& path) const;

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
        /// The picture's rows, top first, where they may be read in any order and from any thread: the file's
        /// own line order then takes them without `visitLines`. Null otherwise.
        const std::uint8_t* const* rows = nullptr;
    };
    [[nodiscard]] bool EncodeSource(std::vector<std::uint8_t>& out, const Source& image, const IKvSettings* options,
                                    CKvString& error) const;
};
