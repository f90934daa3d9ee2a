#include "formats/TargaFormat.h"

#include <cstring>
#include <string>

#include "formats/ByteOrder.h"
#include "formats/PropertyText.h"
#include "formats/SamplePacking.h"

namespace {

constexpr std::uint32_t kHeaderBytes = 18;
constexpr char kFooterSignature[] = "TRUEVISION-XFILE.";  // with its NUL: 18 bytes
constexpr std::uint32_t kFooterBytes = 26;

struct Header {
    std::uint8_t idLength, colourMapType, imageType;
    std::uint16_t mapFirst, mapLength;
    std::uint8_t mapEntryBits;
    std::uint16_t width, height;
    std::uint8_t pixelBits, descriptor;
};

Header ParseHeader(const CKvByteView& view) {
    return {view.U8(0), view.U8(1),          view.U8(2),          view.U16(3, false), view.U16(5, false),
            view.U8(7), view.U16(12, false), view.U16(14, false), view.U8(16),        view.U8(17)};
}

bool HasFooter(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= kHeaderBytes + kFooterBytes &&
           std::memcmp(bytes.data() + bytes.size() - 18, kFooterSignature, 18) == 0;
}

bool ValidHeader(const Header& h) {
    const std::uint8_t base = h.imageType & ~8u;
    if (h.imageType != 1 && h.imageType != 2 && h.imageType != 3 && h.imageType != 9 && h.imageType != 10 &&
        h.imageType != 11) {
        return false;
    }
    if (h.colourMapType > 1 || h.width == 0 || h.height == 0 || (h.descriptor & 0xC0) != 0) return false;
    if (base == 1) {
        return h.colourMapType == 1 && (h.pixelBits == 8 || h.pixelBits == 16) && h.mapLength > 0 &&
               (h.mapEntryBits == 15 || h.mapEntryBits == 16 || h.mapEntryBits == 24 || h.mapEntryBits == 32);
    }
    if (h.colourMapType == 1 && h.mapEntryBits != 15 && h.mapEntryBits != 16 && h.mapEntryBits != 24 &&
        h.mapEntryBits != 32) {
        return false;
    }
    if (base == 3) return h.pixelBits == 8 || h.pixelBits == 16;
    return h.pixelBits == 15 || h.pixelBits == 16 || h.pixelBits == 24 || h.pixelBits == 32;
}

/// One stored pixel of `bytes` bytes (little endian) to R, G, B, A.
void DecodeColour(const std::uint8_t* p, std::uint32_t bits, bool grey, std::uint16_t* rgba) {
    if (grey) {
        rgba[0] = rgba[1] = rgba[2] = p[0];
        rgba[3] = bits == 16 ? p[1] : 255;
        return;
    }
    switch (bits) {
        case 15:
        case 16: {
            const std::uint32_t v = kvbytes::LoadU16(p, false);
            auto widen = [](std::uint32_t five) { return static_cast<std::uint16_t>(five << 3 | five >> 2); };
            rgba[0] = widen(v >> 10 & 31), rgba[1] = widen(v >> 5 & 31), rgba[2] = widen(v & 31);
            rgba[3] = bits == 16 && !(v & 0x8000) ? 0 : 255;
            return;
        }
        case 24:
            rgba[0] = p[2], rgba[1] = p[1], rgba[2] = p[0], rgba[3] = 255;
            return;
        default:
            rgba[0] = p[2], rgba[1] = p[1], rgba[2] = p[0], rgba[3] = p[3];
            return;
    }
}

}  // namespace

bool CKvTargaFormat::Probe(std::span<const std::uint8_t> bytes, std::string_view path) const {
    if (bytes.size() < kHeaderBytes) return false;
    const CKvByteView view(bytes);
    const Header header = ParseHeader(view);
    if (!ValidHeader(header)) return false;
    if (HasFooter(bytes)) return true;
    // Without the footer an uncompressed file must hold exactly what its header describes, give or take the
    // extension and developer areas of version 2 writers.
    const std::uint64_t mapBytes =
        header.colourMapType ? std::uint64_t{header.mapLength} * ((header.mapEntryBits + 7) / 8) : 0;
    const std::uint64_t pixels = std::uint64_t{header.width} * header.height * ((header.pixelBits + 7) / 8);
    const std::uint64_t minimum = kHeaderBytes + header.idLength + mapBytes;
    if ((header.imageType & 8) != 0) return bytes.size() > minimum;
    return bytes.size() >= minimum + pixels && bytes.size() <= minimum + pixels + 1024;
}

