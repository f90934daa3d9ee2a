// The library-backed readers on damaged and hostile files, and the writers' options.
#include <gtest/gtest.h>

#include <Imath/half.h>
#include <OpenEXR/ImfRgbaFile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>

#include "FormatTestSupport.h"
#include "core/Error.h"
#include "formats/ExifProperties.h"
#include "formats/GifFormat.h"
#include "formats/ImageBufferBridge.h"
#include "formats/ImageFileIO.h"
#include "formats/JpegFormat.h"
#include "formats/OpenExrFormat.h"
#include "formats/PngFormat.h"
#include "formats/TiffFormat.h"
#include "support/Mutations.h"

using namespace formattest;

namespace {

std::span<const std::uint8_t> Bytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string Encoded(const CKvImageFileFormat& format, const CKvStillImage& image,
                    const IKvSettings* options = nullptr) {
    std::vector<std::uint8_t> out;
    CKvString error;
    EXPECT_TRUE(format.Encode(out, image, options, error)) << error.Str();
    return {out.begin(), out.end()};
}

// A small GIF by hand: a 3 x 2 screen, a four-colour table, one picture of LZW codes for indices 0 1 2 / 3 0 1
// with a comment before it. Minimum code size 2: clear = 4, end = 5, codes of 3 bits; a clear code after every
// two pixels keeps the table below 8 entries, so the codes never widen.
std::string HandMadeGif(bool transparentBlue = false) {
    std::string gif = "GIF89a";
    gif += std::string("\x03\x00\x02\x00\x81\x00\x00", 7);                           // screen, table of 4, background 0
    gif += std::string("\x00\x00\x00\xFF\x00\x00\x00\xFF\x00\x00\x00\xFF", 12);      // black, red, green, blue
    gif += std::string("\x21\xFE\x05hello\x00", 9);                                  // comment
    if (transparentBlue) gif += std::string("\x21\xF9\x04\x01\x00\x00\x03\x00", 8);  // index 3 is clear
    gif += std::string("\x2C\x00\x00\x00\x00\x03\x00\x02\x00\x00", 10);              // picture descriptor
    // 3 bits each, least significant first.
    const int codes[] = {4, 0, 1, 4, 2, 3, 4, 0, 1, 5};
    std::uint32_t bits = 0;
    int count = 0;
    std::string data;
    for (int code : codes) {
        bits |= static_cast<std::uint32_t>(code) << count;
        count += 3;
        while (count >= 8) data += static_cast<char>(bits & 0xFF), bits >>= 8, count -= 8;
    }
    if (count > 0) data += static_cast<char>(bits & 0xFF);
    gif += '\x02';
    gif += static_cast<char>(data.size());
    gif += data;
    gif += std::string("\x00\x3B", 2);
    return gif;
}

std::string ReadString(const std::string& path) {
    const std::vector<std::uint8_t> bytes = ReadBytes(path);
    return {bytes.begin(), bytes.end()};
}

struct Sample {
    const CKvImageFileFormat& format;
    std::string bytes;
};

std::vector<Sample> Samples() {
    const CKvStillImage rgb8 = MakePattern(37, 23, 3, 8, 1), rgba16 = MakePattern(37, 23, 4, 16, 2);
    const OptionStore piz{{"Compression", "4"}}, b44{{"Compression", "6"}};
    static const CKvOpenExrFormat exr;
    static const CKvTiffFormat tiff;
    static const CKvPngFormat png;
    static const CKvJpegFormat jpeg;
    static const CKvGifFormat gif;
    CKvStillImage floats;
    EXPECT_TRUE(floats.AllocateFloat(37, 23, 3));
    for (std::size_t i = 0; i < floats.RowSamples() * 23; ++i) floats.FloatRow(0)[i] = float(i % 97) / 64.0f - 0.25f;
    return {{exr, Encoded(exr, rgba16, piz)}, {exr, Encoded(exr, rgb8, b44)},
            {tiff, Encoded(tiff, rgba16)},    {tiff, Encoded(tiff, floats)},
            {png, Encoded(png, rgba16)},      {png, Encoded(png, rgb8)},
            {jpeg, Encoded(jpeg, rgb8)},      {gif, HandMadeGif()}};
}

void ExpectNamedError(const CKvImageFileFormat& format, const std::string& bytes, const std::string& what) {
    const CKvString path("/shots/a b/frame.0001");
    try {
        (void)format.Read(Bytes(bytes), path);
        ADD_FAILURE() << format.GetName().Str() << " " << what << ": read as good";
    } catch (const CKvError& error) {
        EXPECT_NE(error.GetMessage().Str().find(path.Str()), std::string::npos)
            << format.GetName().Str() << " " << what << ": " << error.GetMessage().Str();
    }
}

}  // namespace

