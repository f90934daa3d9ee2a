#include "formats/OpenExrFormat.h"

#include <Imath/half.h>
#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfIO.h>
#include <OpenEXR/ImfInputFile.h>
#include <OpenEXR/ImfInputPart.h>
#include <OpenEXR/ImfMultiPartInputFile.h>
#include <OpenEXR/ImfOutputFile.h>
#include <OpenEXR/ImfPartType.h>
#include <OpenEXR/ImfRgbaFile.h>
#include <OpenEXR/ImfStandardAttributes.h>
#include <OpenEXR/ImfThreading.h>
#include <OpenEXR/ImfTimeCode.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>
#include <set>
#include <string>

#include "core/Error.h"
#include "formats/DecodeLimits.h"
#include "formats/FormatOptions.h"
#include "formats/PropertyText.h"
#include "formats/SamplePacking.h"

namespace {

constexpr const char* kCompressionNames[] = {"None", "RLE", "ZIPS", "ZIP", "PIZ", "PXR24", "B44", "B44A"};
constexpr int kCompressionCount = 8;

// The library's limits and thread count, set once for the process: no pool threads (the caller's thread does
// the work), and no picture or tile beyond what a reader accepts, so that a header cannot ask for more.
void SetLibraryLimits() {
    static std::once_flag once;
    std::call_once(once, [] {
        Imf::setGlobalThreadCount(0);
        constexpr int kMaxSide = 1 << 17;
        Imf::Header::setMaxImageSize(kMaxSide, kMaxSide);
        Imf::Header::setMaxTileSize(8192, 8192);
    });
}

/// A file held in memory as the library's input stream.
class MemoryInput final : public Imf::IStream {
public:
    MemoryInput(std::span<const std::uint8_t> bytes, const std::string& name) : IStream(name.c_str()), m_bytes(bytes) {}
    bool read(char c[], int n) override {
        if (n < 0 || m_at + static_cast<std::uint64_t>(n) > m_bytes.size()) {
            throw Iex::InputExc("the file is truncated");
        }
        std::memcpy(c, m_bytes.data() + m_at, static_cast<std::size_t>(n));
        m_at += static_cast<std::uint64_t>(n);
        return m_at < m_bytes.size();
    }
    std::uint64_t tellg() override { return m_at; }
    void seekg(std::uint64_t position) override { m_at = position; }

private:
    std::span<const std::uint8_t> m_bytes;
    std::uint64_t m_at = 0;
};

/// The library's output stream into a growing byte array.
class MemoryOutput final : public Imf::OStream {
public:
    explicit MemoryOutput(std::vector<std::uint8_t>& out) : OStream("memory"), m_out(out), m_start(out.size()) {}
    void write(const char c[], int n) override {
        const std::size_t end = m_start + m_at + static_cast<std::size_t>(n);
        if (end > m_out.size()) m_out.resize(end);
        std::memcpy(m_out.data() + m_start + m_at, c, static_cast<std::size_t>(n));
        m_at += static_cast<std::uint64_t>(n);
    }
    std::uint64_t tellp() override { return m_at; }
    void seekp(std::uint64_t position) override { m_at = position; }

private:
    std::vector<std::uint8_t>& m_out;
    std::size_t m_start;
    std::uint64_t m_at = 0;
};

std::string TimeCodeText(const Imf::TimeCode& code) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d%c%02d", code.hours(), code.minutes(), code.seconds(),
                  code.dropFrame() ? ';' : ':', code.frame());
    return text;
}

template <class Attribute>
const Attribute* FindAttribute(const Imf::Header& header, const char* name) {
    return header.findTypedAttribute<Attribute>(name);
}

