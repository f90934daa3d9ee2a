#include <gtest/gtest.h>

#include "core/Environment.h"
#include "core/settings/ObservableSettings.h"
#include "media/movies/MovieTestSupport.h"
#include "media/movies/VideoFrameLoaderFactory.h"
#include "media/movies/YuvFrameLoader.h"
#include "support/Shell.h"
#include "support/TempFolder.h"

using movietest::SyncLoad;

TEST(YuvFrameLoader, FramesOfARawFileEqualFfmpegsConversion) {
    if (Shell("ffmpeg -version").empty()) GTEST_SKIP() << "ffmpeg is not installed";
    TempFolder folder;
    // 66 x 50 at 4:2:0 is 4,950 bytes a frame: most frames start inside a sector.
    const std::string path = folder.File("clip.yuv");
    const std::string frames =
        Shell("ffmpeg -v error -f lavfi -i testsrc=size=66x50:rate=25 -frames:v 10 -pix_fmt yuv420p -f rawvideo -");
    ASSERT_EQ(frames.size(), 10u * 4950);
    movietest::WriteFile(path, frames + frames.substr(0, 2475));  // and half a frame more
    CKvObservableSettings& settings = CKvEnvironment::Instance().GetUserSettings();
    settings.Set(CKvString("Application.FileFormats.YUV.DefaultWidth"), std::uint32_t{66});
    settings.Set(CKvString("Application.FileFormats.YUV.DefaultHeight"), std::uint32_t{50});
    settings.Set(CKvString("Application.FileFormats.YUV.DefaultSubsampling"), CKvString("420"));
    const std::string rgb = Shell("ffmpeg -v error -f rawvideo -pix_fmt yuv420p -s 66x50 -i '" + path +
                                  "' -frames:v 10 -sws_flags neighbor+accurate_rnd+full_chroma_int -f rawvideo "
                                  "-pix_fmt rgb24 -");
    ASSERT_EQ(rgb.size(), 10u * 66 * 50 * 3);

    CKvRef<CKvVideoFrameLoader> loader = CreateVideoFrameLoader(CKvString(path));
    ASSERT_TRUE(loader && loader->Open(CKvString(path), nullptr));
    EXPECT_EQ(loader->GetFrameCount(), 10u);
    EXPECT_EQ(loader->GetFrameRate(), 25.0);
    for (std::uint32_t f : {7u, 0u, 3u, 9u}) {
        SyncLoad load(*loader, CKvString("Video::" + path + "::" + std::to_string(f) + "::RGBOnly"));
        ASSERT_NE(load.Image(), nullptr) << f << load.entry.GetError().GetText();
        EXPECT_EQ(load.Property("Src.FileFormat"), "YUV");
        int worst = 0;
        for (std::uint32_t y = 0; y < 50; ++y)
            for (std::uint32_t x = 0; x < 66; ++x) {
                const auto pixel = load.Pixel(x, y);
                const auto* ref = reinterpret_cast<const std::uint8_t*>(rgb.data()) + ((f * 50 + y) * 66 + x) * 3;
                for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(pixel[c] - ref[c]));
            }
        EXPECT_LE(worst, 2) << "frame " << f;
    }
    SyncLoad past(*loader, CKvString("Video::" + path + "::10"));
    EXPECT_EQ(past.entry.GetError(), "Frame index out of range");
    settings.Set(CKvString("Application.FileFormats.YUV.DefaultWidth"), std::uint32_t{4000});
    settings.Set(CKvString("Application.FileFormats.YUV.DefaultHeight"), std::uint32_t{3000});
    CKvRef<CKvVideoFrameLoader> tooSmall = CreateVideoFrameLoader(CKvString(path));
    EXPECT_FALSE(tooSmall->Open(CKvString(path), nullptr));  // shorter than one frame
    settings.Set(CKvString("Application.FileFormats.YUV.DefaultWidth"), std::uint32_t{1920});
    settings.Set(CKvString("Application.FileFormats.YUV.DefaultHeight"), std::uint32_t{1080});
}
