#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "compositing/EngineFixture.h"
#include "compositing/SoftwareCompositingEngine.h"
#include "compositing/gl/GLCompositingEngine.h"
#include "compositing/gl/SurfacelessGL.h"
#include "core/settings/Settings.h"
#include "imaging/ImageBuffer.h"
#include "imaging/PixelFormat.h"
#include "media/cache/FrameCache.h"
#include "media/cache/FrameCacheEntry.h"
#include "media/movie/MovieHostAudioDecoder.h"
#include "media/movie/MovieHostConnection.h"
#include "media/movie/MovieHostFrameLoader.h"
#include "media/movie/MovieHostVideoDecoder.h"
#include "support/Shell.h"
#include "support/TempFolder.h"

// The formats in which the real child delivers a movie's pictures, chosen by the switches in its own settings,
// and the one movie object that it keeps per file, against ffmpeg's decode of movies that ffmpeg made.

namespace {

const char* const kSwitchPrefix = "Application.FileFormats.QuickTime.PixelFormats.";

class MovieHostDelivery : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::system("ffmpeg -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg is not installed";
        CKvMovieHostConnection::SetProgramPath(std::string(TINTARA_STAGE_DIR) + "/bin/MovieHost");
        // A child of its own, which reads its settings from this test's folder.
        CKvMovieHostConnection::Replace(CKvMovieHostConnection::Get());
    }
    void TearDown() override { CKvMovieHostConnection::Replace(CKvMovieHostConnection::Get()); }

    [[nodiscard]] std::string SettingsPath() const {
        return m_folder.Path() + ".config/Velmora/Utility/6.0/settings/User_Settings.xml";
    }
    /// Replaces the child's settings by these switches (name without its prefix, value); none removes the file.
    void WriteSwitches(const std::vector<std::pair<std::string, bool>>& switches) const {
        std::filesystem::remove(SettingsPath());
        if (switches.empty()) return;
        std::filesystem::create_directories(std::filesystem::path(SettingsPath()).parent_path());
        CKvSettings settings(CKvString(SettingsPath().c_str()), CKvString("values"), false);
        for (const auto& [name, on] : switches) settings.Set(CKvString((kSwitchPrefix + name).c_str()), on);
        ASSERT_TRUE(settings.Save(false));
    }
    [[nodiscard]] std::string Make(const std::string& name, const std::string& arguments) const {
        const std::string path = m_folder.File(name);
        EXPECT_EQ(std::system(("ffmpeg -v error -y " + arguments + " '" + path + "'").c_str()), 0) << arguments;
        return path;
    }
    /// ffmpeg's pictures of the movie as 16-bit RGB, BT.709 video range as the movies are tagged.
    [[nodiscard]] static std::string Reference(const std::string& path) {
        return Shell("ffmpeg -v error -noautorotate -i '" + path +
                     "' -fps_mode passthrough -vf scale=in_color_matrix=bt709:in_range=tv:flags=bicubic+accurate_rnd+"
                     "full_chroma_int -f rawvideo -pix_fmt rgb48le -");
    }
    /// The largest difference of picture `index` from ffmpeg's, in 8-bit steps.
    [[nodiscard]] static double MaxDifference(const CKvImageBuffer& image, const std::string& reference,
                                              std::size_t index) {
        const std::size_t width = image.GetWidth(), height = image.GetHeight();
        const auto* frame = reinterpret_cast<const std::uint8_t*>(reference.data()) + index * width * height * 6;
        if (reference.size() < (index + 1) * width * height * 6) return 1e9;
        double worst = 0;
        for (std::size_t y = 0; y < height; ++y) {
            for (std::size_t x = 0; x < width; ++x) {
                float ours[4];
                image.ReadPixelRgbaF(std::uint32_t(x), std::uint32_t(y), ours);
                for (std::size_t c = 0; c < 3; ++c) {
                    std::uint16_t theirs;
                    std::memcpy(&theirs, frame + ((y * width + x) * 3 + c) * 2, 2);
                    worst = std::max(worst, std::abs(ours[c] * 255.0 - theirs / 257.0));
                }
            }
        }
        return worst;
    }

