#include "formats/DpxFormat.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>

#include "core/Error.h"
#include "core/settings/Property.h"
#include "cpushader/ShaderWorkers.h"
#include "formats/AreaReducer.h"
#include "formats/DpxLineKernels.h"
#include "formats/PropertyText.h"
#include "formats/SamplePacking.h"
#include "formats/ScanLines.h"
#include "formats/StillImport.h"
#include "imaging/ImageBuffer.h"

namespace {

struct Descriptor {
    std::uint8_t code;
    std::uint32_t channels;
};
// Lines to a task where the rows of a picture are spread over threads.
constexpr std::uint32_t kBandLines = 16;

constexpr Descriptor kDescriptors[] = {{6, 1}, {50, 3}, {51, 4}, {52, 4}};

const char* VideoSignalName(std::uint8_t code) {
    switch (code) {
        case 0:
            return "Undefined";
        case 1:
            return "NTSC";
        case 2:
            return "PAL";
        case 3:
            return "PAL-M";
        case 4:
            return "SECAM";
        case 50:
            return "YCbCr ITU-R 601-5 525-line, 2:1 interlace, 4:3 aspect ratio";
        case 51:
            return "YCbCr ITU-R 601-5 625-line, 2:1 interlace, 4:3 aspect ratio";
        case 100:
            return "YCbCr ITU-R 601-5 525-line, 2:1 interlace, 16:9 aspect ratio";
        case 101:
            return "YCbCr ITU-R 601-5 625-line, 2:1 interlace, 16:9 aspect ratio";
        case 150:
            return "YCbCr 1050-line, 2:1 interlace, 16:9 aspect ratio";
        case 151:
            return "YCbCr 1125-line, 2:1 interlace, 16:9 aspect ratio (SMPTE 274M)";
        case 152:
            return "YCbCr 1250-line, 2:1 interlace, 16:9 aspect ratio";
        case 153:
            return "YCbCr 1125-line, 2:1 interlace, 16:9 aspect ratio (SMPTE 240M)";
        case 200:
            return "YCbCr 525-line, 1:1 progressive, 16:9 aspect ratio";
        case 201:
            return "YCbCr 625-line, 1:1 progressive, 16:9 aspect ratio";
        case 202:
            return "YCbCr 750-line, 1:1 progressive, 16:9 aspect ratio (SMPTE 296M)";
        case 203:
            return "YCbCr 1125-line, 1:1 progressive, 16:9 aspect ratio (SMPTE 274M)";
        default:
            return nullptr;
    }
}

// Single-channel 10-bit words are filled from their low end: the first sample sits lowest, as the readers and
// writers in use agree (multi-channel words are filled from the top).
ESamplePacking Filled10(bool methodB, bool singleChannel) {
    if (singleChannel) return methodB ? ESamplePacking::Filled10BReversed : ESamplePacking::Filled10AReversed;
    return methodB ? ESamplePacking::Filled10B : ESamplePacking::Filled10A;
}

bool PackingFor(std::uint32_t bits, std::uint16_t packing, bool singleChannel, ESamplePacking& result) {
    switch (bits) {
        case 8:
            result = ESamplePacking::Bytes;
            return true;
        case 16:
            result = ESamplePacking::Words;
            return true;
        case 10:
            result = packing == 0 ? ESamplePacking::Packed : Filled10(packing == 2, singleChannel);
            return packing <= 2;
        case 12:
            result = packing == 1   ? ESamplePacking::Words
                     : packing == 2 ? ESamplePacking::WordsLow
                                    : ESamplePacking::Packed;
            return packing <= 2;
        default:
            return false;
    }
}

void AddHeaderProperties(CKvStillImage& image, const CKvDpxHeader& h) {
    using namespace kvproperty;
    SetText(image, "Src.FileFormatVersion", h.version);
    SetText(image, "Src.FileNameHeader", h.fileName);
    SetText(image, "Src.FileCreationTimeHeader", h.creationTime);
    SetText(image, "Src.Creator", h.creator);
    SetText(image, "Src.Project", h.project);
    SetText(image, "Src.Copyright", h.copyright);
    SetText(image, "Src.InputDevice", h.inputDevice);
    SetText(image, "Src.InputDeviceSerial", h.inputSerial);
    if (h.hasFilm) {
        SetText(image, "Src.EdgeCodeFilmManufacturer", h.filmManufacturerId);
        SetText(image, "Src.EdgeCodeFilmType", h.filmType);
        SetText(image, "Src.EdgeCodeOffset", h.perfsOffset);
        SetText(image, "Src.EdgeCodePrefix", h.filmPrefix);
        SetText(image, "Src.EdgeCodeCount", h.filmCount);
        SetText(image, "Src.FilmFormat", h.filmFormat);
        SetNumber(image, "Src.SequenceFrameHeader", h.framePosition);
        SetNumber(image, "Src.SequenceLengthHeader", h.sequenceLength);
        SetReal(image, "Src.FrameRate", h.filmFrameRate);
        SetReal(image, "Src.ShutterAngle", h.shutterAngle);
        SetText(image, "Src.FrameID", h.frameId);
    }
    if (h.hasTelevision) {
        const CKvString timeCode = h.GetTimeCodeText();
        if (timeCode.GetLength() > 0) image.SetProperty("Src.TimeCode", timeCode);
        SetUserBits(image, h.userBits);
        if (h.interlace != 0xFF) image.SetProperty("Src.Interlaced", CKvString(h.interlace ? "1" : "0"));
        SetNumber(image, "Src.InterlacedFieldNumber", h.fieldNumber == 0xFF ? CKvDpxHeader::kUndefined : h.fieldNumber);
        if (const char* name = h.videoSignal != 0xFF ? VideoSignalName(h.videoSignal) : nullptr) {
            SetNumber(image, "Src.VideoSignalStandardCode", h.videoSignal);
            image.SetProperty("Src.VideoSignalStandard", CKvString(name));
        }
        SetReal(image, "Src.SampleRateHorizontal", h.horizontalSampleRate);
        SetReal(image, "Src.SampleRateVertical", h.verticalSampleRate);
        SetReal(image, "Src.FrameRateTV", h.tvFrameRate);
        SetReal(image, "Src.SyncTimeOffset", h.timeOffset);
        SetReal(image, "Src.Gamma", h.gamma);
        SetReal(image, "Src.BlackLevel", h.blackLevel);
        SetReal(image, "Src.BlackGain", h.blackGain);
        SetReal(image, "Src.WhiteLevel", h.whiteLevel);
    }
}

/// The header's descriptions of the material (file texts, source, film and television information) from
/// `source`; the layout of the pixels stays `target`'s own.
void CopyDescriptiveFields(const CKvDpxHeader& source, CKvDpxHeader& target) {
    CKvDpxHeader copy = source;
    copy.bigEndian = target.bigEndian;
    copy.imageOffset = target.imageOffset;
    copy.version = target.version;
    copy.fileSize = target.fileSize;
    copy.genericSize = target.genericSize;
    copy.industrySize = target.industrySize;
    copy.userSize = target.userSize;
    copy.creator = target.creator;
    copy.creationTime = target.creationTime;
    copy.encryptionKey = target.encryptionKey;
    copy.orientation = target.orientation;
    copy.elementCount = target.elementCount;
    copy.pixelsPerLine = target.pixelsPerLine;
    copy.linesPerElement = target.linesPerElement;
    copy.elements = target.elements;
    copy.aspectRatio = target.aspectRatio;
    // Sections the source lacks stay undefined rather than absent: the new file always has a full header.
    if (!source.hasFilm) {
        copy.filmManufacturerId = copy.filmType = copy.perfsOffset = copy.filmPrefix = copy.filmCount = "";
        copy.filmFormat = copy.frameId = copy.slateInfo = "";
        copy.framePosition = copy.sequenceLength = copy.heldCount = CKvDpxHeader::kUndefined;
        copy.filmFrameRate = copy.shutterAngle = CKvDpxHeader::kNaN;
    }
    if (!source.hasTelevision) {
        copy.timeCode = copy.userBits = CKvDpxHeader::kUndefined;
        copy.interlace = copy.fieldNumber = copy.videoSignal = 0xFF;
        copy.horizontalSampleRate = copy.verticalSampleRate = copy.tvFrameRate = copy.timeOffset = copy.gamma =
            copy.blackLevel = copy.blackGain = copy.breakPoint = copy.whiteLevel = copy.integrationTimes =
                CKvDpxHeader::kNaN;
    }
    copy.hasFilm = copy.hasTelevision = true;
    target = copy;
}

}  // namespace

