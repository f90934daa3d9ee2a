#include <gtest/gtest.h>

#include "FormatTestSupport.h"
#include "core/Error.h"
#include "formats/BmpFormat.h"
#include "formats/ByteOrder.h"
#include "formats/CineonFormat.h"
#include "formats/TargaFormat.h"
#include "formats/YuvFormat.h"
#include "imaging/PlanarImage.h"
#include "support/TempFolder.h"

using namespace formattest;

namespace {

std::string ErrorOf(const CKvImageFileFormat& format, const std::vector<std::uint8_t>& bytes) {
    try {
        (void)format.Read(bytes, CKvString("/shots/bad.file"));
    } catch (const CKvError& error) {
        return error.GetMessage().Str();
    }
    return "no error";
}

}  // namespace

// A run-length 8-bit bitmap built by hand: 4 x 2, bottom line first, with a run, a literal run and a line end.
TEST(Bmp, ReadsRunLengthPalettePictures) {
    std::vector<std::uint8_t> file(14 + 40 + 3 * 4, 0);
    file[0] = 'B', file[1] = 'M';
    kvbytes::StoreU32(&file[14], 40, false);
    kvbytes::StoreU32(&file[18], 4, false);
    kvbytes::StoreU32(&file[22], 2, false);
    kvbytes::StoreU16(&file[26], 1, false);
    kvbytes::StoreU16(&file[28], 8, false);
    kvbytes::StoreU32(&file[30], 1, false);                                     // RLE8
    kvbytes::StoreU32(&file[46], 3, false);                                     // colours used
    const std::uint8_t palette[] = {0, 0, 0, 0, 0, 0, 255, 0, 255, 128, 0, 0};  // B G R x
    std::copy(std::begin(palette), std::end(palette), file.begin() + 54);
    kvbytes::StoreU32(&file[10], static_cast<std::uint32_t>(file.size()), false);
    const std::uint8_t pixels[] = {4, 1, 0, 0, 0, 4, 2, 1, 2, 1, 0, 1};  // run of 4 x 1; literal 2 1 2 1; end
    file.insert(file.end(), std::begin(pixels), std::end(pixels));
    file.resize(600, 0);
    const auto image = CKvBmpFormat().Read(file, CKvString("rle.bmp"));
    ASSERT_EQ(image->Channels(), 3u);
    const std::uint16_t top[] = {0, 128, 255, 255, 0, 0, 0, 128, 255, 255, 0, 0};
    const std::uint16_t bottom[] = {255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0};
    EXPECT_TRUE(std::equal(std::begin(top), std::end(top), image->Row(0)));
    EXPECT_TRUE(std::equal(std::begin(bottom), std::end(bottom), image->Row(1)));
}

TEST(Formats, BadFilesGiveErrorsThatNameThem) {
    const CKvStillImage rgb = MakePattern(40, 30, 3, 10);
    const std::vector<std::uint8_t> bmp = Encode(CKvBmpFormat(), rgb);
    const std::vector<std::uint8_t> tga = Encode(CKvTargaFormat(), rgb);
    const OptionStore rle{{"Compress", "1"}};
    const std::vector<std::uint8_t> tgaRle = Encode(CKvTargaFormat(), rgb, rle);
    const std::vector<std::uint8_t> cin = Encode(CKvCineonFormat(), rgb);
    auto cut = [](const std::vector<std::uint8_t>& b, std::size_t n) {
        return std::vector<std::uint8_t>(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n));
    };
    auto with = [](std::vector<std::uint8_t> b, std::size_t at, std::uint32_t value, bool bigEndian, int bytes) {
        if (bytes == 4) kvbytes::StoreU32(&b[at], value, bigEndian);
        if (bytes == 2) kvbytes::StoreU16(&b[at], static_cast<std::uint16_t>(value), bigEndian);
        return b;
    };
    const struct {
        const CKvImageFileFormat& format;
        std::vector<std::uint8_t> bytes;
        const char* reason;
    } cases[] = {
        {CKvBmpFormat(), cut(bmp, bmp.size() - 100), "truncated"},
        {CKvBmpFormat(), with(bmp, 18, 0x7FFFFFFF, false, 4), "truncated"},
        {CKvBmpFormat(), with(bmp, 28, 7, false, 2), "7-bit pixels"},
        {CKvBmpFormat(), with(bmp, 10, 0xFFFFFF00u, false, 4), "beyond the end"},
        {CKvTargaFormat(), cut(tga, tga.size() - 500), "truncated"},
        {CKvTargaFormat(), cut(tgaRle, 600), "truncated"},
        {CKvTargaFormat(), with(tgaRle, 12, 0xFFFF, false, 2), "truncated"},
        {CKvCineonFormat(), cut(cin, cin.size() - 4), "truncated"},
        {CKvCineonFormat(), with(cin, 196 + 4, 0x7FFFFFFF, true, 4), "differ"},
        {CKvCineonFormat(), cut(cin, 900), "shorter than a Cineon header"},
    };
    for (const auto& c : cases) {
        const std::string message = ErrorOf(c.format, c.bytes);
        EXPECT_NE(message.find("/shots/bad.file"), std::string::npos) << message;
        EXPECT_NE(message.find(c.reason), std::string::npos) << c.format.GetName().Str() << ": " << message;
    }
}