void SetHeaderProperties(CKvStillImage& image, const Imf::Header& header) {
    kvproperty::SetPictureProperties(image);
    const int compression = static_cast<int>(header.compression());
    if (compression >= 0 && compression < kCompressionCount) {
        kvproperty::SetText(image, "Src.Codec", kCompressionNames[compression]);
    } else {
        kvproperty::SetText(image, "Src.Codec", header.compression() == Imf::DWAA_COMPRESSION ? "DWAA" : "DWAB");
    }
    if (Imf::hasTimeCode(header)) {
        const Imf::TimeCode& code = Imf::timeCode(header);
        kvproperty::SetText(image, "Src.TimeCode", TimeCodeText(code));
        kvproperty::SetUserBits(image, code.userData());
    }
    if (Imf::hasFramesPerSecond(header)) {
        const Imf::Rational& rate = Imf::framesPerSecond(header);
        if (rate.d != 0) kvproperty::SetReal(image, "Src.FrameRate", static_cast<double>(rate.n) / rate.d);
    }
    // The owner is the holder of the copyright; the artist is not a standard attribute, but common.
    if (Imf::hasOwner(header)) kvproperty::SetText(image, "Src.Copyright", Imf::owner(header));
    if (const auto* artist = FindAttribute<Imf::StringAttribute>(header, "Artist")) {
        kvproperty::SetText(image, "Src.Creator", artist->value());
    }
    if (Imf::hasComments(header)) kvproperty::SetText(image, "Src.Notes", Imf::comments(header));
    if (Imf::hasCapDate(header)) kvproperty::SetText(image, "Src.FileCreated", Imf::capDate(header));
    if (Imf::hasIsoSpeed(header)) kvproperty::SetReal(image, "Src.ISO", Imf::isoSpeed(header));
    if (Imf::hasExpTime(header)) kvproperty::SetReal(image, "Src.ShutterSpeed", Imf::expTime(header));
    if (Imf::hasAperture(header)) kvproperty::SetReal(image, "Src.TStop", Imf::aperture(header));
    if (const auto* model = FindAttribute<Imf::StringAttribute>(header, "cameraModel")) {
        kvproperty::SetText(image, "Src.CameraModel", model->value());
    }
    if (const auto* lens = FindAttribute<Imf::StringAttribute>(header, "lensModel")) {
        kvproperty::SetText(image, "Src.Lens", lens->value());
    }
}

/// Where a file keeps the picture that is read: a part and a channel prefix ("" or a layer's name and ".").
struct SPicture {
    int part = -1;  // none
    std::string layer;
    bool colour = false;  // R, G and B; else Y
};

// The first part that holds a picture (deep parts hold none): its plain R, G and B (or Y) channels, else the first
// layer in name order that has R, G and B, else one that has Y.
SPicture FindPicture(const Imf::MultiPartInputFile& parts) {
    for (int part = 0; part < parts.parts(); ++part) {
        const Imf::Header& header = parts.header(part);
        if (header.hasType() && Imf::isDeepData(header.type())) continue;
        const Imf::ChannelList& channels = header.channels();
        const auto colourIn = [&](const std::string& prefix) {
            return channels.findChannel(prefix + "R") && channels.findChannel(prefix + "G") &&
                   channels.findChannel(prefix + "B");
        };
        const auto greyIn = [&](const std::string& prefix) { return channels.findChannel(prefix + "Y") != nullptr; };
        if (colourIn("") || greyIn("")) return SPicture{part, std::string(), colourIn("")};
        std::set<std::string> layers;
        channels.layers(layers);
        for (const std::string& name : layers)
            if (colourIn(name + ".")) return SPicture{part, name + ".", true};
        for (const std::string& name : layers)
            if (greyIn(name + ".")) return SPicture{part, name + ".", false};
    }
    return {};
}

// Whether every header attribute lies inside the bytes: the library sizes an attribute's value by the size
// that the file states before it reads it, so a short file could ask it for gigabytes.
bool HeadersFitTheFile(std::span<const std::uint8_t> bytes) {
    constexpr std::uint32_t kMultiPart = 0x1000;
    const std::uint32_t flags = bytes[4] | bytes[5] << 8 | bytes[6] << 16 | std::uint32_t{bytes[7]} << 24;
    std::size_t at = 8;
    // A name ends at its zero byte; an empty name ends a header (and, in a file of parts, the list of headers).
    const auto name = [&](bool& empty) {
        const std::size_t start = at;
        while (at < bytes.size() && bytes[at] != 0) ++at;
        if (at == bytes.size()) return false;
        empty = at++ == start;
        return true;
    };
    for (;;) {
        bool empty = false;
        for (;;) {
            if (!name(empty)) return false;
            if (empty) break;
            bool emptyType = false;
            if (!name(emptyType) || emptyType || bytes.size() - at < 4) return false;
            const std::int32_t size = static_cast<std::int32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
                                                                std::uint32_t{bytes[at + 3]} << 24);
            at += 4;
            if (size < 0 || static_cast<std::size_t>(size) > bytes.size() - at) return false;
            at += static_cast<std::size_t>(size);
        }
        // Single-part files hold one header; in a file of parts an empty header ends the list.
        if (!(flags & kMultiPart)) return true;
        if (at < bytes.size() && bytes[at] == 0) return true;
        if (at >= bytes.size()) return false;
    }
}

}  // namespace