bool CKvDpxFormat::Probe(std::span<const std::uint8_t> bytes, std::string_view path) const {
    return CKvDpxHeader::HasMagic(bytes);
}

std::unique_ptr<CKvStillImage> CKvDpxFormat::Read(std::span<const std::uint8_t> bytes, const CKvString& path) const {
    return Decode(CKvDpxHeader::Parse(bytes, path), bytes, path);
}

CKvDpxFormat::Layout CKvDpxFormat::LayOut(const CKvDpxHeader& header, std::span<const std::uint8_t> bytes,
                                          const CKvString& path) const {
    const CKvDpxImageElement& element = header.elements[0];
    Layout layout;
    for (const Descriptor& d : kDescriptors) {
        if (d.code == element.descriptor) layout.channels = d.channels;
    }
    if (layout.channels == 0) Fail(path, "image descriptor " + std::to_string(element.descriptor) + " is not read");
    layout.bits = element.bitSize;
    const std::uint32_t bits = layout.bits;
    if (!PackingFor(bits, element.packing, layout.channels == 1, layout.packing)) {
        Fail(path,
             std::to_string(bits) + "-bit samples with packing " + std::to_string(element.packing) + " are not read");
    }
    if (element.encoding != 0) Fail(path, "run-length encoded pixels are not read");
    if (element.dataSign != 0) Fail(path, "signed samples are not read");
    if (header.orientation > 7) Fail(path, "orientation " + std::to_string(header.orientation) + " is undefined");

    kvscan::PictureSize(header.orientation, header.pixelsPerLine, header.linesPerElement, layout.width, layout.height);
    const std::uint64_t lineSamples = std::uint64_t{header.pixelsPerLine} * layout.channels;
    const std::uint64_t lineCount = header.linesPerElement;
    layout.lineSamples = lineSamples;
    if (lineSamples == 0 || lineCount == 0) Fail(path, "the picture has no pixels");
    if (lineSamples > CKvStillImage::kMaxSamples || lineCount > CKvStillImage::kMaxSamples ||
        lineSamples * lineCount > CKvStillImage::kMaxSamples) {
        Fail(path, std::to_string(layout.width) + " x " + std::to_string(layout.height) +
                       " pixels is beyond the reader's limit");
    }

    const std::uint64_t offset = element.dataOffset != 0 && element.dataOffset != CKvDpxHeader::kUndefined
                                     ? element.dataOffset
                                     : header.imageOffset;
    const std::uint64_t lineBytes = kvpacking::LineBytes(layout.packing, bits, lineSamples);
    const std::uint64_t available = offset < bytes.size() ? bytes.size() - offset : 0;
    // Line strides in order of trust: a stated end-of-line padding; lines padded to a 32-bit word, when the
    // file holds every padded line (some writers pad without saying so); unpadded lines.
    const std::uint64_t aligned = (lineBytes + 3) / 4 * 4;
    std::uint64_t stride = 0;
    if (element.eolPadding != 0 && element.eolPadding != CKvDpxHeader::kUndefined &&
        (lineBytes + element.eolPadding) * (lineCount - 1) + lineBytes <= available) {
        stride = lineBytes + element.eolPadding;
    } else if (aligned * lineCount <= available) {
        stride = aligned;
    } else if (lineBytes * lineCount <= available) {
        stride = lineBytes;
    }
    if (stride == 0) {
        Fail(path, "the file is truncated: its pixels need " + std::to_string(offset + lineBytes * lineCount) +
                       " bytes, it holds " + std::to_string(bytes.size()));
    }
    layout.stride = stride;
    layout.data = bytes.data() + offset;
    return layout;
}

