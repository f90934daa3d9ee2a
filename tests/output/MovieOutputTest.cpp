#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/Environment.h"
#include "core/Metadata.h"
#include "core/settings/ObservableSettings.h"
#include "formats/ImageBufferBridge.h"
#include "media/movies/KhssFrameLoader.h"
#include "media/movies/VideoFrameLoaderFactory.h"
#include "output/DirectMovOutput.h"
#include "output/EncodingProfile.h"
#include "output/KhssOutput.h"
#include "output/MoviePath.h"
#include "output/SequenceOutput.h"
#include "support/ChildTest.h"
#include "support/TempFolder.h"
#include "timeline/clips/AudioSource.h"
#include "timeline/mix/AudioBuffer.h"

namespace {

CKvString Profile(const std::string& keys) {
    return CKvString(("<?xml version=\"1.0\" ?>\n\n<EncodingProfile>\n" + keys + "</EncodingProfile>\n").c_str());
}

std::string Key(const std::string& name, const std::string& value) {
    return "  <" + name + ">\"" + value + "\"</" + name + ">\n";
}

// A 10-bit sample of a test picture: different for every pixel, channel and picture.
std::uint16_t Sample(std::uint32_t seed, std::uint32_t x, std::uint32_t y, std::uint32_t c) {
    return static_cast<std::uint16_t>((seed * 211 + y * 131 + x * 21 + c * 7) % 1024);
}

// A 10-bit RGB picture (as the renderer hands over pictures of a DPX source), its top row different from the
// rest, with a time code.
std::unique_ptr<CKvImageBuffer> Picture(std::uint32_t width, std::uint32_t height, std::uint32_t seed,
                                        const char* timeCode = "01:00:00:00") {
    CKvStillImage still;
    EXPECT_TRUE(still.Allocate(width, height, 3, 10));
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x)
            for (std::uint32_t c = 0; c < 3; ++c) still.Row(y)[3 * x + c] = Sample(seed, x, y, c);
    auto buffer = kvbridge::ToImageBuffer(still);
    buffer->GetMetadata().Add(CKvString("Src.TimeCode"), CKvString(timeCode));
    return buffer;
}

// A picture of one 10-bit grey.
std::unique_ptr<CKvImageBuffer> Grey(std::uint32_t width, std::uint32_t height, std::uint16_t level) {
    CKvStillImage still;
    EXPECT_TRUE(still.Allocate(width, height, 3, 10));
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t i = 0; i < 3 * width; ++i) still.Row(y)[i] = level;
    return kvbridge::ToImageBuffer(still);
}

CKvOutputFrame Frame(std::unique_ptr<CKvImageBuffer> picture) {
    CKvOutputFrame frame;
    frame.push_back(std::move(picture));
    return frame;
}

// What a program prints on its standard output.
std::string Capture(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r")) {
        char chunk[65536];
        for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) out.append(chunk, got);
        pclose(pipe);
    }
    return out;
}

std::string Probe(const std::string& path, const std::string& entries) {
    std::string text = Capture("ffprobe -v error -select_streams v:0 -count_frames -show_entries " + entries +
                               " -of default=noprint_wrappers=1 '" + path + "'");
    return text;
}

// The decoded pictures of a movie as ffmpeg gives them in `pixelFormat`.
std::string Decode(const std::string& path, const std::string& pixelFormat) {
    return Capture("ffmpeg -v error -i '" + path + "' -map 0:v:0 -f rawvideo -pix_fmt " + pixelFormat + " -");
}

std::uint16_t U16At(const std::string& bytes, std::size_t index) {
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[2 * index]) |
                                      static_cast<std::uint8_t>(bytes[2 * index + 1]) << 8);
}

// Writes frames through an output as the engine does; false with the reason on the first failure.
bool WriteMovie(CKvOutput& output, std::vector<std::unique_ptr<CKvImageBuffer>> pictures, CKvString& error,
                IKvAudioSource* audio = nullptr) {
    CKvOutputFrame first = Frame(pictures.front()->ConvertCopy(pictures.front()->GetFormat()));
    if (!output.OpenCalibrated(first, std::int32_t(pictures.size()), audio, 0, false, error, nullptr)) return false;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        CKvOutputFrame frame = Frame(std::move(pictures[i]));
        if (!output.WriteFrame(frame, std::int32_t(i), error, nullptr)) return false;
    }
    return output.CloseIfOpen(error);
}

