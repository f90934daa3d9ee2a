#include "formats/BmpFormat.h"

#include <array>
#include <bit>
#include <string>

#include "formats/ByteOrder.h"
#include "formats/PropertyText.h"
#include "formats/SamplePacking.h"
#include "imaging/ImageBuffer.h"
#include "imaging/PlanarImage.h"

namespace {

constexpr std::uint32_t kFileHeaderBytes = 14;
/// The compressions of the information header.
enum : std::uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kJpeg = 4, kPng = 5, kAlphaBitFields = 6 };

/// One colour channel's mask: where it sits and how to widen it to 8 bits.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    int bits = 0;
    [[nodiscard]] std::uint16_t Get(std::uint32_t pixel) const {
        if (bits == 0) return 0;
        const std::uint32_t v = (pixel & mask) >> shift;
        const std::uint32_t max = (1u << bits) - 1;
        return static_cast<std::uint16_t>((v * 255 * 2 + max) / (2 * max));
    }
};

Channel MakeChannel(std::uint32_t mask) {
    Channel c;
    c.mask = mask;
    if (mask == 0) return c;
    c.shift = std::countr_zero(mask);
    c.bits = std::min(16, std::popcount(mask >> c.shift));
    return c;
}

/// What the headers say of the pixels.
struct Layout {
    std::int64_t width = 0, height = 0;
    std::uint32_t bpp = 0, compression = kRgb, colours = 0;
    bool core = false;     // the 12-byte OS/2 header, with 3-byte palette entries
    bool topDown = false;  // the first stored line is the top one
    bool bitFields = false, indexed = false, rle = false;
    std::uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
    std::uint64_t pixelOffset = 0, paletteAt = 0, stride = 0;
};

/// Reads the file and information headers into `layout`; the reason when they are broken or describe pixels that
/// are not read, else empty.
std::string ReadLayout(const CKvByteView& view, std::uint64_t fileBytes, Layout& layout) {
    layout.pixelOffset = view.U32(10, false);
    const std::uint32_t headerSize = view.U32(kFileHeaderBytes, false);
    const std::uint64_t h0 = kFileHeaderBytes;
    if (!view.Has(h0, headerSize)) return "the file is truncated inside its header";

    layout.core = headerSize == 12;
    if (layout.core) {
        layout.width = view.U16(h0 + 4, false);
        layout.height = static_cast<std::int16_t>(view.U16(h0 + 6, false));
        layout.bpp = view.U16(h0 + 10, false);
    } else {
        layout.width = static_cast<std::int32_t>(view.U32(h0 + 4, false));
        layout.height = static_cast<std::int32_t>(view.U32(h0 + 8, false));
        layout.bpp = view.U16(h0 + 14, false);
        layout.compression = headerSize >= 20 ? view.U32(h0 + 16, false) : kRgb;
        layout.colours = headerSize >= 36 ? view.U32(h0 + 32, false) : 0;
    }
    layout.topDown = layout.height < 0;
    if (layout.topDown) layout.height = -layout.height;
    if (layout.width <= 0 || layout.height <= 0)
        return "its size is " + std::to_string(layout.width) + " x " + std::to_string(layout.height);

    // Bit-field masks follow a 40-byte header, or sit inside the larger ones.
    const std::uint32_t compression = layout.compression, bpp = layout.bpp;
    layout.bitFields = compression == kBitFields || compression == kAlphaBitFields;
    layout.paletteAt = h0 + headerSize;
    if (layout.bitFields && headerSize == 40) {
        const std::uint32_t count = compression == kAlphaBitFields ? 4 : 3;
        if (!view.Has(layout.paletteAt, 4 * count)) return "the file is truncated inside its colour masks";
        for (std::uint32_t i = 0; i < count; ++i) layout.masks[i] = view.U32(layout.paletteAt + 4 * i, false);
        layout.paletteAt += 4 * count;
    } else if (headerSize >= 52) {
        for (std::uint32_t i = 0; i < 3; ++i) layout.masks[i] = view.U32(h0 + 40 + 4 * i, false);
        if (headerSize >= 56) layout.masks[3] = view.U32(h0 + 52, false);
    }

    layout.indexed = bpp == 1 || bpp == 4 || bpp == 8;
    if (!layout.indexed && bpp != 16 && bpp != 24 && bpp != 32) return std::to_string(bpp) + "-bit pixels are not read";
    if ((compression == kRle8 && bpp != 8) || (compression == kRle4 && bpp != 4) ||
        (layout.bitFields && bpp != 16 && bpp != 32) || compression > kAlphaBitFields || compression == kJpeg ||
        compression == kPng) {
        return "compression " + std::to_string(compression) + " with " + std::to_string(bpp) +
               "-bit pixels is not read";
    }
    layout.rle = compression == kRle8 || compression == kRle4;
    layout.stride = (static_cast<std::uint64_t>(layout.width) * bpp + 31) / 32 * 4;
    return {};
}

