#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/Metadata.h"
#include "formats/ImageBufferBridge.h"
#include "formats/ImageFileIO.h"
#include "output/EncodingProfile.h"
#include "output/SequenceOutput.h"
#include "support/ChildTest.h"
#include "support/TempFolder.h"

namespace {

CKvString Profile(const char* converter, const char* extension, const std::string& more = "") {
    return CKvString(
        ("<?xml version=\"1.0\" ?>\n\n<EncodingProfile>\n  <EncoderID>\"Korvex.FrameSequence.2\"</EncoderID>\n"
         "  <ConverterName>\"" +
         std::string(converter) + "\"</ConverterName>\n  <Extension>\"" + extension + "\"</Extension>\n" + more +
         "</EncodingProfile>\n")
            .c_str());
}

// A 10-bit RGB picture with samples that differ from pixel to pixel and channel to channel.
CKvStillImage TestStill(std::uint32_t width, std::uint32_t height) {
    CKvStillImage still;
    EXPECT_TRUE(still.Allocate(width, height, 3, 10));
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t i = 0; i < width * 3; ++i)
            still.Row(y)[i] = static_cast<std::uint16_t>((y * 131 + i * 7) % 1024);
    return still;
}

// The same as an image buffer, as the renderer hands it over, with a time code.
std::unique_ptr<CKvImageBuffer> TestPicture(std::uint32_t width, std::uint32_t height) {
    auto buffer = kvbridge::ToImageBuffer(TestStill(width, height));
    buffer->GetMetadata().Add(CKvString("Src.TimeCode"), CKvString("01:02:03:04"));
    return buffer;
}

CKvOutputFrame Frame(std::unique_ptr<CKvImageBuffer> picture) {
    CKvOutputFrame frame;
    frame.push_back(std::move(picture));
    return frame;
}

}  // namespace

TEST(SequenceOutput, FileNamesTakeTheNumberWhereTheTemplateAsks) {
    const struct {
        const char* pathTemplate;
        const char* extension;
        int offset, index;
        const char* expected;
    } cases[] = {
        {"/o/shot_####.dpx", "", 0, 86, "/o/shot_0086.dpx"},
        {"/o/shot_%05d.dpx", "", 0, 86, "/o/shot_00086.dpx"},
        {"/o/shot.dpx", "", 0, 86, "/o/shot0086.dpx"},
        {"/o/shot", ".DPX", 0, 86, "/o/shot0086.dpx"},
        {"/o/a%3d", ".dpx", 0, 86, "/o/a 86.dpx"},
        {"/o/a%3x", ".dpx", 0, 86, "/o/a%3x0086.dpx"},
        {"/o/50%_##.dpx", "", 0, 7, "/o/50%_07.dpx"},
        {"/o/a%05", ".dpx", 0, 3, "/o/a%050003.dpx"},
        {"/o/%d_%d", ".dpx", 0, 3, "/o/%d_%d0003.dpx"},
        {"/o/reel_##/f.dpx", "", 0, 5, "/o/reel_05/f.dpx"},
        {"/o/f_####.dpx", "", 86400, 10, "/o/f_86410.dpx"},
        {"/o/f_####.dpx", "", -3, 1, "/o/f_-002.dpx"},
        {"/o/f", ".exr/../../x", 0, 1, "/o/f0001.exr_.._.._x"},
    };
    for (const auto& c : cases) {
        CKvSequenceOutput output(CKvString(c.pathTemplate), Profile("SMPTE DPX", c.extension));
        output.SetFrameNumberOffset(c.offset);
        bool negative = false;
        EXPECT_STREQ(output.MakeFileName(CKvMetadata(), c.index, &negative).GetText(), c.expected) << c.pathTemplate;
        EXPECT_EQ(negative, c.offset + c.index < 0) << c.pathTemplate;
    }
}

TEST(SequenceOutput, TokenValuesStayInsideTheChosenFolderAndNeverBecomeTheNumber) {
    CKvMetadata metadata;
    metadata.Add(CKvString("Clip.Name"), CKvString("../../etc/p#%d"));
    metadata.Add(CKvString("Src.FrameNumber"), CKvString("-12"));
    metadata.Add(CKvString("Src.TimeCode"), CKvString("01:00:00:10"));
    const struct {
        const char* pathTemplate;
        const char* expected;
        bool negative;
    } cases[] = {
        {"/out:put/..x/{Clip.Name}_#.dpx", "/out:put/..x/____etc_p__d_3.dpx", false},
        {"/o/{Src.FrameNumber}.dpx", "/o/-12.dpx", true},
        {"/o/tc_{Src.TimeCode}.dpx", "/o/tc_01-00-00-10.dpx", false},
    };
    for (const auto& c : cases) {
        CKvSequenceOutput output(CKvString(c.pathTemplate), Profile("SMPTE DPX", ""));
        bool negative = false;
        EXPECT_STREQ(output.MakeFileName(metadata, 3, &negative).GetText(), c.expected) << c.pathTemplate;
        EXPECT_EQ(negative, c.negative) << c.pathTemplate;
    }
}

