#include <gtest/gtest.h>

#include "composition/CompositionSetup.h"
#include "composition/TestPlayer.h"
#include "core/Path.h"
#include "timeline/TimelineFixtures.h"
#include "timeline/clips/ShotClip.h"

namespace {

constexpr std::int32_t kNone = CKvComposition::kNone;

/// A timeline of one shot track covering [start, end), with `playheads` playheads (one comes with it).

class CompositionDocument : public TimelineTest {
protected:
    TestPlayer player;
    CKvComposition& doc = player.Doc();
};

}  // namespace

TEST_F(CompositionDocument, InAndOutPointsStayInOrderAndInsideTheRange) {
    doc.Refresh();
    EXPECT_EQ(doc.GetRangeStart(), 0);
    EXPECT_EQ(doc.GetRangeEnd(), 1);
    EXPECT_EQ(doc.GetEffectiveInPoint(), 0);
    EXPECT_EQ(doc.GetEffectiveOutPoint(), 1);

    doc.AddTimeline(TestSpan(0, 100));
    ASSERT_EQ(doc.GetRangeEnd(), 100);
    struct Case {
        const char* what;
        std::function<void(CKvComposition&)> apply;
        std::int32_t in, out;
    };
    const Case cases[] = {
        {"in beyond the end", [](auto& c) { c.SetInPoint(150); }, 99, kNone},
        {"out before the in", [](auto& c) { c.SetOutPoint(-5); }, kNone, 1},
        {"out before a given in", [](auto& c) { c.SetInOutPoints(10, 5); }, 10, 11},
        {"in past the range, no out", [](auto& c) { c.SetInOutPoints(150, kNone); }, 99, kNone},
        {"clearing the out pulls the in back",
         [](auto& c) {
             c.SetInOutPoints(150, 200);
             c.SetOutPoint(kNone);
         },
         99, kNone},
        {"clearing the in pushes the out on",
         [](auto& c) {
             c.SetInOutPoints(-10, -5);
             c.SetInPoint(kNone);
         },
         kNone, 1},
    };
    for (const auto& [what, apply, in, out] : cases) {
        doc.SetInOutPoints(kNone, kNone);
        apply(doc);
        EXPECT_EQ(doc.GetInPoint(), in) << what;
        EXPECT_EQ(doc.GetOutPoint(), out) << what;
    }
}

TEST_F(CompositionDocument, ACurrentPlayheadTakesItsOffsetIntoThePlayerSoNoFrameMoves) {
    doc.AddTimeline(TestSpan(0, 100));
    doc.AddTimeline(TestSpan(0, 100));
    CKvPlayhead* first = doc.GetPlayhead(0);
    CKvPlayhead* second = doc.GetPlayhead(1);
    ASSERT_EQ(doc.GetCurrentPlayhead(), first);
    player.position = 100;
    second->SetOffset(5);
    doc.SetCurrentPlayhead(second);
    EXPECT_EQ(player.position, 105);
    EXPECT_EQ(second->GetOffset(), 0);
    EXPECT_EQ(first->GetOffset(), -5);
    EXPECT_EQ(first->GetPosition(), 100);
    EXPECT_EQ(player.GetCurrentLayout().GetMasterPlayhead(), 1);

    const int changes = player.currentChanges;
    CKvTimeline* sound = player.sound;
    doc.SetCurrentPlayhead(second);  // already current: nothing at all
    EXPECT_EQ(player.currentChanges, changes);
    EXPECT_EQ(player.sound, sound);
}

TEST_F(CompositionDocument, TheRangeCoversTheTimelinesTheLayoutShows) {
    doc.AddTimeline(TestSpan(0, 50));
    doc.AddTimeline(TestSpan(100, 300));
    EXPECT_EQ(doc.GetRangeStart(), 0);  // the automatic layout shows both
    EXPECT_EQ(doc.GetRangeEnd(), 300);
    CKvScreenLayout& layout = player.GetCurrentLayout();
    layout.SetHCells(1);
    layout.SetVCells(1);
    layout.SetCellPlayhead(0, 1);
    doc.Refresh();
    EXPECT_EQ(doc.GetRangeStart(), 100);
    EXPECT_EQ(doc.GetRangeEnd(), 300);
    layout.SetCellPlayhead(0, CKvScreenLayout::kEmpty);
    doc.Refresh();  // no cell shows a playhead: all timelines count
    EXPECT_EQ(doc.GetRangeStart(), 0);
}