/// The reason when the file holds fewer pixel bytes than the layout needs, else empty.
std::string CheckPixelBytes(const CKvByteView& view, std::uint64_t fileBytes, const Layout& layout) {
    if (layout.pixelOffset >= fileBytes) return "its pixels would begin beyond the end of the file";
    const std::uint64_t pixelBytes = layout.stride * static_cast<std::uint64_t>(layout.height);
    if (!layout.rle && !view.Has(layout.pixelOffset, pixelBytes)) {
        return "the file is truncated: its pixels need " + std::to_string(layout.pixelOffset + pixelBytes) +
               " bytes, it holds " + std::to_string(fileBytes);
    }
    // Run-length files describe big pictures in few bytes, but not arbitrarily big ones: a line end of 2 bytes
    // stands for a whole line of up to 8192 pixels. A file that claims more than 4096 pixels a byte is refused
    // before anything is allocated (a fuzzed 6 KB file once asked for 67 million pixels).
    constexpr std::uint64_t kRlePixelsPerByte = 4096;
    if (layout.rle && static_cast<std::uint64_t>(layout.width) * static_cast<std::uint64_t>(layout.height) >
                          (fileBytes - layout.pixelOffset + 4) * kRlePixelsPerByte) {
        return "the file is truncated: too few run-length bytes for " + std::to_string(layout.width) + " x " +
               std::to_string(layout.height) + " pixels";
    }
    return {};
}

using Palette = std::array<std::array<std::uint8_t, 3>, 256>;

/// Reads the palette of an indexed picture into `palette` (entries past the file's stay black); the reason when
/// the file ends inside it, else empty.
std::string ReadPalette(const CKvByteView& view, const Layout& layout, Palette& palette) {
    const std::uint32_t entries =
        layout.colours == 0 || layout.colours > (1u << layout.bpp) ? (1u << layout.bpp) : layout.colours;
    const std::uint32_t entryBytes = layout.core ? 3 : 4;
    if (!view.Has(layout.paletteAt, std::uint64_t{entries} * entryBytes))
        return "the file is truncated inside its palette";
    for (std::uint32_t i = 0; i < entries; ++i) {
        const std::uint64_t at = layout.paletteAt + std::uint64_t{i} * entryBytes;
        palette[i] = {view.U8(at + 2), view.U8(at + 1), view.U8(at)};
    }
    return {};
}