TEST(LibraryFormats, GifReadsItsPaletteCommentAndSize) {
    const auto image = CKvGifFormat().Read(Bytes(HandMadeGif()), CKvString("hand.gif"));
    ASSERT_EQ(image->Width(), 3u);
    ASSERT_EQ(image->Height(), 2u);
    ASSERT_EQ(image->Channels(), 3u);
    const std::uint16_t expected[] = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0};
    EXPECT_TRUE(std::equal(std::begin(expected), std::end(expected), image->Samples().begin()));
    ASSERT_NE(image->FindProperty("Src.Notes"), nullptr);
    EXPECT_EQ(image->FindProperty("Src.Notes")->Str(), "hello");

    const auto clear = CKvGifFormat().Read(Bytes(HandMadeGif(true)), CKvString("clear.gif"));
    ASSERT_EQ(clear->Channels(), 4u);
    const std::uint16_t alpha[] = {255, 255, 255, 0, 255, 255};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(clear->Samples()[4 * i + 3], alpha[i]) << i;
}

TEST(LibraryFormats, TruncatedFilesGiveAnErrorThatNamesThem) {
    for (const Sample& sample : Samples()) {
        // Inside the header, inside the pixels, and just before the end (where a lenient decoder would
        // return the picture with its last lines grey).
        for (const std::size_t keep : {std::size_t{20}, sample.bytes.size() / 2, sample.bytes.size() - 12}) {
            ExpectNamedError(sample.format, sample.bytes.substr(0, keep), "cut to " + std::to_string(keep));
        }
    }
}

TEST(LibraryFormats, AbsurdSizesAreRefusedBeforeAllocating) {
    const CKvStillImage small = MakePattern(37, 23, 3, 8, 1);
    // TIFF: the width tag (the first entry of our directory) set to 2^31 - 1.
    std::string tiff = Encoded(CKvTiffFormat(), small);
    std::uint32_t directory;
    std::memcpy(&directory, tiff.data() + 4, 4);
    ASSERT_EQ(tiff[directory + 2], '\x00');  // tag 256, little endian
    ASSERT_EQ(tiff[directory + 3], '\x01');
    const std::uint32_t huge = 0x7FFFFFFF;
    std::memcpy(tiff.data() + directory + 2 + 8, &huge, 4);
    ExpectNamedError(CKvTiffFormat(), tiff, "2^31 pixels wide");

    // JPEG: the frame header's height and width set to 65500 (4.3 G pixels).
    std::string jpeg = Encoded(CKvJpegFormat(), small);
    const std::size_t frame = jpeg.find("\xFF\xC0");
    ASSERT_NE(frame, std::string::npos);
    jpeg.replace(frame + 5, 4, std::string("\xFF\xDC\xFF\xDC", 4));
    ExpectNamedError(CKvJpegFormat(), jpeg, "65500 x 65500");

    // GIF: the screen set to 65535 x 65535.
    std::string gif = HandMadeGif();
    gif.replace(6, 4, std::string("\xFF\xFF\xFF\xFF", 4));
    ExpectNamedError(CKvGifFormat(), gif, "65535 x 65535");

    // OpenEXR: the data and display windows (four ints each) widened to 2^30 pixels (beyond the library's
    // limit), and to 8192 x 8192 (within every limit but the file's size: a fuzzed file once asked for that).
    for (const std::int32_t side : {1 << 30, 8192}) {
        std::string exr = Encoded(CKvOpenExrFormat(), small);
        for (const char* name : {"dataWindow", "displayWindow"}) {
            const std::size_t at = exr.find(name);
            ASSERT_NE(at, std::string::npos);
            const std::size_t box = at + std::strlen(name) + 1 + std::strlen("box2i") + 1 + 4;
            const std::int32_t max = side - 1;
            std::memcpy(exr.data() + box + 8, &max, 4);
            std::memcpy(exr.data() + box + 12, &max, 4);
        }
        ExpectNamedError(CKvOpenExrFormat(), exr, std::to_string(side) + " pixels a side");
    }
    // OpenEXR: an attribute whose stated size is 2 GB in a file of a few hundred bytes (found by the fuzzer: the
    // library allocated the value before reading it).
    std::string exr = Encoded(CKvOpenExrFormat(), small);
    const std::size_t compression = exr.find("compression");
    ASSERT_NE(compression, std::string::npos);
    const std::int32_t stated = 0x7FFFFFF0;
    std::memcpy(exr.data() + compression + std::strlen("compression") + 1 + std::strlen("compression") + 1, &stated, 4);
    try {
        (void)CKvOpenExrFormat().Read(Bytes(exr), CKvString("/shots/big.exr"));
        ADD_FAILURE() << "an attribute of 2 GB: read as good";
    } catch (const CKvError& error) {
        EXPECT_NE(error.GetMessage().Str().find("/shots/big.exr"), std::string::npos) << error.GetMessage().Str();
        EXPECT_NE(error.GetMessage().Str().find("longer than the file"), std::string::npos) << error.GetMessage().Str();
    }

    // PNG: a header chunk of 1,000,000 x 1,000,000 with a correct checksum.
    std::string png = Encoded(CKvPngFormat(), small);
    png.replace(16, 8, std::string("\x00\x0F\x42\x40\x00\x0F\x42\x40", 8));
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 12; i < 29; ++i) {
        crc ^= static_cast<std::uint8_t>(png[i]);
        for (int k = 0; k < 8; ++k) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    crc = ~crc;
    const char stored[4] = {char(crc >> 24), char(crc >> 16), char(crc >> 8), char(crc)};
    png.replace(29, 4, stored, 4);
    ExpectNamedError(CKvPngFormat(), png, "10^6 x 10^6");
}