std::unique_ptr<CKvStillImage> CKvDpxFormat::Decode(const CKvDpxHeader& header, std::span<const std::uint8_t> bytes,
                                                    const CKvString& path) const {
    const Layout layout = LayOut(header, bytes, path);
    auto image = NewImage(path, layout.width, layout.height, layout.channels, layout.bits);
    const bool bigEndian = header.bigEndian;
    kvscan::ReadLines(*image, header.orientation, [&](std::uint32_t line, std::uint16_t* samples) {
        kvpacking::UnpackLine(layout.packing, layout.bits, bigEndian, layout.data + line * layout.stride, samples,
                              layout.lineSamples);
    });
    if (header.elements[0].descriptor == 52) {
        for (std::uint32_t y = 0; y < image->Height(); ++y) {
            std::uint16_t* p = image->Row(y);
            for (std::uint32_t x = 0; x < image->Width(); ++x, p += 4) {
                const std::uint16_t a = p[0], b = p[1], g = p[2], r = p[3];
                p[0] = r, p[1] = g, p[2] = b, p[3] = a;
            }
        }
    }

    image->SetPixelAspect(header.PixelAspect());
    kvproperty::SetPictureProperties(*image);
    AddHeaderProperties(*image, header);
    return image;
}

std::unique_ptr<CKvImageBuffer> CKvDpxFormat::ReadBuffer(std::span<const std::uint8_t> bytes, const CKvString& path,
                                                         EDepthKind depth) const {
    // The render's case: RGB or RGBA lines, top line first, into float working pixels in one pass.
    if (depth != EDepthKind::Float32 || !CKvDpxHeader::HasMagic(bytes)) return nullptr;
    const CKvDpxHeader header = CKvDpxHeader::Parse(bytes, path);
    const std::uint8_t descriptor = header.elements[0].descriptor;
    if (header.orientation != 0 || (descriptor != 50 && descriptor != 51)) return nullptr;
    const Layout layout = LayOut(header, bytes, path);
    if (layout.bits < 8 || layout.bits > 16) return nullptr;
    const auto width = static_cast<std::uint32_t>(layout.width);
    const auto height = static_cast<std::uint32_t>(layout.height);
    std::unique_ptr<CKvImageBuffer> buffer = kvimport::NewRgbaBuffer(width, height, EPixelPrecision::Float);
    std::uint8_t* const* rows = buffer ? buffer->GetWritableRows() : nullptr;
    if (!rows) return nullptr;
    const std::vector<float> table = kvimport::FloatTable(layout.bits);
    const std::uint16_t mask = static_cast<std::uint16_t>(table.size() - 1);
    // 10-bit RGB in words of one pixel each (the render's own files) go from the words to the floats at once.
    const bool words = layout.packing == ESamplePacking::Filled10A && layout.bits == 10 && layout.channels == 3 &&
                       layout.lineSamples == 3 * layout.width;
    const bool swap = header.bigEndian != (std::endian::native == std::endian::big);
    // Bands of lines on the threads kept for the render; each band unpacks into a line of its own.
    CKvShaderWorkers::Shared().RunOnKept((height + kBandLines - 1) / kBandLines, [&](std::uint32_t band) {
        if (words) {
            for (std::uint32_t y = band * kBandLines; y < std::min(height, (band + 1) * kBandLines); ++y)
                ImportDpxWords10(layout.data + y * layout.stride, reinterpret_cast<float*>(rows[y]), width, swap);
            return;
        }
        std::vector<std::uint16_t> line(layout.lineSamples);
        for (std::uint32_t y = band * kBandLines; y < std::min(height, (band + 1) * kBandLines); ++y) {
            kvpacking::UnpackLine(layout.packing, layout.bits, header.bigEndian, layout.data + y * layout.stride,
                                  line.data(), layout.lineSamples);
            kvimport::ImportRow(line.data(), reinterpret_cast<float*>(rows[y]), width, layout.channels, table.data(),
                                mask, 1.0f);
        }
    });
    // The properties that the picture would carry, in its order.
    CKvStillImage properties;
    properties.SetPixelAspect(header.PixelAspect());
    kvproperty::SetPictureProperties(properties, layout.width, layout.height, layout.bits);
    AddHeaderProperties(properties, header);
    kvimport::CopyProperties(properties, *buffer);
    return buffer;
}

