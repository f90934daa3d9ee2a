#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>

#include "media/movies/AviFrameLoader.h"
#include "media/movies/AviReader.h"
#include "media/movies/MovieTestSupport.h"
#include "media/movies/VideoFrameLoaderFactory.h"
#include "media/reels/Reel.h"
#include "media/reels/ReelSequence.h"
#include "support/Mutations.h"
#include "support/Shell.h"
#include "support/TempFolder.h"

using movietest::Bytes;
using movietest::SyncLoad;

namespace {

/// What the mutations draw their new bytes from, half of the time.
constexpr char kAviSyntax[] = "RIFFLISTmovi00db00dcidx1indxix00\0\1\x10\xff";

/// Sample c of pixel x of stored row `row` of frame f.
std::uint8_t Sample(std::uint32_t f, std::uint32_t x, std::uint32_t row, std::uint32_t c) {
    return static_cast<std::uint8_t>(f * 40 + x * 9 + row * 17 + c * 70);
}

struct AviSpec {
    std::uint32_t width = 4, height = 2, bits = 24, frames = 3;
    bool topDown = false;
    bool absoluteOffsets = false;
    bool audioFirst = false;                  // an audio stream before the video stream
    bool audioChunks = true;                  // audio chunks between the frames
    bool compressedKind = false;              // frames stored as "dc" chunks
    std::uint32_t idx1Records = 0;            // 0: one per chunk
    std::vector<std::uint32_t> superIndex{};  // standard index sizes; empty: idx1 only
    std::string timeCode{};                   // written 376 bytes before the end
    std::uint32_t compression = 0;
    std::uint32_t rate = 25, scale = 1;  // frames per second: rate / scale
};

std::string Chunk(const char* id, const std::string& data) {
    Bytes b;
    b.Text(id).U32(static_cast<std::uint32_t>(data.size())).Append(data);
    if (data.size() & 1) b.U8(0);
    return b.Str();
}
std::string List(const char* type, const std::string& data) {
    return Chunk("LIST", type + data);
}

std::string FrameBytes(const AviSpec& s, std::uint32_t f) {
    const std::uint32_t rowBytes = (s.width * s.bits / 8 + 3) / 4 * 4;
    Bytes b;
    for (std::uint32_t row = 0; row < s.height; ++row) {
        for (std::uint32_t x = 0; x < s.width; ++x)
            for (std::uint32_t c = 0; c < s.bits / 8; ++c) b.U8(Sample(f, x, row, c));
        b.PadTo((row + 1) * rowBytes);
    }
    return b.Str();
}

/// An AVI laid out by hand; with a super index the frames' standard indexes follow the "movi" list.
std::string MakeAvi(const AviSpec& s) {
    const std::uint32_t video = s.audioFirst ? 1 : 0, audio = 1 - video;
    const std::string videoId = "0" + std::to_string(video) + (s.compressedKind ? "dc" : "db");
    const std::string audioId = "0" + std::to_string(audio) + "wb";
    std::uint32_t frames = s.frames;
    if (!s.superIndex.empty()) {
        frames = 0;
        for (std::uint32_t n : s.superIndex) frames += n;
    }
    auto build = [&](const std::vector<std::uint64_t>& ixOffsets, std::uint64_t& moviAt,
                     std::vector<std::uint64_t>& frameAt, std::uint64_t& ixAt) {
        Bytes avih;
        avih.U32(40000).U32(0).U32(0).U32(0x10).U32(s.superIndex.empty() ? s.frames : 0).PadTo(56);
        Bytes strh;
        strh.Text("vids").U32(0).U32(0).U32(0).U32(0).U32(s.scale).U32(s.rate).PadTo(64);
        Bytes strf;
        strf.U32(40).U32(s.width).U32(s.topDown ? -s.height : s.height).U16(1).U16(s.bits).U32(s.compression);
        strf.PadTo(40);
        std::string videoList = Chunk("strh", strh.Str()) + Chunk("strf", strf.Str());
        if (!s.superIndex.empty()) {
            Bytes indx;
            indx.U16(4).U8(0).U8(0).U32(static_cast<std::uint32_t>(s.superIndex.size())).Text(videoId).U64(0).U32(0);
            for (std::size_t i = 0; i < s.superIndex.size(); ++i)
                indx.U64(ixOffsets.empty() ? 0 : ixOffsets[i]).U32(24 + 8 * s.superIndex[i]).U32(s.superIndex[i]);
            videoList += Chunk("indx", indx.Str());
        }
        Bytes auds;
        auds.Text("auds").PadTo(64);
        const std::string audioList = List("strl", Chunk("strh", auds.Str()));
        const std::string hdrl = List("hdrl", Chunk("avih", avih.Str()) + (s.audioFirst ? audioList : "") +
                                                  List("strl", videoList) + (s.audioFirst ? "" : audioList));
        std::string movi;
        Bytes idx1;
        moviAt = 12 + hdrl.size() + 8;  // the "movi" type field
        frameAt.clear();
        for (std::uint32_t f = 0; f < frames; ++f) {
            const std::uint64_t chunkAt = moviAt + 4 + movi.size();
            frameAt.push_back(chunkAt + 8);
            idx1.Text(videoId).U32(0x10).U32(
                static_cast<std::uint32_t>(s.absoluteOffsets ? chunkAt : chunkAt - moviAt));
            idx1.U32(static_cast<std::uint32_t>(FrameBytes(s, f).size()));
            movi += Chunk(videoId.c_str(), FrameBytes(s, f));
            if (s.audioChunks) {
                const std::uint64_t audioAt = moviAt + 4 + movi.size();
                idx1.Text(audioId).U32(0).U32(
                    static_cast<std::uint32_t>(s.absoluteOffsets ? audioAt : audioAt - moviAt));
                idx1.U32(4);
                movi += Chunk(audioId.c_str(), "snd!");
            }
        }
        std::string idx1Bytes = idx1.Str();
        if (s.idx1Records) idx1Bytes.resize(16 * s.idx1Records);
        std::string body = "AVI " + hdrl + List("movi", movi) + Chunk("idx1", idx1Bytes);
        ixAt = 8 + body.size();
        std::uint32_t first = 0;
        for (std::size_t i = 0; i < s.superIndex.size(); ++i) {
            Bytes ix;
            ix.U16(2).U8(0).U8(1).U32(s.superIndex[i]).Text(videoId).U64(0).U32(0);
            for (std::uint32_t f = first; f < first + s.superIndex[i]; ++f) {
                const auto size = static_cast<std::uint32_t>(FrameBytes(s, f).size());
                ix.U32(static_cast<std::uint32_t>(frameAt[f])).U32(f == 1 ? size | 0x80000000u : size);
            }
            first += s.superIndex[i];
            body += Chunk("ix00", ix.Str());
        }
        if (!s.timeCode.empty()) body += Chunk("JUNK", Bytes().PadTo(16).Text(s.timeCode).PadTo(392).Str());
        return Chunk("RIFF", body);
    };
    std::uint64_t moviAt = 0, ixAt = 0;
    std::vector<std::uint64_t> frameAt, offsets;
    std::string file = build({}, moviAt, frameAt, ixAt);
    if (s.superIndex.empty()) return file;
    std::uint64_t at = ixAt;
    for (std::uint32_t n : s.superIndex) {
        offsets.push_back(at);
        at += 8 + 24 + 8 * n;
    }
    return build(offsets, moviAt, frameAt, ixAt);
}

/// Every pixel of frame f of a hand-made file, in red, green, blue order as 0..255.
void ExpectFrame(const SyncLoad& load, const AviSpec& s, std::uint32_t f) {
    ASSERT_NE(load.Image(), nullptr) << f;
    ASSERT_EQ(load.Image()->GetWidth(), s.width);
    for (std::uint32_t line = 0; line < s.height; ++line) {
        const std::uint32_t row = s.topDown ? line : s.height - 1 - line;
        for (std::uint32_t x = 0; x < s.width; ++x) {
            const auto pixel = load.Pixel(x, line);
            ASSERT_EQ(pixel[0], Sample(f, x, row, 2)) << f << " " << x << " " << line;
            ASSERT_EQ(pixel[1], Sample(f, x, row, 1));
            ASSERT_EQ(pixel[2], Sample(f, x, row, 0));
            if (s.bits == 32) {
                ASSERT_EQ(pixel[3], Sample(f, x, row, 3));
            }
        }
    }
}

CKvRef<CKvVideoFrameLoader> OpenAvi(const std::string& path) {
    CKvRef<CKvVideoFrameLoader> loader = CreateVideoFrameLoader(CKvString(path));
    if (!loader || !loader->Open(CKvString(path), nullptr)) return nullptr;
    return loader;
}

}  // namespace

