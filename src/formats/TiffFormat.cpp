#include "formats/TiffFormat.h"

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "formats/DecodeLimits.h"
#include "formats/ExifProperties.h"
#include "formats/FormatOptions.h"
#include "formats/ImageFileIO.h"
#include "formats/PropertyText.h"
#include "formats/SamplePacking.h"
#include "imaging/HalfFloat.h"

namespace {

/// The file in memory as libtiff's client: reads from the bytes given, or writes into a growing array.
struct MemoryFile {
    std::span<const std::uint8_t> input;
    std::vector<std::uint8_t>* output = nullptr;
    std::size_t start = 0;  // where the file begins in `output`
    std::uint64_t at = 0;
    std::string error;  // the library's first error message

    [[nodiscard]] std::uint64_t Size() const { return output ? output->size() - start : input.size(); }
};

tmsize_t ReadProc(thandle_t handle, void* buffer, tmsize_t size) {
    auto* file = static_cast<MemoryFile*>(handle);
    const std::uint64_t total = file->Size();
    if (size <= 0 || file->at >= total) return 0;
    const std::uint64_t n = std::min<std::uint64_t>(static_cast<std::uint64_t>(size), total - file->at);
    const std::uint8_t* source = file->output ? file->output->data() + file->start : file->input.data();
    std::memcpy(buffer, source + file->at, static_cast<std::size_t>(n));
    file->at += n;
    return static_cast<tmsize_t>(n);
}

tmsize_t WriteProc(thandle_t handle, void* buffer, tmsize_t size) {
    auto* file = static_cast<MemoryFile*>(handle);
    if (!file->output || size < 0) return -1;
    const std::uint64_t end = file->at + static_cast<std::uint64_t>(size);
    if (file->start + end > file->output->size()) file->output->resize(static_cast<std::size_t>(file->start + end));
    std::memcpy(file->output->data() + file->start + file->at, buffer, static_cast<std::size_t>(size));
    file->at = end;
    return size;
}

toff_t SeekProc(thandle_t handle, toff_t offset, int whence) {
    auto* file = static_cast<MemoryFile*>(handle);
    const std::uint64_t base = whence == SEEK_CUR ? file->at : whence == SEEK_END ? file->Size() : 0;
    const std::uint64_t target = base + offset;
    if (target > (std::uint64_t{1} << 40)) return static_cast<toff_t>(-1);
    file->at = target;
    return target;
}

int CloseProc(thandle_t) {
    return 0;
}
toff_t SizeProc(thandle_t handle) {
    return static_cast<MemoryFile*>(handle)->Size();
}

int MapProc(thandle_t handle, void** base, toff_t* size) {
    auto* file = static_cast<MemoryFile*>(handle);
    if (file->output) return 0;
    *base = const_cast<std::uint8_t*>(file->input.data());
    *size = file->input.size();
    return 1;
}
void UnmapProc(thandle_t, void*, toff_t) {}

int OnError(TIFF*, void* user, const char* module, const char* format, va_list arguments) {
    auto* file = static_cast<MemoryFile*>(user);
    if (file->error.empty()) {
        char text[512];
        std::vsnprintf(text, sizeof text, format, arguments);
        file->error = text;
    }
    return 1;
}
int OnWarning(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

/// An open TIFF over a memory file; closes it.
class TiffHandle {
public:
    TiffHandle(MemoryFile& file, const char* mode) {
        TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
        TIFFOpenOptionsSetErrorHandlerExtR(options, OnError, &file);
        TIFFOpenOptionsSetWarningHandlerExtR(options, OnWarning, &file);
        // No single allocation above 512 MiB, whatever the directory claims.
        TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t{512} << 20);
        m_tiff = TIFFClientOpenExt("memory", mode, &file, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc, MapProc,
                                   UnmapProc, options);
        TIFFOpenOptionsFree(options);
    }
    ~TiffHandle() {
        if (m_tiff) TIFFClose(m_tiff);
    }
    TiffHandle(const TiffHandle&) = delete;
    TiffHandle& operator=(const TiffHandle&) = delete;
    [[nodiscard]] TIFF* Get() const { return m_tiff; }

private:
    TIFF* m_tiff = nullptr;
};

const char* CompressionName(std::uint16_t compression) {
    switch (compression) {
        case COMPRESSION_NONE:
            return "None";
        case COMPRESSION_LZW:
            return "LZW";
        case COMPRESSION_ADOBE_DEFLATE:
        case COMPRESSION_DEFLATE:
            return "Deflate";
        case COMPRESSION_PACKBITS:
            return "PackBits";
        case COMPRESSION_JPEG:
        case COMPRESSION_OJPEG:
            return "JPEG";
        case COMPRESSION_CCITTRLE:
        case COMPRESSION_CCITTFAX3:
        case COMPRESSION_CCITTFAX4:
            return "CCITT";
        case COMPRESSION_ZSTD:
            return "ZSTD";
        case COMPRESSION_LZMA:
            return "LZMA";
        default:
            return "Other";
    }
}

void SetTextTag(CKvStillImage& image, TIFF* tiff, ttag_t tag, std::string_view name) {
    const char* text = nullptr;
    if (TIFFGetField(tiff, tag, &text) == 1 && text) kvproperty::SetText(image, name, text);
}

// One line of samples as floats: integers over their full scale, halves widened exactly.
void SampleRowAsFloats(const CKvStillImage& image, std::uint32_t y, float* out) {
    const std::size_t count = image.RowSamples();
    switch (image.SampleType()) {
        case EStillSampleType::Float:
            std::copy_n(image.FloatRow(y), count, out);
            break;
        case EStillSampleType::Half:
            for (std::size_t i = 0; i < count; ++i) out[i] = HalfToFloat(image.Row(y)[i]);
            break;
        case EStillSampleType::Integer: {
            const float max = static_cast<float>((1u << image.BitDepth()) - 1);
            for (std::size_t i = 0; i < count; ++i) out[i] = image.Row(y)[i] / max;
            break;
        }
    }
}

constexpr std::uint16_t kCompressions[] = {COMPRESSION_NONE, COMPRESSION_LZW, COMPRESSION_ADOBE_DEFLATE,
                                           COMPRESSION_PACKBITS};

/// How the samples of a picture that is read directly lie in the file, and where each goes.
struct DirectLayout {
    std::uint32_t width = 0, height = 0;
    std::uint16_t bits = 0;
    bool floating = false;  // 16-bit halves or 32-bit floats
    bool invert = false;    // white is zero
    std::uint32_t channels = 0;
    std::uint32_t planes = 1;                // separate planes, one sample each
    std::uint32_t perPixel = 1;              // samples of a pixel in one run
    std::uint32_t source[4] = {0, 1, 2, 3};  // the file sample of each picture channel
};

/// Puts `count` pixels of one plane's run of samples at (x0, y).
void PutSamples(const DirectLayout& d, CKvStillImage& image, const std::uint8_t* in, std::uint32_t plane,
                std::uint32_t y, std::uint32_t x0, std::uint32_t count) {
    const bool floats32 = d.floating && d.bits == 32;
    const std::uint16_t max = d.bits <= 16 ? static_cast<std::uint16_t>((1u << d.bits) - 1) : 0;
    std::uint16_t* row = floats32 ? nullptr : image.Row(y) + std::size_t{x0} * d.channels;
    for (std::uint32_t c = 0; c < d.channels; ++c) {
        if (d.planes > 1 && d.source[c] != plane) continue;
        const std::uint32_t offset = d.planes > 1 ? 0 : d.source[c];
        if (floats32) {
            float* floats = image.FloatRow(y) + std::size_t{x0} * d.channels;
            for (std::uint32_t x = 0; x < count; ++x) {
                float v;
                std::memcpy(&v, in + 4 * (std::size_t{x} * d.perPixel + offset), 4);
                floats[std::size_t{x} * d.channels + c] = d.invert && c < 3 ? 1.0f - v : v;
            }
            continue;
        }
        for (std::uint32_t x = 0; x < count; ++x) {
            const std::size_t at = std::size_t{x} * d.perPixel + offset;
            std::uint16_t v;
            if (d.bits == 8) {
                v = in[at];
            } else {
                std::memcpy(&v, in + 2 * at, 2);  // libtiff hands over native order
            }
            if (d.invert && c < 3)
                v = d.floating ? HalfFromFloat(1.0f - HalfToFloat(v)) : static_cast<std::uint16_t>(max - v);
            row[std::size_t{x} * d.channels + c] = v;
        }
    }
}

/// Reads a tiled picture's samples into `image`; the reason when it cannot, else empty.
std::string ReadTiles(TIFF* tiff, const DirectLayout& d, CKvStillImage& image) {
    std::uint32_t tileWidth = 0, tileHeight = 0;
    TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tileWidth);
    TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tileHeight);
    const std::uint64_t tileRowBytes = std::uint64_t{tileWidth} * d.perPixel * (d.bits / 8);
    const std::uint64_t tileBytes = static_cast<std::uint64_t>(TIFFTileSize64(tiff));
    if (tileWidth == 0 || tileHeight == 0 || tileBytes < tileRowBytes * tileHeight ||
        tileBytes > (std::uint64_t{512} << 20)) {
        return "its tiles of " + std::to_string(tileWidth) + " x " + std::to_string(tileHeight) +
               " pixels are not read";
    }
    std::vector<std::uint8_t> tile(static_cast<std::size_t>(tileBytes));
    for (std::uint32_t plane = 0; plane < d.planes; ++plane) {
        for (std::uint32_t y0 = 0; y0 < d.height; y0 += tileHeight) {
            for (std::uint32_t x0 = 0; x0 < d.width; x0 += tileWidth) {
                if (TIFFReadTile(tiff, tile.data(), x0, y0, 0, static_cast<std::uint16_t>(plane)) < 0)
                    return "the tile at " + std::to_string(x0) + ", " + std::to_string(y0) + " cannot be read";
                const std::uint32_t count = std::min(tileWidth, d.width - x0);
                for (std::uint32_t r = 0; r < tileHeight && y0 + r < d.height; ++r)
                    PutSamples(d, image, tile.data() + r * tileRowBytes, plane, y0 + r, x0, count);
            }
        }
    }
    return {};
}

