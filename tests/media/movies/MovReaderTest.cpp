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

std::string Atom(const char* type, const std::string& payload) {
    movietest::Bytes atom;
    atom.BeU32(static_cast<std::uint32_t>(8 + payload.size())).Text(type).Append(payload);
    return atom.Str();
}

/// A movie of one time-code track at 25 frames a second: sample i holds the frame number starts[i], and the
/// edit list gives it durations[i] frames.
std::string TimeCodeMovie(const std::vector<std::uint32_t>& starts, const std::vector<std::uint32_t>& durations) {
    const auto samples = static_cast<std::uint32_t>(starts.size());
    movietest::Bytes data, elst, mdhd, hdlr, stsd, stts, stsz, stsc, stco;
    for (const std::uint32_t start : starts) data.BeU32(start);
    elst.BeU32(0).BeU32(static_cast<std::uint32_t>(durations.size()));
    for (const std::uint32_t duration : durations) elst.BeU32(duration).BeU32(0).BeU32(0x10000);
    mdhd.BeU32(0).BeU32(0).BeU32(0).BeU32(25).BeU32(0).BeU32(0);
    hdlr.BeU32(0).Text("mhlrtmcd").PadTo(25);
    // One "tmcd" description: time-code timescale 25, frame duration 1, 25 frames.
    stsd.BeU32(0).BeU32(1).BeU32(34).Text("tmcd").PadTo(32).BeU32(25).BeU32(1).U8(25).PadTo(42);
    stts.BeU32(0).BeU32(1).BeU32(samples).BeU32(1);
    stsz.BeU32(0).BeU32(4).BeU32(samples);
    stsc.BeU32(0).BeU32(1).BeU32(1).BeU32(samples).BeU32(1);
    stco.BeU32(0).BeU32(1).BeU32(8);  // the samples start right after the "mdat" header
    const std::string stbl = Atom("stsd", stsd.Str()) + Atom("stts", stts.Str()) + Atom("stsz", stsz.Str()) +
                             Atom("stsc", stsc.Str()) + Atom("stco", stco.Str());
    const std::string mdia = Atom("mdhd", mdhd.Str()) + Atom("hdlr", hdlr.Str()) + Atom("minf", Atom("stbl", stbl));
    return Atom("mdat", data.Str()) +
           Atom("moov", Atom("trak", Atom("edts", Atom("elst", elst.Str())) + Atom("mdia", mdia)));
}

}  // namespace

TEST(MovReader, EachTimeCodeSampleCountsOnForItsEditSegment) {
    TempFolder folder;
    const std::string path = folder.File("segments.mov");
    movietest::WriteFile(path, TimeCodeMovie({100, 500}, {10, 5}));
    std::vector<CKvTimeCode> codes;
    ASSERT_TRUE(ReadMovTimeCodes(CKvString(path), codes, false));
    ASSERT_EQ(codes.size(), 15u);
    EXPECT_EQ(codes[0].Format(0), "00:00:04:00");
    EXPECT_EQ(codes[9].Format(0), "00:00:04:09");
    EXPECT_EQ(codes[10].Format(0), "00:00:20:00");
    EXPECT_EQ(codes[14].Format(0), "00:00:20:04");
    EXPECT_EQ(codes[14].GetFps(), 25.0);

    // Two hundred segments, each as long as the file has bytes: together they claim more frames than any file
    // of that size could hold.
    const std::string claims = folder.File("claims.mov");
    const std::size_t size =
        TimeCodeMovie(std::vector<std::uint32_t>(200, 0), std::vector<std::uint32_t>(200, 0)).size();
    movietest::WriteFile(claims, TimeCodeMovie(std::vector<std::uint32_t>(200, 0),
                                               std::vector<std::uint32_t>(200, static_cast<std::uint32_t>(size))));
    codes.clear();
    EXPECT_FALSE(ReadMovTimeCodes(CKvString(claims), codes, false)) << codes.size();
}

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

TEST(MovReader, DropFrameTimeCodesSkipTheirLabelsAtEachMinute) {
    if (Shell("ffmpeg -version").empty()) GTEST_SKIP() << "ffmpeg is not installed";
    TempFolder folder;
    const std::string path = folder.File("drop.mov");
    ASSERT_FALSE(Shell("ffmpeg -v error -f lavfi -i testsrc=size=32x24:rate=30000/1001 -frames:v 40 -c:v mjpeg "
                       "-timecode '00:00:59;20' -y '" +
                       path + "' && echo ok")
                     .empty());
    ASSERT_EQ(Shell("ffprobe -v error -select_streams v -show_entries stream_tags=timecode -of csv=p=0 '" + path + "'"),
              "00:00:59;20\n");
    std::vector<CKvTimeCode> codes;
    ASSERT_TRUE(ReadMovTimeCodes(CKvString(path), codes, false));
    ASSERT_EQ(codes.size(), 40u);
    // Labels 00 and 01 of minute 1 are not used: the eleventh frame is 00:01:00;02.
    const struct {
        std::size_t frame;
        const char* text;
    } labels[] = {{0, "00:00:59:20"}, {9, "00:00:59:29"}, {10, "00:01:00:02"}, {39, "00:01:01:01"}};
    for (const auto& [frame, text] : labels) {
        EXPECT_EQ(codes[frame].Format(0), text) << frame;
        EXPECT_TRUE(codes[frame].IsDropFrame()) << frame;
    }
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