TEST_F(CompositionDocument, DeletingAPlayheadKeepsTheCurrentViewOnItsPlayhead) {
    const struct {
        int deleted;
        std::uint32_t view;
    } cases[] = {{1, 5}, {3, 6}};
    for (const auto& [deleted, view] : cases) {
        TestPlayer fresh;
        CKvComposition& c = fresh.Doc();
        c.AddTimeline(TestSpan(0, 10, 4));
        c.SetCurrentView(6);  // the third playhead
        c.DeletePlayhead(c.GetPlayhead(deleted));
        EXPECT_EQ(c.GetCurrentView(), view) << deleted;
        EXPECT_EQ(c.GetPlayheadCount(), 3);
    }
    doc.AddTimeline(TestSpan(0, 10));
    doc.DeletePlayhead(doc.GetPlayhead(0));  // the only one stays
    EXPECT_EQ(doc.GetPlayheadCount(), 1);
    doc.SetCurrentView(9);
    doc.AddTimeline(TestSpan(0, 10));  // registering resets a view beyond the playheads
    EXPECT_EQ(doc.GetCurrentView(), CKvComposition::ViewFirstPlayhead);
}

TEST_F(CompositionDocument, RemovingTimelinesMovesTheCurrentAndForgetsThePendingPlayhead) {
    doc.AddTimeline(TestSpan(0, 10));
    doc.AddTimeline(TestSpan(0, 20));
    doc.AddTimeline(TestSpan(0, 30));
    CKvPlayhead* second = doc.GetPlayhead(1);
    doc.SetCurrentPlayhead(second);
    // A playhead that no cell shows waits as the pending one.
    CKvScreenLayout& layout = player.GetCurrentLayout();
    layout.SetHCells(1);
    layout.SetVCells(1);
    layout.SetCellPlayhead(0, 1);
    doc.SelectPlayheadForCell(doc.GetPlayhead(2), false);
    ASSERT_EQ(doc.GetPendingPlayhead(), doc.GetPlayhead(2));

    doc.RemoveTimeline(doc.GetTimeline(2));
    EXPECT_EQ(doc.GetPendingPlayhead(), nullptr);
    EXPECT_FALSE(doc.ApplyPendingPlayhead());
    doc.RemoveTimeline(second->GetTimeline());
    EXPECT_EQ(doc.GetCurrentPlayhead(), doc.GetPlayhead(0));
    doc.RemoveTimeline(doc.GetTimeline(0));
    EXPECT_EQ(doc.GetCurrentPlayhead(), nullptr);
    EXPECT_EQ(doc.GetTimelineCount(), 0);
    EXPECT_EQ(doc.GetRangeStart(), 0);
    EXPECT_EQ(doc.GetRangeEnd(), 1);
}

TEST_F(CompositionDocument, APendingPlayheadTakesOverOnceItHasBuiltASetup) {
    doc.AddTimeline(TestSpan(0, 10));
    auto other = TestSpan(0, 10);
    other->SetInPoint(2);
    other->SetOutPoint(8);
    doc.AddTimeline(std::move(other));
    CKvScreenLayout& layout = player.GetCurrentLayout();
    layout.SetHCells(1);
    layout.SetVCells(1);
    layout.SetCellPlayhead(0, 0);
    CKvPlayhead* first = doc.GetPlayhead(0);
    CKvPlayhead* pending = doc.GetPlayhead(1);
    doc.SelectPlayheadForCell(pending, true);
    EXPECT_EQ(doc.GetCurrentPlayhead(), first);
    EXPECT_FALSE(doc.ApplyPendingPlayhead()) << "not built yet";
    pending->BuildRenderSetup(CKvFrameRequest{});
    EXPECT_TRUE(doc.ApplyPendingPlayhead());
    EXPECT_EQ(doc.GetCurrentPlayhead(), pending);
    EXPECT_FALSE(first->FollowsPlayer());
    EXPECT_EQ(doc.GetInPoint(), 2);
    EXPECT_EQ(doc.GetOutPoint(), 8);
    EXPECT_FALSE(doc.ApplyPendingPlayhead()) << "once per choice";
}

TEST_F(CompositionDocument, EachTimelineKeepsTheInAndOutPointsItWasLeftWith) {
    doc.AddTimeline(TestSpan(0, 10));
    doc.AddTimeline(TestSpan(0, 20));
    CKvScreenLayout& layout = player.GetCurrentLayout();
    layout.SetHCells(2);
    layout.SetVCells(1);
    layout.SetCellPlayhead(0, 0);
    layout.SetCellPlayhead(1, 1);
    CKvPlayhead* first = doc.GetPlayhead(0);
    CKvPlayhead* second = doc.GetPlayhead(1);
    doc.SetCurrentPlayhead(first);
    doc.SetInOutPoints(3, 7);
    doc.SelectPlayheadForCell(second, false);
    EXPECT_EQ(doc.GetInPoint(), CKvComposition::kNone) << "the second timeline's own";
    doc.SetOutPoint(15);
    doc.SelectPlayheadForCell(first, false);
    EXPECT_EQ(doc.GetInPoint(), 3);
    EXPECT_EQ(doc.GetOutPoint(), 7);
    // Through the pending road too.
    layout.SetHCells(1);
    doc.SelectPlayheadForCell(second, false);
    second->BuildRenderSetup(CKvFrameRequest{});
    ASSERT_TRUE(doc.ApplyPendingPlayhead());
    EXPECT_EQ(doc.GetOutPoint(), 15);
}

