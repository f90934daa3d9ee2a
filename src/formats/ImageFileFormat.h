#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "core/ByteSink.h"
#include "core/String.h"
#include "formats/FormatOptions.h"
#include "formats/StillImage.h"
#include "imaging/FrameBuffer.h"
#include "imaging/ImageBuffer.h"
#include "imaging/RenderQuality.h"

/// How a format took a frame offered straight from an image buffer's rows.
enum class EDirectWrite { NotTaken, Written, Failed };

/// One still-image file format: probe, read, options markup and write. The registry (`CKvImageFileIO`) holds
/// one object of each; a caller may also make one on the stack for a single write. Objects hold no state
/// between calls, so one object serves every thread.
class CKvImageFileFormat {
public:
    virtual ~CKvImageFileFormat() = default;

    /// The display name that menus and profiles show ("SMPTE DPX").
    [[nodiscard]] virtual CKvString GetName() const = 0;
    /// The default file extension, with its dot (".dpx").
    [[nodiscard]] virtual CKvString GetExtension() const = 0;
    /// A new object of the same format with the same settings (a loader keeps a private one).
    [[nodiscard]] virtual std::unique_ptr<CKvImageFileFormat> NewInstance() const = 0;

    /// Whether the file is one of this format, judged by its content. `bytes` is the whole file; `path` is
    /// only for formats whose files carry no signature (raw YUV).
    [[nodiscard]] virtual bool Probe(std::span<const std::uint8_t> bytes, std::string_view path) const = 0;
    /// The smallest file the registry lets this format probe. Uncompressed headers need 512 bytes; a compressed
    /// format whose signature is certain sets the size of its smallest complete file instead.
    [[nodiscard]] virtual std::uint64_t MinimumFileBytes() const { return kDefaultMinimumFileBytes; }
    static constexpr std::uint64_t kDefaultMinimumFileBytes = 512;
    /// Decodes the whole file. Throws `CKvError`, naming `path` and the reason, for a file that is truncated,
    /// garbled or beyond the reader's limits; never returns a half-read picture.
    [[nodiscard]] virtual std::unique_ptr<CKvStillImage> Read(std::span<const std::uint8_t> bytes,
                                                              const CKvString& path) const = 0;

    /// Decodes the whole file straight into the image buffer that `ImportStill` would make of `Read`'s picture
    /// for `depth`, with the same samples and properties. Null when the format has no such path for this file
    /// (the caller then reads the picture); throws as `Read`.
    [[nodiscard]] virtual std::unique_ptr<CKvImageBuffer> ReadBuffer(std::span<const std::uint8_t> bytes,
                                                                     const CKvString& path, EDepthKind depth) const {
        return nullptr;
    }

    /// Decodes the file straight to the size that `size` makes of the picture, each pixel the area average of the
    /// file's pixels under it, into the image buffer that `ImportStill` would make for `depth`; the buffer's full
    /// size (`fullWidth`, `fullHeight`) is the file's. Null when the format has no such path for this file or the
    /// picture does not shrink to at most half on both sides (the caller then reads the whole picture); throws as
    /// `Read`.
    [[nodiscard]] virtual std::unique_ptr<CKvImageBuffer> ReadReduced(std::span<const std::uint8_t> bytes,
                                                                      const CKvString& path, EDepthKind depth,
                                                                      const CKvScaleSpec& size) const {
        return nullptr;
    }

    /// Whether this format has a writer at all.
    [[nodiscard]] virtual bool CanWrite() const { return false; }
    /// Whether the writer takes this picture (its channels and depth) with these options.
    [[nodiscard]] virtual bool CanWrite(const CKvString& path, const CKvStillImage& image,
                                        const IKvSettings* options) const {
        return CanWrite() && CanWriteFrame(image) &&
               (image.SampleType() == EStillSampleType::Integer || TakesFloatSamples());
    }
    /// Whether the writer takes half and float samples as they are (OpenEXR); other writers get integers.
    [[nodiscard]] virtual bool TakesFloatSamples() const { return false; }
    /// Whether the writer can put this picture into a byte sink.
    [[nodiscard]] virtual bool CanWriteFrame(const CKvStillImage& image) const { return false; }
    /// The writer's options as options markup, one control per key; empty when it has none.
    [[nodiscard]] virtual CKvString GetOptionsMarkup() const { return {}; }
    /// Writes the encoded file into the sink. Options may be null: every option then takes its default. False,
    /// with the reason in `error`, when the picture cannot be written or the sink takes fewer bytes.
    [[nodiscard]] virtual bool Write(CKvByteSink& sink, const CKvStillImage& image, const IKvSettings* options,
                                     CKvString& error) const;
    /// Appends the encoded file to `out`; as `Write` otherwise.
    [[nodiscard]] virtual bool Encode(std::vector<std::uint8_t>& out, const CKvStillImage& image,
                                      const IKvSettings* options, CKvString& error) const;

    /// Writes the frame straight from the buffer's rows into the sink, with the bytes that `Write` gives for the
    /// picture that `kvbridge::FromImageBuffer` makes of it, and without making that picture. `NotTaken` when the
    /// format has no such path for this buffer and these options (the caller then goes through the picture);
    /// `Failed` with the reason in `error`.
    [[nodiscard]] virtual EDirectWrite WriteBuffer(CKvByteSink& sink, const CKvImageBuffer& buffer,
                                                   const IKvSettings* options, CKvString& error) const {
        return EDirectWrite::NotTaken;
    }

    /// Writes the picture to `path`: refused when `CanWrite` refuses; the file is replaced safely (a temporary
    /// file beside it, synced and renamed), so a failed write leaves no file behind and no old file damaged.
    [[nodiscard]] bool WriteFile(const CKvString& path, const CKvStillImage& image, const IKvSettings* options,
                                 CKvString& error) const;

    /// The same for a frame buffer (an image buffer, or a raster image seen through one), converted by rows.
    [[nodiscard]] bool WriteFile(const CKvString& path, CKvFrameBuffer& frame, const IKvSettings* options,
                                 CKvString& error) const;

protected:
    /// Runs `encode` on the sink's own memory when it lends it, else on a vector whose bytes then go to the sink.
    [[nodiscard]] bool EncodeInto(CKvByteSink& sink, const std::function<bool(std::vector<std::uint8_t>&)>& encode,
                                  CKvString& error) const;
    /// Throws the reader's error: "Cannot read <path> as <format name>: <reason>".
    [[noreturn]] void Fail(const CKvString& path, std::string_view reason) const;
    /// A picture of the given size, or the reader's error when the size is 0 or beyond the reader's limits.
    [[nodiscard]] std::unique_ptr<CKvStillImage> NewImage(const CKvString& path, std::uint64_t width,
                                                          std::uint64_t height, std::uint32_t channels,
                                                          std::uint32_t bitDepth) const;
};
