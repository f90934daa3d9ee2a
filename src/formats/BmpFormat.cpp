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
enum : std::uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6 };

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
    const std::uint64_t pixelOffset = view.U32(10, false);
    const std::uint32_t headerSize = view.U32(kFileHeaderBytes, false);
    const std::uint64_t h0 = kFileHeaderBytes;
    if (!view.Has(h0, headerSize)) Fail(path, "the file is truncated inside its header");

    std::int64_t width, height;
    std::uint32_t bpp, compression = kRgb, colours = 0;
    const bool core = headerSize == 12;
    if (core) {
        width = view.U16(h0 + 4, false);
        height = static_cast<std::int16_t>(view.U16(h0 + 6, false));
        bpp = view.U16(h0 + 10, false);
    } else {
        width = static_cast<std::int32_t>(view.U32(h0 + 4, false));
        height = static_cast<std::int32_t>(view.U32(h0 + 8, false));
        bpp = view.U16(h0 + 14, false);
        compression = headerSize >= 20 ? view.U32(h0 + 16, false) : kRgb;
        colours = headerSize >= 36 ? view.U32(h0 + 32, false) : 0;
    }
    const bool topDown = height < 0;
    if (topDown) height = -height;
    if (width <= 0 || height <= 0) Fail(path, "its size is " + std::to_string(width) + " x " + std::to_string(height));

    // Bit-field masks follow a 40-byte header, or sit inside the larger ones.
    std::uint32_t masks[4] = {0, 0, 0, 0};
    const bool bitFields = compression == kBitFields || compression == kAlphaBitFields;
    std::uint64_t paletteAt = h0 + headerSize;
    if (bitFields && headerSize == 40) {
        const std::uint32_t count = compression == kAlphaBitFields ? 4 : 3;
        if (!view.Has(paletteAt, 4 * count)) Fail(path, "the file is truncated inside its colour masks");
        for (std::uint32_t i = 0; i < count; ++i) masks[i] = view.U32(paletteAt + 4 * i, false);
        paletteAt += 4 * count;
    } else if (headerSize >= 52) {
        for (std::uint32_t i = 0; i < 3; ++i) masks[i] = view.U32(h0 + 40 + 4 * i, false);
        if (headerSize >= 56) masks[3] = view.U32(h0 + 52, false);
    }

    const bool indexed = bpp == 1 || bpp == 4 || bpp == 8;
    if (!indexed && bpp != 16 && bpp != 24 && bpp != 32) Fail(path, std::to_string(bpp) + "-bit pixels are not read");
    if ((compression == kRle8 && bpp != 8) || (compression == kRle4 && bpp != 4) ||
        (bitFields && bpp != 16 && bpp != 32) || compression > kAlphaBitFields || compression == 4 ||
        compression == 5) {
        Fail(path,
             "compression " + std::to_string(compression) + " with " + std::to_string(bpp) + "-bit pixels is not read");
    }

    std::array<std::array<std::uint8_t, 3>, 256> palette{};
    if (indexed) {
        const std::uint32_t entries = colours == 0 || colours > (1u << bpp) ? (1u << bpp) : colours;
        const std::uint32_t entryBytes = core ? 3 : 4;
        if (!view.Has(paletteAt, std::uint64_t{entries} * entryBytes))
            Fail(path, "the file is truncated inside its palette");
        for (std::uint32_t i = 0; i < entries; ++i) {
            const std::uint64_t at = paletteAt + std::uint64_t{i} * entryBytes;
            palette[i] = {view.U8(at + 2), view.U8(at + 1), view.U8(at)};
        }
    }

    Channel red, green, blue, alpha;
    bool hasAlpha = false;
    if (bpp == 16 || bpp == 32) {
        if (!bitFields) {
            if (bpp == 16) {
                masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
            } else {
                masks[0] = 0x00FF0000, masks[1] = 0x0000FF00, masks[2] = 0x000000FF;
            }
        }
        red = MakeChannel(masks[0]), green = MakeChannel(masks[1]), blue = MakeChannel(masks[2]);
        alpha = MakeChannel(masks[3]);
        hasAlpha = alpha.bits > 0;
    }

    const std::uint64_t stride = (static_cast<std::uint64_t>(width) * bpp + 31) / 32 * 4;
    if (pixelOffset >= bytes.size()) Fail(path, "its pixels would begin beyond the end of the file");
    const bool rle = compression == kRle8 || compression == kRle4;
    if (!rle && !view.Has(pixelOffset, stride * static_cast<std::uint64_t>(height))) {
        Fail(path, "the file is truncated: its pixels need " + std::to_string(pixelOffset + stride * height) +
                       " bytes, it holds " + std::to_string(bytes.size()));
    }
    // 32-bit pixels without masks: the fourth byte is alpha when any pixel sets it.
    if (bpp == 32 && !bitFields && !(headerSize >= 56 && masks[3] != 0)) {
        for (std::uint64_t i = pixelOffset + 3; i < pixelOffset + stride * height; i += 4) {
            if (bytes[i] != 0) {
                alpha = MakeChannel(0xFF000000u);
                hasAlpha = true;
                break;
            }
        }
    }

    // Run-length files describe big pictures in few bytes, but not arbitrarily big ones: a line end of 2 bytes
    // stands for a whole line of up to 8192 pixels. A file that claims more than 4096 pixels a byte is refused
    // before anything is allocated (a fuzzed 6 KB file once asked for 67 million pixels).
    constexpr std::uint64_t kRlePixelsPerByte = 4096;
    if (rle && static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) >
                   (bytes.size() - pixelOffset + 4) * kRlePixelsPerByte) {
        Fail(path, "the file is truncated: too few run-length bytes for " + std::to_string(width) + " x " +
                       std::to_string(height) + " pixels");
    }
    auto image =
        NewImage(path, static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height), hasAlpha ? 4 : 3, 8);
    const std::uint32_t w = image->Width(), h = image->Height();
    const std::uint32_t channels = image->Channels();
    auto rowOf = [&](std::uint32_t storedLine) { return image->Row(topDown ? storedLine : h - 1 - storedLine); };

    if (rle) {
        // Run-length lines: runs of one index, escapes for line end (0), picture end (1), a move (2) and a
        // literal run (3 and more). Pixels left out stay index 0.
        std::vector<std::uint8_t> indices(std::size_t{w} * h, 0);
        std::uint64_t at = pixelOffset;
        std::uint32_t x = 0, y = 0;
        const bool four = compression == kRle4;
        auto put = [&](std::uint8_t index) {
            if (x < w && y < h) indices[std::size_t{y} * w + x] = index;
            ++x;
        };
        while (y < h) {
            if (!view.Has(at, 2)) Fail(path, "the file is truncated inside its run-length pixels");
            const std::uint8_t count = view.U8(at), value = view.U8(at + 1);
            at += 2;
            if (count > 0) {
                for (std::uint32_t i = 0; i < count; ++i) put(four ? (i & 1 ? value & 0xF : value >> 4) : value);
            } else if (value == 0) {
                x = 0, ++y;
            } else if (value == 1) {
                break;
            } else if (value == 2) {
                if (!view.Has(at, 2)) Fail(path, "the file is truncated inside its run-length pixels");
                x += view.U8(at), y += view.U8(at + 1);
                at += 2;
            } else {
                const std::uint64_t literalBytes = four ? (value + 1) / 2 : value;
                if (!view.Has(at, literalBytes)) Fail(path, "the file is truncated inside its run-length pixels");
                for (std::uint32_t i = 0; i < value; ++i) {
                    const std::uint8_t b = bytes[at + (four ? i / 2 : i)];
                    put(four ? (i & 1 ? b & 0xF : b >> 4) : b);
                }
                at += (literalBytes + 1) / 2 * 2;
            }
        }
        for (std::uint32_t line = 0; line < h; ++line) {
            std::uint16_t* row = rowOf(line);
            const std::uint8_t* in = indices.data() + std::size_t{line} * w;
            for (std::uint32_t i = 0; i < w; ++i) {
                for (int c = 0; c < 3; ++c) row[3 * i + c] = palette[in[i]][c];
            }
        }
    } else {
        for (std::uint32_t line = 0; line < h; ++line) {
            const std::uint8_t* in = bytes.data() + pixelOffset + line * stride;
            std::uint16_t* row = rowOf(line);
            if (indexed) {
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
                    out[0] = red.Get(pixel), out[1] = green.Get(pixel), out[2] = blue.Get(pixel);
                    if (hasAlpha) out[3] = alpha.Get(pixel);
                }
            }
        }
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
