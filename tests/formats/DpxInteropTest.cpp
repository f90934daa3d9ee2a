// DPX files that ffmpeg and oiiotool wrote, read here; files written here, read by them. Pictures have odd
// widths so that line padding and partly filled words show.
#include <gtest/gtest.h>

#include "FormatTestSupport.h"
#include "formats/DpxFormat.h"
#include "formats/ImageFileIO.h"
#include "support/TempFolder.h"

using namespace formattest;

namespace {

constexpr std::uint32_t kWidth = 37;
constexpr std::uint32_t kHeight = 5;

std::unique_ptr<CKvStillImage> ReadDpx(const std::string& path) {
    const std::vector<std::uint8_t> bytes = ReadBytes(path);
    return CKvDpxFormat().Read(bytes, CKvString(path));
}

std::string Size(std::uint32_t w, std::uint32_t h) {
    return std::to_string(w) + "x" + std::to_string(h);
}

class DpxInterop : public testing::Test {
protected:
    void SetUp() override {
        if (!HaveTool("ffmpeg") || !HaveTool("oiiotool")) GTEST_SKIP() << "ffmpeg and oiiotool are needed";
    }
    TempFolder m_temp;
};

}  // namespace

TEST_F(DpxInterop, FilesThatFfmpegWroteReadBitExactly) {
    const struct {
        const char* raw;
        const char* dpx;
        std::uint32_t channels, bits;
    } cases[] = {
        {"gbrp10le", "gbrp10be", 3, 10}, {"gbrp10le", "gbrp10le", 3, 10}, {"gbrp12le", "gbrp12be", 3, 12},
        {"gbrp12le", "gbrp12le", 3, 12}, {"rgb48le", "rgb48be", 3, 16},   {"rgb48le", "rgb48le", 3, 16},
        {"rgba64le", "rgba64be", 4, 16}, {"rgba64le", "rgba64le", 4, 16}, {"rgb24", "rgb24", 3, 8},
        {"rgba", "rgba", 4, 8},          {"gray", "gray", 1, 8},          {"gray16le", "gray16be", 1, 16},
    };
    for (const auto& c : cases) {
        for (const std::uint32_t width : {kWidth, 1u, 2u}) {
            const CKvStillImage pattern = MakePattern(width, kHeight, c.channels, c.bits);
            const std::string raw = m_temp.File("in.raw"), dpx = m_temp.File(std::string(c.dpx) + ".dpx");
            WriteBytes(raw, ToRaw(pattern, c.raw));
            ASSERT_EQ(
                RunTool({"ffmpeg", "-loglevel", "error", "-y", "-f", "rawvideo", "-pix_fmt", c.raw, "-s",
                         Size(width, kHeight), "-i", raw, "-frames:v", "1", "-c:v", "dpx", "-pix_fmt", c.dpx, dpx}),
                0);
            const auto image = ReadDpx(dpx);
            std::string first;
            EXPECT_EQ(CountDifferences(*image, pattern, first), 0u) << c.dpx << " width " << width << ": " << first;
            EXPECT_EQ(image->BitDepth(), c.bits);
            // ffmpeg's header stops at 1664 bytes: the pixels after it are no time code.
            EXPECT_EQ(image->FindProperty("Src.TimeCode"), nullptr) << c.dpx;
        }
    }
}