TEST(Targa, ProbeTakesOnlyFilesWhoseHeaderTheFormatDefines) {
    const std::vector<std::uint8_t> tga = Encode(CKvTargaFormat(), MakePattern(20, 20, 4, 8));
    EXPECT_TRUE(CKvTargaFormat().Probe(tga, ""));
    std::vector<std::uint8_t> noise(2000);
    for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<std::uint8_t>(i * 131 + 7);
    EXPECT_FALSE(CKvTargaFormat().Probe(noise, ""));
    std::vector<std::uint8_t> zeros(2000, 0);
    EXPECT_FALSE(CKvTargaFormat().Probe(zeros, ""));
}

// Studio-range values with known RGB: white, black, and the BT.601 and BT.709 primaries.
TEST(Yuv, DecodesStudioRangeFramesByTheirMatrix) {
    CKvYuvFormat yuv;
    const OptionStore settings{{"Application.FileFormats.YUV.DefaultWidth", "4"},
                               {"Application.FileFormats.YUV.DefaultHeight", "2"},
                               {"Application.FileFormats.YUV.DefaultSubsampling", "444"}};
    yuv.LoadSettings(settings, CKvString("a.yuv"));
    // A private copy keeps the geometry it was made with.
    const auto copy = yuv.NewInstance();
    EXPECT_EQ(static_cast<const CKvYuvFormat&>(*copy).Width(), 4u);
    ASSERT_EQ(CKvYuvFormat::FrameBytes(4, 2, EYuvLayout::Planar444), 24u);
    EXPECT_EQ(CKvYuvFormat::FrameBytes(5, 3, EYuvLayout::Planar420), 15u + 2 * 3 * 2);
    EXPECT_EQ(CKvYuvFormat::FrameBytes(5, 3, EYuvLayout::Uyvy), 0u);
    EXPECT_EQ(CKvYuvFormat::FrameBytes(0, 3, EYuvLayout::Planar444), 0u);
    // Y plane, Cb plane, Cr plane: white, black, red (81, 90, 240), blue (41, 240, 110) in BT.601.
    const std::vector<std::uint8_t> frame = {235, 16,  81, 41,  235, 16,  81,  41,  128, 128, 90,  240,
                                             128, 128, 90, 240, 128, 128, 240, 110, 128, 128, 240, 110};
    EXPECT_TRUE(yuv.Probe(frame, "clip.YUV"));
    EXPECT_FALSE(yuv.Probe(frame, "clip.raw"));
    const auto image = yuv.DecodeFrame(frame, false);
    ASSERT_NE(image, nullptr);
    const std::uint16_t expected[] = {255, 255, 255, 0, 0, 0, 255, 0, 0, 0, 0, 255};
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(image->Row(0)[i], expected[i], 1) << i;
    const auto native = yuv.DecodeFrame(frame, true);
    EXPECT_EQ(native->Row(0)[6], 81);
    EXPECT_EQ(native->Row(0)[7], 90);
    EXPECT_EQ(yuv.DecodeFrame(std::span(frame).first(23), false), nullptr);

    // 4:2:0 at 720 lines uses BT.709: its red is (63, 102, 240).
    yuv.SetGeometry(2, 720, EYuvLayout::Planar420);
    std::vector<std::uint8_t> hd(CKvYuvFormat::FrameBytes(2, 720, EYuvLayout::Planar420));
    std::fill_n(hd.begin(), 2 * 720, 63);
    std::fill_n(hd.begin() + 2 * 720, 360, 102);
    std::fill_n(hd.begin() + 2 * 720 + 360, 360, 240);
    const auto red = yuv.DecodeFrame(hd, false);
    EXPECT_NEAR(red->Row(719)[0], 255, 1);
    EXPECT_NEAR(red->Row(719)[1], 0, 1);
    EXPECT_NEAR(red->Row(719)[2], 0, 1);
}