/// Decodes run-length lines into `indices` (w x h, stored line order): runs of one index, escapes for line end
/// (0), picture end (1), a move (2) and a literal run (3 and more). Pixels left out stay index 0. The reason when
/// the file ends inside them, else empty.
std::string DecodeRunLength(const CKvByteView& view, const Layout& layout, std::uint32_t w, std::uint32_t h,
                            std::vector<std::uint8_t>& indices) {
    indices.assign(std::size_t{w} * h, 0);
    std::uint64_t at = layout.pixelOffset;
    std::uint32_t x = 0, y = 0;
    const bool four = layout.compression == kRle4;
    auto put = [&](std::uint8_t index) {
        if (x < w && y < h) indices[std::size_t{y} * w + x] = index;
        ++x;
    };
    constexpr const char* kTruncated = "the file is truncated inside its run-length pixels";
    while (y < h) {
        if (!view.Has(at, 2)) return kTruncated;
        const std::uint8_t count = view.U8(at), value = view.U8(at + 1);
        at += 2;
        if (count > 0) {
            for (std::uint32_t i = 0; i < count; ++i) put(four ? (i & 1 ? value & 0xF : value >> 4) : value);
        } else if (value == 0) {
            x = 0, ++y;
        } else if (value == 1) {
            break;
        } else if (value == 2) {
            if (!view.Has(at, 2)) return kTruncated;
            x += view.U8(at), y += view.U8(at + 1);
            at += 2;
        } else {
            const std::uint64_t literalBytes = four ? (value + 1) / 2 : value;
            if (!view.Has(at, literalBytes)) return kTruncated;
            for (std::uint32_t i = 0; i < value; ++i) {
                const std::uint8_t b = view.U8(at + (four ? i / 2 : i));
                put(four ? (i & 1 ? b & 0xF : b >> 4) : b);
            }
            at += (literalBytes + 1) / 2 * 2;
        }
    }
    return {};
}

/// The channels of 16- and 32-bit pixels.
struct PixelChannels {
    Channel red, green, blue, alpha;
    bool hasAlpha = false;
};

/// The masks of 16- and 32-bit pixels, the defaults where the file gives none; 32-bit pixels without masks
/// carry alpha in their fourth byte when any pixel sets it.
PixelChannels ChannelsOf(const Layout& layout, std::span<const std::uint8_t> bytes) {
    PixelChannels channels;
    if (layout.bpp != 16 && layout.bpp != 32) return channels;
    std::uint32_t masks[4] = {layout.masks[0], layout.masks[1], layout.masks[2], layout.masks[3]};
    if (!layout.bitFields) {
        if (layout.bpp == 16) {
            masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
        } else {
            masks[0] = 0x00FF0000, masks[1] = 0x0000FF00, masks[2] = 0x000000FF;
        }
    }
    channels.red = MakeChannel(masks[0]), channels.green = MakeChannel(masks[1]);
    channels.blue = MakeChannel(masks[2]), channels.alpha = MakeChannel(masks[3]);
    channels.hasAlpha = channels.alpha.bits > 0;
    if (layout.bpp == 32 && !layout.bitFields && masks[3] == 0) {
        const std::uint64_t end = layout.pixelOffset + layout.stride * static_cast<std::uint64_t>(layout.height);
        for (std::uint64_t i = layout.pixelOffset + 3; i < end; i += 4) {
            if (bytes[i] != 0) {
                channels.alpha = MakeChannel(0xFF000000u);
                channels.hasAlpha = true;
                break;
            }
        }
    }
    return channels;
}

/// Unpacks one stored line of uncompressed pixels into 8-bit samples.
void UnpackLine(const Layout& layout, const Palette& palette, const PixelChannels& pixels, const std::uint8_t* in,
                std::uint32_t w, std::uint32_t channels, std::uint16_t* row) {
    const std::uint32_t bpp = layout.bpp;
    if (layout.indexed) {
        const std::uint32_t perByte = 8 / bpp;
        const std::uint32_t mask = (1u << bpp) - 1;
        for (std::uint32_t i = 0; i < w; ++i) {
            const std::uint32_t index = in[i / perByte] >> (8 - bpp * (i % perByte + 1)) & mask;
            for (int c = 0; c < 3; ++c) row[3 * i + c] = palette[index][c];
        }
    } else if (bpp == 24) {
        for (std::uint32_t i = 0; i < w; ++i) {
            row[3 * i] = in[3 * i + 2], row[3 * i + 1] = in[3 * i + 1], row[3 * i + 2] = in[3 * i];
        }
    } else {
        const std::uint32_t pixelBytes = bpp / 8;
        for (std::uint32_t i = 0; i < w; ++i) {
            const std::uint32_t pixel =
                pixelBytes == 2 ? kvbytes::LoadU16(in + 2 * i, false) : kvbytes::LoadU32(in + 4 * i, false);
            std::uint16_t* out = row + std::size_t{i} * channels;
            out[0] = pixels.red.Get(pixel), out[1] = pixels.green.Get(pixel), out[2] = pixels.blue.Get(pixel);
            if (pixels.hasAlpha) out[3] = pixels.alpha.Get(pixel);
        }
    }
}

}  // namespace

