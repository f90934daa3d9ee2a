#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "imaging/ImageBuffer.h"
#include "imaging/PixelFormat.h"
#include "media/cache/FrameCache.h"
#include "media/cache/FrameCacheEntry.h"
#include "media/movie/MovieHostAudioDecoder.h"
#include "media/movie/MovieHostConnection.h"
#include "media/movie/MovieHostFrameLoader.h"
#include "media/movie/MovieHostVideoDecoder.h"
#include "support/SharedBlocks.h"
#include "support/Shell.h"
#include "support/TempFolder.h"

// The real MovieHost child against ffmpeg's own decode of movies that ffmpeg made: numbered test pictures (the
// counter and the moving gradient of "testsrc" change every frame), read shuffled and backwards.

namespace {

bool HaveFfmpeg() {
    return std::system("ffmpeg -version >/dev/null 2>&1 && ffprobe -version >/dev/null 2>&1") == 0;
}

/// Stops the process and waits until every one of its threads has stopped: the signal is only queued when `kill`
/// returns, and a thread still running could answer a request made in that moment.
bool StopProcess(pid_t process) {
    if (kill(process, SIGSTOP) != 0) return false;
    const std::filesystem::path tasks = "/proc/" + std::to_string(process) + "/task";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        bool allStopped = true;
        std::error_code error;
        for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
            std::ifstream stat(task.path() / "stat");
            std::string line;
            std::getline(stat, line);
            // The state follows the command's closing parenthesis.
            const std::size_t close = line.rfind(')');
            if (close == std::string::npos || close + 2 >= line.size()) continue;  // the thread has just ended
            const char state = line[close + 2];
            if (state != 'T' && state != 't') allStopped = false;
        }
        if (error) return false;
        if (allStopped) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

struct Movie {
    const char* name;
    const char* encode;  // ffmpeg's options after the test source
    const char* rgb;     // ffmpeg's raw format of our decoded pictures
    int bytesPerSample;
    int width;
    int height;
    const char* rate;
    const char* trim = nullptr;  // ffmpeg's input options for a stream copy of the movie made, or none
    const char* matrix = "in_color_matrix=bt709:in_range=tv";  // how ffmpeg reads the movie's YCbCr
};

const Movie kMovies[] = {
    {"numbers.mov",
     "-frames:v 48 -c:v prores_ks -profile:v 3 -pix_fmt yuv422p10le -bsf:v prores_metadata=colorspace=bt709", "rgb48le",
     2, 320, 240, "24"},
    {"numbers.mp4",
     "-frames:v 120 -c:v libx264 -x264-params open-gop=1:keyint=24:min-keyint=24:bframes=3:b-adapt=0:scenecut=0 "
     "-pix_fmt yuv420p",
     "rgb24", 1, 320, 240, "24000/1001"},
    {"wide.mov", "-frames:v 6 -c:v prores_ks -profile:v 2 -pix_fmt yuv422p10le -bsf:v prores_metadata=colorspace=bt709",
     "rgb48le", 2, 4112, 48, "25"},
    // A stream copy from the middle of a group: its edit list hides the leading pictures that the first shown
    // one needs, and the first frame is the first one shown.
    {"trimmed.mov",
     "-frames:v 120 -c:v libx264 -x264-params open-gop=1:keyint=24:min-keyint=24:bframes=3:b-adapt=0:scenecut=0 "
     "-pix_fmt yuv420p",
     "rgb24", 1, 320, 240, "24", "-ss 1.3 -t 2"},
    {"numbers.avi", "-frames:v 30 -c:v mjpeg", "rgb24", 1, 320, 240, "25", nullptr,
     "in_color_matrix=bt601:in_range=pc"},
    // Containers that give some or none of the pictures a presentation time: the reference pictures of an AVI
    // and of an MPEG program stream carry only their decode time, and in an AVI of H.264 no picture has one.
    {"bframes.avi", "-frames:v 60 -c:v mpeg4 -bf 2 -g 12", "rgb24", 1, 320, 240, "25", nullptr,
     "in_color_matrix=bt601:in_range=tv"},
    {"untimed.avi",
     "-frames:v 60 -c:v libx264 -x264-params keyint=24:min-keyint=24:bframes=3:b-adapt=0:scenecut=0 -pix_fmt yuv420p",
     "rgb24", 1, 320, 240, "25"},
    {"program.mpg", "-frames:v 60 -c:v mpeg2video -bf 2 -g 12", "rgb24", 1, 320, 240, "25"},
    // Uncompressed AVI is read by our own reader, but the movie host must show the same pictures.
    {"raw.avi", "-frames:v 30 -c:v rawvideo -pix_fmt bgr24", "rgb24", 1, 320, 240, "25"},
};
class MovieHostTest : public ::testing::TestWithParam<Movie> {
protected:
    static void SetUpTestSuite() {
        CKvMovieHostConnection::SetProgramPath(std::string(TINTARA_STAGE_DIR) + "/bin/MovieHost");
        s_folder = std::make_unique<TempFolder>();
    }
    static void TearDownTestSuite() { s_folder.reset(); }