TEST(AviReader, HandMadeIndexesGiveTheSameFrames) {
    TempFolder folder;
    const struct {
        const char* what;
        AviSpec spec;
    } cases[] = {
        {"relative idx1", {}},
        {"absolute idx1", {.absoluteOffsets = true}},
        {"audio stream first, 32 bits, top down", {.bits = 32, .topDown = true, .audioFirst = true}},
        {"dc chunks", {.width = 5, .compressedKind = true}},
    };
    for (const auto& [what, spec] : cases) {
        const std::string path = folder.File(std::string(what) + ".avi");
        movietest::WriteFile(path, MakeAvi(spec));
        auto loader = OpenAvi(path);
        ASSERT_TRUE(loader) << what;
        EXPECT_EQ(loader->GetFrameCount(), spec.frames) << what;
        EXPECT_EQ(loader->GetFrameRate(), 25.0) << what;
        EXPECT_FALSE(loader->HasAudio());
        for (std::uint32_t f : {2u, 0u, 1u}) {
            SyncLoad load(*loader, CKvString("Video::" + path + "::" + std::to_string(f)));
            ExpectFrame(load, spec, f);
            EXPECT_EQ(load.Property("Src.FileFormat"), "AVI");
        }
        SyncLoad past(*loader, CKvString("Video::" + path + "::3"));
        EXPECT_EQ(past.entry.GetError(), "Frame index out of range") << what;
    }
}