// A sound whose every sample is its sample number from the start of the job, in both channels.
class CKvCountingSound final : public IKvAudioSource {
public:
    void RenderAudio(CKvAudioBuffer& buffer, double startTime, double, bool) override {
        auto* samples = static_cast<std::int16_t*>(buffer.GetChannelData(0));
        const auto first = static_cast<std::int64_t>(std::llround(startTime * buffer.sampleRate));
        for (std::uint32_t i = 0; i < buffer.frameCount; ++i)
            for (std::uint32_t c = 0; c < buffer.channelCount; ++c)
                samples[i * buffer.channelCount + c] = static_cast<std::int16_t>(first + i);
    }
};

std::uint32_t U32(const std::string& bytes, std::size_t at) {
    std::uint32_t v;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

std::uint64_t U64(const std::string& bytes, std::size_t at) {
    std::uint64_t v;
    std::memcpy(&v, bytes.data() + at, 8);
    return v;
}

}  // namespace

// The movie loader reads what the KHSS output writes: rows top first, in red-green-blue order; an image smaller
// than the first frame's sits over black in its block and shifts no image after it; a larger one fails the frame.
TEST(KhssOutput, ImagesReadBackTopFirstAndEveryImageKeepsItsBlock) {
    TempFolder folder;
    const std::string path = folder.File("movie.khss");
    {
        // The job's rate reaches the header when the profile names none of its own.
        CKvKhssOutput output(CKvString(folder.File("movie").c_str()),
                             Profile(Key("EncoderID", "Korvex.KHSS") + Key("FPS", "25")));
        EXPECT_STREQ(output.GetPath().GetText(), path.c_str());
        std::vector<std::unique_ptr<CKvImageBuffer>> pictures;
        pictures.push_back(Picture(12, 6, 0));
        pictures.push_back(Picture(7, 3, 1));
        pictures.push_back(Picture(12, 6, 2));
        CKvString error;
        ASSERT_TRUE(WriteMovie(output, std::move(pictures), error)) << error.GetText();
    }
    CKvRef<CKvVideoFrameLoader> loader = CreateVideoFrameLoader(CKvString(path.c_str()));
    ASSERT_TRUE(loader && loader->Open(CKvString(path.c_str()), nullptr));
    ASSERT_EQ(loader->GetFrameCount(), 3u);
    EXPECT_EQ(loader->GetFrameRate(), 25.0);
    auto& khss = static_cast<CKvKhssFrameLoader&>(*loader);
    const struct {
        std::uint32_t image, x, y;
        bool black;
    } probes[] = {{0, 0, 0, false}, {0, 11, 5, false}, {1, 6, 2, false}, {1, 7, 2, true},
                  {1, 0, 3, true},  {2, 0, 0, false},  {2, 11, 5, false}};
    for (const auto& [image, x, y, black] : probes) {
        CKvString error;
        const std::unique_ptr<CKvFrameBuffer> read = khss.ReadImage(image, false, error);
        ASSERT_TRUE(read) << error.GetText();
        ASSERT_EQ(read->GetWidth(), 12u);
        const std::uint8_t* pixel = read->GetRows()[y] + 4 * x;
        for (std::uint32_t c = 0; c < 3; ++c) {
            // 10 bits to 8, rounded.
            const int expected = black ? 0 : static_cast<int>(std::floor(Sample(image, x, y, c) * 255.0 / 1023 + 0.5));
            EXPECT_NEAR(pixel[c], expected, 1) << image << " " << x << "," << y << " " << c;
        }
        EXPECT_EQ(pixel[3], black ? 0 : 255);
    }

    // A movie that fails leaves the one of its name from before as it was, and nothing beside it.
    folder.WriteFile("big.khss", "the take of before");
    CKvKhssOutput output(CKvString(folder.File("big.khss").c_str()), Profile(Key("EncoderID", "Korvex.KHSS")));
    std::vector<std::unique_ptr<CKvImageBuffer>> pictures;
    pictures.push_back(Picture(8, 4, 0));
    pictures.push_back(Picture(9, 4, 1));
    CKvString error;
    EXPECT_FALSE(WriteMovie(output, std::move(pictures), error));
    EXPECT_NE(error.Find("does not fit"), -1) << error.GetText();
    EXPECT_EQ(folder.ReadFile("big.khss"), "the take of before");
    EXPECT_FALSE(std::filesystem::exists(folder.File(".big.khss.partial")));
}