/// Reads a picture of scan lines into `image`; the reason when it cannot, else empty.
std::string ReadLines(TIFF* tiff, const DirectLayout& d, CKvStillImage& image) {
    const std::uint64_t lineBytes = std::uint64_t{d.width} * d.perPixel * (d.bits / 8);
    if (static_cast<std::uint64_t>(TIFFScanlineSize64(tiff)) < lineBytes) return "its line size is inconsistent";
    std::vector<std::uint8_t> line(static_cast<std::size_t>(TIFFScanlineSize64(tiff)));
    for (std::uint32_t plane = 0; plane < d.planes; ++plane) {
        for (std::uint32_t y = 0; y < d.height; ++y) {
            if (TIFFReadScanline(tiff, line.data(), y, static_cast<std::uint16_t>(plane)) < 0)
                return "line " + std::to_string(y) + " cannot be read";
            PutSamples(d, image, line.data(), plane, y, 0, d.width);
        }
    }
    return {};
}

/// The picture's properties: resolution as pixel aspect, codec, the text tags and the EXIF data.
void SetTiffProperties(CKvStillImage& image, TIFF* tiff, std::uint16_t compression,
                       std::span<const std::uint8_t> bytes) {
    float xResolution = 0, yResolution = 0;
    if (TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &xResolution) == 1 &&
        TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &yResolution) == 1 && xResolution > 0 && yResolution > 0) {
        image.SetPixelAspect(static_cast<double>(yResolution) / xResolution);
    }
    kvproperty::SetPictureProperties(image);
    kvproperty::SetText(image, "Src.Codec", CompressionName(compression));
    SetTextTag(image, tiff, TIFFTAG_ARTIST, "Src.Creator");
    SetTextTag(image, tiff, TIFFTAG_COPYRIGHT, "Src.Copyright");
    SetTextTag(image, tiff, TIFFTAG_IMAGEDESCRIPTION, "Src.Notes");
    SetTextTag(image, tiff, TIFFTAG_DATETIME, "Src.FileCreated");
    SetTextTag(image, tiff, TIFFTAG_MODEL, "Src.CameraModel");
    KvReadExifProperties(bytes, image);  // a TIFF file is the structure that EXIF data uses
}

}  // namespace