// A frame kept in its own samples, for a key that allows it, carries the matrix that turns them into the RGB
// that the converting read gives; without it the engines would show Y, Cb and Cr as red, green and blue.
TEST(Yuv, AFrameKeptAsYCbCrCarriesTheMatrixOfTheRgbRead) {
    const std::vector<std::uint8_t> bt601 = {235, 16,  81, 41,  235, 16,  81,  41,  128, 128, 90,  240,
                                             128, 128, 90, 240, 128, 128, 240, 110, 128, 128, 240, 110};
    std::vector<std::uint8_t> bt709(CKvYuvFormat::FrameBytes(2, 720, EYuvLayout::Planar420));
    for (std::size_t i = 0; i < bt709.size(); ++i) bt709[i] = static_cast<std::uint8_t>(16 + (i * 37) % 224);
    const struct {
        std::uint32_t width, height;
        EYuvLayout layout;
        const std::vector<std::uint8_t>& bytes;
    } cases[] = {{4, 2, EYuvLayout::Planar444, bt601}, {2, 720, EYuvLayout::Planar420, bt709}};
    const CKvRenderQuality quality(0, EDepthKind::Bits8, CKvString(), false);
    for (const auto& c : cases) {
        CKvYuvFormat yuv;
        yuv.SetGeometry(c.width, c.height, c.layout);
        const auto rgb = yuv.DecodeFrame(c.bytes, quality, false);
        const auto native = yuv.DecodeFrame(c.bytes, quality, true);
        ASSERT_TRUE(rgb && native) << c.height;
        EXPECT_FALSE(rgb->Attributes().hasColourMatrix);
        ASSERT_TRUE(native->Attributes().hasColourMatrix) << c.height;
        EXPECT_EQ(native->Attributes().colourMatrixMode, 0);
        const std::array<float, 12>& m = native->Attributes().colourMatrix;
        for (std::uint32_t y = 0; y < c.height; y += 7)
            for (std::uint32_t x = 0; x < c.width; ++x) {
                float ycc[4], want[4];
                native->ReadPixelRgbaF(x, y, ycc);
                rgb->ReadPixelRgbaF(x, y, want);
                for (int row = 0; row < 3; ++row) {
                    const float got =
                        m[4 * row] * ycc[0] + m[4 * row + 1] * ycc[1] + m[4 * row + 2] * ycc[2] + m[4 * row + 3];
                    // The read rounds to 8 bits and clamps.
                    EXPECT_NEAR(std::clamp(got, 0.0f, 1.0f), want[row], 1.0f / 255)
                        << c.height << " " << x << "," << y << " " << row;
                }
            }
    }
}