// Sound: the description after the header, and after each image its chunks (the preroll's after the first), each
// with its first sample's position and its count; 44100 Hz at 24 frames a second is 1837.5 samples a frame, so
// the counts alternate and no sample is lost.
TEST(KhssOutput, SoundChunksFollowTheirImagesAndCarryFractions) {
    TempFolder folder;
    const std::string path = folder.File("sound.khss");
    CKvKhssOutput output(CKvString(path.c_str()),
                         Profile(Key("EncoderID", "Korvex.KHSS") + Key("EnableSound", "1") + Key("FrameRate", "24")));
    std::vector<std::unique_ptr<CKvImageBuffer>> pictures;
    for (std::uint32_t i = 0; i < 3; ++i) pictures.push_back(Picture(16, 8, i));
    CKvCountingSound sound;
    CKvString error;
    ASSERT_TRUE(WriteMovie(output, std::move(pictures), error, &sound)) << error.GetText();
    const std::string bytes = folder.ReadFile("sound.khss");
    const std::uint32_t block = U32(bytes, 32);
    ASSERT_EQ(block, output.GetBlockSize());
    EXPECT_EQ(U32(bytes, 60), 2u);            // channels
    EXPECT_EQ(U32(bytes, block + 8), 1838u);  // samples a frame, rounded
    const std::uint32_t chunk = U32(bytes, block + 12);
    EXPECT_EQ(chunk, 2 * block);  // 8 + 1838 x 4 bytes, rounded up
    EXPECT_EQ(U32(bytes, block + 16), 3u);
    const std::uint32_t index = U32(bytes, 36);
    const std::uint64_t imageBlock = 4096;  // 16 x 8 x 4 bytes, rounded up
    std::uint32_t expectedPosition = 0;
    for (std::uint32_t image = 0; image < 3; ++image) {
        const std::uint64_t start = U64(bytes, index + 8 * image);
        // Past the pixels, the block holds the magic repeated.
        EXPECT_EQ(bytes.substr(start + 16 * 8 * 4, 16), "KVSTREAMKVSTREAM") << image;
        const std::uint32_t chunks = image == 0 ? 3 : 1;
        for (std::uint32_t c = 0; c < chunks; ++c) {
            const std::uint64_t at = start + imageBlock + std::uint64_t(c) * chunk;
            const std::uint32_t position = U32(bytes, at), count = U32(bytes, at + 4);
            EXPECT_EQ(position, expectedPosition);
            EXPECT_EQ(count, expectedPosition % 3675 == 0 ? 1837u : 1838u) << position;
            std::int16_t firstSample;
            std::memcpy(&firstSample, bytes.data() + at + 8, 2);
            EXPECT_EQ(firstSample, static_cast<std::int16_t>(position));
            expectedPosition += count;
        }
        if (image + 1 < 3) {
            EXPECT_EQ(U64(bytes, index + 8 * (image + 1)), start + imageBlock + chunks * chunk);
        }
    }
}

// A movie with sound and no frame rate is cut at 24 frames a second, and its header says so, so that a player
// keeps picture and sound together; without sound the header keeps the profile's (absent) rate.
TEST(KhssOutput, SoundWithoutAFrameRateIsCutAndLabelledAt24) {
    const struct {
        const char* keys;
        bool sound;
        double rate;
        std::uint32_t samplesPerFrame;
    } cases[] = {{"", true, 24.0, 1838}, {"", false, 0.0, 0}, {"25", true, 25.0, 1764}};
    for (const auto& c : cases) {
        TempFolder folder;
        const std::string path = folder.File("rate.khss");
        std::string keys = Key("EncoderID", "Korvex.KHSS") + Key("EnableSound", c.sound ? "1" : "0");
        if (*c.keys) keys += Key("FrameRate", c.keys);
        CKvKhssOutput output(CKvString(path.c_str()), Profile(keys));
        std::vector<std::unique_ptr<CKvImageBuffer>> pictures;
        pictures.push_back(Picture(16, 8, 0));
        CKvCountingSound sound;
        CKvString error;
        ASSERT_TRUE(WriteMovie(output, std::move(pictures), error, &sound)) << error.GetText();
        const std::string bytes = folder.ReadFile("rate.khss");
        double rate = -1;
        std::memcpy(&rate, bytes.data() + 52, 8);
        EXPECT_EQ(rate, c.rate) << c.keys << " sound " << c.sound;
        if (c.sound) {
            EXPECT_EQ(U32(bytes, U32(bytes, 32) + 8), c.samplesPerFrame) << c.keys;
        }
    }
}