TEST_F(DpxInterop, FfmpegReadsOurFilesBitExactly) {
    const struct {
        std::uint32_t channels, bits;
        const char* byteOrder;
        const char* packing;
        const char* raw;
        std::uint32_t shift;  // ffmpeg widens some depths to 16 bits
    } cases[] = {
        {3, 10, "BigEndian", "A", "gbrp10le", 0},    {3, 10, "LittleEndian", "A", "gbrp10le", 0},
        {3, 10, "BigEndian", "B", "gbrp10le", 0},    {4, 10, "BigEndian", "A", "gbrap10le", 0},
        {3, 12, "BigEndian", "A", "gbrp12le", 0},    {3, 12, "LittleEndian", "A", "gbrp12le", 0},
        {3, 16, "BigEndian", "A", "rgb48le", 0},     {4, 16, "LittleEndian", "A", "rgba64le", 0},
        {3, 8, "BigEndian", "A", "rgb24", 0},        {4, 8, "BigEndian", "A", "rgba", 0},
        {1, 8, "BigEndian", "A", "gray", 0},         {1, 10, "BigEndian", "A", "gray10le", 0},
        {1, 10, "LittleEndian", "B", "gray10le", 0}, {1, 16, "BigEndian", "A", "gray16le", 0},
    };
    for (const auto& c : cases) {
        const CKvStillImage pattern = MakePattern(kWidth, kHeight, c.channels, c.bits, 7);
        const OptionStore options{
            {"BitDepth", std::to_string(c.bits)}, {"ByteOrder", c.byteOrder}, {"Packing", c.packing}};
        const std::string dpx = m_temp.File("ours.dpx"), raw = m_temp.File("out.raw");
        CKvString error;
        ASSERT_TRUE(CKvDpxFormat().WriteFile(CKvString(dpx), pattern, options, error)) << error.Str();
        ASSERT_EQ(RunTool({"ffmpeg", "-loglevel", "error", "-y", "-i", dpx, "-f", "rawvideo", "-pix_fmt", c.raw, raw}),
                  0)
            << c.raw;
        const CKvStillImage decoded = FromRaw(ReadBytes(raw), c.raw, kWidth, kHeight, c.bits, c.shift);
        std::string first;
        EXPECT_EQ(CountDifferences(decoded, pattern, first), 0u)
            << c.channels << " channels, " << c.bits << " bits, " << c.byteOrder << ", method " << c.packing << ": "
            << first;
    }
}

// Our file goes through oiiotool, which writes it anew in its own way (its byte order, packing and header);
// reading that back proves both directions. Grey and RGBA 10-bit pictures are 39 wide: oiiotool drops the sample
// in a partly filled last word of a line.
TEST_F(DpxInterop, OiiotoolReadsOursAndWeReadWhatItWrites) {
    const struct {
        std::uint32_t channels, bits;
        const char* depth;
        std::vector<std::string> attributes;
    } cases[] = {
        {1, 10, "uint10", {}},
        {3, 10, "uint10", {}},
        {3, 10, "uint10", {"--attrib", "oiio:Endian", "big"}},
        {3, 10, "uint10", {"--attrib", "dpx:Packing", "Filled, method B"}},
        {4, 10, "uint10", {}},
        {3, 12, "uint12", {}},  // packed without gaps
        {3, 12, "uint12", {"--attrib", "dpx:Packing", "Filled, method A"}},
        {3, 16, "uint16", {}},
        {4, 16, "uint16", {"--attrib", "oiio:Endian", "big"}},
        {3, 8, "uint8", {}},
        {1, 16, "uint16", {}},
    };
    for (const auto& c : cases) {
        const std::uint32_t width = c.bits == 10 && c.channels != 3 ? 39 : kWidth;
        const CKvStillImage pattern = MakePattern(width, kHeight, c.channels, c.bits, 3);
        const OptionStore options{{"BitDepth", std::to_string(c.bits)}};
        const std::string ours = m_temp.File("ours.dpx"), theirs = m_temp.File("theirs.dpx");
        CKvString error;
        ASSERT_TRUE(CKvDpxFormat().WriteFile(CKvString(ours), pattern, options, error)) << error.Str();
        std::vector<std::string> command{"oiiotool", "-q", ours, "-d", c.depth};
        command.insert(command.end(), c.attributes.begin(), c.attributes.end());
        command.insert(command.end(), {"-o", theirs});
        ASSERT_EQ(RunTool(command), 0);
        const auto image = ReadDpx(theirs);
        std::string first;
        EXPECT_EQ(CountDifferences(*image, pattern, first), 0u)
            << c.channels << " channels " << c.depth << (c.attributes.empty() ? "" : " " + c.attributes[2]) << ": "
            << first;
    }
}