TEST(LibraryFormats, MutatedFilesAreReadOrRefusedWithANamedError) {
    std::mt19937 random(20261228);
    for (const Sample& sample : Samples()) {
        for (int round = 0; round < 150; ++round) {
            const std::string bytes = Mutated(sample.bytes, random, std::string_view("\x00\xFF\x01\x80", 4));
            try {
                const auto image = sample.format.Read(Bytes(bytes), CKvString("m.bin"));
                EXPECT_GT(image->Width(), 0u);
            } catch (const CKvError& error) {
                EXPECT_NE(error.GetMessage().Str().find("m.bin"), std::string::npos) << error.GetMessage().Str();
            }
        }
    }
}

TEST(LibraryFormats, RegistryTakesEachFormatByContent) {
    const CKvImageFileIO& io = CKvImageFileIO::Instance();
    for (const Sample& sample : Samples()) {
        const CKvImageFileFormat* found = io.Probe(Bytes(sample.bytes), "no-extension");
        ASSERT_NE(found, nullptr) << sample.format.GetName().Str();
        EXPECT_EQ(found->GetName(), sample.format.GetName());
        EXPECT_NE(io.FindByName(sample.format.GetName().View()), nullptr);
    }
    for (const char* name : {"OpenEXR", "TIFF", "PNG", "JPEG", "Compuserve GIF"}) {
        EXPECT_NE(io.FindByName(name), nullptr) << name;
    }
}

