// The timeline actions that change the setup or its ranges without the timeline window, and their undo steps.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <string>
#include <thread>
#include <vector>

#include "app/actions/ActionRig.h"
#include "composition/Composition.h"
#include "composition/ScreenLayout.h"
#include "core/undo/UndoManager.h"
#include "support/TempFolder.h"
#include "timeline/Timeline.h"
#include "timeline/clips/Clip.h"

namespace {

TEST(TimelineActions, EachPlaybackRangeSetIsOneUndoStep) {
    ActionRig a;
    a.rig.AddSpan(0, 100);
    a.rig.AddSpan(0, 100);
    a.Engine().GetComposition()->GetTimeline(0)->SetTitle(CKvString("A"));
    a.Engine().GetComposition()->GetTimeline(1)->SetTitle(CKvString("B"));
    const auto run = [&](const char* parameters) {
        a.actions.Find(CKvString("Timeline.SetPlaybackRange"))->Execute(Named("Timeline.SetPlaybackRange", parameters));
    };
    const auto points = [&](int timeline) {
        const CKvComposition& composition = *a.Engine().GetComposition();
        const CKvTimeline& shown = *composition.GetTimeline(timeline);
        return std::vector<std::int32_t>{shown.GetInPoint(), shown.GetOutPoint(), composition.GetInPoint(),
                                         composition.GetOutPoint()};
    };
    const std::int32_t steps = a.rig.undo.GetEntryCount();
    run("ID=\"A\";InPoint=\"10\";OutPoint=\"20\";");
    run("ID=\"B\";InPoint=\"50\";OutPoint=\"60\";");
    run("ID=\"B\";InPoint=\"50\";OutPoint=\"60\";");  // already so: no step
    run("ID=\"C\";InPoint=\"1\";OutPoint=\"2\";");    // no such timeline: no step
    EXPECT_EQ(a.rig.undo.GetEntryCount(), steps + 2);
    EXPECT_EQ(a.rig.undo.GetPendingDescription().Str(), "Set in and out points");
    using V = std::vector<std::int32_t>;
    a.Run("Undo.Undo");
    EXPECT_EQ(points(1), (V{INT_MAX, INT_MAX, 10, 20}));
    EXPECT_EQ(points(0), (V{10, 20, 10, 20}));
    a.Run("Undo.Undo");
    EXPECT_EQ(points(0), (V{INT_MAX, INT_MAX, INT_MAX, INT_MAX}));
    a.Run("Undo.Redo");
    a.Run("Undo.Redo");
    EXPECT_EQ(points(0), (V{10, 20, 10, 20}));
    EXPECT_EQ(points(1), (V{50, 60, 10, 20}));
}

TEST(TimelineActions, RemovingATimelineKeepsTheOtherCellsOnTheirPlayheads) {
    ActionRig a;
    for (int i = 0; i < 4; ++i) a.rig.AddSpan(0, 100);
    CKvComposition& composition = *a.Engine().GetComposition();
    for (int i = 0; i < 4; ++i) composition.GetTimeline(i)->SetTitle(CKvString(std::to_string(i).c_str()));
    CKvScreenLayout& layout = a.Engine().GetScreenLayout();
    layout.SetHCells(2);
    layout.SetVCells(2);
    for (const auto& [cell, playhead] : {std::pair{0, 0}, {1, 2}, {2, 3}, {3, 1}})
        layout.SetCellPlayhead(cell, playhead);
    ASSERT_FALSE(layout.IsAuto());
    a.Run("Timeline.RemoveFromSetup", CKvString("001"));  // names the timeline "1"
    ASSERT_EQ(composition.GetTimelineCount(), 3);
    EXPECT_EQ(composition.FindTimeline(CKvString("1")), nullptr);
    EXPECT_EQ(layout.GetCellPlayhead(0), 0);
    EXPECT_EQ(layout.GetCellPlayhead(1), 1);
    EXPECT_EQ(layout.GetCellPlayhead(2), 2);
    // The cell that showed the removed playhead steps down with the later ones.
    EXPECT_EQ(layout.GetCellPlayhead(3), 0);
}

// The saved composition holds the timelines: removing one, or all, is a step that undo takes back, and a command
// that removes nothing records none.
TEST(TimelineActions, RemovingTimelinesIsOneUndoStepEach) {
    ActionRig a;
    for (int i = 0; i < 3; ++i) a.rig.AddSpan(0, 100);
    for (int i = 0; i < 3; ++i)
        a.Engine().GetComposition()->GetTimeline(i)->SetTitle(CKvString(std::to_string(i).c_str()));
    const auto titles = [&] {
        std::vector<std::string> shown;
        const CKvComposition& composition = *a.Engine().GetComposition();
        for (std::int32_t i = 0; i < composition.GetTimelineCount(); ++i)
            shown.emplace_back(composition.GetTimeline(i)->GetTitle().Str());
        return shown;
    };
    using V = std::vector<std::string>;
    const std::int32_t steps = a.rig.undo.GetEntryCount();
    a.Run("Timeline.RemoveFromSetup", CKvString("7"));  // no such timeline
    EXPECT_EQ(a.rig.undo.GetEntryCount(), steps);
    a.Run("Timeline.RemoveFromSetup", CKvString("1"));
    EXPECT_EQ(titles(), (V{"0", "2"}));
    EXPECT_EQ(a.rig.undo.GetPendingDescription().Str(), "Delete timeline");
    a.Run("Timeline.EmptySetup");
    EXPECT_TRUE(titles().empty());
    EXPECT_EQ(a.rig.undo.GetPendingDescription().Str(), "Remove all timelines");
    a.Run("Timeline.EmptySetup");  // nothing left to remove
    EXPECT_EQ(a.rig.undo.GetEntryCount(), steps + 2);
    a.Run("Undo.Undo");
    EXPECT_EQ(titles(), (V{"0", "2"}));
    a.Run("Undo.Undo");
    EXPECT_EQ(titles(), (V{"0", "1", "2"}));
}

TEST(TimelineActions, OpenSequenceReplacesTheSetupWithTheSequenceAndLaysItOutAutomatically) {
    ActionRig a;
    a.rig.AddSpan(0, 100);
    a.rig.AddSpan(0, 100);
    a.Engine().GetScreenLayout().SetCellPlayhead(0, 1);
    TempFolder folder;
    for (const char* name : {"plate.0001.dpx", "plate.0002.dpx", "plate.0003.dpx"}) folder.WriteFile(name, "x");
    a.Run("Timeline.OpenSequence", CKvString(folder.File("plate.0001.dpx").c_str()));
    CKvComposition& composition = *a.Engine().GetComposition();
    // The set-up thread hands the sequence to the main thread, which this test stands in for.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (composition.GetTimelineCount() == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        a.rig.RunPostedTasks();
    }
    CKvMutexLock lock(&a.Engine().GetPositionMutex());
    ASSERT_EQ(composition.GetTimelineCount(), 1);
    EXPECT_EQ(composition.GetTimeline(0)->GetTrack(0)->GetClip(0)->GetDuration(), 3);
    EXPECT_TRUE(a.Engine().GetScreenLayout().IsAuto());
}