std::unique_ptr<CKvStillImage> CKvTargaFormat::Read(std::span<const std::uint8_t> bytes, const CKvString& path) const {
    const CKvByteView view(bytes);
    if (!view.Has(0, kHeaderBytes)) Fail(path, "the file is shorter than a Targa header");
    const Header h = ParseHeader(view);
    if (!ValidHeader(h)) Fail(path, "its header is not that of a Targa file");
    const bool mapped = (h.imageType & ~8u) == 1;
    const bool grey = (h.imageType & ~8u) == 3;
    const bool rle = (h.imageType & 8) != 0;
    const std::uint32_t alphaBits = h.descriptor & 0x0F;
    const std::uint32_t pixelBytes = (h.pixelBits + 7) / 8;

    // The colour map, widened to R G B A.
    std::uint64_t at = kHeaderBytes + h.idLength;
    std::vector<std::uint16_t> map;
    const std::uint32_t mapEntryBytes = (h.mapEntryBits + 7) / 8;
    if (h.colourMapType == 1) {
        const std::uint64_t mapBytes = std::uint64_t{h.mapLength} * mapEntryBytes;
        if (!view.Has(at, mapBytes)) Fail(path, "the file is truncated inside its colour map");
        if (mapped) {
            map.resize(std::size_t{h.mapLength} * 4);
            for (std::uint32_t i = 0; i < h.mapLength; ++i) {
                DecodeColour(bytes.data() + at + std::size_t{i} * mapEntryBytes, h.mapEntryBits, false, &map[4 * i]);
            }
        }
        at += mapBytes;
    }
    const std::uint32_t colourBits = mapped ? h.mapEntryBits : h.pixelBits;
    const bool hasAlpha = grey ? h.pixelBits == 16 : (colourBits == 32 || (colourBits == 16 && alphaBits > 0));
    const bool keepAlpha = hasAlpha && (alphaBits > 0 || (grey && h.pixelBits == 16));
    const std::uint32_t channels = keepAlpha ? 4 : grey ? 1 : 3;

    // A run-length packet of one byte and one pixel gives at most 128 pixels: a file too small for its size
    // is refused before anything is allocated.
    const std::uint64_t count = std::uint64_t{h.width} * h.height;
    const std::uint64_t remaining = bytes.size() - std::min<std::uint64_t>(at, bytes.size());
    if ((rle && count > remaining * 128) || (!rle && count * pixelBytes > remaining)) {
        Fail(path, "the file is truncated: " + std::to_string(remaining) + " bytes cannot hold " +
                       std::to_string(h.width) + " x " + std::to_string(h.height) + " pixels");
    }
    auto image = NewImage(path, h.width, h.height, channels, 8);

    // Stored pixels in file order, each as R G B A; run-length packets may cross lines.
    std::vector<std::uint16_t> rgba(static_cast<std::size_t>(count) * 4);
    auto decode = [&](const std::uint8_t* p, std::uint16_t* out) {
        if (mapped) {
            std::uint32_t index = pixelBytes == 2 ? kvbytes::LoadU16(p, false) : p[0];
            index = index >= h.mapFirst ? index - h.mapFirst : h.mapLength;
            if (index >= h.mapLength) Fail(path, "a pixel names colour " + std::to_string(index) + " beyond the map");
            std::copy_n(&map[4 * index], 4, out);
        } else {
            DecodeColour(p, h.pixelBits, grey, out);
        }
    };
    if (!rle) {
        if (!view.Has(at, count * pixelBytes)) {
            Fail(path, "the file is truncated: its pixels need " + std::to_string(at + count * pixelBytes) +
                           " bytes, it holds " + std::to_string(bytes.size()));
        }
        for (std::uint64_t i = 0; i < count; ++i) decode(bytes.data() + at + i * pixelBytes, &rgba[4 * i]);
    } else {
        std::uint64_t i = 0;
        while (i < count) {
            if (!view.Has(at, 1)) Fail(path, "the file is truncated inside its run-length pixels");
            const std::uint8_t packet = bytes[at++];
            const std::uint64_t run = std::min<std::uint64_t>((packet & 0x7F) + 1, count - i);
            if (packet & 0x80) {
                if (!view.Has(at, pixelBytes)) Fail(path, "the file is truncated inside its run-length pixels");
                decode(bytes.data() + at, &rgba[4 * i]);
                for (std::uint64_t k = 1; k < run; ++k) std::copy_n(&rgba[4 * i], 4, &rgba[4 * (i + k)]);
                at += pixelBytes;
            } else {
                if (!view.Has(at, run * pixelBytes)) Fail(path, "the file is truncated inside its run-length pixels");
                for (std::uint64_t k = 0; k < run; ++k) decode(bytes.data() + at + k * pixelBytes, &rgba[4 * (i + k)]);
                at += run * pixelBytes;
            }
            i += run;
        }
    }

    const bool rightToLeft = (h.descriptor & 0x10) != 0;
    const bool topFirst = (h.descriptor & 0x20) != 0;
    for (std::uint32_t line = 0; line < h.height; ++line) {
        std::uint16_t* row = image->Row(topFirst ? line : h.height - 1 - line);
        const std::uint16_t* in = rgba.data() + std::size_t{line} * h.width * 4;
        for (std::uint32_t x = 0; x < h.width; ++x) {
            const std::uint16_t* px = in + 4 * std::size_t{rightToLeft ? h.width - 1 - x : x};
            std::uint16_t* out = row + std::size_t{x} * channels;
            if (channels == 1) {
                out[0] = px[0];
            } else {
                out[0] = px[0], out[1] = px[1], out[2] = px[2];
                if (channels == 4) out[3] = px[3];
            }
        }
    }
    kvproperty::SetPictureProperties(*image);
    return image;
}

