#include <gtest/gtest.h>

#include <string>

#include "core/Environment.h"
#include "core/settings/ObservableSettings.h"
#include "media/assets/Asset.h"
#include "media/assets/ReelTable.h"
#include "media/assets/TimelineReel.h"
#include "media/movie/MovieHostConnection.h"
#include "panels/browsers/desktop/MediaDragPayload.h"
#include "panels/browsers/desktop/SequenceBrowser.h"
#include "panels/timeline/DropRig.h"
#include "panels/timeline/EditorRig.h"
#include "panels/timeline/ElementIcons.h"
#include "panels/timeline/PlayheadHead.h"
#include "panels/timeline/TimelineEditorHost.h"
#include "support/Shell.h"
#include "support/StagedProgram.h"
#include "support/TempFolder.h"
#include "timeline/Timeline.h"
#include "timeline/TimelineFixtures.h"
#include "timeline/clips/OperatorClip.h"
#include "timeline/clips/ShotClip.h"
#include "timeline/clips/SoundClip.h"
#include "timeline/clips/SoundFile.h"
#include "ui/core/EventQueue.h"
#include "ui/dialogs/MessageDialog.h"

TEST(TrackDrops, AClipLandsBeforeOnOrAfterTheClipUnderItByThirdsFromOtherTracksAndHalvesOnItsOwn) {
    // A clip of 30 frames over a clip at [100, 160): from another track the first third puts it before, the
    // middle third at its start (pushing it), the last third after it; on its own track halves decide.
    const struct {
        const char* what;
        bool ownTrack;
        std::int32_t frame;
        std::int32_t expected;
    } cases[] = {
        {"first third", false, 110, 70}, {"middle third", false, 130, 100}, {"last third", false, 150, 160},
        {"first half", true, 125, 100},  {"second half", true, 135, 160},
    };
    for (const auto& c : cases) {
        EditorRig rig;
        CKvPlaybackEditLock edit(*rig.player.engine);
        auto timeline = std::make_unique<CKvTimeline>(24.0);
        timeline->AddTrack(TestTrack(EKvClipKind::Shot, {{0, 30}, {100, 160}}));
        timeline->AddTrack(TestTrack(EKvClipKind::Shot, {{400, 430}}));
        rig.Composition().AddTimeline(std::move(timeline));
        rig.Attach();
        const CKvTrackView& target = rig.Track(0, 0);
        const CKvClipView& dragged = c.ownTrack ? rig.Clip(0, 0, 0) : rig.Clip(0, 1, 0);
        std::int32_t frame = c.frame;
        CKvClipView* next = nullptr;
        EXPECT_TRUE(target.FitClipView(&dragged, frame, next, false)) << c.what;
        EXPECT_EQ(frame, c.expected) << c.what;
    }
}

TEST(TrackDrops, AGapTakesAClipWhenItIsLongEnoughOrUnpinnedClipsCanBePushed) {
    // Clips at [0, 10) and [40, 50): a gap of 30 frames, and the clip to fit is 30 or 31 frames long.
    const struct {
        const char* what;
        std::int32_t length;
        bool pinAfter, pinBefore;
        bool fits;
    } cases[] = {
        {"exactly the gap", 30, true, true, true},
        {"a frame more, the next clip pushed", 31, false, true, true},
        {"a frame more, the one before pushed", 31, true, false, true},
        {"a frame more between pinned clips", 31, true, true, false},
    };
    for (const auto& c : cases) {
        EditorRig rig;
        CKvPlaybackEditLock edit(*rig.player.engine);
        auto timeline = std::make_unique<CKvTimeline>(24.0);
        timeline->AddTrack(TestTrack(EKvClipKind::Shot, {{0, 10}, {40, 50}}));
        timeline->AddTrack(TestTrack(EKvClipKind::Shot, {{100, 100 + c.length}}));
        rig.Composition().AddTimeline(std::move(timeline));
        rig.Attach();
        rig.Clip(0, 0, 0).SetPinned(c.pinBefore);
        rig.Clip(0, 0, 1).SetPinned(c.pinAfter);
        std::int32_t frame = 10;
        CKvClipView* next = nullptr;
        EXPECT_EQ(rig.Track(0, 0).FitClipView(&rig.Clip(0, 1, 0), frame, next, false), c.fits) << c.what;
    }
}

TEST(TrackDrops, FreeRangeIsCutAtTheClipsAroundIt) {
    EditorRig rig;
    rig.AddTimeline({{0, 10}, {40, 50}});
    rig.Attach();
    const struct {
        std::int32_t start, length;
        bool ok;
        std::int32_t freeStart, freeLength;
    } cases[] = {{20, 100, true, 20, 20}, {5, 20, true, 10, 15}, {0, 10, false, 0, 10}, {60, 5, true, 60, 5}};
    for (const auto& c : cases) {
        std::int32_t start = c.start, length = c.length;
        EXPECT_EQ(rig.Track().ClampToFreeRange(start, length), c.ok) << c.start;
        EXPECT_EQ(std::make_pair(start, length), std::make_pair(c.freeStart, c.freeLength)) << c.start;
    }
}

TEST(TrackDrops, AClipDraggedToAnotherTrackMovesAsOneStepThatUndoRestores) {
    EditorRig rig;
    AddTwoTracks(rig);
    rig.Attach();
    Settle(rig);
    const SState before = StateOf(rig);
    CKvClipView& dragged = rig.Clip(0, 1, 0);
    SDrag drag = DragOf(rig, dragged);
    EXPECT_EQ(drag.DropOn(&rig.Track(0, 0), AtFrame(rig, rig.Track(0, 0), 100)), EDropKind::Accept);
    // The clip left its track, which went with it; the other track holds it at the frame under the pointer.
    const CKvTimeline& timeline = *rig.Composition().GetTimeline(0);
    ASSERT_EQ(timeline.GetTrackCount(), 1);
    EXPECT_EQ(Places(*timeline.GetTrack(0)), (Places_t{{0, 30}, {100, 140}}));
    EXPECT_EQ(rig.player.undo.GetEntryCount(), before.steps + 1);
    const std::string after = Saved(rig);
    rig.player.undo.Undo(false);
    EXPECT_EQ(Saved(rig), before.saved);
    rig.player.undo.Redo(false);
    EXPECT_EQ(Saved(rig), after);
}