std::unique_ptr<CKvImageBuffer> CKvDpxFormat::ReadReduced(std::span<const std::uint8_t> bytes, const CKvString& path,
                                                          EDepthKind depth, const CKvScaleSpec& size) const {
    if (!CKvDpxHeader::HasMagic(bytes)) return nullptr;
    const CKvDpxHeader header = CKvDpxHeader::Parse(bytes, path);
    const std::uint8_t descriptor = header.elements[0].descriptor;
    if (header.orientation != 0 || (descriptor != 6 && descriptor != 50 && descriptor != 51)) return nullptr;
    if (header.PixelAspect() != 1.0) return nullptr;
    const Layout layout = LayOut(header, bytes, path);
    if (layout.bits < 8 || layout.bits > 16) return nullptr;
    const auto width = static_cast<std::uint32_t>(layout.width);
    const auto height = static_cast<std::uint32_t>(layout.height);
    std::uint32_t outWidth = 0, outHeight = 0;
    size.Apply(width, height, outWidth, outHeight);
    // Little is saved below half, and the resampler's own result stays the reference there.
    if (outWidth == 0 || outHeight == 0 || outWidth * 2 > width || outHeight * 2 > height) return nullptr;

    CKvAreaReducer reducer(width, height, layout.channels, outWidth, outHeight);
    std::vector<std::uint16_t> line(layout.lineSamples);
    for (std::uint32_t y = 0; y < height; ++y) {
        kvpacking::UnpackLine(layout.packing, layout.bits, header.bigEndian, layout.data + y * layout.stride,
                              line.data(), layout.lineSamples);
        reducer.AddLine(line.data());
    }
    // The averages as 16-bit samples, which the import widens and rounds as it does the file's own samples.
    auto image = NewImage(path, outWidth, outHeight, layout.channels, 16);
    const float toWide = 65535.0f / static_cast<float>((1u << layout.bits) - 1);
    const std::uint32_t samples = outWidth * layout.channels;
    for (std::uint32_t y = 0; y < outHeight; ++y) {
        const float* averages = reducer.Row(y);
        std::uint16_t* out = image->Row(y);
        for (std::uint32_t i = 0; i < samples; ++i)
            out[i] = static_cast<std::uint16_t>(std::min(65535.0f, averages[i] * toWide + 0.5f));
    }
    // The properties tell of the file, not of the small picture.
    kvproperty::SetPictureProperties(*image, layout.width, layout.height, layout.bits);
    AddHeaderProperties(*image, header);
    std::unique_ptr<CKvImageBuffer> buffer = ImportStill(*image, depth);
    if (buffer == nullptr) return nullptr;
    buffer->Attributes().fullWidth = width;
    buffer->Attributes().fullHeight = height;
    return buffer;
}