// Each uncompressed format reads back through ffmpeg as that format, at its frame count and with its time code;
// the 10-bit RGB ones give back the 10-bit samples exactly (so rows are padded as the format says).
TEST(DirectMovOutput, FormatsReadBackThroughFfmpeg) {
    TempFolder folder;
    const struct {
        const char* name;
        const char* codec;
        const char* tag;
        bool lossless;
    } cases[] = {
        {"AJA Kona 10-bit RGB", "r10k", "R10k", true},
        {"AJA Kona 10-bit Log RGB", "", "R10g", false},
        {"Blackmagic 10-bit RGB", "r210", "r210", true},
        {"AJA Kona 10-bit YUV (v210)", "v210", "v210", false},
        {"Blackmagic 8-bit YUV (2vuy)", "rawvideo", "2vuy", false},
        {"Apple Uncompressed 8-bit RGB", "rawvideo", "raw ", false},
    };
    const std::uint32_t width = 1280, height = 3;
    for (const auto& [name, codec, tag, lossless] : cases) {
        const std::string path = folder.File(std::string(tag) + ".mov");
        CKvDirectMovOutput output(CKvString(path.c_str()), Profile(Key("EncoderID", "Korvex.Quicktime.Internal") +
                                                                   Key("VideoCodecName", name) + Key("FPS", "25")));
        std::vector<std::unique_ptr<CKvImageBuffer>> pictures;
        pictures.push_back(Picture(width, height, 0, "10:00:00:00"));
        pictures.push_back(Picture(width, height, 1, "10:00:00:01"));
        pictures.push_back(Picture(width, height, 2, "10:00:00:02"));
        CKvString error;
        ASSERT_TRUE(WriteMovie(output, std::move(pictures), error)) << name << ": " << error.GetText();
        const std::string probe = Probe(path, "stream=codec_name,codec_tag_string,nb_read_frames,r_frame_rate");
        if (*codec) {
            EXPECT_NE(probe.find("codec_name=" + std::string(codec)), std::string::npos) << name << probe;
        }
        EXPECT_NE(probe.find("codec_tag_string=" + std::string(tag)), std::string::npos) << name << probe;
        if (!*codec) continue;  // ffmpeg has no decoder for the log variant
        EXPECT_NE(probe.find("nb_read_frames=3"), std::string::npos) << name << probe;
        EXPECT_NE(probe.find("r_frame_rate=25/1"), std::string::npos) << name << probe;
        const std::string timeCode = Capture(
            "ffprobe -v error -show_entries format_tags=timecode:stream_tags=timecode "
            "-of default=noprint_wrappers=1 '" +
            path + "'");
        EXPECT_NE(timeCode.find("10:00:00:00"), std::string::npos) << name << timeCode;
        if (!lossless) continue;
        const std::string pixels = Decode(path, "rgb48le");
        ASSERT_EQ(pixels.size(), std::size_t(3) * width * height * 6) << name;
        for (std::uint32_t f = 0; f < 3; ++f)
            for (std::uint32_t y = 0; y < height; ++y)
                for (std::uint32_t x = 0; x < width; x += 97)
                    for (std::uint32_t c = 0; c < 3; ++c) {
                        const std::size_t at = ((std::size_t(f) * height + y) * width + x) * 3 + c;
                        ASSERT_EQ(U16At(pixels, at) >> 6, Sample(f, x, y, c)) << name << " " << f << " " << x;
                    }
    }
}