TEST(TrackDrops, CtrlCopiesAndAPinnedOrLockedClipIsAlwaysCopied) {
    const struct {
        const char* what;
        std::uint32_t modifiers;
        bool pinned, locked;
    } cases[] = {
        {"Ctrl", EDropModifier::Control, false, false}, {"pinned", 0, true, false}, {"locked track", 0, false, true}};
    for (const auto& c : cases) {
        EditorRig rig;
        AddTwoTracks(rig);
        rig.Attach();
        Settle(rig);
        rig.Clip(0, 1, 0).SetPinned(c.pinned);
        rig.Track(0, 1).GetTrack().SetLocked(c.locked);
        SDrag drag = DragOf(rig, rig.Clip(0, 1, 0));
        EXPECT_EQ(drag.DropOn(&rig.Track(0, 0), AtFrame(rig, rig.Track(0, 0), 100), c.modifiers), EDropKind::Copy)
            << c.what;
        const CKvTimeline& timeline = *rig.Composition().GetTimeline(0);
        ASSERT_EQ(timeline.GetTrackCount(), 2) << c.what;
        EXPECT_EQ(Places(*timeline.GetTrack(0)), (Places_t{{0, 30}, {100, 140}})) << c.what;
        EXPECT_EQ(Places(*timeline.GetTrack(1)), (Places_t{{200, 240}})) << c.what;
    }
}

TEST(TrackDrops, AClipOrATrackDroppedOutsideTheEditorIsDeletedUnlessCtrlIsHeld) {
    // The clip leaves its track; the track goes with its timeline, which it empties while another is open.
    for (const bool wholeTrack : {false, true}) {
        for (const bool control : {false, true}) {
            EditorRig rig;
            rig.AddTimeline({{0, 30}}, "Kept");
            rig.AddTimeline({{0, 40}, {50, 70}}, "Other");
            rig.Attach();
            Settle(rig);
            const std::string before = Saved(rig);
            CKvDragPayload& payload = wholeTrack ? static_cast<CKvDragPayload&>(rig.Track(1, 0).GetPayload())
                                                 : rig.Clip(1, 0, 0).GetPayload();
            SDrag drag{rig, payload};
            drag.DropOn(nullptr, {0, 0}, control ? EDropModifier::Control : 0);
            if (control) {
                EXPECT_EQ(Saved(rig), before) << wholeTrack;
                continue;
            }
            if (wholeTrack) {
                ASSERT_EQ(rig.Composition().GetTimelineCount(), 1);
                EXPECT_EQ(rig.Composition().GetTimeline(0)->GetTitle(), CKvString("Kept"));
            } else {
                EXPECT_EQ(Places(*rig.Composition().GetTimeline(1)->GetTrack(0)), (Places_t{{50, 70}}));
            }
            EXPECT_EQ(rig.player.undo.GetPendingDescription(), CKvString(wholeTrack ? "Delete track" : "Delete clip"));
            rig.player.undo.Undo(false);
            EXPECT_EQ(Saved(rig), before) << wholeTrack;
        }
    }
}

TEST(TrackDrops, ADesktopTakesEveryTimelineDragKeepsTheClipOrTrackAndSavesATimeline) {
    EditorRig rig;
    rig.AddTimeline({{0, 10}}, "Other");
    rig.AddTimeline({{0, 30}, {50, 70}}, "Kept");
    rig.Attach();
    Settle(rig);
    const std::string before = Saved(rig);
    CKvSequenceBrowser desktop(CKvEnvironment::Instance().GetUserSettings(), CKvString("SequenceBrowser"), nullptr,
                               rig.host.root.get(), {0, 0, 800, 400}, nullptr, 0, false, false);
    CKvDragPayload* payloads[] = {&rig.Clip(1, 0, 0).GetPayload(), &rig.Track(1, 0).GetPayload(),
                                  &rig.View(1).GetPayload(), &rig.View(1).GetHeads().front()->GetPayload()};
    for (CKvDragPayload* payload : payloads) {
        SDrag drag{rig, *payload};
        EXPECT_EQ(drag.DropOn(&desktop, {400, 200}), EDropKind::Accept);
        Settle(rig);
    }
    // Refused, the same drops would have deleted the clip, the track, the view and the playhead.
    EXPECT_EQ(Saved(rig), before);
    EXPECT_EQ(rig.Composition().GetTimelineCount(), 2);
    EXPECT_EQ(rig.View(1).GetHeads().size(), 1u);
    // The timeline let go there asks where it is to be saved.
    EXPECT_EQ(rig.saved, std::vector<std::int32_t>{1});
}

TEST(TrackDrops, MaterialTheTrackCannotTakeOrReadLeavesTheCompositionAndTheHistoryAsTheyWere) {
    EditorRig rig;
    Show(rig, {{0, 30}});
    const SState before = StateOf(rig);
    CKvMediaDragPayload missing(CKvString("/no/such/folder/plate.0001.dpx"));
    CKvMediaDragPayload sound(CKvString("/no/such/folder/take.wav"));
    CKvGradingDragItem grading;
    CKvTrackView& shots = rig.Track();
    const CKvPoint at = AtFrame(rig, shots, 50);
    EXPECT_FALSE(shots.Drop(&missing, at, {}, 0));
    EXPECT_EQ(shots.QueryDrop(&sound, at, {}, 0), EDropKind::None) << "sound on a shot track";
    shots.GetTrack().SetLocked(true);
    // A locked track takes the drop, so that nothing beneath acts on it, and changes nothing.
    CKvSolidColorDragItem white({1, 1, 1, 1});
    SDrag drag{rig, white};
    EXPECT_EQ(drag.DropOn(&shots, at), EDropKind::Accept) << "locked";
    rig.View().GetTimeline().SetLocked(true);
    EXPECT_EQ(drag.DropOn(&rig.View(), BesideTrack(shots, 1)), EDropKind::Accept) << "locked timeline";
    shots.GetTrack().SetLocked(false);
    rig.View().GetTimeline().SetLocked(false);
    ExpectUnchanged(rig, before);
}