    void SetUp() override {
        if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
        const Movie& movie = GetParam();
        m_path = s_folder->File(movie.name);
        if (!std::filesystem::exists(m_path)) {
            const std::string made = movie.trim ? m_path + ".whole.mp4" : m_path;
            ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i testsrc=size=" + std::to_string(movie.width) + "x" +
                                   std::to_string(movie.height) + ":rate=" + movie.rate + " " + movie.encode +
                                   " -colorspace bt709 -color_primaries bt709 -color_trc bt709 '" + made + "'")
                                      .c_str()),
                      0);
            if (movie.trim) {
                ASSERT_EQ(std::system(("ffmpeg -v error -y " + std::string(movie.trim) + " -i '" + made +
                                       "' -c copy '" + m_path + "'")
                                          .c_str()),
                          0);
            }
        }
        m_reference = Shell("ffmpeg -v error -i '" + m_path + "' -fps_mode passthrough -vf scale=" + movie.matrix +
                            ":flags=bicubic+accurate_rnd+full_chroma_int -f rawvideo -pix_fmt " + movie.rgb + " -");
        m_frameBytes = std::size_t(movie.width) * movie.height * 3 * static_cast<std::size_t>(movie.bytesPerSample);
    }

    /// The largest difference from ffmpeg's picture `index`, in 8-bit steps.
    [[nodiscard]] double MaxDifference(const CKvImageBuffer& image, std::size_t index) const {
        const Movie& movie = GetParam();
        const auto* reference = reinterpret_cast<const std::uint8_t*>(m_reference.data()) + index * m_frameBytes;
        double worst = 0;
        for (int y = 0; y < movie.height; ++y) {
            for (int x = 0; x < movie.width; ++x) {
                float ours[4];
                image.ReadPixelRgbaF(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), ours);
                for (int c = 0; c < 3; ++c) {
                    const std::size_t at = (static_cast<std::size_t>(y) * movie.width + x) * 3 + c;
                    double theirs;
                    if (movie.bytesPerSample == 2) {
                        std::uint16_t sample;
                        std::memcpy(&sample, reference + at * 2, 2);
                        theirs = sample / 257.0;
                    } else {
                        theirs = reference[at];
                    }
                    worst = std::max(worst, std::abs(ours[c] * 255.0 - theirs));
                }
            }
        }
        return worst;
    }

    static std::unique_ptr<TempFolder> s_folder;
    std::string m_path;
    std::string m_reference;
    std::size_t m_frameBytes = 0;
};

std::unique_ptr<TempFolder> MovieHostTest::s_folder;

// Small differences come from rounding inside the converter; a wrong frame differs by whole digits and bars.
constexpr double kTolerance = 3.0;

TEST_P(MovieHostTest, FramesShuffledAndBackwardsEqualFfmpegsDecode) {
    CKvMovieHostVideoDecoder decoder;
    CKvString error;
    ASSERT_TRUE(decoder.Open(m_path.c_str(), error)) << error.GetText();

    const std::string probe = Shell(
        "ffprobe -v error -select_streams v:0 -count_frames -show_entries "
        "stream=nb_read_frames,r_frame_rate -of default=nw=1 '" +
        m_path + "'");
    const std::uint32_t count = decoder.GetFrameCount();
    EXPECT_NE(probe.find("nb_read_frames=" + std::to_string(count)), std::string::npos) << probe;
    const std::string rate = GetParam().rate;
    const bool ntsc = rate == "24000/1001";
    EXPECT_NE(probe.find("r_frame_rate=" + (ntsc ? rate : rate + "/1")), std::string::npos) << probe;
    EXPECT_DOUBLE_EQ(decoder.GetFrameRate(), ntsc ? 24000.0 / 1001.0 : std::stod(rate));
    ASSERT_EQ(m_reference.size(), count * m_frameBytes);

    std::vector<std::uint32_t> order(count);
    for (std::uint32_t i = 0; i < count; ++i) order[i] = count - 1 - i;  // backwards first
    std::vector<std::uint32_t> shuffled = order;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
    order.insert(order.end(), shuffled.begin(), shuffled.end());
    order.push_back(order.back());  // the frame served last, asked again, is answered again
    for (const std::uint32_t index : order) {
        const std::unique_ptr<CKvImageBuffer> image = decoder.ReadFrame(index, error);
        ASSERT_NE(image, nullptr) << "frame " << index << ": " << error.GetText();
        ASSERT_EQ(image->GetWidth(), static_cast<std::uint32_t>(GetParam().width));
        ASSERT_EQ(image->GetHeight(), static_cast<std::uint32_t>(GetParam().height));
        // Sources deeper than 8 bits stay deep.
        EXPECT_EQ(image->GetFormat().GetPrecision(),
                  GetParam().bytesPerSample == 2 ? EPixelPrecision::Int16 : EPixelPrecision::Bits8);
        EXPECT_LE(MaxDifference(*image, index), kTolerance) << "frame " << index;
        EXPECT_GT(MaxDifference(*image, (index + 1) % count), kTolerance) << "frame " << index << " is not unique";
    }
    EXPECT_EQ(decoder.ReadFrame(count, error), nullptr);
}