// The set-up thread's timeline lands in the saved composition: its hand-over is one undo step, which undo takes
// back to the setup as it was.
TEST(TimelineActions, ATimelineAddedToTheSetupIsOneUndoStep) {
    ActionRig a;
    a.rig.AddSpan(0, 100);
    a.Engine().GetComposition()->GetTimeline(0)->SetTitle(CKvString("A"));
    TempFolder folder;
    for (const char* name : {"plate.0001.dpx", "plate.0002.dpx"}) folder.WriteFile(name, "x");
    const std::int32_t steps = a.rig.undo.GetEntryCount();
    a.Run("Timeline.AddToSetup", CKvString(folder.File("plate.0001.dpx").c_str()));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (a.Engine().GetComposition()->GetTimelineCount() < 2 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        a.rig.RunPostedTasks();
    }
    ASSERT_EQ(a.Engine().GetComposition()->GetTimelineCount(), 2);
    EXPECT_EQ(a.rig.undo.GetEntryCount(), steps + 1);
    EXPECT_EQ(a.rig.undo.GetPendingDescription().Str(), "Add timeline");
    a.Run("Undo.Undo");
    const CKvComposition& undone = *a.Engine().GetComposition();
    ASSERT_EQ(undone.GetTimelineCount(), 1);
    EXPECT_EQ(undone.GetTimeline(0)->GetTitle().Str(), "A");
}

}  // namespace
