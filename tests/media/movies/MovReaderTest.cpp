#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include "media/movies/MovReader.h"
#include "media/movies/MovieTestSupport.h"
#include "support/Mutations.h"
#include "support/Shell.h"
#include "support/TempFolder.h"

namespace {

/// What the mutations draw their new bytes from, half of the time.
constexpr char kMovSyntax[] = "trakmdiastblstszstcostscelsttmcd\0\1\xff";

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

/// ffprobe's byte position of each video packet.
std::vector<std::uint64_t> PacketPositions(const std::string& path) {
    std::istringstream lines(
        Shell("ffprobe -v error -select_streams v -show_entries packet=pos -of csv=p=0 '" + path + "'"));
    std::vector<std::uint64_t> positions;
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) positions.push_back(std::stoull(line));
    return positions;
}

}  // namespace

TEST(MovReader, SamplesAndTimeCodesAgreeWithFfprobe) {
    if (Shell("ffmpeg -version").empty()) GTEST_SKIP() << "ffmpeg is not installed";
    TempFolder folder;
    const struct {
        const char* rate;
        const char* start;
        double fps;
        std::uint32_t frames;
        const char* last;
    } cases[] = {
        {"25", "01:00:00:00", 25.0, 50, "01:00:01:24"},
        {"24000/1001", "00:59:59:12", 24000.0 / 1001, 36, "01:00:00:23"},
    };
    for (const auto& c : cases) {
        const std::string path = folder.File(std::string(c.start).substr(0, 2) + ".mov");
        ASSERT_FALSE(Shell("ffmpeg -v error -f lavfi -i testsrc=size=64x48:rate=" + std::string(c.rate) +
                           " -frames:v " + std::to_string(c.frames) + " -c:v mjpeg -timecode " + c.start + " -y '" +
                           path + "' && echo ok")
                         .empty());
        CKvMovReader reader;
        double rate = 0;
        std::uint32_t count = 0;
        ASSERT_TRUE(reader.Open(CKvString(path), rate, count)) << path;
        EXPECT_EQ(count, c.frames);
        EXPECT_NEAR(rate, c.fps, 1e-9);
        EXPECT_EQ(reader.GetSampleOffsets(), PacketPositions(path));
        EXPECT_GT(reader.GetLastSampleSize(), 0u);

        const std::string tag =
            Shell("ffprobe -v error -select_streams v -show_entries stream_tags=timecode -of csv=p=0 '" + path + "'");
        ASSERT_EQ(tag, std::string(c.start) + "\n");
        std::vector<CKvTimeCode> codes;
        ASSERT_TRUE(ReadMovTimeCodes(CKvString(path), codes, false));
        ASSERT_EQ(codes.size(), c.frames);
        EXPECT_EQ(codes.front().Format(0), c.start);
        EXPECT_EQ(codes.back().Format(0), c.last);
        EXPECT_NEAR(codes.front().GetFps(), c.fps, 1e-9);
    }
    const std::string plain = folder.File("plain.mov");
    ASSERT_FALSE(Shell("ffmpeg -v error -f lavfi -i testsrc=size=64x48:rate=25 -frames:v 3 -c:v mjpeg -y '" + plain +
                       "' && echo ok")
                     .empty());
    std::vector<CKvTimeCode> none;
    EXPECT_FALSE(ReadMovTimeCodes(CKvString(plain), none, false));
}

TEST(MovReader, MutatedMovieAtomsNeverCrash) {
    if (Shell("ffmpeg -version").empty()) GTEST_SKIP() << "ffmpeg is not installed";
    TempFolder folder;
    const std::string source = folder.File("source.mov");
    ASSERT_FALSE(Shell("ffmpeg -v error -f lavfi -i testsrc=size=32x24:rate=25 -frames:v 10 -c:v mjpeg -timecode "
                       "10:00:00:00 -y '" +
                       source + "' && echo ok")
                     .empty());
    const std::string original = ReadAll(source);
    const std::size_t moov = original.find("moov");
    ASSERT_NE(moov, std::string::npos);
    const std::string head = original.substr(0, moov - 4), tail = original.substr(moov - 4);
    std::mt19937 random(5);
    const std::string path = folder.File("mutated.mov");
    int opened = 0;
    for (int i = 0; i < 300; ++i) {
        movietest::WriteFile(path, head + Mutated(tail, random, std::string_view(kMovSyntax, sizeof kMovSyntax - 1)));
        CKvMovReader reader;
        double rate = 0;
        std::uint32_t count = 0;
        opened += reader.Open(CKvString(path), rate, count) ? 1 : 0;
        std::vector<CKvTimeCode> codes;
        (void)ReadMovTimeCodes(CKvString(path), codes, i % 2 == 0);
    }
    EXPECT_GT(opened, 0);
}