// Y'CbCr is video range and named so: greys decode with chroma 512 (the 4:2:2 filter keeps a flat level), black
// and white land on 64 and 940, and ffprobe reads the matrix.
TEST(DirectMovOutput, YCbCrGreysKeepNeutralChromaInVideoRange) {
    TempFolder folder;
    const std::string path = folder.File("grey.mov");
    CKvDirectMovOutput output(CKvString(path.c_str()),
                              Profile(Key("EncoderID", "Korvex.Quicktime.Internal") +
                                      Key("VideoCodecName", "Blackmagic 10-bit YUV (v210)") + Key("TimeCode", "0")));
    std::vector<std::unique_ptr<CKvImageBuffer>> pictures;
    // ffmpeg's v210 decoder gives nothing for pictures of fewer than four rows.
    for (const std::uint16_t level : {0, 300, 1023}) pictures.push_back(Grey(48, 4, level));
    CKvString error;
    ASSERT_TRUE(WriteMovie(output, std::move(pictures), error)) << error.GetText();
    EXPECT_NE(Probe(path, "stream=color_space").find("color_space=smpte170m"), std::string::npos);
    const std::string planes = Decode(path, "yuv422p10le");
    const std::size_t lumaSamples = 48 * 4, chromaSamples = 24 * 4, frameSamples = lumaSamples + 2 * chromaSamples;
    ASSERT_EQ(planes.size(), 3 * frameSamples * 2);
    const int expectedLuma[] = {64, static_cast<int>(std::floor(64 + 876 * 300 / 1023.0 + 0.5)), 940};
    for (std::size_t f = 0; f < 3; ++f) {
        for (std::size_t i = 0; i < lumaSamples; ++i)
            ASSERT_EQ(U16At(planes, f * frameSamples + i), expectedLuma[f]) << f << " " << i;
        for (std::size_t i = 0; i < 2 * chromaSamples; ++i)
            ASSERT_EQ(U16At(planes, f * frameSamples + lumaSamples + i), 512) << f << " " << i;
    }
}

// The 'colr' atom names the matrix the Y'CbCr was made with, whichever the user chose.
TEST(DirectMovOutput, YCbCrIsTaggedWithTheChosenMatrix) {
    TempFolder folder;
    auto& settings = CKvEnvironment::Instance().GetUserSettings();
    const struct {
        std::uint32_t coefficients;
        const char* space;
    } cases[] = {{0, "smpte170m"}, {1, "smpte240m"}, {2, "bt709"}, {3, "fcc"}};
    for (const auto& [coefficients, space] : cases) {
        settings.Set(CKvString("ColorTransforms.YUV.Coefficients"), coefficients);
        const std::string path = folder.File(std::string(space) + ".mov");
        CKvDirectMovOutput output(CKvString(path.c_str()),
                                  Profile(Key("EncoderID", "Korvex.Quicktime.Internal") +
                                          Key("VideoCodecName", "AJA Kona 8-bit YUV (2vuy)") + Key("TimeCode", "0")));
        std::vector<std::unique_ptr<CKvImageBuffer>> pictures;
        pictures.push_back(Grey(16, 4, 512));
        CKvString error;
        EXPECT_TRUE(WriteMovie(output, std::move(pictures), error)) << error.GetText();
        EXPECT_NE(Probe(path, "stream=color_space").find("color_space=" + std::string(space)), std::string::npos)
            << space;
    }
    settings.Set(CKvString("ColorTransforms.YUV.Coefficients"), 0u);
}