bool CKvDpxFormat::CanWriteFrame(const CKvStillImage& image) const {
    const std::uint32_t c = image.Channels();
    return (c == 1 || c == 3 || c == 4) && image.BitDepth() >= 1 && image.BitDepth() <= 16 && image.Width() > 0 &&
           image.Height() > 0;
}

CKvString CKvDpxFormat::GetOptionsMarkup() const {
    return CKvString(
        "Bit depth<tab><DROPDOWN name=\"BitDepth\" items=\"8 bits,10 bits,12 bits,16 bits\" values=\"8,10,12,16\" "
        "default=\"10\" size=\"120\"><br>"
        "Byte order<tab><DROPDOWN name=\"ByteOrder\" items=\"Big endian,Little endian\" "
        "values=\"BigEndian,LittleEndian\" default=\"BigEndian\" size=\"120\"><br>"
        "Packing<tab><DROPDOWN name=\"Packing\" items=\"Method A,Method B\" values=\"A,B\" default=\"A\" "
        "size=\"120\"><br>"
        "<CHECKBOX name=\"Alpha\" default=\"1\" label=\"Write the alpha channel\"><br>");
}

bool CKvDpxFormat::Encode(std::vector<std::uint8_t>& out, const CKvStillImage& image, const IKvSettings* options,
                          CKvString& error) const {
    if (!CanWriteFrame(image)) {
        error = CKvString("DPX takes grey, RGB or RGBA pictures of up to 16 bits");
        return false;
    }
    const CKvString* copyFrom = image.FindProperty("Internal.CopyDPXHeaderFrom");
    const CKvString* timeCode = image.FindProperty("Src.TimeCode");
    const Source source{
        image.Width(),
        image.Height(),
        image.Channels(),
        image.Channels(),
        image.BitDepth(),
        false,
        image.PixelAspect(),
        copyFrom ? *copyFrom : CKvString(),
        timeCode ? *timeCode : CKvString(),
        timeCode != nullptr,
        [&](std::uint32_t orientation, const LineVisitor& visit) { kvscan::WriteLines(image, orientation, visit); }};
    return EncodeSource(out, source, options, error);
}