    TempFolder m_folder;
};

TEST_F(MovieHostDelivery, TheSwitchesChooseTheFormatAndDeepSourcesStayDeepByDefault) {
    const std::string testsrc = "-f lavfi -i testsrc=size=96x64:rate=24 -frames:v 3 ";
    // The encoder leaves ProRes untagged without the filter, and a small untagged picture reads as BT.601.
    const std::string tags = " -colorspace bt709 -color_primaries bt709 -color_trc bt709";
    const std::string proresTags = " -bsf:v prores_metadata=colorspace=bt709" + tags;
    const std::string prores422 =
        Make("422.mov", testsrc + "-c:v prores_ks -profile:v 3 -pix_fmt yuv422p10le" + proresTags);
    const std::string prores4444 =
        Make("4444.mov", testsrc + "-c:v prores_ks -profile:v 4 -pix_fmt yuva444p10le" + proresTags);
    const std::string h264 = Make("8bit.mp4", testsrc + "-c:v libx264 -pix_fmt yuv420p" + tags);
    // A turned picture is not simple enough for a deep format.
    const std::string turned = Make("turned.mov", "-i '" + prores422 + "' -c copy -metadata:s:v:0 rotate=90");
    using P = EPixelPrecision;
    using L = EPixelLayout;
    using O = EChannelOrder;
    const struct {
        const std::string& movie;
        std::vector<std::pair<std::string, bool>> switches;
        P precision;
        L layout;
        O order;
    } cases[] = {
        {prores422, {}, P::Int16, L::Rgb, O::Rgb},  // b48r, on by default; v210 is offered first but off
        {prores422, {{"v210", true}}, P::Bits10, L::Rgb, O::Rgb},
        {prores422, {{"v210", false}, {"b48r", false}, {"b64a", true}}, P::Int16, L::Rgba, O::Bgr},
        {prores422, {{"v210", false}, {"b48r", false}, {"b64a", false}, {"r4fl", true}}, P::Float, L::Rgba, O::Rgb},
        {prores422, {{"v210", false}, {"b48r", false}, {"b64a", false}, {"r4fl", false}}, P::Bits8, L::Rgba, O::Bgr},
        {prores4444, {}, P::Int16, L::Rgba, O::Bgr},  // b64a keeps the alpha
        {prores4444, {{"v410", true}, {"b64a", false}, {"r4fl", true}}, P::Float, L::Rgba, O::Rgb},
        {h264, {{"v210", true}, {"b48r", true}, {"b64a", true}, {"r4fl", true}}, P::Bits8, L::Rgba, O::Bgr},
        {turned, {}, P::Bits8, L::Rgba, O::Bgr},
    };
    for (const auto& c : cases) {
        WriteSwitches(c.switches);
        const std::string reference = Reference(c.movie);
        CKvMovieHostVideoDecoder decoder;
        CKvString error;
        ASSERT_TRUE(decoder.Open(c.movie.c_str(), error)) << error.GetText();
        for (const std::uint32_t index : {2u, 0u}) {
            const std::unique_ptr<CKvImageBuffer> image = decoder.ReadFrame(index, error);
            ASSERT_NE(image, nullptr) << error.GetText();
            const CKvPixelFormat& format = image->GetFormat();
            EXPECT_EQ(format.GetPrecision(), c.precision) << c.movie << " " << c.switches.size();
            EXPECT_EQ(format.GetLayout(), c.layout) << c.movie << " " << c.switches.size();
            EXPECT_EQ(format.GetChannelOrder(), c.order) << c.movie << " " << c.switches.size();
            EXPECT_LE(MaxDifference(*image, reference, index), 3.0) << c.movie << " " << c.switches.size();
        }
    }

    // A switch met for the first time is written back with its default; one never offered is not read.
    WriteSwitches({});
    {
        CKvMovieHostVideoDecoder decoder;
        CKvString error;
        ASSERT_TRUE(decoder.Open(prores422.c_str(), error)) << error.GetText();
    }
    CKvSettings written(CKvString(SettingsPath().c_str()), CKvString("values"), false);
    ASSERT_TRUE(written.Load()) << SettingsPath();
    const auto value = [&](const char* name) {
        const CKvProperty* property = written.FindProperty(CKvString((std::string(kSwitchPrefix) + name).c_str()));
        return property == nullptr ? std::string("absent") : property->GetBool(false) ? "on" : "off";
    };
    EXPECT_EQ(value("v210"), "off");
    EXPECT_EQ(value("b48r"), "on");
    EXPECT_EQ(value("b64a"), "absent");
    EXPECT_EQ(value("r4fl"), "absent");
}

