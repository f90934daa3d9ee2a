#include <gtest/gtest.h>

#include "FormatTestSupport.h"
#include "core/Error.h"
#include "core/HeapBuffer.h"
#include "formats/BmpFormat.h"
#include "formats/DpxFormat.h"
#include "formats/ImageBufferBridge.h"
#include "formats/ImageFileIO.h"
#include "support/TempFolder.h"

using namespace formattest;

namespace {

std::string ReadError(std::span<const std::uint8_t> bytes, const std::string& path) {
    try {
        (void)CKvImageFileIO::Instance().Read(bytes, CKvString(path));
    } catch (const CKvError& error) {
        return error.GetMessage().Str();
    }
    return "no error";
}

}  // namespace

TEST(ImageFileIO, FindsFormatsByDisplayNameIgnoringCaseAndConverterWord) {
    const struct {
        const char* name;
        const char* found;
    } cases[] = {
        {"SMPTE DPX", "SMPTE DPX"},
        {"  smpte dpx converter ", "SMPTE DPX"},
        {"Kodak Cineon Converter", "Kodak Cineon"},
        {"WINDOWS BITMAP", "Windows Bitmap"},
        {"Truevision Targa", "Truevision Targa"},
        {"YUV", "YUV"},
        {"Converter", nullptr},
        {"SGI RGB", nullptr},
        {"", nullptr},
    };
    const CKvImageFileIO& io = CKvImageFileIO::Instance();
    for (const auto& c : cases) {
        const CKvImageFileFormat* format = io.FindByName(c.name);
        if (!c.found) {
            EXPECT_EQ(format, nullptr) << c.name;
        } else {
            ASSERT_NE(format, nullptr) << c.name;
            EXPECT_EQ(format->GetName().Str(), c.found);
        }
    }
    EXPECT_EQ(&CKvImageFileIO::Instance(), &io);
    ASSERT_GE(io.GetCount(), 5u);
    EXPECT_EQ(io.GetFormat(0)->GetName().Str(), "SMPTE DPX");
    EXPECT_EQ(io.GetFormat(io.GetCount()), nullptr);
}

TEST(ImageFileIO, ProbesByContentAndNamesTheFormat) {
    const CKvStillImage rgb = MakePattern(33, 17, 3, 8);
    const CKvImageFileIO& io = CKvImageFileIO::Instance();
    for (const char* name : {"SMPTE DPX", "Kodak Cineon", "Windows Bitmap", "Truevision Targa"}) {
        const CKvImageFileFormat* format = io.FindByName(name);
        const std::vector<std::uint8_t> bytes = Encode(*format, rgb);
        // The extension says nothing: content decides.
        const auto image = io.Read(bytes, CKvString("/media/shot.0001.img"));
        EXPECT_EQ(image->FindProperty("Src.FileFormat")->Str(), name);
        EXPECT_EQ(image->FindProperty("Src.FileName")->Str(), "shot.0001.img");
        EXPECT_EQ(image->FindProperty("Src.Width")->Str(), "33");
        EXPECT_EQ(image->Height(), 17u);
    }
}

TEST(ImageFileIO, ReadsIntoAnImageBufferWithMetadataAndWritesOneBack) {
    const CKvStillImage pattern = MakePattern(21, 3, 3, 10);
    const OptionStore options{{"TimeCode", "01:00:00:00"}};
    const std::vector<std::uint8_t> bytes = Encode(CKvDpxFormat(), pattern, options);
    const CKvRef<CKvSharedBuffer> file = MakeRef<CKvSharedBuffer>(bytes.size());
    ASSERT_TRUE(file->WriteAll(bytes.data(), bytes.size()));
    // The quality decides the depth: 8 bits by default, the file's own for a deeper request.
    const CKvRenderQuality eight, deep(0, EDepthKind::Max16f, CKvString(), false);
    EXPECT_EQ(CKvImageFileIO::Instance().Read(*file, CKvString("/a/b.dpx"), eight, false)->GetFormat().GetPrecision(),
              EPixelPrecision::Bits8);
    const auto buffer = CKvImageFileIO::Instance().Read(*file, CKvString("/a/b.dpx"), deep, false);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->GetFormat().GetPrecision(), EPixelPrecision::Int16);
    EXPECT_EQ(buffer->GetMetadata().GetString(CKvString("Src.FileFormat")).Str(), "SMPTE DPX");
    EXPECT_EQ(buffer->GetMetadata().GetString(CKvString("src.timecode")).Str(), "01:00:00:00");
    // 16-bit samples carry the file's ten bits on top.
    const auto* first = reinterpret_cast<const std::uint16_t*>(buffer->GetRows()[1]);
    EXPECT_EQ(first[0] >> 6, pattern.Row(1)[0]);

    CKvHeapBuffer sink;
    CKvString error;
    const OptionStore tenBits{{"BitDepth", "10"}};
    ASSERT_TRUE(CKvImageFileIO::WriteFrame(CKvDpxFormat(), CKvString("/unused"), tenBits, *buffer, error, &sink))
        << error.Str();
    const auto again =
        CKvDpxFormat().Read(std::span(sink.GetData(), static_cast<std::size_t>(sink.GetSize())), CKvString("sink"));
    std::string difference;
    EXPECT_EQ(CountDifferences(*again, pattern, difference), 0u) << difference;
    EXPECT_EQ(again->FindProperty("Src.TimeCode")->Str(), "01:00:00:00");
}

