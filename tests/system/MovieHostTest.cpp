#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "imaging/ImageBuffer.h"
#include "media/movie/MovieHostConnection.h"
#include "media/movie/MovieHostVideoDecoder.h"
#include "support/TempFolder.h"

// The real MovieHost child against ffmpeg's own decode of movies that ffmpeg made: numbered test pictures (the
// counter and the moving gradient of "testsrc" change every frame), read shuffled and backwards.

namespace {

std::string Output(const std::string& command) {
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char chunk[65536];
        std::size_t got;
        while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) output.append(chunk, got);
        pclose(pipe);
    }
    return output;
}

bool HaveFfmpeg() {
    return std::system("ffmpeg -version >/dev/null 2>&1 && ffprobe -version >/dev/null 2>&1") == 0;
}

bool NoSharedBlocksLeft() {
    for (const auto& entry : std::filesystem::directory_iterator("/dev/shm"))
        if (entry.path().filename().string().rfind("Tintara", 0) == 0) return false;
    return true;
}

struct Movie {
    const char* name;
    const char* encode;  // ffmpeg's options after the test source
    const char* rgb;     // ffmpeg's raw format of our decoded pictures
    int bytesPerSample;
};

const Movie kMovies[] = {
    {"numbers.mov",
     "-frames:v 48 -c:v prores_ks -profile:v 3 -pix_fmt yuv422p10le -bsf:v prores_metadata=colorspace=bt709", "rgb48le",
     2},
    {"numbers.mp4",
     "-frames:v 120 -c:v libx264 -x264-params open-gop=1:keyint=24:min-keyint=24:bframes=3:scenecut=0 "
     "-pix_fmt yuv420p",
     "rgb24", 1},
};

constexpr int kWidth = 320, kHeight = 240;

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
        const std::string rate = std::string(movie.name).ends_with(".mp4") ? "24000/1001" : "24";
        if (!std::filesystem::exists(m_path)) {
            ASSERT_EQ(
                std::system(("ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=" + rate + " " + movie.encode +
                             " -colorspace bt709 -color_primaries bt709 -color_trc bt709 '" + m_path + "'")
                                .c_str()),
                0);
        }
        m_reference = Output("ffmpeg -v error -i '" + m_path +
                             "' -fps_mode passthrough -vf scale=in_color_matrix=bt709:in_range=tv:flags=bicubic+"
                             "accurate_rnd+full_chroma_int -f rawvideo -pix_fmt " +
                             movie.rgb + " -");
        m_frameBytes = std::size_t{kWidth} * kHeight * 3 * static_cast<std::size_t>(movie.bytesPerSample);
    }

    /// The largest difference from ffmpeg's picture `index`, in 8-bit steps.
    [[nodiscard]] double MaxDifference(const CKvImageBuffer& image, std::size_t index) const {
        const int bytes = GetParam().bytesPerSample;
        const auto* reference = reinterpret_cast<const std::uint8_t*>(m_reference.data()) + index * m_frameBytes;
        double worst = 0;
        const std::uint8_t* const* rows = image.GetRows();
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth * 3; ++x) {
                double ours, theirs;
                if (bytes == 2) {
                    std::uint16_t a, b;
                    std::memcpy(&a, rows[y] + x * 2, 2);
                    std::memcpy(&b, reference + (y * kWidth * 3 + x) * 2, 2);
                    ours = a / 257.0;
                    theirs = b / 257.0;
                } else {
                    ours = rows[y][x];
                    theirs = reference[y * kWidth * 3 + x];
                }
                worst = std::max(worst, std::abs(ours - theirs));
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

    const std::string probe = Output(
        "ffprobe -v error -select_streams v:0 -count_packets -show_entries "
        "stream=nb_read_packets,r_frame_rate -of default=nw=1 '" +
        m_path + "'");
    const std::uint32_t count = decoder.GetFrameCount();
    EXPECT_NE(probe.find("nb_read_packets=" + std::to_string(count)), std::string::npos) << probe;
    const bool ntsc = probe.find("r_frame_rate=24000/1001") != std::string::npos;
    ASSERT_TRUE(ntsc || probe.find("r_frame_rate=24/1") != std::string::npos) << probe;
    EXPECT_DOUBLE_EQ(decoder.GetFrameRate(), ntsc ? 24000.0 / 1001.0 : 24.0);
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
        ASSERT_EQ(image->GetWidth(), static_cast<std::uint32_t>(kWidth));
        ASSERT_EQ(image->GetHeight(), static_cast<std::uint32_t>(kHeight));
        EXPECT_LE(MaxDifference(*image, index), kTolerance) << "frame " << index;
        EXPECT_GT(MaxDifference(*image, (index + 1) % count), kTolerance) << "frame " << index << " is not unique";
    }
    EXPECT_EQ(decoder.ReadFrame(count, error), nullptr);
}

TEST_P(MovieHostTest, AKilledChildIsRestartedAndTheFrameStillArrives) {
    {
        CKvMovieHostVideoDecoder decoder;
        CKvString error;
        ASSERT_TRUE(decoder.Open(m_path.c_str(), error)) << error.GetText();
        // The child is stopped, the read starts and its request stays unanswered, then the child is killed.
        for (const std::uint32_t index : {decoder.GetFrameCount() - 1, 5u, 0u}) {
            const pid_t child = decoder.GetConnection()->GetProcessId();
            ASSERT_EQ(kill(child, SIGSTOP), 0);
            std::unique_ptr<CKvImageBuffer> image;
            std::thread reader([&] { image = decoder.ReadFrame(index, error); });
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            kill(child, SIGKILL);
            reader.join();
            ASSERT_NE(image, nullptr) << error.GetText();
            EXPECT_LE(MaxDifference(*image, index), kTolerance) << "frame " << index;
            EXPECT_NE(decoder.GetConnection()->GetProcessId(), child);
        }
        EXPECT_TRUE(NoSharedBlocksLeft());
    }
    EXPECT_TRUE(NoSharedBlocksLeft());
}

INSTANTIATE_TEST_SUITE_P(Movies, MovieHostTest, ::testing::ValuesIn(kMovies),
                         [](const auto& info) { return std::string(info.param.name).substr(8); });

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

}  // namespace