TEST(LibraryFormats, WritersHonourTheirOptions) {
    const CKvStillImage deep = MakePattern(37, 23, 3, 16, 5);
    // Asked for 8 bits, PNG and TIFF store 8 bits; by default a 16-bit picture stays 16 bits.
    const OptionStore eight{{"BitDepth", "8"}};
    const CKvPngFormat pngFormat;
    const CKvTiffFormat tiffFormat;
    for (const CKvImageFileFormat* format :
         {static_cast<const CKvImageFileFormat*>(&pngFormat), static_cast<const CKvImageFileFormat*>(&tiffFormat)}) {
        EXPECT_EQ(format->Read(Bytes(Encoded(*format, deep, eight)), CKvString("x"))->BitDepth(), 8u);
        EXPECT_EQ(format->Read(Bytes(Encoded(*format, deep)), CKvString("x"))->BitDepth(), 16u);
        EXPECT_FALSE(format->GetOptionsMarkup().Str().empty());
    }
    // A higher JPEG quality gives a larger file.
    const OptionStore low{{"IntegerQuality", "10"}}, high{{"IntegerQuality", "100"}};
    EXPECT_LT(Encoded(CKvJpegFormat(), deep, low).size(), Encoded(CKvJpegFormat(), deep, high).size());
    // An OpenEXR compression outside 0 to 7 is refused, not replaced.
    const OptionStore bad{{"Compression", "9"}};
    std::vector<std::uint8_t> out;
    CKvString error;
    EXPECT_FALSE(CKvOpenExrFormat().Encode(out, deep, bad, error));
    EXPECT_NE(error.Str().find("compression"), std::string::npos);
    // Integer writers refuse float samples rather than take their bits for integers.
    CKvStillImage floats;
    ASSERT_TRUE(floats.AllocateFloat(4, 4, 3));
    const CKvPngFormat png;
    const CKvOpenExrFormat exr;
    EXPECT_FALSE(static_cast<const CKvImageFileFormat&>(png).CanWrite(CKvString("x.png"), floats, nullptr));
    EXPECT_TRUE(static_cast<const CKvImageFileFormat&>(exr).CanWrite(CKvString("x.exr"), floats, nullptr));
    // TIFF keeps floats as 32-bit floats unless asked for integers, which take the clamped values; it refuses
    // depths it has no form for.
    std::copy_n(std::begin({-0.5f, 0.25f, 1.5f}), 3, floats.FloatRow(0));
    const auto kept = tiffFormat.Read(Bytes(Encoded(tiffFormat, floats)), CKvString("x"));
    ASSERT_EQ(kept->SampleType(), EStillSampleType::Float);
    EXPECT_EQ(kept->FloatRow(0)[0], -0.5f);
    EXPECT_EQ(kept->FloatRow(0)[2], 1.5f);
    const OptionStore sixteen{{"BitDepth", "16"}}, twelve{{"BitDepth", "12"}};
    const auto clamped = tiffFormat.Read(Bytes(Encoded(tiffFormat, floats, sixteen)), CKvString("x"));
    ASSERT_EQ(clamped->SampleType(), EStillSampleType::Integer);
    EXPECT_EQ((std::vector<int>{clamped->Row(0)[0], clamped->Row(0)[1], clamped->Row(0)[2]}),
              (std::vector<int>{0, 16384, 65535}));  // 0.25 × 65535 rounds to 16384
    const OptionStore asFloat{{"BitDepth", "32"}};
    const auto widened = tiffFormat.Read(Bytes(Encoded(tiffFormat, deep, asFloat)), CKvString("x"));
    ASSERT_EQ(widened->SampleType(), EStillSampleType::Float);
    EXPECT_EQ(widened->FloatRow(3)[4], deep.Row(3)[4] / 65535.0f);
    EXPECT_FALSE(tiffFormat.Encode(out, floats, twelve, error));
    EXPECT_NE(error.Str().find("12 bits"), std::string::npos) << error.Str();
}

TEST(LibraryFormats, FloatPicturesCrossIntoImageBuffersWithTheirValues) {
    // Values beyond 0 to 1, and one below half's precision, survive reading into a buffer and writing it again.
    const float values[] = {-0.5f, 0.0f, 1.0f, 3.25f, 1.0f + 1.0e-6f, 65504.0f};
    CKvStillImage floats;
    ASSERT_TRUE(floats.AllocateFloat(2, 1, 3));
    std::copy(std::begin(values), std::end(values), floats.FloatRow(0));
    const auto buffer = kvbridge::ToImageBuffer(floats);
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->GetFormat().GetPrecision(), EPixelPrecision::Float);

    const std::string path = std::string(::testing::TempDir()) + "/floats.exr";
    CKvString error;
    ASSERT_TRUE(CKvImageFileIO::WriteFrame(CKvOpenExrFormat(), CKvString(path), nullptr, *buffer, error, nullptr))
        << error.Str();
    const auto back = CKvOpenExrFormat().Read(Bytes(ReadString(path)), CKvString(path));
    ASSERT_EQ(back->SampleType(), EStillSampleType::Float);
    EXPECT_TRUE(std::equal(std::begin(values), std::end(values), back->FloatRow(0)));

    // Half samples keep their bits into a half buffer.
    const std::string halfPath = std::string(::testing::TempDir()) + "/halves.exr";
    const OptionStore half{{"PixelType", "1"}};
    ASSERT_TRUE(CKvOpenExrFormat().WriteFile(CKvString(halfPath), floats, half, error)) << error.Str();
    const auto halves = CKvOpenExrFormat().Read(Bytes(ReadString(halfPath)), CKvString(halfPath));
    ASSERT_EQ(halves->SampleType(), EStillSampleType::Half);
    const std::uint16_t bits[] = {0xB800, 0x0000, 0x3C00, 0x4280, 0x3C00, 0x7BFF};  // IEEE binary16
    EXPECT_TRUE(std::equal(std::begin(bits), std::end(bits), halves->Row(0)));
    const auto halfBuffer = kvbridge::ToImageBuffer(*halves);
    ASSERT_TRUE(halfBuffer);
    EXPECT_EQ(halfBuffer->GetFormat().GetPrecision(), EPixelPrecision::Half);
    float rgba[8];
    halfBuffer->ReadRowRgbaF(0, 0, 2, rgba);
    EXPECT_EQ(rgba[4], 3.25f);  // the second pixel's red
    std::remove(path.c_str());
    std::remove(halfPath.c_str());
}

