#include "formats/CineonFormat.h"

#include <cmath>
#include <ctime>
#include <string>

#include "formats/ByteOrder.h"
#include "formats/PropertyText.h"
#include "formats/SamplePacking.h"
#include "formats/ScanLines.h"

namespace {

constexpr std::uint32_t kHeaderBytes = 1024;
constexpr std::uint32_t kFilmInfo = 1024;
constexpr std::uint32_t kFullHeaderBytes = 2048;
constexpr std::uint32_t kChannelInfo = 196;
constexpr std::uint32_t kChannelBytes = 28;
constexpr std::uint32_t kUndefined = 0xFFFFFFFFu;

void PutText(std::uint8_t* at, std::size_t length, std::string_view text) {
    for (std::size_t i = 0; i < length; ++i) at[i] = i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0;
}

}  // namespace

bool CKvCineonFormat::Probe(std::span<const std::uint8_t> bytes, std::string_view path) const {
    return bytes.size() >= 4 &&
           (kvbytes::LoadU32(bytes.data(), true) == kMagic || kvbytes::LoadU32(bytes.data(), false) == kMagic);
}

std::unique_ptr<CKvStillImage> CKvCineonFormat::Read(std::span<const std::uint8_t> bytes, const CKvString& path) const {
    if (!Probe(bytes, path.View())) Fail(path, "it is not a Cineon file");
    const CKvByteView view(bytes);
    if (!view.Has(0, kHeaderBytes)) Fail(path, "the file is shorter than a Cineon header");
    const bool be = kvbytes::LoadU32(bytes.data(), true) == kMagic;
    const std::uint64_t offset = view.U32(4, be);
    const std::uint32_t orientation = view.U8(192);
    const std::uint32_t channels = view.U8(193);
    if (channels != 1 && channels != 3) Fail(path, std::to_string(channels) + " channels are not read");
    const std::uint32_t bits = view.U8(kChannelInfo + 2);
    const std::uint64_t pixelsPerLine = view.U32(kChannelInfo + 4, be);
    const std::uint64_t lineCount = view.U32(kChannelInfo + 8, be);
    for (std::uint32_t c = 1; c < channels; ++c) {
        const std::uint32_t at = kChannelInfo + c * kChannelBytes;
        if (view.U8(at + 2) != bits || view.U32(at + 4, be) != pixelsPerLine || view.U32(at + 8, be) != lineCount) {
            Fail(path, "its channels differ in depth or size");
        }
    }
    const std::uint32_t interleave = view.U8(680);
    const std::uint32_t packingCode = view.U8(681);
    if (interleave != 0) Fail(path, "only pixel-interleaved channels are read");
    if (view.U8(682) != 0) Fail(path, "signed samples are not read");
    if (orientation > 7) Fail(path, "orientation " + std::to_string(orientation) + " is undefined");

    ESamplePacking packing;
    if (bits == 8) {
        packing = ESamplePacking::Bytes;
    } else if (bits == 16) {
        packing = ESamplePacking::Words;
    } else if (bits == 10 && packingCode == 5) {
        packing = ESamplePacking::Filled10A;
    } else {
        Fail(path, std::to_string(bits) + "-bit samples with packing " + std::to_string(packingCode) + " are not read");
    }

    const std::uint64_t lineSamples = pixelsPerLine * channels;
    if (lineSamples == 0 || lineCount == 0) Fail(path, "the picture has no pixels");
    if (lineSamples > CKvStillImage::kMaxSamples || lineCount * lineSamples > CKvStillImage::kMaxSamples) {
        Fail(path, std::to_string(pixelsPerLine) + " x " + std::to_string(lineCount) +
                       " pixels is beyond the reader's limit");
    }
    const std::uint64_t lineBytes = kvpacking::LineBytes(packing, bits, lineSamples);
    std::uint64_t stride = lineBytes;
    const std::uint32_t eolPadding = view.U32(684, be);
    const std::uint64_t available = offset < bytes.size() ? bytes.size() - offset : 0;
    if (eolPadding != 0 && eolPadding != kUndefined) {
        stride += eolPadding;
    } else if (const std::uint64_t aligned = (lineBytes + 3) / 4 * 4;
               aligned != lineBytes && aligned * lineCount <= available) {
        stride = aligned;
    }
    if (offset < kHeaderBytes || stride * (lineCount - 1) + lineBytes > available) {
        Fail(path, "the file is truncated: its pixels need " +
                       std::to_string(offset + stride * (lineCount - 1) + lineBytes) + " bytes, it holds " +
                       std::to_string(bytes.size()));
    }

    std::uint64_t width, height;
    kvscan::PictureSize(orientation, pixelsPerLine, lineCount, width, height);
    auto image = NewImage(path, width, height, channels, bits);
    const std::uint8_t* data = bytes.data() + offset;
    kvscan::ReadLines(*image, orientation, [&](std::uint32_t line, std::uint16_t* samples) {
        kvpacking::UnpackLine(packing, bits, be, data + line * stride, samples, lineSamples);
    });

    kvproperty::SetPictureProperties(*image);
    using namespace kvproperty;
    SetText(*image, "Src.FileFormatVersion", view.Text(24, 8));
    SetText(*image, "Src.FileNameHeader", view.Text(32, 100));
    const std::string created = std::string(view.Text(132, 12)) + " " + std::string(view.Text(144, 12));
    if (created.size() > 1) SetText(*image, "Src.FileCreationTimeHeader", created);
    SetText(*image, "Src.InputDevice", view.Text(844, 64));
    SetText(*image, "Src.InputDeviceSerial", view.Text(940, 32));
    SetReal(*image, "Src.Gamma", view.U32(980, be) == kUndefined ? NAN : view.F32(980, be));
    if (offset >= kFullHeaderBytes && view.Has(kFilmInfo, kFullHeaderBytes - kFilmInfo)) {
        auto byteField = [&](std::uint32_t at, std::string_view name) {
            if (view.U8(at) != 0xFF) SetNumber(*image, name, view.U8(at));
        };
        byteField(kFilmInfo, "Src.EdgeCodeFilmManufacturer");
        byteField(kFilmInfo + 1, "Src.EdgeCodeFilmType");
        byteField(kFilmInfo + 2, "Src.EdgeCodeOffset");
        SetNumber(*image, "Src.EdgeCodePrefix", view.U32(kFilmInfo + 4, be));
        SetNumber(*image, "Src.EdgeCodeCount", view.U32(kFilmInfo + 8, be));
        SetText(*image, "Src.FilmFormat", view.Text(kFilmInfo + 12, 32));
        SetNumber(*image, "Src.SequenceFrameHeader", view.U32(kFilmInfo + 44, be));
        SetReal(*image, "Src.FrameRate",
                view.U32(kFilmInfo + 48, be) == kUndefined ? NAN : view.F32(kFilmInfo + 48, be));
        SetText(*image, "Src.FrameID", view.Text(kFilmInfo + 52, 32));
    }
    return image;
}