TEST(Yuv, WritesStudioRangeFramesThatReadBack) {
    // Left half red, right half white, 4 x 2: BT.601 red is (81, 90, 240), white (235, 128, 128).
    CKvStillImage image;
    ASSERT_TRUE(image.Allocate(4, 2, 3, 8));
    for (std::uint32_t y = 0; y < 2; ++y) {
        const std::uint16_t row[] = {255, 0, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
        std::copy(std::begin(row), std::end(row), image.Row(y));
    }
    CKvYuvFormat yuv;
    yuv.SetGeometry(4, 2, EYuvLayout::Planar420);
    for (const char* sub : {"420", "422", "444", "UYVY"}) {
        const OptionStore options{{"Subsampling", sub}};
        std::vector<std::uint8_t> bytes;
        CKvString error;
        ASSERT_TRUE(yuv.Encode(bytes, image, options, error)) << error.Str();
        if (std::string(sub) == "420") {
            const std::vector<std::uint8_t> expected = {81, 81, 235, 235, 81, 81, 235, 235, 90, 128, 240, 128};
            EXPECT_EQ(bytes, expected);
        }
        CKvYuvFormat reader;
        const OptionStore geometry{{"Application.FileFormats.YUV.DefaultWidth", "4"},
                                   {"Application.FileFormats.YUV.DefaultHeight", "2"},
                                   {"Application.FileFormats.YUV.DefaultSubsampling", sub}};
        reader.LoadSettings(geometry, CKvString("x.yuv"));
        const auto back = reader.DecodeFrame(bytes, false);
        ASSERT_NE(back, nullptr) << sub;
        for (std::size_t i = 0; i < back->Samples().size(); ++i) {
            EXPECT_NEAR(back->Samples()[i], image.Samples()[i], 1) << sub << " sample " << i;
        }
    }
    const OptionStore bad{{"Subsampling", "411"}};
    std::vector<std::uint8_t> bytes;
    CKvString error;
    EXPECT_FALSE(yuv.Encode(bytes, image, bad, error));
    EXPECT_NE(error.Str().find("411"), std::string::npos);
}

// Found by the fuzzer: a 6.7 KB run-length bitmap that claimed 252 x 265219 pixels made the reader allocate
// 470 MB and spend seconds on it. It is refused as truncated before anything is allocated.
TEST(Bmp, RefusesRunLengthFilesFarTooSmallForTheirSize) {
    std::vector<std::uint8_t> file(6735, 0);
    file[0] = 'B', file[1] = 'M';
    kvbytes::StoreU32(&file[10], 0, false);
    kvbytes::StoreU32(&file[14], 40, false);
    kvbytes::StoreU32(&file[18], 252, false);
    kvbytes::StoreU32(&file[22], 265219, false);
    kvbytes::StoreU16(&file[26], 1, false);
    kvbytes::StoreU16(&file[28], 8, false);
    kvbytes::StoreU32(&file[30], 1, false);  // RLE8
    const std::string message = ErrorOf(CKvBmpFormat(), file);
    EXPECT_NE(message.find("too few run-length bytes for 252 x 265219"), std::string::npos) << message;
}

TEST(Bmp, SavesAPlanarImageAsABitmapAndLeavesItPlanar) {
    CKvPlanarImage image(5, 3, true, EPlanarSample::UInt8, EColourModel::Rgba, arrangement::kRgba, false, false);
    EXPECT_FALSE(SaveAsBitmap(image, CKvString("/nowhere/empty.bmp"))) << "no planes, nothing to write";
    ASSERT_TRUE(image.AllocatePlanes());
    for (std::uint32_t c = 0; c < 4; ++c) {
        for (std::uint32_t y = 0; y < 3; ++y) {
            for (std::uint32_t x = 0; x < 5; ++x)
                image.GetRow(c, y)[x] = std::uint8_t(c == 3 ? 200 : 40 * c + x + 7 * y);
        }
    }
    TempFolder folder;
    const std::string path = folder.File("planes.bmp");
    ASSERT_TRUE(SaveAsBitmap(image, CKvString(path)));
    EXPECT_TRUE(image.IsPlanar());
    const auto read = CKvBmpFormat().Read(ReadBytes(path), CKvString(path));
    ASSERT_EQ(read->Channels(), 4u);
    ASSERT_EQ(read->Width(), 5u);
    for (std::uint32_t y = 0; y < 3; ++y) {
        for (std::uint32_t x = 0; x < 5; ++x) {
            for (std::uint32_t c = 0; c < 4; ++c)
                EXPECT_EQ(read->Row(y)[4 * x + c], c == 3 ? 200 : 40 * c + x + 7 * y) << x << "," << y << "," << c;
        }
    }
    EXPECT_FALSE(SaveAsBitmap(image, CKvString(folder.File("no such folder/planes.bmp"))));
}
