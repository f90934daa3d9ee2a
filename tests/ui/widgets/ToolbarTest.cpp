#include <gtest/gtest.h>

#include "WidgetHost.h"
#include "ui/widgets/BottleneckIndicator.h"
#include "ui/widgets/OpenSaveToolbar.h"
#include "ui/widgets/StatusBar.h"

TEST(OpenSaveToolbar, AClickPostsItsCommandAndARightClickNothing) {
    PixelHost host;
    auto* toolbar = new CKvOpenSaveToolbar(host.root.get());
    toolbar->SetGeometry({0, 0, 200, 30}, true);
    EXPECT_EQ(toolbar->GetButton(2)->GetRect(), (CKvRect{52, 0, 73, 21}));
    host.Mouse(EMouseKind::LeftPress, 60, 10);  // Undo
    host.Mouse(EMouseKind::LeftRelease, 60, 10);
    host.Mouse(EMouseKind::RightPress, 20, 10);  // Open
    host.Mouse(EMouseKind::RightRelease, 20, 10);
    host.Mouse(EMouseKind::LeftPress, 20, 10);
    host.Mouse(EMouseKind::LeftRelease, 20, 10);
    host.Dispatch();
    ASSERT_EQ(host.commands.size(), 2u);
    EXPECT_NE(host.commands[0].find("Undo.Undo"), std::string::npos) << host.commands[0];
    EXPECT_NE(host.commands[1].find("Timeline.Open"), std::string::npos) << host.commands[1];
}

TEST(BottleneckIndicator, TheTimingsAfterTheFirstBarMarkTheSlowStage) {
    PixelHost host;
    CKvBottleneckIndicator indicator(host.root.get(), {0, 0, 160, 40});
    CKvString text("Rendering: 50% (100 frames total)|10|5|3|40|0|2");
    indicator.SetStatus(text);
    EXPECT_EQ(text.Str(), "Rendering: 50% (100 frames total)");
    EXPECT_TRUE(indicator.IsVisible());
    EXPECT_DOUBLE_EQ(indicator.GetTime(CKvBottleneckIndicator::Write), 2);
    EXPECT_TRUE(indicator.IsSlow(0));  // waited 3 ms for the cache, load 10 > insert 5
    EXPECT_FALSE(indicator.IsSlow(1));
    EXPECT_FALSE(indicator.IsSlow(2));
    EXPECT_FALSE(indicator.IsSlow(3));

    const struct {
        const char* text;
        bool renderSlow;
    } cases[] = {{"x|1|1|0|150|0|1", true}, {"x|1|1|0|100|0|1", false}};
    for (const auto& [progress, renderSlow] : cases) {
        CKvString line(progress);
        indicator.SetStatus(line);
        EXPECT_EQ(indicator.IsSlow(2), renderSlow) << progress;
    }
    CKvString four("x|1|2|3|4");  // four fields: ignored
    indicator.SetStatus(four);
    EXPECT_DOUBLE_EQ(indicator.GetTime(CKvBottleneckIndicator::Load), 1);
    CKvString none("Done");
    indicator.SetStatus(none);
    EXPECT_FALSE(indicator.IsVisible());
    EXPECT_EQ(none.Str(), "Done");
}

namespace {

struct FakePlayer : IKvStatusSource {
    CKvStatusReadings ReadStatus() override { return readings; }
    void ReportDisplayUsage() override { ++usageReports; }
    CKvStatusReadings readings;
    int usageReports = 0;
};

}  // namespace

TEST(StatusBar, LampsLightWhenPlaybackCannotKeepUpAndFade) {
    const struct {
        std::int32_t level;
        std::uint32_t colour;  // 0xAABBGGRR
    } colours[] = {{0, 0xFF808080u}, {128, 0xFF00C0FFu}, {192, 0xFF0040FFu}, {256, 0xFF0000FFu}};
    for (const auto& [level, colour] : colours) EXPECT_EQ(CKvStatusBar::LampColour(level), colour) << level;

    PixelHost host;
    FakePlayer player;
    player.readings = {.frameRate = 24,
                       .clockRate = 24,
                       .playState = EStatusPlayState::Forward,
                       .skippedFrames = true,
                       .framesReady = false};
    CKvStatusBar bar(host.root.get(), player, {0, 0, 600, 24});
    bar.Render(true);
    EXPECT_EQ(bar.GetDisplayLevel(), 256 - 8);  // lit full, then one fade step of 192 / 24
    EXPECT_EQ(bar.GetDiskLevel(), 256 - 8);
    player.readings.skippedFrames = false;
    player.readings.framesReady = true;
    player.readings.clockRate = 100;  // the step is 4, not 1
    bar.Render(true);
    EXPECT_EQ(bar.GetDisplayLevel(), 248 - 4);

    player.readings.playState = EStatusPlayState::Stopped;  // both lamps out at once
    bar.Render(true);
    EXPECT_EQ(bar.GetDisplayLevel(), 0);
    EXPECT_EQ(player.usageReports, 1);
}

// Read before every pass of the display: unchanged and with its lamps out, the bar keeps its pixels.
TEST(StatusBar, PaintsAgainOnlyWhenWhatItReadsChangedOrALampIsFading) {
    PixelHost host;
    FakePlayer player;
    player.readings = {
        .frameRate = 24, .clockRate = 24, .hasPicture = true, .pictureWidth = 1920, .pictureHeight = 1080};
    CKvStatusBar bar(host.root.get(), player, {0, 0, 600, 24});
    bar.Render(true);
    bar.Refresh();
    EXPECT_FALSE(bar.IsInvalid());
    player.readings.clockRate = 23.5;
    bar.Refresh();
    EXPECT_TRUE(bar.IsInvalid());
    bar.Render(false);
    bar.Refresh();
    EXPECT_FALSE(bar.IsInvalid());
    // A skipped frame lights the display lamp, which fades a step of 8 (192 / 23.5) a paint: 31 passes paint it.
    player.readings.playState = EStatusPlayState::Forward;
    player.readings.skippedFrames = true;
    bar.Refresh();
    bar.Render(false);
    player.readings.skippedFrames = false;
    int passes = 0;
    for (; passes < 100 && bar.GetDisplayLevel() > 0; ++passes) {
        bar.Refresh();
        ASSERT_TRUE(bar.IsInvalid()) << passes;
        bar.Render(false);
    }
    EXPECT_EQ(passes, 31);
    // The last of them drew the lamp at its last step, a shade off grey (at 2 fps a step is 96): one more paint
    // draws it out, and only then does the bar keep its pixels.
    bar.Refresh();
    ASSERT_TRUE(bar.IsInvalid());
    bar.Render(false);
    bar.Refresh();
    EXPECT_FALSE(bar.IsInvalid());
}
