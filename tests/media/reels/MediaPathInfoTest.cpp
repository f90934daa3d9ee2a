#include <gtest/gtest.h>

#include "core/Environment.h"
#include "core/settings/ObservableSettings.h"
#include "media/reels/MediaPathInfo.h"

TEST(MediaPathInfo, FindsTheFrameNumberOfStills) {
    const struct {
        const char* path;
        EMediaKind kind;
        const char* sequencePath;
        int frame;
        int digits;
        bool padded;
    } cases[] = {
        {"/m/A001_0042.dpx", EMediaKind::NumberedStill, "/m/A001_#.dpx", 42, 4, true},
        {"/m/shot_0001_v2.exr", EMediaKind::NumberedStill, "/m/shot_0001_v#.exr", 2, 1, false},
        {"/m/plate-12.tif", EMediaKind::NumberedStill, "/m/plate-#.tif", 12, 2, false},
        {"/m/1920x1080.png", EMediaKind::NumberedStill, "/m/1920x#.png", 1080, 4, false},
        {"/m/name.0042", EMediaKind::NumberedStill, "/m/name.#", 42, 4, true},
        {"/m/logo.PNG", EMediaKind::Still, "/m/logo.PNG", 0, 0, false},
        {"/m/clip_001.R3D", EMediaKind::Movie, "/m/clip_001.R3D", 0, 0, false},
        {"/m/frame7.fhgwd", EMediaKind::FhgFrame, "/m/frame#.fhgwd", 7, 1, false},
        {"/m/frame.fhgwd", EMediaKind::FhgFrame, "/m/frame.fhgwd", 0, 0, false},
        {"/m/A_0001.dpx.reel", EMediaKind::Unknown, "/m/A_0001.dpx.reel", 0, 0, false},
        // A name without an extension is a still image, and its pattern names files without a dot.
        {"/m/readme", EMediaKind::Still, "/m/readme", 0, 0, false},
        {"/m/render0005", EMediaKind::NumberedStill, "/m/render#", 5, 4, true},
        {"/m/take.", EMediaKind::Still, "/m/take.", 0, 0, false},
        {"/m/take12.", EMediaKind::NumberedStill, "/m/take#.", 12, 2, false},
        {"/m/clip.0100", EMediaKind::NumberedStill, "/m/clip.#", 100, 4, true},
        {"/m/scan.cin", EMediaKind::Still, "/m/scan.cin", 0, 0, false},
        {"/m/video.yuv10", EMediaKind::Still, "/m/video.yuv10", 0, 0, false},
        {"/m/grade.LOOK", EMediaKind::Look, "/m/grade.LOOK", 0, 0, false},
        {"/m/a.Cube", EMediaKind::Lut, "/m/a.Cube", 0, 0, false},
        {"/m/b.wav", EMediaKind::Audio, "/m/b.wav", 0, 0, false},
        {"/m/take.mpg", EMediaKind::Movie, "/m/take.mpg", 0, 0, false},
        {"/m/cam_7.crw", EMediaKind::NumberedStill, "/m/cam_#.crw", 7, 1, false},
        {"Ctplt:Bars", EMediaKind::Movie, "", 0, 0, false},
        {"", EMediaKind::Unknown, "", 0, 0, false},
        // A digit run too long for a frame number leaves the file a single still.
        {"/m/scan_20261228174501.dpx", EMediaKind::Still, "/m/scan_20261228174501.dpx", 0, 0, false},
        {"/m/A.0001.dpx", EMediaKind::NumberedStill, "/m/A.#.dpx", 1, 4, true},
    };
    for (const auto& c : cases) {
        const CKvMediaPathInfo info{CKvString(c.path)};
        EXPECT_EQ(info.GetKind(), c.kind) << c.path;
        EXPECT_EQ(info.GetSequencePath().Str(), c.sequencePath) << c.path;
        EXPECT_EQ(info.GetFrameNumber(), c.frame) << c.path;
        EXPECT_EQ(info.GetDigitCount(), c.digits) << c.path;
        EXPECT_EQ(info.IsZeroPadded(), c.padded) << c.path;
    }
}

TEST(MediaPathInfo, CineonAndYuvExtensionsFollowTheirSettings) {
    auto& settings = CKvEnvironment::Instance().GetUserSettings();
    settings.Set("Application.FileFormats.Cine.AllowCinExtension", CKvProperty("", true));
    settings.Set("Application.FileFormats.YUV.LoadAsFrameSequence", CKvProperty("", false));
    EXPECT_EQ(CKvMediaPathInfo(CKvString("/m/scan.cin")).GetKind(), EMediaKind::Movie);
    EXPECT_EQ(CKvMediaPathInfo(CKvString("/m/video.yuv10")).GetKind(), EMediaKind::Movie);
    EXPECT_EQ(CKvMediaPathInfo(CKvString("/m/video_0001.YUV")).GetKind(), EMediaKind::Movie);
    settings.Set("Application.FileFormats.Cine.AllowCinExtension", CKvProperty("", false));
    settings.Set("Application.FileFormats.YUV.LoadAsFrameSequence", CKvProperty("", true));
    EXPECT_EQ(CKvMediaPathInfo(CKvString("/m/scan_0002.cin")).GetKind(), EMediaKind::NumberedStill);
    EXPECT_EQ(CKvMediaPathInfo(CKvString("/m/video_0001.yuv")).GetKind(), EMediaKind::NumberedStill);
}