TEST_F(CompositionDocument, MovingATimelinePastTheEndMakesItTheLast) {
    doc.AddTimeline(TestSpan(0, 10));
    doc.AddTimeline(TestSpan(0, 20));
    doc.AddTimeline(TestSpan(0, 30));
    CKvTimeline* first = doc.GetTimeline(0);
    doc.MoveTimeline(first, 17);
    EXPECT_EQ(doc.GetTimeline(2), first);
    EXPECT_EQ(doc.GetTimeline(0)->GetFullEnd(), 20);
}

TEST_F(CompositionDocument, ACopyWithoutAPlayerKeepsThePlayheadNumbers) {
    doc.AddTimeline(TestSpan(0, 10));
    doc.AddTimeline(TestSpan(5, 25, 2));
    // A playhead added to the first timeline later is numbered after the second timeline's.
    auto* late = dynamic_cast<CKvPlayhead*>(doc.GetTimeline(0)->AddPlayhead(KvGetPlayheadFactory().Create()));
    doc.AddPlayhead(late);
    late->SetOffset(7);
    doc.SetInOutPoints(3, 9);
    doc.SetViews({{1.5, 2.0}, {4.0, 8.0}});
    doc.SetCurrentView(5);
    doc.SetCurrentPlayhead(doc.GetPlayhead(2));

    auto copy = CKvRef<CKvComposition>::Adopt(new CKvComposition(doc, nullptr));
    ASSERT_EQ(copy->GetPlayheadCount(), 4);
    ASSERT_EQ(copy->GetTimelineCount(), 2);
    EXPECT_EQ(copy->GetPlayhead(3)->GetTimeline(), copy->GetTimeline(0));
    EXPECT_EQ(copy->GetPlayhead(3)->GetOffset(), late->GetOffset());
    EXPECT_EQ(copy->GetPlayhead(1)->GetTimeline(), copy->GetTimeline(1));
    EXPECT_EQ(copy->GetCurrentPlayhead(), copy->GetPlayhead(2));
    EXPECT_EQ(copy->GetPlayhead(2)->GetPlayer(), nullptr);
    EXPECT_EQ(copy->GetInPoint(), 3);
    EXPECT_EQ(copy->GetOutPoint(), 9);
    EXPECT_EQ(copy->GetViews(), doc.GetViews());
    EXPECT_EQ(copy->GetCurrentView(), 5u);
}

TEST_F(CompositionDocument, ShiftingMovesTheCurrentPlayheadAndNoOtherFrame) {
    doc.AddTimeline(TestSpan(0, 100, 3));
    CKvPlayhead* follower = doc.GetPlayhead(1);
    CKvPlayhead* parked = doc.GetPlayhead(2);
    parked->SetFollowsPlayer(false);
    parked->SetOffset(10);
    player.position = 100;
    doc.ShiftPlayheads(5);
    EXPECT_EQ(player.position, 105);
    EXPECT_EQ(doc.GetCurrentPlayhead()->GetPosition(), 105);
    EXPECT_EQ(follower->GetPosition(), 100);
    EXPECT_EQ(parked->GetPosition(), 110) << "a parked playhead is moved once, by the seek";
}

