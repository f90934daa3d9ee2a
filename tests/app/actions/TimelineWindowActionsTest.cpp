// The timeline actions that take another road while the timeline window is there.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <thread>

#include "app/actions/ActionRig.h"
#include "composition/Playhead.h"
#include "composition/ScreenLayout.h"
#include "panels/grading/GradingPanelFrame.h"
#include "panels/grading/GradingPanelRig.h"
#include "panels/timeline/EditorRig.h"
#include "panels/timeline/TimelinePropertiesPanel.h"
#include "panels/timeline/TimelineSetupPage.h"
#include "support/TempFolder.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/EditBox.h"

namespace {

/// The actions on a timeline window with the timelines "A" and "B", shown side by side with A's playhead master.
struct WindowActions : ::testing::Test {
    void SetUp() override {
        rig.AddTimeline({{0, 100}}, "A");
        rig.AddTimeline({{0, 100}}, "B").SetInPoint(5);
        rig.Attach();
        SKvActionContext& context = actions.GetContext();
        context.engine = rig.player.engine.get();
        context.settings = &rig.player.settings;
        context.undo = &rig.player.undo;
        context.timelineEditor = rig.editor.get();
        CKvComposition& composition = rig.Composition();
        ASSERT_EQ(composition.GetPlayheadCount(), 2);
        composition.SetCurrentPlayhead(composition.GetPlayhead(0));
        CKvScreenLayout& layout = Layout();
        layout.SetHCells(2);
        layout.SetCellPlayhead(0, 0);
        layout.SetCellPlayhead(1, 1);
    }
    void Run(const char* name, const char* parameters) {
        actions.Find(CKvString(name))->Execute(Named(name, parameters));
    }
    void Run(const char* name, const CKvString& parameter) {
        actions.Find(CKvString(name))->Execute(CKvCommandMessage(CKvString(name), parameter));
    }
    CKvScreenLayout& Layout() { return rig.player.engine->GetScreenLayout(); }
    CKvPlayhead& Playhead(int index) { return *rig.Composition().GetPlayhead(index); }

    EditorRig rig;
    CKvActionSet actions;
};

TEST_F(WindowActions, ShowTimelineShowsItAloneWithItsPointsAndStopsTheOneBefore) {
    Run("Timeline.ShowTimeline", "ID=\"b\";PausePrevious=\"1\";");
    EXPECT_EQ(rig.Composition().GetCurrentPlayhead(), &Playhead(1));
    EXPECT_FALSE(Layout().IsAuto());
    EXPECT_EQ(Layout().GetShownCellCount(), 1);
    EXPECT_EQ(Layout().GetCellPlayhead(0), 1);
    EXPECT_EQ(rig.Composition().GetInPoint(), 5);  // B's own points came with it
    EXPECT_FALSE(Playhead(0).FollowsPlayer());
    EXPECT_TRUE(Playhead(1).FollowsPlayer());

    // Showing the timeline already shown does not stop it; a name no view shows changes nothing.
    Run("Timeline.ShowTimeline", "ID=\"B\";PausePrevious=\"1\";");
    EXPECT_TRUE(Playhead(1).FollowsPlayer());
    Run("Timeline.ShowTimeline", "ID=\"C\";PausePrevious=\"0\";");
    EXPECT_EQ(rig.Composition().GetCurrentPlayhead(), &Playhead(1));

    // Without PausePrevious the timeline before keeps moving with the master.
    Playhead(1).SetFollowsPlayer(true);
    Run("Timeline.ShowTimeline", "ID=\"A\";PausePrevious=\"0\";");
    EXPECT_EQ(Layout().GetCellPlayhead(0), 0);
    EXPECT_TRUE(Playhead(1).FollowsPlayer());
}

TEST_F(WindowActions, SetPlaybackRangeLeavesThePointsToTheWindow) {
    const std::int32_t steps = rig.player.undo.GetEntryCount();
    Run("Timeline.SetPlaybackRange", "ID=\"A\";InPoint=\"10\";OutPoint=\"20\";");
    EXPECT_EQ(rig.Composition().GetTimeline(0)->GetInPoint(), INT_MAX);
    EXPECT_EQ(rig.Composition().GetInPoint(), INT_MAX);
    EXPECT_EQ(rig.player.undo.GetEntryCount(), steps);
}

}  // namespace