TEST_F(MovieHostDelivery, SettingsThatDoNotReadAreKeptAsideAndTheDefaultsServe) {
    // A hand edit gone wrong: a misspelt closing tag after a switch that would choose 10-bit words.
    const std::string unreadable =
        "<values>\n  <Application>\n    <FileFormats>\n      <QuickTime>\n"
        "        <PixelFormats>\n          <v210>\"1\"</v210>\n        </PixelFormat>\n"
        "      </QuickTime>\n    </FileFormats>\n  </Application>\n</values>\n";
    m_folder.WriteFile(SettingsPath().substr(m_folder.Path().size()), unreadable);
    const std::string movie = Make("422.mov",
                                   "-f lavfi -i testsrc=size=96x64:rate=24 -frames:v 1 -c:v prores_ks -profile:v 3 "
                                   "-pix_fmt yuv422p10le -bsf:v prores_metadata=colorspace=bt709");
    {
        CKvMovieHostVideoDecoder decoder;
        CKvString error;
        ASSERT_TRUE(decoder.Open(movie.c_str(), error)) << error.GetText();
        const std::unique_ptr<CKvImageBuffer> image = decoder.ReadFrame(0, error);
        ASSERT_NE(image, nullptr) << error.GetText();
        EXPECT_EQ(image->GetFormat().GetPrecision(), EPixelPrecision::Int16) << "the defaults, not the half read";
    }
    EXPECT_EQ(m_folder.ReadFile(SettingsPath().substr(m_folder.Path().size()) + ".unreadable"), unreadable);
    CKvSettings written(CKvString(SettingsPath().c_str()), CKvString("values"), false);
    EXPECT_TRUE(written.Load()) << "the defaults are written to a file of their own";
    const std::string log = m_folder.ReadFile(".config/Velmora/Tintara/log/MovieHost.log");
    EXPECT_NE(log.find(" MovieHost The unreadable user settings are kept as " + SettingsPath() + ".unreadable\n"),
              std::string::npos)
        << log;
}

TEST_F(MovieHostDelivery, ATenBitRampKeepsMoreThan800Levels) {
    // 1024 grey steps, one per 10-bit code, through ProRes 4:4:4 (whose video range keeps 877 of them).
    std::string ramp;
    for (int row = 0; row < 2; ++row)
        for (std::uint16_t x = 0; x < 1024; ++x)
            for (int c = 0; c < 3; ++c) {
                const std::uint16_t value = std::uint16_t(x << 6 | x >> 4);
                ramp.append(reinterpret_cast<const char*>(&value), 2);
            }
    m_folder.WriteFile("ramp.rgb", ramp);
    const std::string movie =
        Make("ramp.mov", "-f rawvideo -pix_fmt rgb48le -s 1024x2 -r 24 -i '" + m_folder.File("ramp.rgb") +
                             "' -vf scale=out_color_matrix=bt709:out_range=tv -c:v prores_ks -profile:v 4 -pix_fmt "
                             "yuv444p10le -colorspace bt709");
    for (const bool tenBitWords : {false, true}) {
        WriteSwitches({{"v410", tenBitWords}});
        CKvMovieHostVideoDecoder decoder;
        CKvString error;
        ASSERT_TRUE(decoder.Open(movie.c_str(), error)) << error.GetText();
        const std::unique_ptr<CKvImageBuffer> image = decoder.ReadFrame(0, error);
        ASSERT_NE(image, nullptr) << error.GetText();
        EXPECT_EQ(image->GetFormat().GetPrecision(), tenBitWords ? EPixelPrecision::Bits10 : EPixelPrecision::Int16);
        std::set<int> levels;
        for (std::uint32_t x = 0; x < 1024; ++x) {
            float pixel[4];
            image->ReadPixelRgbaF(x, 0, pixel);
            levels.insert(int(std::lround(pixel[1] * 65535.0f)));
        }
        EXPECT_GT(levels.size(), 800u) << (tenBitWords ? "v410" : "b48r");
    }
}

