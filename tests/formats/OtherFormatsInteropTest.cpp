// Windows Bitmap, Targa and Cineon files that ffmpeg and oiiotool wrote, read here; ours, read by them.
#include <gtest/gtest.h>

#include "FormatTestSupport.h"
#include "formats/BmpFormat.h"
#include "formats/CineonFormat.h"
#include "formats/DpxFormat.h"
#include "formats/TargaFormat.h"
#include "support/TempFolder.h"

using namespace formattest;

namespace {

constexpr std::uint32_t kWidth = 37;
constexpr std::uint32_t kHeight = 5;

std::string Size() {
    return std::to_string(kWidth) + "x" + std::to_string(kHeight);
}

std::unique_ptr<CKvStillImage> ReadWith(const CKvImageFileFormat& format, const std::string& path) {
    const std::vector<std::uint8_t> bytes = ReadBytes(path);
    EXPECT_TRUE(format.Probe(bytes, path)) << path;
    return format.Read(bytes, CKvString(path));
}

class OtherFormatsInterop : public testing::Test {
protected:
    void SetUp() override {
        if (!HaveTool("ffmpeg") || !HaveTool("oiiotool")) GTEST_SKIP() << "ffmpeg and oiiotool are needed";
    }
    TempFolder m_temp;
};

}  // namespace

TEST_F(OtherFormatsInterop, FilesThatFfmpegWroteReadBitExactly) {
    const struct {
        const CKvImageFileFormat& format;
        const char* extension;
        const char* raw;
        const char* pixelFormat;
        std::uint32_t channels;
    } cases[] = {
        {CKvBmpFormat(), "bmp", "rgb24", "bgr24", 3},   {CKvBmpFormat(), "bmp", "rgba", "bgra", 4},
        {CKvTargaFormat(), "tga", "rgb24", "bgr24", 3}, {CKvTargaFormat(), "tga", "rgba", "bgra", 4},
        {CKvTargaFormat(), "tga", "gray", "gray", 1},
    };
    for (const auto& c : cases) {
        CKvStillImage pattern = MakePattern(kWidth, kHeight, c.channels, 8, 11);
        // A BMP whose fourth bytes are all 0 carries no alpha: keep the pattern's alpha away from 0.
        if (c.channels == 4) {
            for (std::size_t i = 3; i < pattern.Samples().size(); i += 4) pattern.Samples()[i] |= 1;
        }
        const std::string raw = m_temp.File("in.raw"), file = m_temp.File(std::string("ff.") + c.extension);
        WriteBytes(raw, ToRaw(pattern, c.raw));
        ASSERT_EQ(RunTool({"ffmpeg", "-loglevel", "error", "-y", "-f", "rawvideo", "-pix_fmt", c.raw, "-s", Size(),
                           "-i", raw, "-frames:v", "1", "-pix_fmt", c.pixelFormat, file}),
                  0);
        const auto image = ReadWith(c.format, file);
        std::string first;
        EXPECT_EQ(CountDifferences(*image, pattern, first), 0u) << c.extension << " " << c.pixelFormat << ": " << first;
    }
}