TEST(AviReader, OpenDmlIndexesCountEveryFrameAndMarkKeyFrames) {
    TempFolder folder;
    const AviSpec spec{.audioChunks = false, .superIndex = {100, 50}};
    const std::string path = folder.File("odml.avi");
    movietest::WriteFile(path, MakeAvi(spec));
    CKvAviReader reader;
    double rate = 0;
    std::uint32_t count = 0;
    ASSERT_TRUE(reader.Open(CKvString(path), rate, count));
    EXPECT_EQ(count, 150u);
    EXPECT_FALSE(reader.GetIndex()[1].keyFrame);
    EXPECT_TRUE(reader.GetIndex()[120].keyFrame);
    auto loader = OpenAvi(path);
    ASSERT_TRUE(loader);
    SyncLoad load(*loader, CKvString("Video::" + path + "::149"));
    ExpectFrame(load, spec, 149);
}

TEST(AviReader, RefusesWhatItCannotReadItself) {
    TempFolder folder;
    const struct {
        const char* what;
        AviSpec spec;
    } cases[] = {
        {"short idx1", {.audioChunks = false, .idx1Records = 2}},
        {"compressed bitmap", {.compression = 0x47504A4D}},
        {"16 bits", {.bits = 16}},
    };
    for (const auto& [what, spec] : cases) {
        const std::string path = folder.File(std::string(what) + ".avi");
        movietest::WriteFile(path, MakeAvi(spec));
        CKvAviReader reader;
        double rate = 0;
        std::uint32_t count = 0;
        EXPECT_FALSE(reader.Open(CKvString(path), rate, count)) << what;
        EXPECT_FALSE(reader.IsOpen());
    }

    // A super index whose 64 entries all name the first standard index, which claims every entry the rest of
    // the file could hold: each entry of the file would be counted 64 times over.
    Bytes repeated;
    repeated.Append(MakeAvi({.audioChunks = false, .superIndex = std::vector<std::uint32_t>(64, 1)}));
    const std::size_t indx = repeated.Str().find("indx");
    ASSERT_NE(indx, std::string::npos);
    std::uint64_t first = 0;
    for (int b = 7; b >= 0; --b) first = first << 8 | static_cast<std::uint8_t>(repeated.Str()[indx + 32 + b]);
    for (std::size_t i = 1; i < 64; ++i) repeated.PutU64(indx + 32 + 16 * i, first);
    repeated.PutU32(first + 12, static_cast<std::uint32_t>((repeated.Size() - first - 32) / 8));
    const std::string path = folder.File("repeated index.avi");
    movietest::WriteFile(path, repeated.Str());
    CKvAviReader reader;
    double rate = 0;
    std::uint32_t count = 0;
    EXPECT_FALSE(reader.Open(CKvString(path), rate, count)) << count;
}