TEST(LibraryFormats, LuminanceChromaOpenExrFilesReadAsRgb) {
    // A file of luminance and sub-sampled chroma, written by the library itself: a red half and a grey half.
    const std::string path = std::string(::testing::TempDir()) + "/yc.exr";
    constexpr int kWidth = 16, kHeight = 8;
    std::vector<Imf::Rgba> pixels(kWidth * kHeight);
    for (int i = 0; i < kWidth * kHeight; ++i) {
        const bool red = i % kWidth < kWidth / 2;
        pixels[i] = Imf::Rgba(red ? 0.8f : 0.5f, red ? 0.1f : 0.5f, red ? 0.1f : 0.5f, 0.75f);
    }
    {
        Imf::RgbaOutputFile file(path.c_str(), kWidth, kHeight, Imf::WRITE_YCA);
        file.setFrameBuffer(pixels.data(), 1, kWidth);
        file.writePixels(kHeight);
    }
    const auto image = CKvOpenExrFormat().Read(Bytes(ReadString(path)), CKvString(path));
    ASSERT_EQ(image->Channels(), 4u);
    const std::vector<float> values = [&] {
        std::vector<float> v;
        for (std::size_t i = 0; i < image->Samples().size(); ++i) {
            Imath::half h;
            h.setBits(image->Samples()[i]);
            v.push_back(h);
        }
        return v;
    }();
    // Far from the chroma edge the colours come back to within the chroma filter's ripple.
    const std::size_t redPixel = 4 * (3 * kWidth + 1), greyPixel = 4 * (3 * kWidth + 13);
    EXPECT_NEAR(values[redPixel], 0.8f, 0.05f);
    EXPECT_NEAR(values[redPixel + 1], 0.1f, 0.05f);
    EXPECT_NEAR(values[greyPixel], 0.5f, 0.02f);
    EXPECT_NEAR(values[greyPixel + 2], 0.5f, 0.02f);
    EXPECT_EQ(values[redPixel + 3], 0.75f);
    std::remove(path.c_str());
}

// EXIF data by hand, big-endian: a model in the first directory, f-number and ISO in the EXIF one. Cut or garbled,
// it gives what it still holds and never reads outside its bytes.
TEST(LibraryFormats, ExifDataGivesTheCameraPropertiesAndSurvivesDamage) {
    const std::vector<std::uint8_t> exif = {
        'M',  'M',  0,   42,  0,   0, 0, 8,                     // header, first directory at 8
        0,    2,                                                // two entries
        0x01, 0x10, 0,   2,   0,   0, 0, 6, 0,    0,    0, 38,  // Model: 6 characters at 38
        0x87, 0x69, 0,   4,   0,   0, 0, 1, 0,    0,    0, 44,  // EXIF directory at 44
        0,    0,    0,   0,                                     // no next directory
        'A',  'R',  'I', '-', '9', 0,                           // 38: the model
        0,    2,                                                // 44: two entries
        0x82, 0x9D, 0,   5,   0,   0, 0, 1, 0,    0,    0, 74,  // FNumber: the fraction at 74
        0x88, 0x27, 0,   3,   0,   0, 0, 1, 0x03, 0x20, 0, 0,   // ISO 800, inside the entry
        0,    0,    0,   0,                                     // no next directory
        0,    0,    0,   28,  0,   0, 0, 10};                   // 74: 28 / 10
    CKvStillImage image;
    KvReadExifProperties(exif, image);
    const auto value = [&](const char* key) {
        const CKvString* found = image.FindProperty(key);
        return found ? found->Str() : std::string("(none)");
    };
    EXPECT_EQ(value("Src.CameraModel"), "ARI-9");
    EXPECT_EQ(value("Src.TStop"), "2.8");
    EXPECT_EQ(value("Src.ISO"), "800");

    CKvStillImage cut;
    KvReadExifProperties(std::span(exif).first(60), cut);  // the fraction is gone
    EXPECT_NE(cut.FindProperty("Src.CameraModel"), nullptr);
    EXPECT_EQ(cut.FindProperty("Src.TStop"), nullptr);
    std::mt19937 random(20261229);
    const std::string bytes(exif.begin(), exif.end());
    for (int round = 0; round < 2000; ++round) {
        const std::string mutated = Mutated(bytes, random, std::string_view("\x00\xFF\x01\x80", 4));
        CKvStillImage any;
        KvReadExifProperties(std::span(reinterpret_cast<const std::uint8_t*>(mutated.data()), mutated.size()), any);
    }
}