bool CKvBmpFormat::Probe(std::span<const std::uint8_t> bytes, std::string_view path) const {
    if (bytes.size() < kFileHeaderBytes + 12 || bytes[0] != 'B' || bytes[1] != 'M') return false;
    const std::uint32_t headerSize = kvbytes::LoadU32(bytes.data() + kFileHeaderBytes, false);
    return headerSize == 12 || headerSize == 16 || headerSize == 40 || headerSize == 52 || headerSize == 56 ||
           headerSize == 64 || headerSize == 108 || headerSize == 124;
}

std::unique_ptr<CKvStillImage> CKvBmpFormat::Read(std::span<const std::uint8_t> bytes, const CKvString& path) const {
    const CKvByteView view(bytes);
    if (!Probe(bytes, path.View())) Fail(path, "it is not a Windows Bitmap");
    Layout layout;
    if (std::string reason = ReadLayout(view, bytes.size(), layout); !reason.empty()) Fail(path, reason);
    Palette palette{};
    if (layout.indexed) {
        if (std::string reason = ReadPalette(view, layout, palette); !reason.empty()) Fail(path, reason);
    }
    if (std::string reason = CheckPixelBytes(view, bytes.size(), layout); !reason.empty()) Fail(path, reason);
    const PixelChannels pixels = ChannelsOf(layout, bytes);

    auto image = NewImage(path, static_cast<std::uint64_t>(layout.width), static_cast<std::uint64_t>(layout.height),
                          pixels.hasAlpha ? 4 : 3, 8);
    const std::uint32_t w = image->Width(), h = image->Height();
    const std::uint32_t channels = image->Channels();
    auto rowOf = [&](std::uint32_t storedLine) { return image->Row(layout.topDown ? storedLine : h - 1 - storedLine); };

    if (layout.rle) {
        std::vector<std::uint8_t> indices;
        if (std::string reason = DecodeRunLength(view, layout, w, h, indices); !reason.empty()) Fail(path, reason);
        for (std::uint32_t line = 0; line < h; ++line) {
            std::uint16_t* row = rowOf(line);
            const std::uint8_t* in = indices.data() + std::size_t{line} * w;
            for (std::uint32_t i = 0; i < w; ++i) {
                for (int c = 0; c < 3; ++c) row[3 * i + c] = palette[in[i]][c];
            }
        }
    } else {
        for (std::uint32_t line = 0; line < h; ++line)
            UnpackLine(layout, palette, pixels, bytes.data() + layout.pixelOffset + line * layout.stride, w, channels,
                       rowOf(line));
    }
    kvproperty::SetPictureProperties(*image);
    return image;
}

bool CKvBmpFormat::CanWriteFrame(const CKvStillImage& image) const {
    const std::uint32_t c = image.Channels();
    return (c == 1 || c == 3 || c == 4) && image.BitDepth() >= 1 && image.BitDepth() <= 16 && image.Width() > 0 &&
           image.Width() <= 0x7FFFFFFF && image.Height() > 0 && image.Height() <= 0x7FFFFFFF;
}

