#include <gtest/gtest.h>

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
        {"/m/readme", EMediaKind::Unknown, "/m/readme", 0, 0, false},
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