bool CKvOpenExrFormat::Probe(std::span<const std::uint8_t> bytes, std::string_view path) const {
    return bytes.size() >= 8 && bytes[0] == 0x76 && bytes[1] == 0x2F && bytes[2] == 0x31 && bytes[3] == 0x01;
}

std::unique_ptr<CKvStillImage> CKvOpenExrFormat::Read(std::span<const std::uint8_t> bytes,
                                                      const CKvString& path) const {
    if (!Probe(bytes, path.View())) Fail(path, "it is not an OpenEXR file");
    if (!HeadersFitTheFile(bytes)) Fail(path, "its header is cut short or states values longer than the file");
    SetLibraryLimits();
    std::unique_ptr<CKvStillImage> image;
    try {
        MemoryInput stream(bytes, path.Str());
        Imf::MultiPartInputFile parts(stream, 0);
        const SPicture picture = FindPicture(parts);
        if (picture.part < 0) {
            Fail(path, "it has neither R, G and B channels nor a Y channel, plain or in a layer, in any part");
        }
        Imf::InputPart file(parts, picture.part);
        const Imf::Header& header = file.header();
        const Imf::ChannelList& channels = header.channels();
        const std::string& layer = picture.layer;
        const auto has = [&](const char* name) { return channels.findChannel(layer + name) != nullptr; };
        const bool colour = picture.colour;
        const bool grey = !colour;
        // Luminance with sub-sampled chroma goes through the library's RGBA reader, which rebuilds RGB.
        const bool lumaChroma = grey && (has("RY") || has("BY"));
        if (lumaChroma && picture.part != 0)
            Fail(path, "luminance and chroma pictures are read from the first part only");
        const bool alpha = (colour || lumaChroma) && has("A");
        std::string names[4] = {layer + "R", layer + "G", layer + "B", layer + "A"};
        if (grey) names[0] = layer + "Y";
        const std::uint32_t count = grey && !lumaChroma ? 1 : alpha ? 4 : 3;

        // Half only when every channel read is half; anything else is read as float, which holds half, float
        // and (up to 2^24) unsigned samples exactly.
        bool allHalf = true;
        for (std::uint32_t c = 0; c < count && !lumaChroma; ++c) {
            const Imf::Channel* channel = channels.findChannel(names[c]);
            if (channel->xSampling != 1 || channel->ySampling != 1) Fail(path, "sub-sampled channels are not read");
            allHalf = allHalf && channel->type == Imf::HALF;
        }

        const Imath::Box2i display = header.displayWindow();
        const Imath::Box2i data = header.dataWindow();
        const std::int64_t width = std::int64_t{display.max.x} - display.min.x + 1;
        const std::int64_t height = std::int64_t{display.max.y} - display.min.y + 1;
        const std::int64_t dataWidth = std::int64_t{data.max.x} - data.min.x + 1;
        const std::int64_t dataHeight = std::int64_t{data.max.y} - data.min.y + 1;
        if (width <= 0 || height <= 0 || dataWidth <= 0 || dataHeight <= 0) Fail(path, "its windows are empty");
        // Zip stops near 1032 bytes a byte and PIZ well below; the bound leaves room for the lossy codecs.
        const std::uint64_t claimed =
            std::max(static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height),
                     static_cast<std::uint64_t>(dataWidth) * static_cast<std::uint64_t>(dataHeight)) *
            count;
        if (width <= (1 << 17) && height <= (1 << 17) && dataWidth <= (1 << 17) && dataHeight <= (1 << 17) &&
            kvlimits::ClaimsMoreThanItHolds(claimed, bytes.size(), 4096)) {
            Fail(path,
                 "the file is too small for its " + std::to_string(width) + " x " + std::to_string(height) + " pixels");
        }
        image = NewImage(path, static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height), count,
                         allHalf ? 16 : 32);
        if (!allHalf && !image->AllocateFloat(image->Width(), image->Height(), count)) Fail(path, "it is too large");
        if (allHalf) image->SetSampleType(EStillSampleType::Half);
        const std::size_t sampleBytes = allHalf ? 2 : 4;
        const Imf::PixelType type = allHalf ? Imf::HALF : Imf::FLOAT;

        // Reads straight into the picture when the windows agree, else the data window into a buffer of its
        // own, which is then placed.
        const bool same = display == data && !lumaChroma;
        if (!same && static_cast<std::uint64_t>(dataWidth) * static_cast<std::uint64_t>(dataHeight) * count >
                         CKvStillImage::kMaxSamples) {
            Fail(path, "its data window is beyond the reader's limit");
        }
        std::vector<std::uint8_t> staging(
            same ? 0 : static_cast<std::size_t>(dataWidth * dataHeight) * count * sampleBytes);
        std::uint8_t* base = same ? (allHalf ? reinterpret_cast<std::uint8_t*>(image->Row(0))
                                             : reinterpret_cast<std::uint8_t*>(image->FloatRow(0)))
                                  : staging.data();
        const std::size_t xStride = count * sampleBytes;
        const std::size_t yStride = static_cast<std::size_t>(dataWidth) * xStride;
        if (lumaChroma) {
            MemoryInput again(bytes, path.Str());
            Imf::RgbaInputFile rgbaFile(again, layer.empty() ? std::string() : layer.substr(0, layer.size() - 1), 0);
            std::vector<Imf::Rgba> pixels(static_cast<std::size_t>(dataWidth * dataHeight));
            rgbaFile.setFrameBuffer(pixels.data() - data.min.x - std::int64_t{data.min.y} * dataWidth, 1,
                                    static_cast<std::size_t>(dataWidth));
            rgbaFile.readPixels(data.min.y, data.max.y);
            auto* out = reinterpret_cast<std::uint16_t*>(staging.data());
            for (std::size_t i = 0; i < pixels.size(); ++i) {
                const Imath::half rgba[4] = {pixels[i].r, pixels[i].g, pixels[i].b, pixels[i].a};
                for (std::uint32_t c = 0; c < count; ++c) out[i * count + c] = rgba[c].bits();
            }
        } else {
            Imf::FrameBuffer frame;
            for (std::uint32_t c = 0; c < count; ++c) {
                frame.insert(names[c].c_str(), Imf::Slice::Make(type, base + c * sampleBytes, data, xStride, yStride));
            }
            file.setFrameBuffer(frame);
            file.readPixels(data.min.y, data.max.y);
        }

        if (!same) {
            std::uint8_t* target = allHalf ? reinterpret_cast<std::uint8_t*>(image->Row(0))
                                           : reinterpret_cast<std::uint8_t*>(image->FloatRow(0));
            const std::size_t rowBytes = image->RowSamples() * sampleBytes;
            std::memset(target, 0, rowBytes * image->Height());
            const std::int64_t x0 = std::max(display.min.x, data.min.x), x1 = std::min(display.max.x, data.max.x);
            const std::int64_t y0 = std::max(display.min.y, data.min.y), y1 = std::min(display.max.y, data.max.y);
            for (std::int64_t y = y0; x0 <= x1 && y <= y1; ++y) {
                std::memcpy(target + (y - display.min.y) * rowBytes + (x0 - display.min.x) * xStride,
                            staging.data() + (y - data.min.y) * yStride + (x0 - data.min.x) * xStride,
                            static_cast<std::size_t>(x1 - x0 + 1) * xStride);
            }
        }
        const float aspect = header.pixelAspectRatio();
        if (std::isfinite(aspect) && aspect > 0) image->SetPixelAspect(aspect);
        SetHeaderProperties(*image, header);
    } catch (const CKvError&) {
        throw;
    } catch (const std::exception& e) {
        Fail(path, e.what());
    }
    return image;
}