TEST(TrackDrops, ASolidColourIconBuildsAShotOfTheDefaultLengthAtTheFrame) {
    EditorRig rig;
    Show(rig, {{0, 30}});
    CKvSolidColorDragItem white({1, 1, 1, 1});
    SDrag drag{rig, white};
    CKvTrackView& shots = rig.Track();
    const CKvPoint at = AtFrame(rig, shots, 100);
    EXPECT_EQ(drag.DropOn(&shots, at, EDropModifier::Alt), EDropKind::Accept);
    const CKvTrack& track = *rig.Composition().GetTimeline(0)->GetTrack(0);
    ASSERT_EQ(track.GetClipCount(), 2);
    const auto* shot = dynamic_cast<const CKvShotClip*>(track.GetClip(1));
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(shot->GetPosition(), 100);
    EXPECT_EQ(shot->GetDuration(), rig.editor->GetDefaultClipLength());
    ASSERT_NE(shot->GetReel()->GetAsset(), nullptr);
    EXPECT_EQ(shot->GetReel()->GetAsset()->GetKind(), EAssetKind::SolidColor);
    EXPECT_EQ(rig.player.undo.GetPendingDescription(), CKvString("Track editing (drag & drop)"));
}

TEST(TrackDrops, ASequenceFromTheDesktopLandsAtTheFrameUnderThePointerAndUndoRemovesIt) {
    TempFolder folder;
    EditorRig rig;
    Show(rig, {{0, 30}});
    const std::string before = Saved(rig);
    CKvMediaDragPayload media(WriteSequence(folder));
    SDrag drag{rig, media};
    EXPECT_EQ(drag.DropOn(&rig.Track(), AtFrame(rig, rig.Track(), 120), EDropModifier::Alt), EDropKind::Accept);
    const CKvTrack& track = *rig.Composition().GetTimeline(0)->GetTrack(0);
    ASSERT_EQ(track.GetClipCount(), 2);
    EXPECT_EQ(Places(track), (Places_t{{0, 30}, {120, 130}}));
    EXPECT_NE(Saved(rig).find("plate."), std::string::npos);
    rig.player.undo.Undo(false);
    EXPECT_EQ(Saved(rig), before);
}

// A movie from the desktop is as long as the movie: the reel table knows it by its path alone, so the drop asks
// the movie host. A file that only looks like a movie is refused and changes nothing.
TEST(TrackDrops, AMovieFromTheDesktopIsAsLongAsTheMovieAndOneThatCannotBeReadIsRefused) {
    const std::string program = StagedProgram("MovieHost");
    if (program.empty()) GTEST_SKIP() << "MovieHost is not built";
    if (Shell("ffmpeg -version").empty()) GTEST_SKIP() << "ffmpeg is not installed";
    CKvMovieHostConnection::SetProgramPath(program);
    TempFolder folder;
    const std::string movie = folder.File("take.mov");
    ASSERT_FALSE(Shell("ffmpeg -v error -f lavfi -i testsrc=size=64x48:rate=24 -frames:v 30 -c:v mjpeg -y '" + movie +
                       "' && echo ok")
                     .empty());
    folder.WriteFile("broken.mov", "not a movie");
    EditorRig rig;
    Show(rig, {{0, 30}});
    CKvTrackView& shots = rig.Track();
    const SState before = StateOf(rig);
    CKvMediaDragPayload broken(CKvString(folder.File("broken.mov").c_str()));
    EXPECT_FALSE(shots.Drop(&broken, AtFrame(rig, shots, 120), {}, EDropModifier::Alt));
    ExpectUnchanged(rig, before);
    CKvMediaDragPayload media(CKvString(movie.c_str()));
    SDrag drag{rig, media};
    EXPECT_EQ(drag.DropOn(&shots, AtFrame(rig, shots, 120), EDropModifier::Alt), EDropKind::Accept);
    EXPECT_EQ(Places(*rig.Composition().GetTimeline(0)->GetTrack(0)), (Places_t{{0, 30}, {120, 150}}));
    CKvMovieHostConnection::SetProgramPath(std::string());
}

TEST(TimelineViewDrops, ANewTrackGoesAboveOrBelowTheRowByItsHalfAndByItsBand) {
    // One shot track; a grading icon over the upper half of its row goes above it, over the lower half below;
    // a pan and scan icon goes above everything wherever it is dropped.
    const struct {
        const char* what;
        bool panScan;
        std::int32_t dy;
        std::int32_t index;  // of the new track, the first lowest
    } cases[] = {{"grading above", false, 2, 1}, {"grading below", false, 16, 0}, {"pan and scan", true, 16, 1}};
    for (const auto& c : cases) {
        EditorRig rig;
        rig.AddTimeline({{0, 30}});
        rig.Attach();
        Settle(rig);
        const std::string before = Saved(rig);
        CKvGradingDragItem grading;
        CKvPanScanDragItem panScan;
        SDrag drag{rig, c.panScan ? static_cast<CKvDragPayload&>(panScan) : grading};
        // The track row refuses its top and bottom pixels: the view takes them.
        EXPECT_EQ(drag.Hover(rig.Track(), BesideTrack(rig.Track(), c.dy)), EDropKind::None) << c.what;
        EXPECT_EQ(drag.DropOn(&rig.View(), BesideTrack(rig.Track(), c.dy)), EDropKind::Accept) << c.what;
        const CKvTimeline& timeline = *rig.Composition().GetTimeline(0);
        ASSERT_EQ(timeline.GetTrackCount(), 2) << c.what;
        const EKvClipKind kind = c.panScan ? EKvClipKind::PanScan : EKvClipKind::Grading;
        EXPECT_EQ(timeline.GetTrack(c.index)->GetKind(), kind) << c.what;
        EXPECT_EQ(rig.View().GetTrackViews()[std::size_t(c.index)]->GetTrack().GetKind(), kind) << c.what;
        EXPECT_EQ(timeline.GetTrack(c.index)->GetClipCount(), 1) << c.what;
        rig.player.undo.Undo(false);
        EXPECT_EQ(Saved(rig), before) << c.what;
    }
}