TEST(DirectMovOutput, TimeCodeRunsAndTheExactNameMatch) {
    TempFolder folder;
    const std::string path = folder.File("runs.mov");
    CKvDirectMovOutput output(CKvString(path.c_str()),
                              Profile(Key("EncoderID", "Korvex.Quicktime.Internal") +
                                      Key("VideoCodecName", "AJA Kona 10-bit RGB") + Key("FPS", "24")));
    std::vector<std::unique_ptr<CKvImageBuffer>> pictures;
    for (const char* code : {"00:00:04:04", "00:00:04:05", "00:00:04:06", "00:00:08:08"})
        pictures.push_back(Picture(8, 2, 0, code));
    CKvString error;
    ASSERT_TRUE(WriteMovie(output, std::move(pictures), error)) << error.GetText();
    // Two samples (100 and 200) of 3 and 1 frames; ffprobe shows the first time code.
    const std::string packets =
        Capture("ffprobe -v error -select_streams d:0 -show_entries packet=duration,size -of csv=p=0 '" + path + "'");
    EXPECT_EQ(packets, "30000,4\n10000,4\n");
    const std::string bytes = folder.ReadFile("runs.mov");
    // The time code's look: 12-point white text on black, in the system font.
    const std::size_t tcmi = bytes.find("tcmi");
    ASSERT_NE(tcmi, std::string::npos);
    EXPECT_EQ(bytes.substr(tcmi + 4, 25), std::string("\0\0\0\1\0\0\0\0\0\x0C"
                                                      "\xFF\xFF\xFF\xFF\xFF\xFF\0\0\0\0\0\0\0\0\x06",
                                                      25));
    EXPECT_EQ(bytes.substr(tcmi + 29, 6), "System");

    CKvDirectMovOutput wrongCase(
        CKvString(folder.File("x.mov").c_str()),
        Profile(Key("EncoderID", "Korvex.Quicktime.Internal") + Key("VideoCodecName", "aja kona 10-bit rgb")));
    CKvOutputFrame frame = Frame(Picture(8, 2, 0));
    EXPECT_FALSE(wrongCase.OpenCalibrated(frame, 1, nullptr, 0, false, error, nullptr));
    EXPECT_STREQ(error.GetText(), "Unsupported video codec");
}

// The time-code track counts as its first frame's source: drop frame sets the description's flag, which ffprobe
// shows as the ';' of the time code.
TEST(DirectMovOutput, TheTimeCodeTrackIsDropFrameExactlyWhenTheSourceIs) {
    TempFolder folder;
    for (const char* start : {"01:00:00;00", "01:00:00:00"}) {
        const std::string path = folder.File(start[8] == ';' ? "drop.mov" : "nondrop.mov");
        CKvDirectMovOutput output(CKvString(path.c_str()),
                                  Profile(Key("EncoderID", "Korvex.Quicktime.Internal") +
                                          Key("VideoCodecName", "AJA Kona 10-bit RGB") + Key("FPS", "29.97")));
        std::vector<std::unique_ptr<CKvImageBuffer>> pictures;
        pictures.push_back(Picture(8, 2, 0, start));
        CKvString error;
        ASSERT_TRUE(WriteMovie(output, std::move(pictures), error)) << start << ": " << error.GetText();
        EXPECT_EQ(Capture("ffprobe -v error -select_streams d:0 -show_entries stream_tags=timecode -of csv=p=0 '" +
                          path + "'"),
                  std::string(start) + "\n");
    }
}

// The writing half of the full-disk test below, run in a fresh process with TINTARA_MOV_FULL_DISK set; in any
// other run it does nothing. The frames fit under the file-size limit and the movie atom does not: the process
// exits 0 only when closing failed with a message.
TEST(DirectMovOutput, FullDiskWriterRunByItsParent) {
    const char* path = std::getenv("TINTARA_MOV_FULL_DISK");
    if (path == nullptr) GTEST_SKIP() << "the writing half of AFailedHeaderIsReportedAndKeepsTheEarlierMovie";
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{16 + 4 * 8 * 2 * 40 + 16, 16 + 4 * 8 * 2 * 40 + 16};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    CKvDirectMovOutput output(CKvString(path), Profile(Key("EncoderID", "Korvex.Quicktime.Internal") +
                                                       Key("VideoCodecName", "AJA Kona 10-bit RGB")));
    std::vector<std::unique_ptr<CKvImageBuffer>> pictures;
    for (int i = 0; i < 40; ++i) pictures.push_back(Picture(8, 2, 0));
    CKvString error;
    const bool written = WriteMovie(output, std::move(pictures), error);
    std::_Exit(!written && error.Find("movie header") != -1 ? 0 : 1);
}