bool CKvCineonFormat::CanWriteFrame(const CKvStillImage& image) const {
    return image.Channels() >= 3 && image.BitDepth() >= 1 && image.BitDepth() <= 16 && image.Width() > 0 &&
           image.Height() > 0;
}

bool CKvCineonFormat::Encode(std::vector<std::uint8_t>& out, const CKvStillImage& image, const IKvSettings* options,
                             CKvString& error) const {
    if (!CanWriteFrame(image)) {
        error = CKvString("Kodak Cineon takes RGB pictures");
        return false;
    }
    const std::uint32_t width = image.Width(), height = image.Height();
    const std::uint64_t lineSamples = std::uint64_t{width} * 3;
    const std::uint64_t stride = kvpacking::LineBytes(ESamplePacking::Filled10A, 10, lineSamples);
    const std::uint64_t total = kFullHeaderBytes + stride * height;
    if (total > 0xFFFFFFFFu) {
        error = CKvString("the picture is too large for a Cineon file");
        return false;
    }
    const std::size_t start = out.size();
    out.resize(start + total, 0);
    std::uint8_t* h = out.data() + start;
    constexpr bool be = true;
    kvbytes::StoreU32(h, kMagic, be);
    kvbytes::StoreU32(h + 4, kFullHeaderBytes, be);
    kvbytes::StoreU32(h + 8, kHeaderBytes, be);
    kvbytes::StoreU32(h + 12, kFullHeaderBytes - kHeaderBytes, be);
    kvbytes::StoreU32(h + 16, 0, be);
    kvbytes::StoreU32(h + 20, static_cast<std::uint32_t>(total), be);
    PutText(h + 24, 8, "V4.5");
    {
        const std::time_t now = std::time(nullptr);
        std::tm utc{};
        gmtime_r(&now, &utc);
        char date[12], time[12];
        std::strftime(date, sizeof date, "%Y:%m:%d", &utc);
        std::strftime(time, sizeof time, "%H:%M:%SZ", &utc);
        PutText(h + 132, 12, date);
        PutText(h + 144, 12, time);
    }
    h[192] = 0;  // left to right, top to bottom
    h[193] = 3;
    for (std::uint32_t c = 0; c < 3; ++c) {
        std::uint8_t* ch = h + kChannelInfo + c * kChannelBytes;
        ch[0] = 0;                                 // universal metric
        ch[1] = static_cast<std::uint8_t>(c + 1);  // red, green, blue
        ch[2] = 10;
        kvbytes::StoreU32(ch + 4, width, be);
        kvbytes::StoreU32(ch + 8, height, be);
        kvbytes::StoreF32(ch + 12, 0.0f, be);
        kvbytes::StoreF32(ch + 16, 0.0f, be);
        kvbytes::StoreF32(ch + 20, 1023.0f, be);
        kvbytes::StoreF32(ch + 24, 2.048f, be);  // printing density of code 1023
    }
    for (std::uint32_t c = 3; c < 8; ++c) std::fill_n(h + kChannelInfo + c * kChannelBytes, kChannelBytes, 0xFF);
    h[680] = 0;  // pixel interleave
    h[681] = 5;  // filled to 32-bit words, left justified
    h[682] = 0;
    h[683] = 0;
    kvbytes::StoreU32(h + 684, 0, be);
    kvbytes::StoreU32(h + 688, 0, be);
    // Origination: undefined offsets and pitches; film information from the picture when it has it.
    kvbytes::StoreU32(h + 712, kUndefined, be);
    kvbytes::StoreU32(h + 716, kUndefined, be);
    for (std::uint32_t at : {972u, 976u, 980u}) kvbytes::StoreU32(h + at, kUndefined, be);
    std::fill_n(h + kFilmInfo, kFullHeaderBytes - kFilmInfo, 0xFF);
    PutText(h + kFilmInfo + 12, 32, "");
    PutText(h + kFilmInfo + 52, 32, "");
    PutText(h + kFilmInfo + 84, 200, "");
    if (const CKvString* format = image.FindProperty("Src.FilmFormat")) PutText(h + kFilmInfo + 12, 32, format->View());
    if (const CKvString* frameId = image.FindProperty("Src.FrameID")) PutText(h + kFilmInfo + 52, 32, frameId->View());

    std::vector<std::uint16_t> scratch(lineSamples);
    const std::uint32_t channels = image.Channels();
    std::uint8_t* data = h + kFullHeaderBytes;
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint16_t* row = image.Row(y);
        for (std::uint32_t x = 0; x < width; ++x) std::copy_n(row + std::size_t{x} * channels, 3, &scratch[3 * x]);
        kvpacking::Rescale(scratch.data(), scratch.size(), image.BitDepth(), 10);
        kvpacking::PackLine(ESamplePacking::Filled10A, 10, be, scratch.data(), data + y * stride, lineSamples);
    }
    return true;
}
