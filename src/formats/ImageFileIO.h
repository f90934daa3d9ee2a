#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "core/SharedBuffer.h"
#include "core/String.h"
#include "formats/ImageFileFormat.h"
#include "imaging/ImageBuffer.h"
#include "imaging/RenderQuality.h"

/// The process-wide registry of still-image formats, in a fixed order (the order of the table in
/// FormatTable.cpp): reading probes them in that order, and menus list them so. Built on first use and
/// never changed afterwards, so any thread may use it.
class CKvImageFileIO {
public:
    /// Files below this size are refused unless a format whose smallest file is smaller (PNG, GIF, JPEG: well
    /// compressed pictures can take a few hundred bytes) accepts them.
    static constexpr std::uint64_t kMinimumFileBytes = CKvImageFileFormat::kDefaultMinimumFileBytes;
    /// Files above this size are refused before they are read into memory.
    static constexpr std::uint64_t kMaximumFileBytes = std::uint64_t{4} << 30;

    [[nodiscard]] static CKvImageFileIO& Instance();

    [[nodiscard]] std::uint32_t GetCount() const { return static_cast<std::uint32_t>(m_formats.size()); }
    /// The format at `index` in registry order; null past the end.
    [[nodiscard]] const CKvImageFileFormat* GetFormat(std::uint32_t index) const;
    /// The format whose display name equals `name`, letter case ignored, after surrounding white space and a
    /// trailing word "Converter" are removed; null when none.
    [[nodiscard]] const CKvImageFileFormat* FindByName(std::string_view name) const;
    /// The first format that accepts the bytes and whose smallest file they reach; null when none does.
    [[nodiscard]] const CKvImageFileFormat* Probe(std::span<const std::uint8_t> bytes, std::string_view path) const;

    /// Decodes a file held in memory with the first format that accepts it and sets "Src.FileFormat" (the
    /// format's display name), "Src.FileName" and "Src.FilePath". Throws `CKvError`, naming the file, when it is
    /// below 512 bytes and of no format that has smaller files, of a format that is not read (the message names that
    /// format), of no known format, or when its format finds it truncated or garbled.
    [[nodiscard]] std::unique_ptr<CKvStillImage> Read(std::span<const std::uint8_t> bytes, const CKvString& path) const;
    /// Reads the file at `path` and decodes it as `Read` does; also sets "Src.FileModified".
    [[nodiscard]] std::unique_ptr<CKvStillImage> ReadFile(const CKvString& path) const;

    /// `Read` into an image buffer for a request of `quality`, the properties as its metadata, for a file held
    /// in a shared buffer: the depth the quality asks for (`ImportStill`: 8-bit RGBA for the 8-bit and default
    /// depths, else the file's own); a quality with a size lets the format shrink the picture as it decodes
    /// (`ReadReduced`), and the cache's resample then has nothing or little left to do. `nonRgbAllowed` lets a raw YUV
    /// file keep its Y, Cb and Cr samples. Throws as `Read`; null only when memory for the buffer runs out.
    [[nodiscard]] std::unique_ptr<CKvImageBuffer> Read(const CKvSharedBuffer& file, const CKvString& path,
                                                       const CKvRenderQuality& quality, bool nonRgbAllowed) const;

    /// Writes the frame with `format`: into `sink` when given, else to `path` (a failed file write leaves no
    /// file). The format reads its options by name from `options` (null: every option at its default). False,
    /// with the reason in `error`, when the write fails.
    [[nodiscard]] static bool WriteFrame(const CKvImageFileFormat& format, const CKvString& path,
                                         const IKvSettings* options, const CKvStillImage& frame, CKvString& error,
                                         CKvByteSink* sink);
    /// The same for an image buffer (`kvbridge::FromImageBuffer`).
    [[nodiscard]] static bool WriteFrame(const CKvImageFileFormat& format, const CKvString& path,
                                         const IKvSettings* options, const CKvImageBuffer& frame, CKvString& error,
                                         CKvByteSink* sink);

private:
    CKvImageFileIO();

    std::vector<std::unique_ptr<CKvImageFileFormat>> m_formats;
};

/// The registry's table: one object of every format in registry order. Formats read through outside
/// libraries are added here beside ours.
[[nodiscard]] std::vector<std::unique_ptr<CKvImageFileFormat>> MakeRegisteredFormats();

/// The name of a format whose files are recognised but not read ("SGI RGB", "Softimage PIC", ...), or empty.
[[nodiscard]] std::string_view RecogniseUnreadFormat(std::span<const std::uint8_t> bytes, std::string_view path);