bool CKvOpenExrFormat::CanWriteFrame(const CKvStillImage& image) const {
    const std::uint32_t c = image.Channels();
    return (c == 1 || c == 3 || c == 4) && image.Width() > 0 && image.Height() > 0 && image.Width() <= 0x7FFFFFFF &&
           image.Height() <= 0x7FFFFFFF;
}

CKvString CKvOpenExrFormat::GetOptionsMarkup() const {
    return CKvString(
        "Compression<tab><DROPDOWN name=\"Compression\" items=\"None,RLE,ZIPS,ZIP,PIZ,PXR24 (lossy),B44 (lossy),"
        "B44A (lossy)\" values=\"0,1,2,3,4,5,6,7\" default=\"3\" size=\"120\"><br>"
        "Samples<tab><DROPDOWN name=\"PixelType\" items=\"As the picture,Half float,Float\" values=\"0,1,2\" "
        "default=\"0\" size=\"120\"><br>");
}

bool CKvOpenExrFormat::Encode(std::vector<std::uint8_t>& out, const CKvStillImage& image, const IKvSettings* options,
                              CKvString& error) const {
    if (!CanWriteFrame(image)) {
        error = CKvString("OpenEXR takes grey, RGB or RGBA pictures");
        return false;
    }
    const int compression = kvoptions::GetInt(options, "Compression", 3);
    if (compression < 0 || compression >= kCompressionCount) {
        error = CKvString("the OpenEXR compression " + std::to_string(compression) + " is not one of 0 to 7");
        return false;
    }
    const int pixelType = kvoptions::GetInt(options, "PixelType", 0);
    const bool asFloat = pixelType == 2 || (pixelType == 0 && image.SampleType() == EStillSampleType::Float);
    SetLibraryLimits();

    const std::uint32_t w = image.Width(), h = image.Height(), count = image.Channels();
    const std::size_t samples = image.RowSamples() * h;
    // The samples in the type written, converted once: integers scaled to 0..1, floats and halves as they are.
    std::vector<float> floats(asFloat ? samples : 0);
    std::vector<Imath::half> halves(asFloat ? 0 : samples);
    const float scale = image.SampleType() == EStillSampleType::Integer
                            ? 1.0f / static_cast<float>((1u << image.BitDepth()) - 1)
                            : 1.0f;
    for (std::uint32_t y = 0; y < h; ++y) {
        const std::size_t at = y * image.RowSamples();
        for (std::size_t i = 0; i < image.RowSamples(); ++i) {
            float v;
            if (image.SampleType() == EStillSampleType::Float) {
                v = image.FloatRow(y)[i];
            } else if (image.SampleType() == EStillSampleType::Half) {
                if (!asFloat) {
                    halves[at + i].setBits(image.Row(y)[i]);
                    continue;
                }
                Imath::half half;
                half.setBits(image.Row(y)[i]);
                v = half;
            } else {
                v = static_cast<float>(image.Row(y)[i]) * scale;
            }
            if (asFloat) {
                floats[at + i] = v;
            } else {
                halves[at + i] = Imath::half(v);
            }
        }
    }

    const std::size_t start = out.size();
    try {
        Imf::Header header(static_cast<int>(w), static_cast<int>(h), static_cast<float>(image.PixelAspect()),
                           Imath::V2f(0, 0), 1, Imf::INCREASING_Y, static_cast<Imf::Compression>(compression));
        const char* names[4] = {"R", "G", "B", "A"};
        if (count == 1) names[0] = "Y";
        const Imf::PixelType type = asFloat ? Imf::FLOAT : Imf::HALF;
        for (std::uint32_t c = 0; c < count; ++c) header.channels().insert(names[c], Imf::Channel(type));
        MemoryOutput stream(out);
        Imf::OutputFile file(stream, header, 0);
        const std::size_t sampleBytes = asFloat ? 4 : 2;
        auto* base = asFloat ? reinterpret_cast<char*>(floats.data()) : reinterpret_cast<char*>(halves.data());
        Imf::FrameBuffer frame;
        for (std::uint32_t c = 0; c < count; ++c) {
            frame.insert(names[c], Imf::Slice(type, base + c * sampleBytes, count * sampleBytes,
                                              image.RowSamples() * sampleBytes));
        }
        file.setFrameBuffer(frame);
        file.writePixels(static_cast<int>(h));
    } catch (const std::exception& e) {
        out.resize(start);
        error = CKvString(std::string("the OpenEXR library refused the picture: ") + e.what());
        return false;
    }
    return true;
}