TEST(AviReader, TimeCodeTextNearTheEndNumbersTheFrames) {
    TempFolder folder;
    const std::string path = folder.File("tc.avi");
    movietest::WriteFile(path, MakeAvi({.timeCode = "01:00:00:00"}));
    std::vector<CKvTimeCode> codes;
    ASSERT_TRUE(ReadAviTimeCodes(CKvString(path), codes));
    ASSERT_EQ(codes.size(), 3u);
    EXPECT_EQ(codes[0].Format(0), "01:00:00:00");
    EXPECT_EQ(codes[2].Format(0), "01:00:00:02");
    EXPECT_EQ(codes[2].GetFps(), 25.0);
    auto loader = OpenAvi(path);
    ASSERT_TRUE(loader);
    SyncLoad load(*loader, CKvString("Video::" + path + "::2"));
    EXPECT_EQ(load.Property("Src.TimeCode"), "01:00:00:02");

    // A reel of the movie takes its time codes from the file.
    CKvReel reel(CKvString(path), EMediaKind::Movie);
    reel.AddSequence(std::make_unique<CKvReelSequence>(CKvString(path)));
    ASSERT_TRUE(reel.HasTimeCode(false));
    EXPECT_EQ(reel.GetFirstTimeCode(false).Format(0), "01:00:00:00");
    EXPECT_EQ(reel.GetLastTimeCode(false).Format(0), "01:00:00:02");
    EXPECT_EQ(reel.FindTimeCode(CKvTimeCode(1, 0, 0, 1, 25.0), false), 1);
    EXPECT_TRUE(reel.IsTimeCodeContiguous(false));

    const std::string plain = folder.File("plain.avi");
    movietest::WriteFile(plain, MakeAvi({}));
    codes.clear();
    EXPECT_FALSE(ReadAviTimeCodes(CKvString(plain), codes));
    EXPECT_TRUE(codes.empty());

    // A drop-frame text at 29.97 frames a second: minute 1 has no labels 00 and 01.
    const std::string drop = folder.File("drop.avi");
    movietest::WriteFile(drop, MakeAvi({.timeCode = "00:00:59;28", .rate = 30000, .scale = 1001}));
    ASSERT_TRUE(ReadAviTimeCodes(CKvString(drop), codes));
    ASSERT_EQ(codes.size(), 3u);
    EXPECT_EQ(codes[1].Format(0), "00:00:59:29");
    EXPECT_EQ(codes[2].Format(0), "00:01:00:02");
    EXPECT_TRUE(codes[2].IsDropFrame());
    auto dropLoader = OpenAvi(drop);
    ASSERT_TRUE(dropLoader);
    SyncLoad third(*dropLoader, CKvString("Video::" + drop + "::2"));
    EXPECT_EQ(third.Property("Src.TimeCode"), "00:01:00;02");
}