EDirectWrite CKvDpxFormat::WriteBuffer(CKvByteSink& sink, const CKvImageBuffer& buffer, const IKvSettings* options,
                                       CKvString& error) const {
    // The render's 16-bit frames: their rows are packed as they lie, in the file's line order.
    const CKvPixelFormat& format = buffer.GetFormat();
    if (format.GetPrecision() != EPixelPrecision::Int16 || format.IsIntensity() || format.IsBigEndian() ||
        !buffer.GetData() || buffer.GetWidth() == 0 || buffer.GetHeight() == 0 ||
        kvoptions::GetInt(options, "Orientation", 0) != 0) {
        return EDirectWrite::NotTaken;
    }
    // The picture's properties as the bridge would give them: names ignore case, the last one holds.
    CKvString copyFrom, timeCode;
    bool hasTimeCode = false;
    buffer.GetMetadata().ForEach([&](const CKvProperty& property) {
        if (property.GetName().EqualsNoCase("Internal.CopyDPXHeaderFrom")) copyFrom = property.GetString();
        if (property.GetName().EqualsNoCase("Src.TimeCode")) {
            timeCode = property.GetString();
            hasTimeCode = true;
        }
    });
    const CKvFrameAttributes& attributes = buffer.Attributes();
    const double aspect = attributes.hasPixelAspect && attributes.pixelAspectY > 0
                              ? attributes.pixelAspectX / attributes.pixelAspectY
                              : 1.0;
    const std::uint32_t stored = format.HasAlpha() ? 4 : 3;
    const std::uint8_t* const* rows = buffer.GetRows();
    const Source source{buffer.GetWidth(),
                        buffer.GetHeight(),
                        stored,
                        stored,
                        16,
                        format.GetChannelOrder() == EChannelOrder::Bgr,
                        aspect,
                        copyFrom,
                        timeCode,
                        hasTimeCode,
                        [&](std::uint32_t, const LineVisitor& visit) {
                            for (std::uint32_t y = 0; y < buffer.GetHeight(); ++y) {
                                visit(y, reinterpret_cast<const std::uint16_t*>(rows[y]));
                            }
                        },
                        rows};
    const bool written = EncodeInto(
        sink, [&](std::vector<std::uint8_t>& out) { return EncodeSource(out, source, options, error); }, error);
    return written ? EDirectWrite::Written : EDirectWrite::Failed;
}