TEST(DirectMovOutput, AFailedHeaderIsReportedAndKeepsTheEarlierMovie) {
    TempFolder folder;
    const std::string path = folder.File("full.mov");
    folder.WriteFile("full.mov", "the take of before");
    EXPECT_EQ(RunTestInChild("DirectMovOutput.FullDiskWriterRunByItsParent", "TINTARA_MOV_FULL_DISK=" + path), 0);
    EXPECT_EQ(folder.ReadFile("full.mov"), "the take of before");
    EXPECT_FALSE(std::filesystem::exists(folder.File(".full.mov.partial")));
}

TEST(DirectMovOutput, AMovieNamedByALinkReplacesTheFileItLeadsTo) {
    // A delivery name that links to the movie's place on another volume: the link stays, and the movie it leads
    // to is the one written, through a hidden file beside it.
    TempFolder folder;
    folder.WriteFile("volume/take.mov", "the take of before");
    const std::string link = folder.File("delivery.mov");
    std::filesystem::create_symlink(folder.File("volume/take.mov"), link);
    CKvDirectMovOutput output(CKvString(link.c_str()), Profile(Key("EncoderID", "Korvex.Quicktime.Internal") +
                                                               Key("VideoCodecName", "AJA Kona 10-bit RGB")));
    std::vector<std::unique_ptr<CKvImageBuffer>> pictures;
    pictures.push_back(Picture(8, 2, 0));
    CKvString error;
    ASSERT_TRUE(WriteMovie(output, std::move(pictures), error)) << error.GetText();
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_NE(folder.ReadFile("volume/take.mov"), "the take of before");
    for (const char* partial : {".delivery.mov.partial", "volume/.take.mov.partial"})
        EXPECT_FALSE(std::filesystem::exists(folder.File(partial))) << partial;
}

// A movie of more than 2^32 time units (five hours at 24 frames a second) keeps its length: the header atoms take
// their 64-bit form instead of wrapping.
TEST(DirectMovOutput, DurationsPastFiveHoursDoNotWrap) {
    TempFolder folder;
    const std::string path = folder.File("long.mov");
    CKvDirectMovOutput output(CKvString(path.c_str()), Profile(Key("EncoderID", "Korvex.Quicktime.Internal") +
                                                               Key("VideoCodecName", "Apple Uncompressed 8-bit RGB") +
                                                               Key("FPS", "24") + Key("TimeCode", "0")));
    const std::int32_t frames = 430000;  // 17916.7 seconds
    CKvOutputFrame first = Frame(Grey(2, 1, 512));
    CKvString error;
    ASSERT_TRUE(output.OpenCalibrated(first, frames, nullptr, 0, false, error, nullptr));
    for (std::int32_t i = 0; i < frames; ++i) {
        CKvOutputFrame frame = Frame(first.front()->ConvertCopy(first.front()->GetFormat()));
        ASSERT_TRUE(output.WriteFrame(frame, i, error, nullptr)) << error.GetText();
    }
    ASSERT_TRUE(output.CloseIfOpen(error)) << error.GetText();
    const std::string duration =
        Capture("ffprobe -v error -show_entries format=duration -of default=nw=1:nk=1 '" + path + "'");
    EXPECT_NEAR(std::atof(duration.c_str()), frames / 24.0, 0.01) << duration;
}

// A movie's name is expanded once: a token's value names no folder, a template whose literal part climbs out of
// the chosen folder is refused, and so is a name that lands on a source of the render. The folder is made.
TEST(MoviePath, TheNameStaysInItsFolderAndOffTheSources) {
    TempFolder folder;
    CKvMetadata metadata;
    metadata.Add(CKvString("Src.Reel"), CKvString("../../etc/A:01"));
    metadata.Add(CKvString("Src.Name"), CKvString("shot"));
    const std::string base = folder.Path();
    const std::vector<CKvString> sources = {CKvString((base + "in/shot.mov").c_str())};
    const struct {
        std::string pathTemplate;
        const char* expected;  // the file, or null for a refusal
        const char* reason;
    } cases[] = {
        {base + "out/{Src.Reel}.mov", "out/____etc_A-01.mov", nullptr},
        {base + "out/{Src.Name}/v1.mov", "out/shot/v1.mov", nullptr},
        {base + "out/{Src.Name}/../../../x.mov", nullptr, "outside the output folder"},
        {base + "out/{Src.Name}//../../x.mov", nullptr, "outside the output folder"},  // "//" is no folder
        {base + "in/{Src.Name}.mov", nullptr, "is a source of this render"},
    };
    for (const auto& [pathTemplate, expected, reason] : cases) {
        CKvString path, error;
        const bool made = MakeMoviePath(CKvString(pathTemplate.c_str()), metadata, 24, sources, path, error);
        EXPECT_EQ(made, expected != nullptr) << pathTemplate << ": " << error.GetText();
        if (expected) {
            EXPECT_STREQ(path.GetText(), (base + expected).c_str());
            EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(path.GetText()).parent_path()));
        } else {
            EXPECT_NE(error.Find(reason), -1) << error.GetText();
        }
    }
}