// File names that differ only in letter case are two files here: each is served its own pictures and sound,
// while the picture and the sound of one file share one opened movie.
TEST_F(MovieHostDelivery, NamesThatDifferInCaseAreTwoMoviesAndPictureAndSoundShareOne) {
    const std::string upper = Make("Take.mov",
                                   "-f lavfi -i testsrc=size=64x48:rate=24 -f lavfi -i sine=frequency=440:sample_rate="
                                   "48000 -t 1 -c:v prores_ks -c:a pcm_s16le -bsf:v prores_metadata=colorspace=bt709");
    const std::string lower =
        Make("take.mov",
             "-f lavfi -i smptebars=size=64x48:rate=24 -f lavfi -i sine=frequency=1000:sample_"
             "rate=48000 -t 0.5 -c:v prores_ks -c:a pcm_s16le -bsf:v prores_metadata=colorspace=bt709");
    CKvString error;
    CKvMovieHostVideoDecoder pictures[2];
    CKvMovieHostAudioDecoder sounds[2];
    const std::string paths[2] = {upper, lower};
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(pictures[i].Open(paths[i].c_str(), error)) << error.GetText();
        ASSERT_TRUE(sounds[i].Open(paths[i].c_str(), error)) << error.GetText();
    }
    EXPECT_EQ(pictures[0].GetFrameCount(), 24u);
    EXPECT_EQ(pictures[1].GetFrameCount(), 12u);
    EXPECT_EQ(sounds[0].GetSampleCount(), 48000u);
    EXPECT_EQ(sounds[1].GetSampleCount(), 24000u);
    for (int i = 0; i < 2; ++i) {
        const std::string reference = Reference(paths[i]);
        const std::string samples = Shell("ffmpeg -v error -i '" + paths[i] + "' -map 0:a -f f32le -c:a pcm_f32le -");
        // Pictures and sound of one file read in turn.
        for (const std::uint32_t index : {7u, 3u, 11u}) {
            const std::unique_ptr<CKvImageBuffer> image = pictures[i].ReadFrame(index, error);
            ASSERT_NE(image, nullptr) << error.GetText();
            EXPECT_LE(MaxDifference(*image, reference, index), 3.0) << paths[i] << " frame " << index;
            std::vector<float> tone(500);
            float* channel[] = {tone.data()};
            const std::uint32_t first = index * 2000;
            ASSERT_TRUE(sounds[i].ReadSamples(first, 500, channel, error)) << error.GetText();
            ASSERT_GE(samples.size(), (first + 500) * sizeof(float));
            EXPECT_EQ(std::memcmp(tone.data(), samples.data() + first * sizeof(float), 500 * sizeof(float)), 0)
                << paths[i] << " sample " << first;
        }
    }
}

}  // namespace