TEST(TimelineViewDrops, AClipPulledOutOfItsTrackKeepsItsPlaceOnANewTrack) {
    EditorRig rig;
    Show(rig, {{0, 30}, {50, 80}});
    SDrag drag = DragOf(rig, rig.Clip(0, 0, 1));
    EXPECT_EQ(drag.DropOn(&rig.View(), BesideTrack(rig.Track(), 1)), EDropKind::Accept);
    const CKvTimeline& timeline = *rig.Composition().GetTimeline(0);
    ASSERT_EQ(timeline.GetTrackCount(), 2);
    EXPECT_EQ(Places(*timeline.GetTrack(0)), (Places_t{{0, 30}}));
    EXPECT_EQ(Places(*timeline.GetTrack(1)), (Places_t{{50, 80}}));
    ASSERT_NE(rig.editor->GetSelectedClipView(), nullptr);
    EXPECT_EQ(&rig.editor->GetSelectedClipView()->GetTrackView().GetTrack(), timeline.GetTrack(1));
}

TEST(EditorDrops, ADropBelowEveryViewMakesTheFirstTimelineAndTheOneEmptyTimelineGivesItsPlace) {
    EditorRig rig;
    rig.AddTimeline({{0, 30}}, "Shots");
    rig.Attach();
    Settle(rig);
    CKvSolidColorDragItem black({0, 0, 0, 1});
    SDrag drag{rig, black};
    const CKvRect below = rig.View().GetRect();
    const CKvPoint at = rig.editor->GetAbsolutePosition();
    EXPECT_EQ(drag.DropOn(rig.editor.get(), {at.x + 400, at.y + below.bottom + 3}), EDropKind::Accept);
    ASSERT_EQ(rig.Composition().GetTimelineCount(), 2);
    EXPECT_EQ(rig.Composition().GetTimeline(1)->GetTitle(), CKvString("Shots"));
    EXPECT_EQ(&rig.View(0).GetTimeline(), rig.Composition().GetTimeline(0));
    EXPECT_LT(rig.View(1).GetRect().top, rig.View(0).GetRect().top) << "the first timeline is drawn lowest";

    // In a fresh setup the new timeline takes the empty one's place.
    EditorRig fresh;
    fresh.Attach();
    Settle(fresh);
    ASSERT_EQ(fresh.Composition().GetTimelineCount(), 1);
    const CKvTimeline* empty = fresh.Composition().GetTimeline(0);
    SDrag again{fresh, black};
    EXPECT_EQ(again.DropOn(fresh.editor.get(), {at.x + 400, at.y + 30}), EDropKind::Accept);
    ASSERT_EQ(fresh.Composition().GetTimelineCount(), 1);
    EXPECT_NE(fresh.Composition().GetTimeline(0), empty);
    EXPECT_EQ(fresh.Composition().GetTimeline(0)->GetTrackCount(), 1);
}

TEST(EditorDrops, TheEmptyTimelineBeingDraggedStaysUntilItsDragHasEnded) {
    // A copy of the one empty view dropped beside it: the view whose payload the drag carries must not be
    // closed as the empty one (the drag's end would run on a freed payload).
    EditorRig rig;
    rig.Attach();
    Settle(rig);
    SDrag drag{rig, rig.View().GetPayload()};
    const CKvPoint at = rig.editor->GetAbsolutePosition();
    EXPECT_EQ(drag.DropOn(rig.editor.get(), {at.x + 400, at.y + 30}, EDropModifier::Control), EDropKind::Copy);
    EXPECT_EQ(rig.editor->GetTimelineViews().size(), 2u);
    EXPECT_EQ(rig.Composition().GetTimelineCount(), 2);
}

TEST(EditorDrops, TheOnlyViewDroppedOnTheWindowStaysAlone) {
    EditorRig rig;
    Show(rig, {{0, 30}});
    const SState before = StateOf(rig);
    SDrag drag{rig, rig.View().GetPayload()};
    const CKvPoint at = rig.editor->GetAbsolutePosition();
    EXPECT_EQ(drag.DropOn(rig.editor.get(), {at.x + 400, at.y + 30}), EDropKind::Accept);
    EXPECT_EQ(rig.editor->GetTimelineViews().size(), 1u);
    ExpectUnchanged(rig, before);
}

TEST(ClipViewDrops, AnEditListSplitsALoneShotAtItsCutsAndCutsItsGapsAsOneStep) {
    // Record times [0, 24), [36, 60) and [60, 72) at 24 fps: the gap after the first event is cut out of the
    // programme and the shot ends where the list does.
    TempFolder folder;
    folder.WriteFile("cut.edl",
                     "TITLE: CUT\nFCM: NON-DROP FRAME\n\n"
                     "001  AX       V     C        00:00:00:00 00:00:01:00 00:00:00:00 00:00:01:00\n"
                     "002  AX       V     C        00:00:01:12 00:00:02:12 00:00:01:12 00:00:02:12\n"
                     "003  AX       V     C        00:00:02:12 00:00:03:00 00:00:02:12 00:00:03:00\n");
    EditorRig rig;
    Show(rig, {{0, 100}});
    const std::string before = Saved(rig);
    CKvMediaDragPayload edl(CKvString(folder.File("cut.edl").c_str()));
    SDrag drag{rig, edl};
    CKvClipView& shot = rig.Clip(0, 0, 0);
    EXPECT_EQ(drag.DropOn(&shot, AtFrame(rig, rig.Track(), 50)), EDropKind::Replace);
    const CKvTrack& track = *rig.Composition().GetTimeline(0)->GetTrack(0);
    EXPECT_EQ(Places(track), (Places_t{{0, 24}, {36, 60}, {60, 72}}));
    ASSERT_EQ(track.GetClipCount(), 3);
    // Each part shows the programme's own frames at its place.
    EXPECT_EQ(static_cast<const CKvShotClip*>(track.GetClip(1))->GetSourceIn(), 36);
    EXPECT_EQ(rig.player.undo.GetPendingDescription(), CKvString("Split pre-conformed clip based on EDL"));
    rig.player.undo.Undo(false);
    EXPECT_EQ(Saved(rig), before);
}