TEST(ImageFileIO, RefusesSmallUnknownAndUnreadFilesNamingThem) {
    const std::vector<std::uint8_t> small(511, 0);
    const std::string message = ReadError(small, "/m/tiny.dpx");
    EXPECT_NE(message.find("/m/tiny.dpx"), std::string::npos) << message;
    EXPECT_NE(message.find("511 bytes"), std::string::npos) << message;

    std::vector<std::uint8_t> unknown(4096, 0x55);
    EXPECT_NE(ReadError(unknown, "/m/x.bin").find("unsupported format"), std::string::npos);

    const struct {
        std::vector<std::uint8_t> head;
        const char* path;
        const char* format;
    } unread[] = {
        {{0x01, 0xDA, 0x01, 0x01}, "/m/a.rgb", "SGI RGB"}, {{0x53, 0x80, 0xF6, 0x34}, "/m/a.pic", "Softimage PIC"},
        {{'F', 'O', 'R', '4'}, "/m/a.iff", "Maya IFF"},    {{0x0A, 0x05, 0x01, 0x08}, "/m/a.pcx", "PCX"},
        {{0x00, 0x00}, "/m/a.rla", "Wavefront RLA"},       {{'I', 'I', 0x2A, 0x00}, "/m/a.cr2", "Still Camera RAW"},
    };
    for (const auto& c : unread) {
        std::vector<std::uint8_t> bytes(4096, 0);
        std::copy(c.head.begin(), c.head.end(), bytes.begin());
        const std::string text = ReadError(bytes, c.path);
        EXPECT_NE(text.find(c.path), std::string::npos) << text;
        EXPECT_NE(text.find(std::string("unsupported format: ") + c.format), std::string::npos) << text;
    }
}

// Files the other programs write in formats we do not read get the plain message too.
TEST(ImageFileIO, RefusesRealFilesOfUnreadFormats) {
    if (!HaveTool("ffmpeg") || !HaveTool("oiiotool")) GTEST_SKIP() << "ffmpeg and oiiotool are needed";
    TempFolder temp;
    const struct {
        std::vector<std::string> command;
        const char* name;
        const char* format;
    } cases[] = {
        {{"oiiotool", "-q", "--pattern", "checker", "64x64", "3", "-d", "uint8", "-o"}, "a.sgi", "SGI RGB"},
        {{"oiiotool", "-q", "--pattern", "checker", "64x64", "3", "-d", "uint8", "-o"}, "a.iff", "Maya IFF"},
        {{"ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc=size=64x64", "-frames:v", "1"}, "a.pcx", "PCX"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> command = c.command;
        command.push_back(temp.File(c.name));
        ASSERT_EQ(RunTool(command), 0) << c.name;
        const std::vector<std::uint8_t> bytes = ReadBytes(temp.File(c.name));
        EXPECT_NE(ReadError(bytes, temp.File(c.name)).find(std::string("unsupported format: ") + c.format),
                  std::string::npos)
            << c.name;
    }
}

// A format made on the stack for one write of a frame buffer, as the crash-report thumbnails do.
TEST(ImageFileIO, WritesAFrameBufferToAFile) {
    TempFolder temp;
    const CKvStillImage pattern = MakePattern(23, 11, 3, 8);
    const std::unique_ptr<CKvImageBuffer> buffer = kvbridge::ToImageBuffer(pattern);
    ASSERT_NE(buffer, nullptr);
    const std::string path = temp.File("frame.bmp");
    CKvString error;
    ASSERT_TRUE(CKvBmpFormat().WriteFile(CKvString(path), *buffer, nullptr, error)) << error.Str();
    const auto image = CKvImageFileIO::Instance().ReadFile(CKvString(path));
    std::string first;
    EXPECT_EQ(CountDifferences(*image, pattern, first), 0u) << first;
    EXPECT_NE(image->FindProperty("Src.FileModified"), nullptr);

    // A failed write leaves no file behind.
    const std::string missing = temp.File("no/such/folder/frame.bmp");
    EXPECT_FALSE(CKvBmpFormat().WriteFile(CKvString(missing), *buffer, nullptr, error));
    EXPECT_NE(error.Str().find("frame.bmp"), std::string::npos) << error.Str();
}