TEST_F(CompositionDocument, APlayheadFarFromTheOthersBecomesCurrentWithEveryOffsetCountedIn64Bits) {
    doc.AddTimeline(TestSpan(0, 100, 3));
    CKvPlayhead* far = doc.GetPlayhead(1);
    CKvPlayhead* other = doc.GetPlayhead(2);
    for (CKvPlayhead* parked : {far, other}) parked->SetFollowsPlayer(false);
    player.position = 0;
    far->SetOffset(2'000'000'000);
    other->SetOffset(-1'000'000'000);
    doc.SetCurrentPlayhead(far);
    EXPECT_EQ(player.position, 2'000'000'000);
    EXPECT_EQ(far->GetOffset(), 0);
    EXPECT_EQ(doc.GetPlayhead(0)->GetOffset(), -2'000'000'000);
    EXPECT_EQ(other->GetOffset(), INT32_MIN) << "3,000,000,000 frames back: as far as an offset reaches";
}

TEST_F(CompositionDocument, CreatingATimelineCopiesTheCurrentOne) {
    EXPECT_EQ(doc.CreateTimeline(0, 0, true, 0, CKvString()), nullptr);
    doc.AddTimeline(TestSpan(3, 40));
    CKvTimeline* created = doc.CreateTimeline(1920, 1080, true, 0, CKvString("/luts/show.cube"));
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(doc.GetTimelineCount(), 2);
    EXPECT_EQ(created->GetFullEnd(), 40);
    EXPECT_EQ(created->GetCalibration().back(), CKvString("/luts/show.cube"));
    EXPECT_EQ(player.fit, std::make_pair(1920, 1080));
    EXPECT_EQ(doc.GetPlayheadCount(), 2);
}

TEST_F(CompositionDocument, ASetupOfOneImageOfASequenceBuildsOneShotOverTheWholeSequence) {
    for (const char* name : {"plate.0001.dpx", "plate.0002.dpx", "plate.0003.dpx", "other.0001.dpx"})
        m_folder.WriteFile(std::string("shots/") + name, "not a picture");
    doc.AddTimeline(TestSpan(0, 5));
    auto setup =
        CKvCompositionSetup::Start(CKvRef<CKvComposition>::Retain(&doc),
                                   CKvString(m_folder.File("shots/plate.0002.dpx").c_str()), CKvString("Plate"));
    ASSERT_TRUE(setup);
    ASSERT_TRUE(setup->WaitUntilBuilt());
    EXPECT_EQ(player.RunPosted(), 1u);
    ASSERT_EQ(doc.GetTimelineCount(), 2);
    CKvTimeline* built = doc.GetTimeline(1);
    EXPECT_EQ(built->GetTitle(), CKvString("Plate"));
    ASSERT_EQ(built->GetTrackCount(), 1);
    ASSERT_EQ(built->GetTrack(0)->GetClipCount(), 1);
    EXPECT_EQ(built->GetTrack(0)->GetClip(0)->GetDuration(), 3);
    EXPECT_EQ(doc.GetPlayheadCount(), 2);
    EXPECT_TRUE(player.shown.empty());
}

TEST_F(CompositionDocument, AStereoSetupOfOneEyeOfACameraPairShowsBothEyes) {
    for (const char* name : {"take_L_001.R3D", "take_R_001.R3D", "solo_L_001.R3D"})
        m_folder.WriteFile(name, "not a picture");
    Settings().Set("Timeline.DefaultStereo", true);
    const struct {
        const char* opened;
        const char* left;
        const char* right;
    } cases[] = {{"take_R_001.R3D", "take_L_001.R3D", "take_R_001.R3D"},
                 {"take_L_001.R3D", "take_L_001.R3D", "take_R_001.R3D"},
                 {"solo_L_001.R3D", "solo_L_001.R3D", ""}};
    for (const auto& [opened, left, right] : cases) {
        auto alone = CKvRef<CKvComposition>::Adopt(new CKvComposition(nullptr));
        auto setup = CKvCompositionSetup::Start(alone, CKvString(m_folder.File(opened).c_str()), CKvString());
        ASSERT_TRUE(setup && setup->WaitUntilBuilt()) << opened;
        ASSERT_EQ(alone->GetTimelineCount(), 1) << opened;
        const auto* shot = dynamic_cast<const CKvShotClip*>(alone->GetTimeline(0)->GetTrack(0)->GetClip(0));
        ASSERT_TRUE(shot) << opened;
        EXPECT_EQ(GetFileName(shot->GetReel()->GetAsset()->GetPath()).Str(), left) << opened;
        const CKvTimelineReel* rightReel = shot->GetRightReel();
        EXPECT_EQ(rightReel ? GetFileName(rightReel->GetAsset()->GetPath()).Str() : "", right) << opened;
    }
}

TEST_F(CompositionDocument, ASetupForACompositionWithoutAPlayerHandsOverOnItsOwnThread) {
    for (const char* name : {"plate.0001.dpx", "plate.0002.dpx"}) m_folder.WriteFile(name, "not a picture");
    auto alone = CKvRef<CKvComposition>::Adopt(new CKvComposition(nullptr));
    auto setup = CKvCompositionSetup::Start(alone, CKvString(m_folder.File("plate.0001.dpx").c_str()), CKvString());
    ASSERT_TRUE(setup);
    ASSERT_TRUE(setup->WaitUntilBuilt());
    EXPECT_EQ(setup->GetReport(), nullptr);
    ASSERT_EQ(alone->GetTimelineCount(), 1);
    EXPECT_EQ(alone->GetCurrentPlayhead(), alone->GetPlayhead(0)) << "the first adopted playhead becomes current";
    EXPECT_EQ(alone->GetTimeline(0)->GetTitle(), CKvString("Untitled"));
}