TEST(ClipViewDrops, AnEditListThatCannotBeReadSaysSoAndChangesNothing) {
    EditorRig rig;
    Show(rig, {{0, 100}});
    const SState before = StateOf(rig);
    CKvMediaDragPayload edl(CKvString("/gone/cut.edl"));
    CKvClipView& shot = rig.Clip(0, 0, 0);
    ASSERT_EQ(shot.QueryDrop(&edl, AtFrame(rig, rig.Track(), 50), {}, 0), EDropKind::Replace);
    EXPECT_FALSE(shot.Drop(&edl, AtFrame(rig, rig.Track(), 50), {}, 0));
    ExpectUnchanged(rig, before);
    EXPECT_EQ(rig.reported, std::vector<std::string>{"The file cannot be read: /gone/cut.edl"});
}

TEST(ClipViewDrops, AnEditListIsRefusedByAShotThatSharesItsTrack) {
    TempFolder folder;
    folder.WriteFile("cut.edl",
                     "TITLE: CUT\n\n001  AX       V     C        00:00:00:00 00:00:01:00 00:00:00:00 "
                     "00:00:01:00\n");
    EditorRig rig;
    Show(rig, {{0, 30}, {40, 70}});
    CKvMediaDragPayload edl(CKvString(folder.File("cut.edl").c_str()));
    EXPECT_EQ(rig.Clip(0, 0, 0).QueryDrop(&edl, AtFrame(rig, rig.Track(), 10), {}, 0), EDropKind::None);
}

TEST(ClipViewDrops, ASoundFileThatCannotBeReadIsNotTakenAsARelink) {
    EditorRig rig;
    {
        CKvPlaybackEditLock edit(*rig.player.engine);
        auto timeline = std::make_unique<CKvTimeline>(24.0);
        auto track = std::make_unique<CKvTrack>(EKvClipKind::Sound);
        auto missing = MakeRef<TestSound>(CKvString("/gone/take.wav"), 48000, true);
        track->InsertClip(0, std::make_unique<CKvSoundClip>(0, missing, 24.0, 24));
        timeline->AddTrack(std::move(track));
        rig.Composition().AddTimeline(std::move(timeline));
    }
    rig.Attach();
    Settle(rig);
    const SState before = StateOf(rig);
    CKvMediaDragPayload unreadable(CKvString("/gone/elsewhere/take.wav"));
    CKvClipView& sound = rig.Clip(0, 0, 0);
    // A missing source takes a plain drop, but a file that does not open leaves it missing.
    EXPECT_EQ(sound.QueryDrop(&unreadable, AtFrame(rig, rig.Track(), 10), {}, 0), EDropKind::Replace);
    EXPECT_FALSE(sound.Drop(&unreadable, AtFrame(rig, rig.Track(), 10), {}, 0));
    ExpectUnchanged(rig, before);
    EXPECT_EQ(rig.reported, std::vector<std::string>{"The file cannot be read: /gone/elsewhere/take.wav"});
}

TEST(TrackDrops, AClipPutBackWhereItWasRecordsNothing) {
    EditorRig rig;
    Show(rig, {{0, 30}, {100, 130}});
    const SState before = StateOf(rig);
    SDrag drag = DragOf(rig, rig.Clip(0, 0, 1));
    EXPECT_EQ(drag.DropOn(&rig.Track(), AtFrame(rig, rig.Track(), 100), EDropModifier::Alt), EDropKind::Accept);
    ExpectUnchanged(rig, before);
}

TEST(TimelineViewDrops, APlayheadHeadIsTakenEvenByALockedTimelineAndCtrlAddsAPlayhead) {
    EditorRig rig;
    Show(rig, {{0, 100}});
    rig.View().SetLocked(true);
    CKvPlayheadHead& head = *rig.View().GetHeads().front();
    SDrag drag{rig, head.GetPayload()};
    const CKvPoint at = AtFrame(rig, rig.Track(), 40);
    drag.offset = {-CKvPlayheadHead::kAnchor, 0};
    EXPECT_EQ(drag.DropOn(&rig.View(), at, EDropModifier::Control | EDropModifier::Alt), EDropKind::Copy);
    ASSERT_EQ(rig.View().GetHeads().size(), 2u);
    EXPECT_EQ(rig.View().GetHeads().back()->GetFrame(), 40);
}

TEST(TimelineViewDrops, ASoundFileDroppedAboveTheShotsGetsATrackBelowThemAsLongAsTheFile) {
    TempFolder folder;
    folder.WriteFile("take.wav", "read by the opener below");
    TestSoundOpener opener;
    opener.files[folder.File("take.wav")] = 2 * 48000;  // two seconds
    IKvSoundFileOpener* const previous = KvGetSoundFileOpener();
    KvSetSoundFileOpener(&opener);
    {
        EditorRig rig;
        Show(rig, {{0, 30}});
        CKvMediaDragPayload sound(CKvString(folder.File("take.wav").c_str()));
        SDrag drag{rig, sound};
        const CKvPoint above = BesideTrack(rig.Track(), 1);
        EXPECT_EQ(drag.DropOn(&rig.View(), {AtFrame(rig, rig.Track(), 10).x, above.y}, EDropModifier::Alt),
                  EDropKind::Accept);
        const CKvTimeline& timeline = *rig.Composition().GetTimeline(0);
        ASSERT_EQ(timeline.GetTrackCount(), 2);
        ASSERT_EQ(timeline.GetTrack(0)->GetKind(), EKvClipKind::Sound);
        EXPECT_EQ(Places(*timeline.GetTrack(0)), (Places_t{{10, 58}}));
    }
    KvSetSoundFileOpener(previous);
}