namespace {

/// A frame of the real child through the frame cache, locked until the object goes.
class CachedFrame {
public:
    CachedFrame(CKvFrameCache& cache, const std::string& key) : m_cache(cache), m_key(key.c_str()) {
        bool noPicture = false;
        CKvString error;
        while ((m_entry = cache.Lock(m_key, kNoCachePosition, noPicture, error, nullptr)) == nullptr) {
            cache.NextRound();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ~CachedFrame() { (void)m_cache.Unlock(m_key); }
    CachedFrame(const CachedFrame&) = delete;
    CachedFrame& operator=(const CachedFrame&) = delete;

    [[nodiscard]] CKvImageBuffer* Get() const { return dynamic_cast<CKvImageBuffer*>(m_entry->GetFrame()); }
    [[nodiscard]] CKvString GetError() const { return m_entry->GetError(); }

private:
    CKvFrameCache& m_cache;
    CKvString m_key;
    CKvFrameCacheEntry* m_entry = nullptr;
};

/// The largest difference of a composed picture from ffmpeg's picture `index`, in 8-bit steps.
double MaxComposedDifference(const std::vector<Pixel>& pixels, std::size_t width, std::size_t height,
                             const std::string& reference, std::size_t index) {
    if (reference.size() < (index + 1) * width * height * 6) return 1e9;
    const auto* frame = reinterpret_cast<const std::uint8_t*>(reference.data()) + index * width * height * 6;
    double worst = 0;
    for (std::size_t i = 0; i < width * height; ++i)
        for (std::size_t c = 0; c < 3; ++c) {
            std::uint16_t theirs;
            std::memcpy(&theirs, frame + (i * 3 + c) * 2, 2);
            // ffmpeg's integers clip what lies outside 0 to 1; the engines keep it.
            const double ours = std::clamp(double(pixels[i][c]), 0.0, 1.0);
            worst = std::max(worst, std::abs(ours * 255.0 - theirs / 257.0));
        }
    return worst;
}

}  // namespace

// Deep 4:2:2 and 4:4:4 movies with the 10-bit switches on: a request that takes YCbCr gets the stream's codes with
// its matrix and range, and both engines compose them into ffmpeg's RGB pictures; "::RGBOnly" gets RGB.
TEST_F(MovieHostDelivery, YCbCrFramesComposeIntoFfmpegsPicturesOnBothEngines) {
    CSurfacelessGL gl;
    ASSERT_EQ(gl.GetFailure(), "") << "the OpenGL engine needs a surfaceless Mesa context";
    CKvGLCompositingEngine glEngine(&gl.GetContext(), nullptr);
    CKvSoftwareCompositingEngine softwareEngine;
    // Hues that go round once across the picture and darken downwards: smooth enough that a linear spread of 4:2:2
    // chroma comes close to ffmpeg's cubic one, fast enough that chroma repeated in blocks of two does not.
    constexpr std::size_t kWidth = 96, kHeight = 64;
    std::string picture;
    for (std::size_t y = 0; y < kHeight; ++y)
        for (std::size_t x = 0; x < kWidth; ++x)
            for (int c = 0; c < 3; ++c) {
                const double phase = 2 * M_PI * (double(x) / kWidth + c / 3.0);
                const double level = (0.5 + 0.45 * std::sin(phase)) * (1 - 0.5 * double(y) / kHeight);
                const auto value = std::uint16_t(std::lround(level * 65535));
                picture.append(reinterpret_cast<const char*>(&value), 2);
            }
    m_folder.WriteFile("hues.rgb", picture + picture + picture);
    const std::string hues = "-f rawvideo -pix_fmt rgb48le -s 96x64 -r 24 -i '" + m_folder.File("hues.rgb") + "' ";
    const struct {
        const char* name;
        const char* encoder;
        const char* matrix;  // ffmpeg's name of the stream's matrix
        const char* range;   // tv or pc
        const char* switchName;
        bool repeatedChroma;
    } cases[] = {
        {"422.mov", "-c:v prores_ks -profile:v 3 -pix_fmt yuv422p10le", "bt709", "tv", "v210", true},
        {"444.mov", "-c:v prores_ks -profile:v 4 -pix_fmt yuv444p10le", "bt709", "tv", "v410", false},
        // Another matrix and the full range, from the stream's own tags.
        {"601full.mov", "-c:v libx264 -pix_fmt yuv422p10le -x264-params fullrange=on", "smpte170m", "pc", "v210", true},
    };
    IKvCompositingEngine* const engines[] = {&softwareEngine, &glEngine};
    const auto compose = [](IKvCompositingEngine& engine, CKvImageBuffer& picture) {
        CTestCompositionSource source;
        source.inputs["A"] = &picture;
        const CRenderResult result = RenderString(engine, source, CKvString("A"), std::int32_t(picture.GetWidth()),
                                                  std::int32_t(picture.GetHeight()));
        EXPECT_TRUE(result.ok) << "render error " << result.error;
        return result.pixels;
    };
    CKvMovieHostFrameLoader::Register();
    for (const auto& c : cases) {
        const std::string tags = std::string(" -colorspace ") + c.matrix + " -color_range " + c.range +
                                 (std::string(c.encoder).find("prores") != std::string::npos
                                      ? std::string(" -bsf:v prores_metadata=colorspace=") + c.matrix
                                      : std::string());
        const std::string movie = Make(c.name, hues + c.encoder + tags);
        const std::string reference =
            Shell("ffmpeg -v error -i '" + movie + "' -fps_mode passthrough -vf scale=in_color_matrix=" +
                  (std::string(c.matrix) == "smpte170m" ? "bt601" : c.matrix) + ":in_range=" + c.range +
                  ":flags=bicubic+accurate_rnd+full_chroma_int -f rawvideo -pix_fmt rgb48le -");
        WriteSwitches({{c.switchName, true}});
        CKvFrameCache cache(false, 0, 0);
        // Without a decoration the request takes YCbCr too; the float depth asks for RGB.
        const struct {
            const char* suffix;
            bool ycbcr;
        } requests[] = {{"::AnyCS::{0,max16f}", true},
                        {"::{0,max16f}", true},
                        {"::RGBOnly::{0,max16f}", false},
                        {"::AnyCS::{0,32f}", false}};
        for (const auto& [suffix, ycbcr] : requests) {
            const std::string key = "Video::" + movie + "::2" + suffix;
            const CachedFrame frame(cache, key);
            CKvImageBuffer* picture = frame.Get();
            ASSERT_NE(picture, nullptr) << key << ": " << frame.GetError().GetText();
            EXPECT_EQ(picture->Attributes().hasColourMatrix, ycbcr) << key;
            EXPECT_EQ(picture->Attributes().repeatedChroma, ycbcr && c.repeatedChroma ? 1 : 0) << key;
            ASSERT_EQ(picture->GetWidth(), kWidth);
            for (IKvCompositingEngine* engine : engines)
                EXPECT_LE(MaxComposedDifference(compose(*engine, *picture), kWidth, kHeight, reference, 2), 3.0)
                    << key << (engine == &glEngine ? " on OpenGL" : " in software");
        }
        // At half size, made by the loader (frame 1) or from the full-size picture in the cache (frame 2), the
        // YCbCr picture is resampled with its matrix and composes into what the RGB one does.
        for (const char* index : {"::1", "::2"}) {
            const CachedFrame half(cache, "Video::" + movie + index + "::AnyCS::{0,max16f[W48 H32]}");
            const CachedFrame halfRgb(cache, "Video::" + movie + index + "::RGBOnly::{0,max16f[W48 H32]}");
            ASSERT_TRUE(half.Get() != nullptr && halfRgb.Get() != nullptr) << c.name << index;
            EXPECT_TRUE(half.Get()->Attributes().hasColourMatrix) << c.name << index;
            EXPECT_EQ(half.Get()->Attributes().repeatedChroma, 0) << c.name << index;
            const std::vector<Pixel> rgb = compose(softwareEngine, *halfRgb.Get());
            for (IKvCompositingEngine* engine : engines) {
                const std::vector<Pixel> composed = compose(*engine, *half.Get());
                ASSERT_EQ(composed.size(), rgb.size());
                float worst = 0;
                for (std::size_t i = 0; i < rgb.size(); ++i)
                    for (int k = 0; k < 3; ++k)
                        worst = std::max(worst, std::fabs(std::clamp(composed[i][k], 0.0f, 1.0f) -
                                                          std::clamp(rgb[i][k], 0.0f, 1.0f)));
                EXPECT_LE(worst * 255, 3.0) << c.name << index << (engine == &glEngine ? " on OpenGL" : " in software");
            }
        }
    }
    CKvFrameCache::SetMovieLoaderFactory(nullptr);
}