CKvString CKvBmpFormat::GetOptionsMarkup() const {
    return CKvString("<CHECKBOX name=\"Alpha\" default=\"1\" label=\"Write the alpha channel\"><br>");
}

bool CKvBmpFormat::Encode(std::vector<std::uint8_t>& out, const CKvStillImage& image, const IKvSettings* options,
                          CKvString& error) const {
    if (!CanWriteFrame(image)) {
        error = CKvString("Windows Bitmap takes grey, RGB or RGBA pictures");
        return false;
    }
    const bool alpha = image.HasAlpha() && kvoptions::GetBool(options, "Alpha", true);
    const std::uint32_t bpp = alpha ? 32 : 24;
    const std::uint64_t stride = (std::uint64_t{image.Width()} * bpp + 31) / 32 * 4;
    const std::uint64_t pixelBytes = stride * image.Height();
    const std::uint64_t offset = kFileHeaderBytes + 40;
    if (offset + pixelBytes > 0xFFFFFFFFu) {
        error = CKvString("the picture is too large for a Windows Bitmap");
        return false;
    }
    const std::size_t start = out.size();
    out.resize(start + offset + pixelBytes, 0);
    std::uint8_t* p = out.data() + start;
    p[0] = 'B', p[1] = 'M';
    kvbytes::StoreU32(p + 2, static_cast<std::uint32_t>(offset + pixelBytes), false);
    kvbytes::StoreU32(p + 10, static_cast<std::uint32_t>(offset), false);
    std::uint8_t* h = p + kFileHeaderBytes;
    kvbytes::StoreU32(h, 40, false);
    kvbytes::StoreU32(h + 4, image.Width(), false);
    kvbytes::StoreU32(h + 8, image.Height(), false);  // positive: bottom line first
    kvbytes::StoreU16(h + 12, 1, false);
    kvbytes::StoreU16(h + 14, static_cast<std::uint16_t>(bpp), false);
    kvbytes::StoreU32(h + 20, static_cast<std::uint32_t>(pixelBytes), false);
    kvbytes::StoreU32(h + 24, 2835, false);  // 72 dots per inch
    kvbytes::StoreU32(h + 28, 2835, false);

    const std::uint32_t channels = image.Channels();
    std::vector<std::uint16_t> scratch(image.RowSamples());
    for (std::uint32_t line = 0; line < image.Height(); ++line) {
        std::copy_n(image.Row(image.Height() - 1 - line), scratch.size(), scratch.data());
        kvpacking::Rescale(scratch.data(), scratch.size(), image.BitDepth(), 8);
        std::uint8_t* row = p + offset + line * stride;
        for (std::uint32_t x = 0; x < image.Width(); ++x) {
            const std::uint16_t* in = scratch.data() + std::size_t{x} * channels;
            std::uint8_t* o = row + std::size_t{x} * (bpp / 8);
            const bool grey = channels == 1;
            o[0] = static_cast<std::uint8_t>(in[grey ? 0 : 2]);
            o[1] = static_cast<std::uint8_t>(in[grey ? 0 : 1]);
            o[2] = static_cast<std::uint8_t>(in[0]);
            if (alpha) o[3] = static_cast<std::uint8_t>(in[3]);
        }
    }
    return true;
}

bool SaveAsBitmap(const CKvPlanarImage& image, const CKvString& path) {
    if (image.GetState() != CKvPlanarImage::EState::Planes) return false;
    // The clone shares the planes; interleaving gives it planes of its own.
    std::unique_ptr<CKvPlanarImage> copy = image.Clone(CKvPlanarImage::ECloneMode::SharePlanes);
    if (!copy || (copy->IsPlanar() && !copy->SetPlanar(false))) return false;
    std::unique_ptr<CKvImageBuffer> frame = copy->ToFrameBuffer(false);
    if (!frame) return false;
    CKvString error;
    return CKvBmpFormat().WriteFile(path, *frame, nullptr, error);
}