// The edges that a dragged range meets are marked brighter on the track under the pointer: moving from one track
// to the other over the same frames swaps the two shades, though neither track's marks change.
TEST(TrackDrops, EdgeMarksFollowThePointerFromTrackToTrack) {
    EditorRig rig;
    {
        CKvPlaybackEditLock edit(*rig.player.engine);
        auto timeline = std::make_unique<CKvTimeline>(24.0);
        timeline->AddTrack(TestTrack(EKvClipKind::Shot, {{0, 30}}));
        timeline->AddTrack(TestTrack(EKvClipKind::Shot, {{0, 30}}));
        rig.Composition().AddTimeline(std::move(timeline));
    }
    rig.Attach();
    Settle(rig);
    const auto over = [&](const CKvTrackView& track) {
        return CKvPoint{rig.View().GetRect().left + track.GetRect().left + 400,
                        rig.View().GetRect().top + track.GetRect().top + 9};
    };
    const auto markPixel = [&](std::size_t track) { return PixelHost::PixelOf(rig.Clip(0, track, 0), 0, 9); };
    rig.editor->ShowEdgeMarks(over(rig.Track(0, 0)), 0, 30, nullptr);
    rig.Render();
    const std::uint32_t under = markPixel(0);
    const std::uint32_t beside = markPixel(1);
    ASSERT_NE(under, beside);
    rig.editor->ShowEdgeMarks(over(rig.Track(0, 1)), 0, 30, nullptr);
    rig.host.root->RenderChildren(false);  // what asked to be painted again
    EXPECT_EQ(markPixel(1), under);
    EXPECT_EQ(markPixel(0), beside);
}

// The clip pages show the current clip's place: a drop that moves it tells them.
TEST(TrackDrops, AMovedCurrentClipRefreshesTheClipPages) {
    struct CountingHost final : IKvTimelineEditorHost {
        void RefreshClipEditors() override { ++refreshed; }
        int refreshed = 0;
    } host;
    EditorRig rig;
    rig.editor->SetHost(&host);
    Show(rig, {{0, 10}, {20, 30}});
    CKvClipView& clip = rig.Clip(0, 0, 0);
    rig.editor->SelectClip(&rig.View(), &clip);
    host.refreshed = 0;
    SDrag drag = DragOf(rig, clip);
    EXPECT_EQ(drag.DropOn(&rig.Track(), AtFrame(rig, rig.Track(), 50)), EDropKind::Accept);
    EXPECT_GT(rig.Clip(0, 0, 1).GetClip()->GetPosition(), 30);
    EXPECT_GT(host.refreshed, 0);
    rig.editor->SetHost(nullptr);
}

TEST(TrackDrops, ANewGradingOnAShotTrackGivesEveryShotAGradingOnATrackAboveIt) {
    EditorRig rig;
    Show(rig, {{0, 30}, {40, 70}});
    CKvGradingDragItem grading;
    SDrag drag{rig, grading};
    EXPECT_EQ(drag.DropOn(&rig.Track(), AtFrame(rig, rig.Track(), 50)), EDropKind::Accept);
    const CKvTimeline& timeline = *rig.Composition().GetTimeline(0);
    ASSERT_EQ(timeline.GetTrackCount(), 2);
    EXPECT_EQ(timeline.GetTrack(1)->GetKind(), EKvClipKind::Grading);
    EXPECT_EQ(Places(*timeline.GetTrack(1)), (Places_t{{0, 30}, {40, 70}}));
    EXPECT_EQ(rig.View().GetTrackViews()[1]->GetClipViews().size(), 2u);
    EXPECT_EQ(rig.player.undo.GetPendingDescription(), CKvString("Track editing (drag & drop)"));
}

TEST(TrackDrops, ADragWhoseClipGoesWithAnUndoEndsWithoutItsPayload) {
    // Ctrl+Z in the middle of a drag installs the composition before the last step: every view is built anew,
    // and the drag must not end on the payload of the view that went.
    EditorRig rig;
    Show(rig, {{0, 30}});
    CKvSolidColorDragItem black({0, 0, 0, 1});
    SDrag drop{rig, black};
    ASSERT_EQ(drop.DropOn(&rig.Track(), AtFrame(rig, rig.Track(), 60), EDropModifier::Alt), EDropKind::Accept);
    CKvEventQueue& queue = *rig.Clip(0, 0, 1).GetQueue();
    queue.SetDragPayload(&rig.Clip(0, 0, 1).GetPayload(), {});
    rig.player.undo.Undo(false);
    EXPECT_EQ(queue.GetDragPayload(), nullptr);
}

TEST(ClipViewDrops, AnEditListThatDoesNotParseSaysSoAndChangesNothing) {
    TempFolder folder;
    folder.WriteFile("bad.edl", "TITLE: BAD\n\n001  AX       V     Q        00:00:00:00 00:00:01:00 00:00:00:00\n");
    EditorRig rig;
    Show(rig, {{0, 100}});
    const SState before = StateOf(rig);
    CKvMediaDragPayload edl(CKvString(folder.File("bad.edl").c_str()));
    SDrag drag{rig, edl};
    EXPECT_EQ(drag.DropOn(&rig.Clip(0, 0, 0), AtFrame(rig, rig.Track(), 50)), 0);
    ExpectUnchanged(rig, before);
    bool shown = false;
    for (CKvWindow* child : rig.host.root->GetChildren()) shown = shown || child->IsKindOf<CKvMessageDialog>();
    EXPECT_TRUE(shown) << "no message box names the error";
}