TEST_P(MovieHostTest, AKilledChildIsRestartedAndTheFrameStillArrives) {
    const std::set<std::string> before = SharedBlocks();
    {
        CKvMovieHostVideoDecoder decoder;
        CKvString error;
        ASSERT_TRUE(decoder.Open(m_path.c_str(), error)) << error.GetText();
        // The child is stopped, the read starts and its request stays unanswered, then the child is killed.
        for (const std::uint32_t index : {decoder.GetFrameCount() - 1, 5u, 0u}) {
            const pid_t child = decoder.GetConnection()->GetProcessId();
            ASSERT_TRUE(StopProcess(child));
            std::unique_ptr<CKvImageBuffer> image;
            std::thread reader([&] { image = decoder.ReadFrame(index, error); });
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            kill(child, SIGKILL);
            reader.join();
            ASSERT_NE(image, nullptr) << error.GetText();
            EXPECT_LE(MaxDifference(*image, index), kTolerance) << "frame " << index;
            EXPECT_NE(decoder.GetConnection()->GetProcessId(), child);
        }
        EXPECT_TRUE(NoSharedBlocksLeft(before));
    }
    EXPECT_TRUE(NoSharedBlocksLeft(before));
}

TEST_P(MovieHostTest, FramesReachTheFrameCache) {
    CKvMovieHostFrameLoader::Register();
    {
        CKvFrameCache cache(false, 0, 0);
        for (const std::uint32_t index : {3u, 1u, 4u}) {
            const CKvString key = CKvString("Video::") + m_path.c_str() + "::" + CKvString::FromInt64(index);
            CKvFrameCacheEntry* entry = nullptr;
            bool noPicture = false;
            CKvString error;
            while ((entry = cache.Lock(key, kNoCachePosition, noPicture, error, nullptr)) == nullptr) {
                cache.NextRound();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            ASSERT_NE(entry, nullptr) << key.GetText();
            const auto* image = dynamic_cast<const CKvImageBuffer*>(entry->GetFrame());
            ASSERT_NE(image, nullptr) << entry->GetError().GetText();
            EXPECT_LE(MaxDifference(*image, index), kTolerance) << "frame " << index;
            (void)cache.Unlock(key);
        }
    }
    CKvFrameCache::SetMovieLoaderFactory(nullptr);
}

TEST_P(MovieHostTest, AnUnansweredRequestGivesUpAndTheNextReadWorks) {
    CKvMovieHostVideoDecoder decoder;
    CKvString error;
    ASSERT_TRUE(decoder.Open(m_path.c_str(), error)) << error.GetText();
    const pid_t child = decoder.GetConnection()->GetProcessId();
    ASSERT_TRUE(StopProcess(child));  // alive, but it never answers
    CKvMovieHostVideoDecoder::SetFrameTimeout(std::chrono::milliseconds(300));
    EXPECT_EQ(decoder.ReadFrame(1, error), nullptr);
    CKvMovieHostVideoDecoder::SetFrameTimeout(std::chrono::seconds(30));
    EXPECT_NE(std::string(error.GetText()).find("did not answer"), std::string::npos) << error.GetText();
    EXPECT_NE(kill(child, 0), 0);  // the hung child was ended and reaped
    const std::unique_ptr<CKvImageBuffer> image = decoder.ReadFrame(1, error);
    ASSERT_NE(image, nullptr) << error.GetText();
    EXPECT_LE(MaxDifference(*image, 1), kTolerance);
}

INSTANTIATE_TEST_SUITE_P(Movies, MovieHostTest, ::testing::ValuesIn(kMovies), [](const auto& info) {
    std::string name = info.param.name;
    name[name.find('.')] = '_';
    return name;
});

TEST(MovieHostClient, RefusesPathsThatWouldBreakACommandLine) {
    CKvMovieHostConnection::SetProgramPath(std::string(TINTARA_STAGE_DIR) + "/bin/MovieHost");
    for (const char* path : {"/tmp/a\nCLOSE 1.mov", "/tmp/a\r.mov", "/tmp/\"a\".mov"}) {
        CKvMovieHostVideoDecoder decoder;
        CKvString error;
        EXPECT_FALSE(decoder.Open(path, error)) << path;
        EXPECT_FALSE(error.IsEmpty());
    }
    CKvMovieHostVideoDecoder missing;
    CKvString error;
    EXPECT_FALSE(missing.Open("/nonexistent/movie.mov", error));
    EXPECT_NE(std::string(error.GetText()).find("Error opening file"), std::string::npos) << error.GetText();
}

// A block whose maker was killed before the main program took it is removed when the next movie host starts;
// a block that a living process holds stays.
TEST(MovieHostClient, ANewChildRemovesTheBlocksOfAKilledOne) {
    CKvMovieHostConnection::SetProgramPath(std::string(TINTARA_STAGE_DIR) + "/bin/MovieHost");
    const char* const orphan = "/Tintara997";
    const char* const held = "/Tintara998";
    const int orphanFd = shm_open(orphan, O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(orphanFd, 0) << "the name is taken";
    close(orphanFd);
    const int heldFd = shm_open(held, O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(heldFd, 0) << "the name is taken";
    ASSERT_EQ(flock(heldFd, LOCK_SH), 0);

    CKvMovieHostConnection::Replace(CKvMovieHostConnection::Get());
    CKvMovieHostAudioDecoder sound;
    CKvString error;
    EXPECT_FALSE(sound.Open("/nonexistent/take.mov", error));  // answered once the new child runs
    EXPECT_FALSE(std::filesystem::exists(std::string("/dev/shm") + orphan));
    EXPECT_TRUE(std::filesystem::exists(std::string("/dev/shm") + held));
    shm_unlink(orphan);
    shm_unlink(held);
    close(heldFd);
}

}  // namespace

namespace {

struct SoundCodec {
    const char* name;
    // How far a sample may lie from ffmpeg's: PCM is exact. AAC's noise substitution draws on a generator that no
    // seek resets, so where a read seeks, a noisy band differs by a few thousandths; a frame decoded without the
    // overlap of the one before it is wrong by a tenth of full scale.
    float tolerance;
};

// The sound of a movie through the real child: 1.5 s of two different tones at 48 kHz, read in runs that cross
// the child's 8192-frame blocks, in no particular order, against ffmpeg's own decode.
class MovieHostSoundTest : public ::testing::TestWithParam<SoundCodec> {
protected:
    void SetUp() override {
        if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
        CKvMovieHostConnection::SetProgramPath(std::string(TINTARA_STAGE_DIR) + "/bin/MovieHost");
        m_path = m_folder.File("tones.mov");
        const std::string make =
            "ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=24 -f lavfi -i "
            "sine=frequency=440:sample_rate=48000 -f lavfi -i sine=frequency=1000:sample_rate=48000 "
            "-filter_complex '[1:a][2:a]amerge=inputs=2[a]' -map 0:v -map '[a]' -t 1.5 -c:v "
            "prores_ks -c:a ";
        ASSERT_EQ(std::system((make + GetParam().name + " '" + m_path + "'").c_str()), 0);
        const std::string raw = Shell("ffmpeg -v error -i '" + m_path + "' -map 0:a -f f32le -c:a pcm_f32le -");
        m_reference.resize(raw.size() / sizeof(float));
        std::memcpy(m_reference.data(), raw.data(), m_reference.size() * sizeof(float));
    }

    TempFolder m_folder;
    std::string m_path;
    std::vector<float> m_reference;  // interleaved, two channels
};

TEST_P(MovieHostSoundTest, SamplesInAnyOrderEqualFfmpegsDecode) {
    const float tolerance = GetParam().tolerance;
    const std::set<std::string> before = SharedBlocks();
    CKvMovieHostAudioDecoder sound;
    CKvString error;
    ASSERT_TRUE(sound.Open(m_path.c_str(), error)) << error.GetText();
    EXPECT_EQ(sound.GetSampleRate(), 48000u);
    ASSERT_EQ(sound.GetChannelCount(), 2u);
    EXPECT_EQ(sound.GetSampleCount(), 72000u);  // 1.5 s exactly, not one more
    // ffmpeg keeps the padding of AAC's last frame, which the movie's edit list cuts off.
    ASSERT_GE(m_reference.size(), 2u * 72000u);

    struct Run {
        std::uint32_t first, count;
    };
    const Run runs[] = {{60000, 12000}, {0, 20000}, {8000, 400}, {71999, 1}, {30000, 17000}, {30000, 17000}};
    for (const Run& run : runs) {
        std::vector<float> left(run.count), right(run.count);
        float* channels[] = {left.data(), right.data()};
        ASSERT_TRUE(sound.ReadSamples(run.first, run.count, channels, error)) << error.GetText();
        for (std::uint32_t i = 0; i < run.count; ++i) {
            ASSERT_NEAR(left[i], m_reference[2 * (run.first + i)], tolerance) << "sample " << run.first + i;
            ASSERT_NEAR(right[i], m_reference[2 * (run.first + i) + 1], tolerance) << "sample " << run.first + i;
        }
    }
    std::vector<float> past(2);
    float* channels[] = {past.data(), past.data() + 1};
    EXPECT_FALSE(sound.ReadSamples(71999, 2, channels, error));

    // A child killed while a request waits is replaced, and the samples still arrive.
    const pid_t child = sound.GetConnection()->GetProcessId();
    ASSERT_TRUE(StopProcess(child));
    std::vector<float> left(9000), right(9000);
    float* both[] = {left.data(), right.data()};
    bool read = false;
    std::thread reader([&] { read = sound.ReadSamples(40000, 9000, both, error); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    kill(child, SIGKILL);
    reader.join();
    ASSERT_TRUE(read) << error.GetText();
    EXPECT_NEAR(left[8999], m_reference[2 * 48999], tolerance);
    EXPECT_NEAR(right[0], m_reference[2 * 40000 + 1], tolerance);
    EXPECT_TRUE(NoSharedBlocksLeft(before));
}

INSTANTIATE_TEST_SUITE_P(Codecs, MovieHostSoundTest,
                         ::testing::Values(SoundCodec{"pcm_s16le", 0.0f}, SoundCodec{"aac", 4e-3f}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Sound counts from the first picture: a movie whose sound starts half a second after its pictures begins with
// half a second of silence, and its samples then equal ffmpeg's decode of the track.
TEST(MovieHostSound, SoundThatStartsAfterThePicturesBeginsWithSilence) {
    if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    CKvMovieHostConnection::SetProgramPath(std::string(TINTARA_STAGE_DIR) + "/bin/MovieHost");
    TempFolder folder;
    const std::string path = folder.File("late sound.mov");
    ASSERT_EQ(
        std::system(("ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=24:duration=2 -itsoffset 0.5 -f "
                     "lavfi -i sine=frequency=440:sample_rate=48000:duration=1.5 -c:v prores_ks -c:a pcm_s16le '" +
                     path + "'")
                        .c_str()),
        0);
    EXPECT_EQ(Shell("ffprobe -v error -select_streams a -show_entries stream=start_time -of csv=p=0 '" + path + "'"),
              "0.500000\n");
    const std::string raw = Shell("ffmpeg -v error -i '" + path + "' -map 0:a -f f32le -c:a pcm_f32le -");
    std::vector<float> track(raw.size() / sizeof(float));
    std::memcpy(track.data(), raw.data(), track.size() * sizeof(float));
    ASSERT_EQ(track.size(), 72000u);

    CKvMovieHostAudioDecoder sound;
    CKvString error;
    ASSERT_TRUE(sound.Open(path.c_str(), error)) << error.GetText();
    EXPECT_EQ(sound.GetSampleCount(), 96000u);  // to the end of the sound, 2 s after the first picture
    for (const std::uint32_t first : {23990u, 60000u, 0u, 95000u}) {
        std::vector<float> samples(1000);
        float* channels[] = {samples.data()};
        ASSERT_TRUE(sound.ReadSamples(first, 1000, channels, error)) << error.GetText();
        for (std::uint32_t i = 0; i < 1000; ++i) {
            const std::uint32_t at = first + i;
            ASSERT_EQ(samples[i], at < 24000 ? 0.0f : track[at - 24000]) << "sample " << at;
        }
    }
}

}  // namespace