bool CKvTargaFormat::CanWriteFrame(const CKvStillImage& image) const {
    const std::uint32_t c = image.Channels();
    return (c == 1 || c == 3 || c == 4) && image.BitDepth() >= 1 && image.BitDepth() <= 16 && image.Width() > 0 &&
           image.Width() <= 0xFFFF && image.Height() > 0 && image.Height() <= 0xFFFF;
}

CKvString CKvTargaFormat::GetOptionsMarkup() const {
    return CKvString(
        "<CHECKBOX name=\"Compress\" default=\"0\" label=\"Run-length compression\"><br>"
        "<CHECKBOX name=\"Alpha\" default=\"1\" label=\"Write the alpha channel\"><br>");
}

bool CKvTargaFormat::Encode(std::vector<std::uint8_t>& out, const CKvStillImage& image, const IKvSettings* options,
                            CKvString& error) const {
    if (!CanWriteFrame(image)) {
        error = CKvString("Truevision Targa takes grey, RGB or RGBA pictures of at most 65535 x 65535 pixels");
        return false;
    }
    const bool compress = kvoptions::GetBool(options, "Compress", false);
    const bool alpha = image.HasAlpha() && kvoptions::GetBool(options, "Alpha", true);
    const bool grey = image.Channels() == 1;
    const std::uint32_t pixelBytes = grey ? 1 : alpha ? 4 : 3;
    const std::uint32_t channels = image.Channels();

    std::uint8_t header[kHeaderBytes] = {};
    header[2] = static_cast<std::uint8_t>((grey ? 3 : 2) | (compress ? 8 : 0));
    kvbytes::StoreU16(header + 12, static_cast<std::uint16_t>(image.Width()), false);
    kvbytes::StoreU16(header + 14, static_cast<std::uint16_t>(image.Height()), false);
    header[16] = static_cast<std::uint8_t>(pixelBytes * 8);
    header[17] = static_cast<std::uint8_t>(0x20 | (alpha ? 8 : 0));  // top line first
    out.insert(out.end(), header, header + kHeaderBytes);

    std::vector<std::uint16_t> scratch(image.RowSamples());
    std::vector<std::uint8_t> line(std::size_t{image.Width()} * pixelBytes);
    for (std::uint32_t y = 0; y < image.Height(); ++y) {
        std::copy_n(image.Row(y), scratch.size(), scratch.data());
        kvpacking::Rescale(scratch.data(), scratch.size(), image.BitDepth(), 8);
        for (std::uint32_t x = 0; x < image.Width(); ++x) {
            const std::uint16_t* in = scratch.data() + std::size_t{x} * channels;
            std::uint8_t* o = line.data() + std::size_t{x} * pixelBytes;
            if (grey) {
                o[0] = static_cast<std::uint8_t>(in[0]);
                continue;
            }
            o[0] = static_cast<std::uint8_t>(in[2]), o[1] = static_cast<std::uint8_t>(in[1]);
            o[2] = static_cast<std::uint8_t>(in[0]);
            if (alpha) o[3] = static_cast<std::uint8_t>(in[3]);
        }
        if (!compress) {
            out.insert(out.end(), line.begin(), line.end());
            continue;
        }
        // Packets stay within a line: runs of two or more equal pixels, literal stretches otherwise.
        const std::uint32_t w = image.Width();
        auto same = [&](std::uint32_t a, std::uint32_t b) {
            return std::memcmp(&line[std::size_t{a} * pixelBytes], &line[std::size_t{b} * pixelBytes], pixelBytes) == 0;
        };
        std::uint32_t x = 0;
        while (x < w) {
            std::uint32_t run = 1;
            while (x + run < w && run < 128 && same(x, x + run)) ++run;
            if (run >= 2) {
                out.push_back(static_cast<std::uint8_t>(0x80 | (run - 1)));
                out.insert(out.end(), &line[std::size_t{x} * pixelBytes],
                           &line[std::size_t{x} * pixelBytes] + pixelBytes);
                x += run;
                continue;
            }
            std::uint32_t literal = 1;
            while (x + literal < w && literal < 128 && !(x + literal + 1 < w && same(x + literal, x + literal + 1))) {
                ++literal;
            }
            out.push_back(static_cast<std::uint8_t>(literal - 1));
            out.insert(out.end(), &line[std::size_t{x} * pixelBytes],
                       &line[std::size_t{x} * pixelBytes] + std::size_t{literal} * pixelBytes);
            x += literal;
        }
    }
    // Version 2 footer without extension or developer areas.
    const std::uint8_t footer[8] = {};
    out.insert(out.end(), footer, footer + 8);
    out.insert(out.end(), kFooterSignature, kFooterSignature + 18);
    return true;
}