TEST(ClipViewDrops, ASequenceDroppedOnAShotWhoseFilesAreMissingRelinksEveryShotOfThatReel) {
    TempFolder folder;
    const CKvString dropped = WriteSequence(folder);
    // Moved elsewhere, or back where the reel says: either relinks both shots in one step.
    for (const CKvString& missingPath : {CKvString("/gone/plate.#.dpx"), CKvString(folder.File("shots/plate.#.dpx"))}) {
        EditorRig rig;
        {
            CKvPlaybackEditLock edit(*rig.player.engine);
            auto timeline = std::make_unique<CKvTimeline>(24.0);
            auto track = std::make_unique<CKvTrack>(EKvClipKind::Shot);
            CKvTimelineReel* missing = timeline->GetReelTable()->GetOrCreateReel(missingPath);
            for (const int at : {0, 20})
                track->InsertClip(at, std::make_unique<CKvShotClip>(0, 24.0, CKvRef<CKvTimelineReel>::Retain(missing),
                                                                    0, kKvUnlimitedFrames, 10));
            timeline->AddTrack(std::move(track));
            rig.Composition().AddTimeline(std::move(timeline));
        }
        rig.Attach();
        Settle(rig);
        const std::string before = Saved(rig);
        CKvMediaDragPayload media(dropped);
        SDrag drag{rig, media};
        // No Alt needed: a plain drop relinks what was missing.
        EXPECT_EQ(drag.DropOn(&rig.Clip(0, 0, 0), AtFrame(rig, rig.Track(), 5)), EDropKind::Replace);
        const CKvTrack& track = *rig.Composition().GetTimeline(0)->GetTrack(0);
        ASSERT_EQ(track.GetClipCount(), 2);
        for (int i = 0; i < 2; ++i) {
            const CKvTimelineReel* reel = static_cast<const CKvShotClip*>(track.GetClip(i))->GetReel();
            EXPECT_FALSE(reel->IsNotLoaded()) << i << " " << missingPath.GetText();
            EXPECT_NE(reel->GetPath().Find("shots/plate."), -1) << reel->GetPath().GetText();
        }
        EXPECT_EQ(rig.player.undo.GetPendingDescription(), CKvString("Load / replace reel"));
        rig.player.undo.Undo(false);
        EXPECT_EQ(Saved(rig), before) << missingPath.GetText();
    }
}

TEST(TrackDrops, ACopiedShotKeepsItsReelWhenTheOriginalIsDeleted) {
    // The copy is a clip of its own: deleting the original must not take the reel's entry from under it.
    EditorRig rig;
    {
        CKvPlaybackEditLock edit(*rig.player.engine);
        auto timeline = std::make_unique<CKvTimeline>(24.0);
        timeline->AddTrack(TestTrack(EKvClipKind::Shot, {{0, 30}}));
        auto upper = std::make_unique<CKvTrack>(EKvClipKind::Shot);
        upper->InsertClip(200, TestShot(0, 40, "/media/b.mov"));
        upper->InsertClip(300, TestShot(0, 40));
        timeline->AddTrack(std::move(upper));
        rig.Composition().AddTimeline(std::move(timeline));
    }
    rig.Attach();
    Settle(rig);
    SDrag copy = DragOf(rig, rig.Clip(0, 1, 0));
    ASSERT_EQ(copy.DropOn(&rig.Track(0, 0), AtFrame(rig, rig.Track(0, 0), 100), EDropModifier::Control),
              EDropKind::Copy);
    SDrag out = DragOf(rig, rig.Clip(0, 1, 0));
    out.DropOn(nullptr, {0, 0});
    const std::string saved = Saved(rig);
    EXPECT_EQ(Places(*rig.Composition().GetTimeline(0)->GetTrack(1)), (Places_t{{300, 340}}));
    EXPECT_NE(saved.find("<path>\"/media/b.mov\"</path>"), std::string::npos) << saved;
}

TEST(TrackDrops, EitherHalfOfASplitShotKeepsItsReelWhenTheOtherIsDeleted) {
    EditorRig rig;
    {
        CKvPlaybackEditLock edit(*rig.player.engine);
        auto timeline = std::make_unique<CKvTimeline>(24.0);
        auto track = std::make_unique<CKvTrack>(EKvClipKind::Shot);
        track->InsertClip(0, TestShot(0, 40, "/media/b.mov"));
        timeline->AddTrack(std::move(track));
        rig.Composition().AddTimeline(std::move(timeline));
    }
    rig.Attach();
    Settle(rig);
    ASSERT_TRUE(rig.Clip(0, 0, 0).SplitAt(20));
    Settle(rig);
    SDrag out = DragOf(rig, rig.Clip(0, 0, 0));
    out.DropOn(nullptr, {0, 0});
    const std::string saved = Saved(rig);
    EXPECT_EQ(Places(*rig.Composition().GetTimeline(0)->GetTrack(0)), (Places_t{{20, 40}}));
    EXPECT_NE(saved.find("<path>\"/media/b.mov\"</path>"), std::string::npos) << saved;
}

TEST(TrackDrops, ACancelledClipDragLeavesNoEdgeMarks) {
    // The clip of the upper track hovered so that it abuts the lower track's clip at frame 30: that clip's end is
    // marked. A cancelled drag asks the windows under the pointer about an empty payload: the mark goes.
    EditorRig rig;
    AddTwoTracks(rig);
    rig.Attach();
    CKvClipView& below = rig.Clip(0, 0, 0);
    SDrag drag = DragOf(rig, rig.Clip(0, 1, 0));
    const CKvPoint at = AtFrame(rig, rig.Track(0, 0), 30);
    ASSERT_GE(drag.Hover(rig.Track(0, 0), at), EDropKind::Accept);
    ASSERT_TRUE(below.IsEdgeMarked());
    CKvDragPayload nothing;
    for (CKvWindow* window = &rig.Track(0, 0); window != nullptr; window = window->GetParentWindow())
        (void)window->QueryDrop(&nothing, at, {}, 0);
    EXPECT_FALSE(below.IsEdgeMarked());
}