TEST_F(OtherFormatsInterop, FfmpegReadsOurFilesBitExactly) {
    const OptionStore compressed{{"Compress", "1"}};
    const struct {
        const CKvImageFileFormat& format;
        const IKvSettings* options;
        std::uint32_t channels;
        const char* raw;
    } cases[] = {
        {CKvBmpFormat(), nullptr, 3, "rgb24"},     {CKvBmpFormat(), nullptr, 4, "rgba"},
        {CKvTargaFormat(), nullptr, 3, "rgb24"},   {CKvTargaFormat(), compressed, 3, "rgb24"},
        {CKvTargaFormat(), compressed, 4, "rgba"}, {CKvTargaFormat(), nullptr, 1, "gray"},
    };
    for (const auto& c : cases) {
        CKvStillImage pattern = MakePattern(kWidth, kHeight, c.channels, 8, 5);
        // Runs for the run-length writer: the middle line repeats one pixel.
        for (std::uint32_t x = 1; x < kWidth; ++x) {
            std::copy_n(pattern.Row(2), c.channels, pattern.Row(2) + std::size_t{x} * c.channels);
        }
        const std::string file = m_temp.File("ours" + c.format.GetExtension().Str()), raw = m_temp.File("out.raw");
        CKvString error;
        ASSERT_TRUE(c.format.WriteFile(CKvString(file), pattern, c.options, error)) << error.Str();
        ASSERT_EQ(RunTool({"ffmpeg", "-loglevel", "error", "-y", "-i", file, "-f", "rawvideo", "-pix_fmt", c.raw, raw}),
                  0);
        const CKvStillImage decoded = FromRaw(ReadBytes(raw), c.raw, kWidth, kHeight, 8);
        std::string first;
        EXPECT_EQ(CountDifferences(decoded, pattern, first), 0u)
            << c.format.GetName().Str() << " " << c.raw << (c.options ? " compressed" : "") << ": " << first;
        // And our own reader agrees.
        EXPECT_EQ(CountDifferences(*ReadWith(c.format, file), pattern, first), 0u) << first;
    }
}

// oiiotool turns our DPX into its BMP and Targa files (and ours back into DPX, which we read).
TEST_F(OtherFormatsInterop, FilesThatOiiotoolWroteReadBitExactly) {
    const struct {
        const CKvImageFileFormat& format;
        const char* name;
        std::uint32_t channels;
        std::vector<std::string> attributes;
    } cases[] = {
        {CKvBmpFormat(), "oi.bmp", 3, {}},   {CKvBmpFormat(), "oi.bmp", 4, {}},
        {CKvTargaFormat(), "oi.tga", 3, {}}, {CKvTargaFormat(), "oi.tga", 4, {"--compression", "rle"}},
        {CKvTargaFormat(), "oi.tga", 1, {}},
    };
    for (const auto& c : cases) {
        CKvStillImage pattern = MakePattern(kWidth, kHeight, c.channels, 8, 2);
        if (c.channels == 4) {
            for (std::size_t i = 3; i < pattern.Samples().size(); i += 4) pattern.Samples()[i] |= 1;
        }
        const std::string dpx = m_temp.File("ours.dpx"), theirs = m_temp.File(c.name);
        const OptionStore options{{"BitDepth", "8"}};
        CKvString error;
        ASSERT_TRUE(CKvDpxFormat().WriteFile(CKvString(dpx), pattern, options, error)) << error.Str();
        // Our alpha is not premultiplied; oiiotool would otherwise divide it out again on writing Targa.
        std::vector<std::string> command{"oiiotool", "-q", "-iconfig", "oiio:UnassociatedAlpha", "1", dpx};
        command.insert(command.end(), c.attributes.begin(), c.attributes.end());
        command.insert(command.end(), {"--attrib", "oiio:UnassociatedAlpha", "1", "-o", theirs});
        ASSERT_EQ(RunTool(command), 0);
        std::string first;
        EXPECT_EQ(CountDifferences(*ReadWith(c.format, theirs), pattern, first), 0u)
            << c.name << " " << c.channels << " channels: " << first;
    }
}

// This ffmpeg has no Cineon decoder: oiiotool is the outside reader.
TEST_F(OtherFormatsInterop, CineonWrittenHereIsReadByOiiotoolAndRoundTrips) {
    const CKvStillImage pattern = MakePattern(kWidth, kHeight, 3, 10, 9);
    const std::string cin = m_temp.File("ours.cin");
    CKvString error;
    ASSERT_TRUE(CKvCineonFormat().WriteFile(CKvString(cin), pattern, nullptr, error)) << error.Str();
    std::string first;
    EXPECT_EQ(CountDifferences(*ReadWith(CKvCineonFormat(), cin), pattern, first), 0u) << first;

    const std::string dpx = m_temp.File("theirs.dpx");
    ASSERT_EQ(RunTool({"oiiotool", "-q", cin, "-d", "uint10", "-o", dpx}), 0);
    EXPECT_EQ(CountDifferences(*ReadWith(CKvDpxFormat(), dpx), pattern, first), 0u) << first;
}