TEST(SequenceOutput, DpxOutIsLosslessAndKeepsTheTimeCode) {
    TempFolder folder;
    CKvSequenceOutput output(CKvString((folder.Path() + "seq/f_####").c_str()),
                             Profile("SMPTE DPX", ".dpx", "  <BitDepth>\"10\"</BitDepth>\n"));
    output.SetFrameNumberOffset(100);
    CKvString error;
    auto first = Frame(TestPicture(64, 48));
    ASSERT_TRUE(output.OpenCalibrated(first, 3, nullptr, 0, false, error, nullptr)) << error.GetText();
    for (int index = 0; index < 3; ++index) {
        auto frame = Frame(TestPicture(64, 48));
        CKvString written;
        ASSERT_TRUE(output.WriteFrame(frame, index, error, &written)) << error.GetText();
        EXPECT_STREQ(written.GetText(), (folder.Path() + "seq/f_010" + std::to_string(index) + ".dpx").c_str());
    }
    ASSERT_TRUE(output.CloseIfOpen(error)) << error.GetText();

    const CKvStillImage want = TestStill(64, 48);
    for (int index = 0; index < 3; ++index) {
        const auto read = CKvImageFileIO::Instance().ReadFile(
            CKvString((folder.Path() + "seq/f_010" + std::to_string(index) + ".dpx").c_str()));
        ASSERT_EQ(read->BitDepth(), 10u);
        EXPECT_EQ(read->Samples(), want.Samples()) << index;
    }
    // The time code, as a program that we did not write reads it.
    const std::string command = "oiiotool --info -v '" + folder.Path() + "seq/f_0102.dpx' | grep smpte:TimeCode > '" +
                                folder.Path() + "tc.txt'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_NE(folder.ReadFile("tc.txt").find("01:02:03:04"), std::string::npos) << folder.ReadFile("tc.txt");
}

TEST(SequenceOutput, AFolderThatCannotBeMadeFailsTheFrameNamingIt) {
    TempFolder folder;
    folder.WriteFile("plain", "not a folder");
    CKvSequenceOutput output(CKvString((folder.Path() + "plain/f_####.dpx").c_str()), Profile("SMPTE DPX", ""));
    CKvString error;
    auto frame = Frame(TestPicture(16, 16));
    ASSERT_TRUE(output.OpenCalibrated(frame, 1, nullptr, 0, false, error, nullptr));
    EXPECT_FALSE(output.WriteFrame(frame, 0, error, nullptr));
    EXPECT_NE(error.Find((folder.Path() + "plain/").c_str()), -1) << error.GetText();
}

TEST(SequenceOutput, UnknownConverterDoesNotOpen) {
    CKvSequenceOutput output(CKvString("/tmp/x_#"), Profile("Flash Video", ""));
    CKvString error;
    CKvOutputFrame none;
    EXPECT_FALSE(output.OpenCalibrated(none, 1, nullptr, 0, false, error, nullptr));
    EXPECT_STREQ(error.GetText(), "Converter Flash Video unavailable on this system.");
}

// The writing half of the full-disk test below, which runs it in a fresh process of this program with
// TINTARA_FULL_DISK_BASE set; in any other run it does nothing. A file-size limit stands in for a full disk. The
// process exits 0 only when the job failed with a message that names a frame file.
TEST(SequenceOutput, FullDiskWriterRunByItsParent) {
    const char* base = std::getenv("TINTARA_FULL_DISK_BASE");
    if (base == nullptr) GTEST_SKIP() << "the writing half of AFullDiskFailsTheJobAndLeavesNoCutShortFrame";
    std::signal(SIGXFSZ, SIG_IGN);
    // A file may hold 8000 bytes: a 16 x 16 10-bit DPX (about 3 KB) fits, one of 64 x 48 (14 KB) does not.
    const rlimit limit{8000, 8000};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    CKvString error;
    bool failed = false;
    {
        CKvSequenceOutput output(CKvString((std::string(base) + "###.dpx").c_str()), Profile("SMPTE DPX", ""));
        auto first = Frame(TestPicture(64, 48));
        ASSERT_TRUE(output.OpenCalibrated(first, 8, nullptr, 0, false, error, nullptr));
        for (int index = 0; index < 8 && !failed; ++index) {
            auto frame = Frame(index < 2 ? TestPicture(16, 16) : TestPicture(64, 48));
            failed = !output.WriteFrame(frame, index, error, nullptr);
        }
        if (!failed) failed = !output.CloseIfOpen(error);
    }  // the job drops its output, which waits for the writes still running
    std::_Exit(failed && error.Find(base) != -1 ? 0 : 1);
}

// A full disk: the failed write ends the job as failed, naming the file, and no frame's name holds a cut-short
// file. The writing runs in a fresh process of this program, so that the limit binds it alone.
TEST(SequenceOutput, AFullDiskFailsTheJobAndLeavesNoCutShortFrame) {
    TempFolder folder;
    const std::string base = folder.Path() + "full/f_";
    EXPECT_EQ(RunTestInChild("SequenceOutput.FullDiskWriterRunByItsParent", "TINTARA_FULL_DISK_BASE=" + base), 0);
    // Whatever stands under a frame's name reads whole; no temporary file stays behind.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path() + "full")) {
        ++files;
        ASSERT_EQ(entry.path().extension(), ".dpx") << entry.path();
        EXPECT_EQ(CKvImageFileIO::Instance().ReadFile(CKvString(entry.path().c_str()))->Width(), 16u) << entry.path();
    }
    EXPECT_EQ(files, 2);
}