bool CKvDpxFormat::EncodeSource(std::vector<std::uint8_t>& out, const Source& image, const IKvSettings* options,
                                CKvString& error) const {
    const std::int64_t bits = kvoptions::GetInt(options, "BitDepth", 10);
    if (bits != 8 && bits != 10 && bits != 12 && bits != 16) {
        error = CKvString("DPX has no " + std::to_string(bits) + "-bit samples (BitDepth is 8, 10, 12 or 16)");
        return false;
    }
    const CKvString order = kvoptions::GetText(options, "ByteOrder", CKvString("BigEndian"));
    const bool bigEndian = !(order.EqualsNoCase("LittleEndian") || order.EqualsNoCase("Little"));
    const CKvString method = kvoptions::GetText(options, "Packing", CKvString("A"));
    const bool methodB = method.EqualsNoCase("B") || method.EqualsNoCase("2");
    const std::int64_t orientation = kvoptions::GetInt(options, "Orientation", 0);
    if (orientation < 0 || orientation > 7) {
        error = CKvString("DPX orientation " + std::to_string(orientation) + " is undefined (0 to 7)");
        return false;
    }
    const bool alpha = image.channels == 4 && kvoptions::GetBool(options, "Alpha", true);
    const std::uint32_t channels = image.channels == 1 ? 1 : alpha ? 4 : 3;

    CKvDpxHeader header;
    header.bigEndian = bigEndian;
    header.orientation = static_cast<std::uint16_t>(orientation);
    std::uint64_t pixelsPerLine, lineCount;
    // The inverse of the reader's mapping: a stored line of a column orientation is a picture column.
    kvscan::PictureSize(static_cast<std::uint32_t>(orientation), image.width, image.height, pixelsPerLine, lineCount);
    header.pixelsPerLine = static_cast<std::uint32_t>(pixelsPerLine);
    header.linesPerElement = static_cast<std::uint32_t>(lineCount);
    CKvDpxImageElement& element = header.elements[0];
    element.descriptor = channels == 1 ? 6 : channels == 3 ? 50 : 51;
    element.bitSize = static_cast<std::uint8_t>(bits);
    element.transfer = static_cast<std::uint8_t>(kvoptions::GetInt(options, "Transfer", 2));
    element.colorimetric = static_cast<std::uint8_t>(kvoptions::GetInt(options, "Colorimetric", 2));
    element.refLowCode = 0;
    element.refHighCode = static_cast<std::uint32_t>((1 << bits) - 1);
    element.packing = methodB ? 2 : 1;
    element.dataOffset = CKvDpxHeader::kFullHeaderBytes;
    header.imageOffset = CKvDpxHeader::kFullHeaderBytes;
    for (std::size_t i = 1; i < header.elements.size(); ++i) {
        header.elements[i] = CKvDpxImageElement{};
        header.elements[i].descriptor = 0xFF;
        header.elements[i].bitSize = 0xFF;
        header.elements[i].packing = 0xFFFF;
        header.elements[i].encoding = 0xFFFF;
        header.elements[i].dataSign = CKvDpxHeader::kUndefined;
        header.elements[i].refLowCode = header.elements[i].refHighCode = CKvDpxHeader::kUndefined;
        header.elements[i].dataOffset = header.elements[i].eolPadding = header.elements[i].eoiPadding =
            CKvDpxHeader::kUndefined;
        header.elements[i].transfer = header.elements[i].colorimetric = 0xFF;
    }

    const ESamplePacking packing = bits == 8    ? ESamplePacking::Bytes
                                   : bits == 16 ? ESamplePacking::Words
                                   : bits == 10 ? Filled10(methodB, channels == 1)
                                                : (methodB ? ESamplePacking::WordsLow : ESamplePacking::Words);
    const std::uint64_t lineSamples = pixelsPerLine * channels;
    const std::uint64_t lineBytes = kvpacking::LineBytes(packing, static_cast<std::uint32_t>(bits), lineSamples);
    // Lines are not padded: readers differ on whether 8, 12 and 16-bit lines are, and every one reads an
    // unpadded file whose size leaves no room for padding.
    const std::uint64_t stride = lineBytes;
    element.eolPadding = 0;
    element.eoiPadding = 0;
    const std::uint64_t total = CKvDpxHeader::kFullHeaderBytes + stride * lineCount;
    if (total > 0xFFFFFFFFu) {
        error = CKvString("the picture is too large for a DPX file");
        return false;
    }
    header.fileSize = static_cast<std::uint32_t>(total);
    header.creator = kvoptions::GetText(options, "Creator", CKvString("Tintara")).Str();
    {
        const std::time_t now = std::time(nullptr);
        std::tm utc{};
        gmtime_r(&now, &utc);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y:%m:%d:%H:%M:%SZ", &utc);
        header.creationTime = stamp;
    }
    const double aspect = image.pixelAspect;
    if (aspect > 0 && std::isfinite(aspect) && aspect != 1.0) {
        header.aspectRatio = {static_cast<std::uint32_t>(std::lround(aspect * 10000)), 10000};
    }
    // A render may ask for the descriptive header of its source frame; a source that is no DPX file adds nothing.
    bool copiedTimeCode = false;
    if (image.copyHeaderFrom.GetLength() > 0) {
        try {
            CopyDescriptiveFields(CKvDpxHeader::Read(image.copyHeaderFrom), header);
            copiedTimeCode = header.hasTelevision && header.timeCode != CKvDpxHeader::kUndefined;
        } catch (const CKvError&) {
        }
    }
    CKvString timeCode = kvoptions::GetText(options, "TimeCode", CKvString());
    if (timeCode.GetLength() == 0 && !copiedTimeCode) {
        if (image.hasTimeCode) timeCode = image.timeCode;
    }
    if (timeCode.GetLength() > 0 && !header.SetTimeCodeText(timeCode.View())) {
        error = CKvString("\"" + timeCode.Str() + "\" is not a time code of the form hh:mm:ss:ff");
        return false;
    }

    const std::vector<std::uint8_t> headerBytes = header.Serialize();
    const std::size_t start = out.size();
    out.insert(out.end(), headerBytes.begin(), headerBytes.end());
    out.resize(start + total, 0);
    std::uint8_t* data = out.data() + start + CKvDpxHeader::kFullHeaderBytes;

    // Samples leave in the file's depth, in RGB order and without the alpha that is not written, through a line
    // of scratch.
    const std::uint32_t stored = image.storedChannels;
    const auto encodeLine = [&](std::uint32_t line, const std::uint16_t* samples, std::vector<std::uint16_t>& scratch) {
        if (stored == channels && !image.bgr) {
            std::copy_n(samples, lineSamples, scratch.data());
        } else if (stored == 4 && channels == 3 && !image.bgr) {
            // RGBA working pictures stored without their alpha: the common case of a render, kept a plain loop.
            const std::uint16_t* pixel = samples;
            std::uint16_t* to = scratch.data();
            for (std::uint64_t x = 0; x < pixelsPerLine; ++x, pixel += 4, to += 3) {
                to[0] = pixel[0];
                to[1] = pixel[1];
                to[2] = pixel[2];
            }
        } else {
            for (std::uint64_t x = 0; x < pixelsPerLine; ++x) {
                const std::uint16_t* pixel = samples + x * stored;
                std::uint16_t* to = scratch.data() + x * channels;
                for (std::uint32_t c = 0; c < channels; ++c) to[c] = pixel[image.bgr && c < 3 ? 2 - c : c];
            }
        }
        kvpacking::Rescale(scratch.data(), scratch.size(), image.bitDepth, static_cast<std::uint32_t>(bits));
        kvpacking::PackLine(packing, static_cast<std::uint32_t>(bits), bigEndian, scratch.data(), data + line * stride,
                            lineSamples);
    };
    if (image.rows && orientation == 0) {
        // 16-bit RGBA rows into 10-bit RGB words (method A, a word a pixel) go from the samples to the words at once.
        const bool words = packing == ESamplePacking::Filled10A && stored == 4 && channels == 3 && !image.bgr &&
                           image.bitDepth == 16 && lineSamples == 3 * pixelsPerLine;
        const bool swap = bigEndian != (std::endian::native == std::endian::big);
        // Lines that lie where the picture's rows do are packed in bands on the threads kept for the render.
        CKvShaderWorkers::Shared().RunOnKept((image.height + kBandLines - 1) / kBandLines, [&](std::uint32_t band) {
            if (words) {
                for (std::uint32_t y = band * kBandLines; y < std::min(image.height, (band + 1) * kBandLines); ++y)
                    ExportDpxWords10(reinterpret_cast<const std::uint16_t*>(image.rows[y]), data + y * stride,
                                     pixelsPerLine, swap);
                return;
            }
            std::vector<std::uint16_t> scratch(lineSamples);
            for (std::uint32_t y = band * kBandLines; y < std::min(image.height, (band + 1) * kBandLines); ++y)
                encodeLine(y, reinterpret_cast<const std::uint16_t*>(image.rows[y]), scratch);
        });
        return true;
    }
    std::vector<std::uint16_t> scratch(lineSamples);
    image.visitLines(static_cast<std::uint32_t>(orientation),
                     [&](std::uint32_t line, const std::uint16_t* samples) { encodeLine(line, samples, scratch); });
    return true;
}