namespace {

// A timeline that a command adds with the timeline window up takes the place of a fresh setup's empty timeline,
// laid out automatically, or stands still beside the timelines shown.
TEST(WindowSetupActions, ANamedTimelineAddedReplacesTheEmptyOneOrStandsStillBesideTheOthers) {
    for (const bool fresh : {true, false}) {
        EditorRig rig;
        if (!fresh) rig.AddTimeline({{0, 50}}, "A");
        rig.Attach();
        if (fresh) rig.editor->EmptySetup();
        ASSERT_EQ(rig.Composition().GetTimelineCount(), 1);
        CKvActionSet actions;
        SKvActionContext& context = actions.GetContext();
        context.engine = rig.player.engine.get();
        context.settings = &rig.player.settings;
        context.undo = &rig.player.undo;
        context.timelineEditor = rig.editor.get();
        TempFolder folder;
        for (const char* name : {"plate.0001.dpx", "plate.0002.dpx"}) folder.WriteFile(name, "x");
        const std::string parameters = "ID=\"X\";FileName=\"" + folder.File("plate.0001.dpx") + "\";";
        actions.Find(CKvString("Timeline.AddToSetup"))->Execute(Named("Timeline.AddToSetup", parameters.c_str()));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (rig.Composition().FindTimeline(CKvString("X")) == nullptr &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            rig.player.RunPostedTasks();
        }
        const CKvTimeline* added = rig.Composition().FindTimeline(CKvString("X"));
        ASSERT_NE(added, nullptr) << fresh;
        EXPECT_EQ(rig.Composition().GetTimelineCount(), fresh ? 1 : 2);
        EXPECT_EQ(rig.player.engine->GetScreenLayout().IsAuto(), fresh);
        const auto* playhead = dynamic_cast<const CKvPlayhead*>(added->GetPlayhead(0));
        ASSERT_NE(playhead, nullptr);
        EXPECT_EQ(playhead->FollowsPlayer(), fresh);
        EXPECT_TRUE(rig.Composition().GetCurrentPlayhead()->FollowsPlayer());
    }
}

// The Setup page shows the player's rate and loop mode; the actions that change them have it show them at once.
TEST(WindowPlaybackActions, TheSetupPageShowsTheRateAndLoopModeThatAnActionSet) {
    SelectedShotRig shot({0, 0, 1400, 320});
    CKvActionSet actions;
    SKvActionContext& context = actions.GetContext();
    context.engine = shot.rig.player.engine.get();
    context.gradingPanel = shot.frame;
    CKvTimelineSetupPage& page = shot.frame->GetTimelineProperties().GetSetupPage();
    CKvPlaybackEngine& engine = *shot.rig.player.engine;
    const auto run = [&](const char* name) {
        actions.Find(CKvString(name))->Execute(CKvCommandMessage(CKvString(name)));
    };
    engine.SetPlaybackRate(24);
    page.UpdatePlaybackState();
    const struct {
        const char* action;
        const char* shown;
    } rates[] = {{"Playback.FPSIncrease", "25"},
                 {"Playback.FPSNextFaster", "50"},
                 {"Playback.FPSNextSlower", "25"},
                 {"Playback.FPSDecrease", "24"}};
    for (const auto& r : rates) {
        run(r.action);
        EXPECT_STREQ(page.GetRateBox().GetText().GetText(), r.shown) << r.action;
    }
    // The loop buttons stand for loop, ping-pong and single run: the cycle goes 0, 2, 1.
    engine.SetLoopMode(0);
    page.UpdatePlaybackState();
    for (const std::size_t checked : {1, 2, 0}) {
        run("Playback.LoopMode");
        for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(page.GetLoopButton(i).IsChecked(), i == checked) << checked;
    }
}

// With the timeline window and the grading panel up, over a selected shot, at its first and last frame, stopped and
// playing: no action fails on parameters it cannot read.
TEST(WindowActionSet, EveryActionSurvivesGarbageParametersWithTheWindowsUp) {
    SelectedShotRig shot({0, 0, 1400, 320});
    CKvActionSet actions;
    SKvActionContext& context = actions.GetContext();
    context.engine = shot.rig.player.engine.get();
    context.settings = &shot.rig.player.settings;
    context.undo = &shot.rig.player.undo;
    context.timelineEditor = shot.rig.editor.get();
    context.gradingPanel = shot.frame;
    CKvPlaybackEngine& engine = *shot.rig.player.engine;
    for (const auto& [frame, playing] : {std::pair{0, false}, {47, true}}) {
        engine.Seek(frame);
        if (playing) engine.PlayForward();
        // Save As writes where it is told.
        RunEveryAction(actions, {"", "garbage|\"<>&", "-2147483649", "1e308", "nan", "7"}, {"Timeline.SaveAs"});
        engine.Stop();
    }
    EXPECT_GE(engine.GetPlaybackRate(), 1.0);
}

}  // namespace