// A '#' run asks for a frame number, which a movie's one file has none of; left in, the name would read back as
// the pattern of a sequence.
TEST(MoviePath, AMovieNameLosesItsFrameNumberRunsWithTheirSeparator) {
    const struct {
        const char* path;
        const char* expected;
    } cases[] = {
        {"/out/render_####.mov", "/out/render.mov"}, {"/out/a.####.b.mov", "/out/a.b.mov"},
        {"/out/####_a.mov", "/out/a.mov"},           {"/out/####.mov", "/out/movie.mov"},
        {"/out/a_#_b_##.mov", "/out/a_b.mov"},       {"/out/a##b", "/out/ab"},
        {"/out/#1/shot.mov", "/out/#1/shot.mov"},    {"render ####", "render"},
    };
    for (const auto& [path, expected] : cases)
        EXPECT_STREQ(WithoutFrameNumberRuns(CKvString(path)).GetText(), expected) << path;

    TempFolder folder;
    CKvString path, error;
    ASSERT_TRUE(
        MakeMoviePath(CKvString(folder.File("out/render_####.mov").c_str()), CKvMetadata(), 24, {}, path, error))
        << error.GetText();
    EXPECT_STREQ(path.GetText(), folder.File("out/render.mov").c_str());
}

TEST(MoviePath, AFrameOfASourceSequenceIsKnownByTheNameAroundItsNumber) {
    const struct {
        const char* source;
        const char* file;
        bool same;
    } cases[] = {
        {"/in/plate.0003.dpx", "/in/plate.0001.dpx", true},
        {"/in/plate.####.dpx", "/in/plate.0100.dpx", true},
        {"/in/plate.0003.dpx", "/in/plate.0001.tif", false},
        {"/in/plate.0003.dpx", "/in/plate_v2.0001.dpx", false},
        {"/in/plate.0003.dpx", "/out/plate.0001.dpx", false},
        {"/in/Plate.0003.dpx", "/in/plate.0001.dpx", false},
        {"/in/clip.dpx", "/in/clip.dpx", false},
        {"/in/a/../plate.3.dpx", "/in/plate.77.dpx", true},
    };
    for (const auto& [source, file, same] : cases)
        EXPECT_EQ(IsFrameOfSequence(CKvString(source), CKvString(file)), same) << source << " " << file;
}

// A sequence whose template would write a frame over the very file it was rendered from fails that frame.
TEST(MoviePath, ASequenceFrameOntoItsSourceIsRefused) {
    TempFolder folder;
    const std::string source = folder.File("plate.0001.dpx");
    CKvSequenceOutput output(CKvString(folder.File("plate.####.dpx").c_str()),
                             Profile(Key("EncoderID", "Korvex.FrameSequence.2") + Key("ConverterName", "SMPTE DPX") +
                                     Key("Extension", ".dpx")));
    output.SetFrameNumberOffset(1);
    auto picture = Picture(8, 4, 0);
    picture->GetMetadata().Add(CKvString("Src.FilePath"), CKvString(source.c_str()));
    CKvOutputFrame frame = Frame(std::move(picture));
    CKvString error;
    ASSERT_TRUE(output.OpenCalibrated(frame, 1, nullptr, 0, false, error, nullptr)) << error.GetText();
    EXPECT_FALSE(output.WriteFrame(frame, 0, error, nullptr));
    EXPECT_NE(error.Find("is a source of this render"), -1) << error.GetText();
    CKvString closing;
    EXPECT_TRUE(output.CloseIfOpen(closing));
}