TEST(TrackDrops, NewMaterialLandsWhereTheHoverShowedIt) {
    // Past the middle of a clip at [100, 160) a new shot goes after it, both while hovering and on the drop.
    EditorRig rig;
    Show(rig, {{100, 160}});
    std::int32_t frame = 135;
    CKvClipView* next = nullptr;
    ASSERT_TRUE(rig.Track().FitClipView(nullptr, frame, next, false));
    EXPECT_EQ(frame, 160);
    CKvSolidColorDragItem white({1, 1, 1, 1});
    SDrag drag{rig, white};
    EXPECT_EQ(drag.DropOn(&rig.Track(), AtFrame(rig, rig.Track(), 135), EDropModifier::Alt), EDropKind::Accept);
    const CKvTrack& track = *rig.Composition().GetTimeline(0)->GetTrack(0);
    ASSERT_EQ(track.GetClipCount(), 2);
    EXPECT_EQ(track.GetClip(1)->GetPosition(), 160);
}

TEST(TrackDrops, AClipDroppedOnALockedTrackStaysWhereItWas) {
    EditorRig rig;
    AddTwoTracks(rig);
    rig.Attach();
    Settle(rig);
    const SState before = StateOf(rig);
    rig.Track(0, 0).GetTrack().SetLocked(true);
    SDrag drag = DragOf(rig, rig.Clip(0, 1, 0));
    EXPECT_EQ(drag.DropOn(&rig.Track(0, 0), AtFrame(rig, rig.Track(0, 0), 100)), EDropKind::Accept);
    rig.Track(0, 0).GetTrack().SetLocked(false);
    ExpectUnchanged(rig, before);
}

TEST(EditorDrops, AnEditListDroppedBesideTheViewsBecomesATimelineOfItsOwn) {
    TempFolder folder;
    folder.WriteFile("cut.edl",
                     "TITLE: CUT\nFCM: NON-DROP FRAME\n\n"
                     "001  AX       V     C        00:00:00:00 00:00:01:00 00:00:00:00 00:00:01:00\n");
    EditorRig rig;
    Show(rig, {{0, 30}});
    CKvMediaDragPayload edl(CKvString(folder.File("cut.edl").c_str()));
    SDrag drag{rig, edl};
    const CKvPoint at = rig.editor->GetAbsolutePosition();
    EXPECT_EQ(drag.DropOn(rig.editor.get(), {at.x + 400, at.y + 30}), EDropKind::Accept);
    ASSERT_EQ(rig.Composition().GetTimelineCount(), 2);
    EXPECT_EQ(rig.editor->GetTimelineViews().size(), 2u);
    EXPECT_EQ(rig.Composition().GetTimeline(1)->GetTitle(), CKvString("cut"));
}

// A dissolve dropped on the dissolve track between two shot tracks spans exactly the overlap of the shots under the
// pointer. Where they do not overlap (a cut, or only one shot under the pointer) it starts at the pointer's frame,
// as long as the shot under it on the track before, else the default length: nothing shortens it to the shots'
// ends. Each drop is one undo step, and undo takes the dissolve away again.
TEST(TrackDrops, ADissolveSpansTheOverlapOfTheShotsAroundIt) {
    constexpr int kByDefault = -1;  // the pointer's frame plus the editor's default length
    const struct {
        std::pair<int, int> before, after;
        std::int32_t frame;
        std::pair<int, int> made;
    } cases[] = {
        {{0, 30}, {20, 60}, 25, {20, 30}},          // the overlap of the two shots
        {{0, 30}, {20, 60}, 10, {10, 40}},          // only the shot before under the pointer
        {{0, 30}, {30, 60}, 10, {10, 40}},          // a cut: from the pointer, as long as the shot before
        {{0, 30}, {30, 60}, 40, {40, kByDefault}},  // no shot before under the pointer
    };
    for (const auto& c : cases) {
        EditorRig rig;
        {
            CKvPlaybackEditLock edit(*rig.player.engine);
            auto timeline = std::make_unique<CKvTimeline>(24.0);
            timeline->AddTrack(TestTrack(EKvClipKind::Shot, {c.before}));
            // A dissolve far along keeps the track, which an empty one would not be.
            auto operators = std::make_unique<CKvTrack>(EKvClipKind::Operator);
            operators->InsertClip(
                500, std::make_unique<CKvOperatorClip>(500, 10, CKvOperatorClip::Fade, 0, CKvOperatorClip::Fade, 1));
            timeline->AddTrack(std::move(operators));
            timeline->AddTrack(TestTrack(EKvClipKind::Shot, {c.after}));
            rig.Composition().AddTimeline(std::move(timeline));
        }
        rig.Attach();
        Settle(rig);
        CKvTrackView* found = nullptr;
        for (const auto& view : rig.View().GetTrackViews())
            if (view->GetViewKind() == EKvTrackViewKind::Dissolves) found = view.get();
        ASSERT_NE(found, nullptr);
        CKvTrackView& dissolves = *found;
        const SState before = StateOf(rig);
        CKvOperatorDragItem dissolve(2, 0);
        SDrag drag{rig, dissolve};
        ASSERT_EQ(drag.DropOn(&dissolves, AtFrame(rig, dissolves, c.frame), EDropModifier::Alt), EDropKind::Accept)
            << c.frame;
        const CKvTrack& track = dissolves.GetTrack();
        ASSERT_EQ(track.GetClipCount(), 2);
        std::pair<int, int> made = c.made;
        if (made.second == kByDefault) made.second = made.first + rig.editor->GetDefaultClipLength();
        EXPECT_EQ((std::pair{track.GetClip(0)->GetPosition(), track.GetClip(0)->GetEnd()}), made) << c.frame;
        EXPECT_EQ(rig.player.undo.GetEntryCount(), before.steps + 1);
        rig.player.undo.Undo(false);
        Settle(rig);
        EXPECT_EQ(Saved(rig), before.saved) << c.frame;
    }
}