bool CKvTiffFormat::Probe(std::span<const std::uint8_t> bytes, std::string_view path) const {
    if (bytes.size() < 8) return false;
    const bool little = bytes[0] == 'I' && bytes[1] == 'I' && bytes[2] == 42 && bytes[3] == 0;
    const bool big = bytes[0] == 'M' && bytes[1] == 'M' && bytes[2] == 0 && bytes[3] == 42;
    const bool bigLittle = bytes[0] == 'I' && bytes[1] == 'I' && bytes[2] == 43 && bytes[3] == 0;
    const bool bigBig = bytes[0] == 'M' && bytes[1] == 'M' && bytes[2] == 0 && bytes[3] == 43;
    if (!little && !big && !bigLittle && !bigBig) return false;
    // Camera raw and DNG files are TIFF inside; they are not pictures of this format.
    const std::string_view other = RecogniseUnreadFormat(bytes, path);
    return other != "Still Camera RAW" && other != "CinemaDNG";
}

std::unique_ptr<CKvStillImage> CKvTiffFormat::Read(std::span<const std::uint8_t> bytes, const CKvString& path) const {
    if (!Probe(bytes, path.View())) Fail(path, "it is not a TIFF file");
    MemoryFile memory;
    memory.input = bytes;
    const TiffHandle handle(memory, "rm");
    TIFF* tiff = handle.Get();
    auto fail = [&](const std::string& reason) {
        Fail(path, memory.error.empty() ? reason : reason + " (" + memory.error + ")");
    };
    if (!tiff) fail("its header cannot be read");

    std::uint32_t width = 0, height = 0;
    std::uint16_t bits = 1, samples = 1, photometric = PHOTOMETRIC_MINISBLACK, planar = PLANARCONFIG_CONTIG,
                  format = SAMPLEFORMAT_UINT, compression = COMPRESSION_NONE;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    if (TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric) != 1) {
        photometric = samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    }
    std::uint16_t extraCount = 0;
    std::uint16_t* extra = nullptr;
    TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
    if (width == 0 || height == 0) fail("the picture has no pixels");

    // Fax and deflate pages compress far, but not past this; more is a damaged directory.
    if (kvlimits::ClaimsMoreThanItHolds(std::uint64_t{width} * height * std::max<std::uint16_t>(samples, 1),
                                        bytes.size(), 16384)) {
        fail("the file is too small for its " + std::to_string(width) + " x " + std::to_string(height) + " pixels");
    }
    const bool grey = photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
    const std::uint16_t colours = grey ? 1 : 3;
    // Floating-point files keep their samples: 32-bit floats as floats, 16-bit ones as halves.
    const bool floating = format == SAMPLEFORMAT_IEEEFP && (bits == 16 || bits == 32);
    const bool direct = (((bits == 8 || bits == 16) && format == SAMPLEFORMAT_UINT) || floating) &&
                        (grey || photometric == PHOTOMETRIC_RGB) && samples >= colours;
    // Alpha is the first extra sample when the file says it is one (or, for grey with one extra, as is usual).
    const bool alpha = direct && samples > colours && extraCount > 0 &&
                       (extra[0] == EXTRASAMPLE_ASSOCALPHA || extra[0] == EXTRASAMPLE_UNASSALPHA ||
                        (grey && extra[0] == EXTRASAMPLE_UNSPECIFIED));
    std::unique_ptr<CKvStillImage> image;
    if (direct) {
        // Grey with alpha becomes RGBA: pictures have 1, 3 or 4 channels.
        const std::uint32_t channels = alpha ? 4 : colours;
        image = NewImage(path, width, height, channels, bits);
        if (floating && bits == 32 && !image->AllocateFloat(width, height, channels)) fail("it is too large");
        if (floating && bits == 16) image->SetSampleType(EStillSampleType::Half);
        DirectLayout layout;
        layout.width = width, layout.height = height, layout.bits = bits, layout.floating = floating;
        layout.invert = photometric == PHOTOMETRIC_MINISWHITE;
        layout.channels = channels;
        layout.planes = planar == PLANARCONFIG_SEPARATE ? samples : 1;
        layout.perPixel = planar == PLANARCONFIG_SEPARATE ? 1 : samples;
        layout.source[3] = colours;
        if (grey) layout.source[1] = layout.source[2] = 0, layout.source[3] = 1;
        const std::string reason =
            TIFFIsTiled(tiff) ? ReadTiles(tiff, layout, *image) : ReadLines(tiff, layout, *image);
        if (!reason.empty()) fail(reason);
    } else {
        // Everything else through the library's RGBA reader, 8 bits a sample.
        if (std::uint64_t{width} * height * 4 > CKvStillImage::kMaxSamples) {
            fail(std::to_string(width) + " x " + std::to_string(height) + " pixels is beyond the reader's limit");
        }
        char message[1024] = "";
        if (!TIFFRGBAImageOK(tiff, message)) fail(std::string("its pixels cannot be read: ") + message);
        std::vector<std::uint32_t> raster(std::size_t{width} * height);
        if (!TIFFReadRGBAImageOriented(tiff, width, height, raster.data(), ORIENTATION_TOPLEFT, 1)) {
            fail("its pixels cannot be read");
        }
        const bool hasAlpha = samples > colours && extraCount > 0;
        const std::uint32_t channels = hasAlpha ? 4 : 3;
        image = NewImage(path, width, height, channels, 8);
        for (std::uint32_t y = 0; y < height; ++y) {
            std::uint16_t* row = image->Row(y);
            for (std::uint32_t x = 0; x < width; ++x) {
                const std::uint32_t p = raster[std::size_t{y} * width + x];
                std::uint16_t* out = row + std::size_t{x} * channels;
                out[0] = TIFFGetR(p), out[1] = TIFFGetG(p), out[2] = TIFFGetB(p);
                if (hasAlpha) out[3] = TIFFGetA(p);
            }
        }
    }
    if (!memory.error.empty()) fail("the file is damaged");

    SetTiffProperties(*image, tiff, compression, bytes);
    return image;
}

