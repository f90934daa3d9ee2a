#include <gtest/gtest.h>

#include "PlaybackFixtures.h"

TEST(PlaybackViews, EyeModesSaveTheDisplayModeOnceAndNormalRestoresIt) {
    PlaybackRig rig;
    rig.display.stereoMode = 1;  // anaglyph
    rig.engine->SetStereoLeftEyeOnly();
    EXPECT_EQ(rig.display.stereoMode, 12u);
    rig.engine->SetStereoBlend();
    EXPECT_EQ(rig.display.stereoMode, 6u);
    rig.engine->SetStereoDifferenceMatte();
    EXPECT_EQ(rig.display.stereoMode, 8u);
    rig.engine->SetStereoRightEyeOnly();
    EXPECT_EQ(rig.display.stereoMode, 13u);
    rig.engine->SetStereoModeNormal();
    EXPECT_EQ(rig.display.stereoMode, 1u);
    EXPECT_EQ(rig.engine->GetStereoViewMode(), 0);
}

TEST(PlaybackViews, SideBySideTogglesBackToTheRememberedMode) {
    PlaybackRig rig;
    rig.AddSpan(0, 100);
    rig.engine->SetStereoBlend();
    rig.engine->ToggleSideBySide();
    EXPECT_EQ(rig.engine->GetStereoViewMode(), 1);
    EXPECT_TRUE(rig.engine->IsSideBySideOn());
    EXPECT_TRUE(rig.display.stereoForced);
    EXPECT_EQ(rig.display.layout, &rig.engine->GetSideBySideLayout());
    EXPECT_EQ(rig.engine->GetSideBySideLayout().GetShownCellCount(), 2);
    rig.engine->ToggleSideBySide();
    EXPECT_EQ(rig.engine->GetStereoViewMode(), 3);
    EXPECT_FALSE(rig.engine->IsSideBySideOn());
    EXPECT_EQ(rig.display.layout, &rig.engine->GetCurrentLayout());
}

TEST(PlaybackViews, DisplayStereoModeOutsideNormalViewIsOnlySaved) {
    PlaybackRig rig;
    rig.engine->SetStereoBlend();
    EXPECT_FALSE(rig.engine->SetDisplayStereoMode(2));  // no quad-buffer stereo here
    EXPECT_EQ(rig.display.stereoMode, 6u);
    EXPECT_TRUE(rig.engine->SetDisplayStereoMode(1));
    EXPECT_EQ(rig.display.stereoMode, 6u);
    rig.engine->SetStereoModeNormal();
    EXPECT_EQ(rig.display.stereoMode, 1u);
}

TEST(PlaybackViews, DisplayStereoModeChosenInNormalViewIsTheOneNormalAndSideBySideComeBackTo) {
    PlaybackRig rig;
    rig.AddSpan(0, 100);
    EXPECT_TRUE(rig.engine->SetDisplayStereoMode(3));  // pattern
    EXPECT_EQ(rig.display.stereoMode, 3u);
    rig.engine->SetStereoModeNormal();
    EXPECT_EQ(rig.display.stereoMode, 3u);
    rig.engine->ToggleSideBySide();
    EXPECT_EQ(rig.display.stereoMode, 3u);
    rig.engine->ToggleSideBySide();
    rig.engine->SetStereoRightEyeOnly();
    rig.engine->SetStereoModeNormal();
    EXPECT_EQ(rig.display.stereoMode, 3u);
}

TEST(PlaybackViews, ReadoutFollowsTheHistogramMode) {
    PlaybackRig rig;
    rig.AddSpan(0, 100);
    EXPECT_FALSE(rig.engine->ReadoutDue());
    rig.engine->SetReadoutActive(0, true);
    EXPECT_TRUE(rig.engine->ReadoutDue());  // mode 1: while stopped
    rig.engine->PlayForward();
    EXPECT_FALSE(rig.engine->ReadoutDue());
    rig.engine->Stop();
    rig.engine->SetHistogramUpdateMode(2);
    EXPECT_FALSE(rig.engine->ReadoutDue());
    rig.engine->SetReadoutRequest(true);
    EXPECT_TRUE(rig.engine->ReadoutDue());
    EXPECT_TRUE(rig.display.readout);
    rig.engine->ReadoutConsumed();
    EXPECT_FALSE(rig.display.readout);
}

TEST(PlaybackViews, AFadeOutOfHalfASecondRisesTwoPerSecond) {
    PlaybackRig rig;
    rig.engine->StartFade(500, true);
    rig.clock.now += 250'000'000;
    (void)rig.engine->Advance();
    EXPECT_FLOAT_EQ(rig.display.fade, 0.5f);
    rig.clock.now += 250'000'000;
    (void)rig.engine->Advance();
    EXPECT_FLOAT_EQ(rig.display.fade, 1.0f);
    rig.engine->StartFade(1000, false);
    rig.clock.now += 500'000'000;
    (void)rig.engine->Advance();
    EXPECT_FLOAT_EQ(rig.display.fade, 0.5f);
}

TEST(PlaybackViews, SwitchesRebuildThePlayheadsOnlyWhenTheyChange) {
    PlaybackRig rig;
    rig.AddSpan(0, 100);
    rig.engine->ClearDirty();
    rig.engine->SetGradingEnabled(true);
    EXPECT_FALSE(rig.engine->IsDirty());
    rig.engine->SetGradingEnabled(false);
    EXPECT_TRUE(rig.engine->IsDirty());
    EXPECT_FALSE(rig.engine->IsGradingEnabled());
}

TEST(PlaybackViews, CyclingLayoutsHandsTheOtherLayoutToTheDisplay) {
    PlaybackRig rig;
    CKvScreenLayout* first = &rig.engine->GetCurrentLayout();
    rig.engine->CycleScreenLayouts();
    EXPECT_NE(&rig.engine->GetCurrentLayout(), first);
    EXPECT_EQ(rig.display.layout, &rig.engine->GetCurrentLayout());
    rig.engine->CycleScreenLayouts();
    EXPECT_EQ(rig.display.layout, first);
}

TEST(PlaybackViews, AGradeChangedWhilePlayingWaitsForTheNextFrameInsteadOfDrawingTheShownOneAgain) {
    PlaybackRig rig;
    rig.AddSpan(0, 100);
    rig.engine->ClearDirty();
    rig.engine->RefreshPicture();
    EXPECT_TRUE(rig.engine->IsDirty());  // standing: drawn again at once
    rig.engine->PlayForward();
    (void)rig.Tick();
    rig.engine->ClearDirty();
    rig.engine->RefreshPicture();
    EXPECT_FALSE(rig.engine->IsDirty());
    EXPECT_TRUE(rig.Tick());  // the next frame, built with the change
}