TEST_F(DpxInterop, TimeCodeAndHeaderTextsOfOiiotoolFiles) {
    const std::string path = m_temp.File("tc.dpx");
    ASSERT_EQ(RunTool({"oiiotool", "-q", "--pattern", "constant:color=0.5,0.25,0.125", "37x5", "3", "-d", "uint10",
                       "--attrib:type=timecode", "smpte:TimeCode", "01:02:03:04", "--attrib", "Copyright", "Velmora",
                       "-o", path}),
              0);
    const auto image = CKvImageFileIO::Instance().ReadFile(CKvString(path));
    ASSERT_NE(image->FindProperty("Src.TimeCode"), nullptr);
    EXPECT_EQ(image->FindProperty("Src.TimeCode")->Str(), "01:02:03:04");
    EXPECT_EQ(image->FindProperty("Src.Copyright")->Str(), "Velmora");
    EXPECT_EQ(image->FindProperty("Src.FileFormat")->Str(), "SMPTE DPX");
    EXPECT_EQ(image->FindProperty("Src.Width")->Str(), "37");
    EXPECT_EQ(CKvDpxHeader::Read(CKvString(path)).GetTimeCodeText().Str(), "01:02:03:04");

    // Written here, the time code reaches oiiotool's reader.
    const std::string ours = m_temp.File("ours.dpx");
    const OptionStore options{{"TimeCode", "10:20:30:12"}};
    CKvString error;
    ASSERT_TRUE(CKvDpxFormat().WriteFile(CKvString(ours), *image, options, error)) << error.Str();
    ASSERT_EQ(RunTool({"oiiotool", "-q", ours, "-o", m_temp.File("x.dpx")}), 0);
    EXPECT_EQ(CKvDpxHeader::Read(CKvString(m_temp.File("x.dpx"))).GetTimeCodeText().Str(), "10:20:30:12");
}

// A render that keeps the source's header: texts, time code and film information come from the named file.
TEST_F(DpxInterop, CopiesTheHeaderOfTheNamedSourceFrame) {
    const std::string source = m_temp.File("source.dpx");
    ASSERT_EQ(RunTool({"oiiotool", "-q", "--pattern", "constant:color=0.5,0.25,0.125", "37x5", "3", "-d", "uint10",
                       "--attrib:type=timecode", "smpte:TimeCode", "07:08:09:10", "--attrib", "Copyright", "Velmora",
                       "-o", source}),
              0);
    CKvStillImage picture = MakePattern(64, 8, 3, 10);
    picture.SetProperty("Internal.CopyDPXHeaderFrom", CKvString(source));
    picture.SetProperty("Src.TimeCode", CKvString("00:00:00:01"));
    std::vector<std::uint8_t> bytes;
    CKvString error;
    ASSERT_TRUE(CKvDpxFormat().Encode(bytes, picture, nullptr, error)) << error.Str();
    const auto copied = CKvDpxFormat().Read(bytes, CKvString("copied.dpx"));
    EXPECT_EQ(copied->FindProperty("Src.TimeCode")->Str(), "07:08:09:10");
    EXPECT_EQ(copied->FindProperty("Src.Copyright")->Str(), "Velmora");
    EXPECT_EQ(copied->Width(), 64u);
    std::string first;
    EXPECT_EQ(CountDifferences(*copied, picture, first), 0u) << first;

    // A source that is no DPX file leaves the writer's own header.
    picture.SetProperty("Internal.CopyDPXHeaderFrom", CKvString(m_temp.File("missing.exr")));
    bytes.clear();
    ASSERT_TRUE(CKvDpxFormat().Encode(bytes, picture, nullptr, error)) << error.Str();
    EXPECT_EQ(CKvDpxFormat().Read(bytes, CKvString("own.dpx"))->FindProperty("Src.TimeCode")->Str(), "00:00:00:01");
}

// oiiotool turns a mirrored or bottom-up file into a plain one: what it makes of ours must be our picture.
TEST_F(DpxInterop, OiiotoolAgreesOnTheMirroredAndBottomUpOrientations) {
    const CKvStillImage pattern = MakePattern(kWidth, kHeight, 3, 10, 4);
    for (const char* orientation : {"1", "2", "3"}) {
        const OptionStore options{{"Orientation", orientation}};
        const std::string ours = m_temp.File("ours.dpx"), theirs = m_temp.File("plain.dpx");
        CKvString error;
        ASSERT_TRUE(CKvDpxFormat().WriteFile(CKvString(ours), pattern, options, error)) << error.Str();
        ASSERT_EQ(RunTool({"oiiotool", "-q", ours, "--reorient", "-d", "uint10", "-o", theirs}), 0);
        const auto image = ReadDpx(theirs);
        std::string first;
        EXPECT_EQ(CountDifferences(*image, pattern, first), 0u) << "orientation " << orientation << ": " << first;
    }
}