bool CKvTiffFormat::CanWriteFrame(const CKvStillImage& image) const {
    const std::uint32_t c = image.Channels();
    const bool depth =
        image.SampleType() != EStillSampleType::Integer || (image.BitDepth() >= 1 && image.BitDepth() <= 16);
    return (c == 1 || c == 3 || c == 4) && depth && image.Width() > 0 && image.Height() > 0;
}

CKvString CKvTiffFormat::GetOptionsMarkup() const {
    return kvoptions::BitDepthMarkup(true) +
           CKvString(
               "Compression<tab><DROPDOWN name=\"Compression\" items=\"None,LZW,Deflate,PackBits\" "
               "values=\"0,1,2,3\" default=\"1\" size=\"120\"><br>");
}

bool CKvTiffFormat::Encode(std::vector<std::uint8_t>& out, const CKvStillImage& image, const IKvSettings* options,
                           CKvString& error) const {
    if (!CanWriteFrame(image)) {
        error = CKvString("TIFF takes grey, RGB or RGBA pictures of up to 16-bit integer or of float samples");
        return false;
    }
    const EStillSampleType type = image.SampleType();
    const int bits = kvoptions::WrittenBitDepth(options, image.BitDepth(), type != EStillSampleType::Integer, 32);
    const int compression = kvoptions::GetInt(options, "Compression", 1);
    if ((bits != 8 && bits != 16 && bits != 32) || compression < 0 || compression > 3) {
        error = CKvString("the TIFF options ask for " + std::to_string(bits) + " bits and compression " +
                          std::to_string(compression) +
                          "; 8 or 16 bits or 32-bit float and compression 0 to 3 are written");
        return false;
    }
    const std::size_t start = out.size();
    MemoryFile memory;
    memory.output = &out;
    memory.start = start;
    {
        const TiffHandle handle(memory, "w");
        TIFF* tiff = handle.Get();
        const std::uint32_t channels = image.Channels();
        bool ok = tiff != nullptr;
        if (ok) {
            TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, image.Width());
            TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, image.Height());
            TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bits);
            TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, channels);
            TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, channels == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
            TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
            TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, bits == 32 ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT);
            TIFFSetField(tiff, TIFFTAG_COMPRESSION, kCompressions[compression]);
            if (compression == 1 || compression == 2)
                TIFFSetField(tiff, TIFFTAG_PREDICTOR, bits == 32 ? PREDICTOR_FLOATINGPOINT : PREDICTOR_HORIZONTAL);
            if (channels == 4) {
                const std::uint16_t kind = EXTRASAMPLE_UNASSALPHA;
                TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &kind);
            }
            TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
            TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
            TIFFSetField(tiff, TIFFTAG_XRESOLUTION, 72.0f);
            TIFFSetField(tiff, TIFFTAG_YRESOLUTION, static_cast<float>(72.0 * image.PixelAspect()));
            TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
        }
        const std::size_t count = image.RowSamples();
        std::vector<std::uint16_t> scratch(count);
        std::vector<float> floats(count);
        std::vector<std::uint8_t> line(count * static_cast<std::size_t>(bits / 8));
        for (std::uint32_t y = 0; ok && y < image.Height(); ++y) {
            if (type != EStillSampleType::Integer || bits == 32) {
                SampleRowAsFloats(image, y, floats.data());
                if (bits == 32) {
                    std::memcpy(line.data(), floats.data(), line.size());
                } else {
                    // Float pictures in integer files: clamped to [0, 1] and rounded.
                    const float max = static_cast<float>((1u << bits) - 1);
                    for (std::size_t i = 0; i < count; ++i) {
                        const auto v = static_cast<std::uint16_t>(std::lround(std::clamp(floats[i], 0.0f, 1.0f) * max));
                        if (bits == 8)
                            line[i] = static_cast<std::uint8_t>(v);
                        else
                            std::memcpy(line.data() + 2 * i, &v, 2);
                    }
                }
                ok = TIFFWriteScanline(tiff, line.data(), y, 0) >= 0;
                continue;
            }
            std::copy_n(image.Row(y), scratch.size(), scratch.data());
            kvpacking::Rescale(scratch.data(), scratch.size(), image.BitDepth(), static_cast<std::uint32_t>(bits));
            if (bits == 8) {
                std::transform(scratch.begin(), scratch.end(), line.begin(),
                               [](std::uint16_t v) { return static_cast<std::uint8_t>(v); });
            } else {
                std::memcpy(line.data(), scratch.data(), line.size());
            }
            ok = TIFFWriteScanline(tiff, line.data(), y, 0) >= 0;
        }
        ok = ok && TIFFFlush(tiff) == 1;
        if (!ok) {
            out.resize(start);
            error = CKvString("libtiff could not write the picture" +
                              (memory.error.empty() ? std::string() : ": " + memory.error));
            return false;
        }
    }
    // Closing writes the directory; an error there is reported too.
    if (!memory.error.empty()) {
        out.resize(start);
        error = CKvString("libtiff could not write the picture: " + memory.error);
        return false;
    }
    return true;
}