TEST(AviReader, FramesWrittenByFfmpegEqualItsDecode) {
    if (Shell("ffmpeg -version").empty()) GTEST_SKIP() << "ffmpeg is not installed";
    TempFolder folder;
    for (const char* format : {"bgr24", "bgra"}) {
        const std::string path = folder.File(std::string(format) + ".avi");
        ASSERT_FALSE(Shell("ffmpeg -v error -f lavfi -i testsrc=size=66x48:rate=25:duration=0.24 -c:v rawvideo "
                           "-pix_fmt " +
                           std::string(format) + " -y '" + path + "' && echo ok")
                         .empty());
        const std::string decoded = Shell("ffmpeg -v error -i '" + path + "' -f rawvideo -pix_fmt rgba -");
        const std::string probe = Shell(
            "ffprobe -v error -select_streams v -count_frames -show_entries "
            "stream=nb_read_frames,r_frame_rate -of csv=p=0 '" +
            path + "'");
        ASSERT_EQ(probe, "25/1,6\n");
        auto loader = OpenAvi(path);
        ASSERT_TRUE(loader) << format;
        ASSERT_EQ(loader->GetFrameCount(), 6u);
        EXPECT_EQ(loader->GetFrameRate(), 25.0);
        const std::size_t frameBytes = 66 * 48 * 4;
        ASSERT_EQ(decoded.size(), 6 * frameBytes);
        for (std::uint32_t f : {5u, 1u, 3u, 0u, 4u, 2u}) {
            SyncLoad load(*loader, CKvString("Video::" + path + "::" + std::to_string(f)));
            ASSERT_NE(load.Image(), nullptr) << format << f;
            int worst = 0;
            for (std::uint32_t line = 0; line < 48; ++line)
                for (std::uint32_t x = 0; x < 66; ++x) {
                    const auto pixel = load.Pixel(x, line);
                    const auto* ref =
                        reinterpret_cast<const std::uint8_t*>(decoded.data() + f * frameBytes + (line * 66 + x) * 4);
                    for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(pixel[c] - ref[c]));
                }
            EXPECT_EQ(worst, 0) << format << " frame " << f;
        }
    }
    // Compressed video is not ours to read: the movie host decodes it.
    const std::string mjpeg = folder.File("mjpeg.avi");
    ASSERT_FALSE(Shell("ffmpeg -v error -f lavfi -i testsrc=size=64x48:rate=25:duration=0.2 -c:v mjpeg -y '" + mjpeg +
                       "' && echo ok")
                     .empty());
    EXPECT_FALSE(OpenAvi(mjpeg));
}

TEST(AviReader, MutatedFilesNeverCrash) {
    TempFolder folder;
    const std::string originals[] = {MakeAvi({}), MakeAvi({.audioChunks = false, .superIndex = {3, 2}}),
                                     MakeAvi({.timeCode = "10:00:00:00"})};
    std::mt19937 random(7);
    const std::string path = folder.File("mutated.avi");
    int opened = 0;
    for (int i = 0; i < 300; ++i) {
        movietest::WriteFile(path,
                             Mutated(originals[i % 3], random, std::string_view(kAviSyntax, sizeof kAviSyntax - 1)));
        CKvAviReader reader;
        double rate = 0;
        std::uint32_t count = 0;
        if (reader.Open(CKvString(path), rate, count)) {
            ++opened;
            for (std::uint32_t f = 0; f < std::min(count, 8u); ++f) (void)reader.ReadFrame(f);
        }
        std::vector<CKvTimeCode> codes;
        (void)ReadAviTimeCodes(CKvString(path), codes);
    }
    EXPECT_GT(opened, 0);
}
