#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "grading/Mask.h"
#include "media/assets/ReelTable.h"
#include "media/reels/Reel.h"
#include "media/reels/ReelSequence.h"
#include "panels/timeline/EditorRig.h"
#include "timeline/Timeline.h"
#include "timeline/TimelineFixtures.h"
#include "timeline/clips/GradingClip.h"
#include "timeline/clips/MaskClip.h"
#include "ui/core/EventQueue.h"
#include "ui/widgets/EditBox.h"

namespace {

// The model's clip, read afresh: an undo installs a new composition.
const CKvClip& ModelClip(EditorRig& rig, std::int32_t index, std::int32_t track = 0) {
    return *rig.Composition().GetTimeline(0)->GetTrack(track)->GetClip(index);
}

void Settle(EditorRig& rig) {
    rig.editor->GetRootElement().RunUpdatePass();
    rig.Render();
}

// The view of one shot of 30 frames at 0 over a source of 1000: no head room, 970 frames of tail room.
CKvClipView& OneShot(EditorRig& rig) {
    rig.AddTimeline({{0, 30}});
    rig.Attach();
    Settle(rig);
    return rig.Clip(0, 0, 0);
}

// A gesture on a clip view: a press at a point of the view, moves by whole frames from there (all in the event
// coordinates of the press, as the pointer moves over the screen), then the release unless `release` is false.
struct SGesture {
    EditorRig& rig;
    CKvClipView& view;
    CKvPoint press;  // event coordinates

    SGesture(EditorRig& r, CKvClipView& v, CKvPoint local, bool alt = false, bool control = false) : rig(r), view(v) {
        const CKvPoint at = v.GetAbsolutePosition();
        press = {at.x + local.x, at.y + local.y};
        Send(EMouseKind::LeftPress, press, alt, control);
    }
    void Send(EMouseKind kind, CKvPoint point, bool alt = false, bool control = false, bool shift = false) {
        auto event = std::make_unique<CKvMouseEvent>(&view, kind, point.x, point.y);
        event->alt = alt;
        event->control = control;
        event->shift = shift;
        rig.host.Deliver(std::move(event));
    }
    void MoveFrames(std::int32_t frames, bool alt = false, bool control = false, bool shift = false) {
        Send(EMouseKind::Move, {press.x + rig.editor->FramesToPixels(frames), press.y}, alt, control, shift);
    }
    void Release() { Send(EMouseKind::LeftRelease, press); }
};

// A double-click at a point of the view; the value-entry box that it opens has the keys, else null.
CKvEditBox* DoubleClick(EditorRig& rig, CKvClipView& view, CKvPoint local) {
    {
        SGesture click(rig, view, local);
        click.Release();
        click.Send(EMouseKind::LeftDoubleClick, click.press);
    }
    return dynamic_cast<CKvEditBox*>(rig.host.GetFocus());
}

// Keys typed into the box, "\r" standing for Return.
void TypeInto(EditorRig& rig, CKvEditBox& box, const std::u16string& text) {
    for (const char16_t c : text) {
        const std::uint32_t code = c == u'\r' ? EKeyCode::Return : std::uint32_t(c);
        const char16_t character = c == u'\r' ? 0 : c;
        rig.host.Deliver(std::make_unique<CKvKeyEvent>(&box, code, character, true, false, false, false));
        rig.host.Deliver(std::make_unique<CKvKeyEvent>(&box, code, character, false, false, false, false));
    }
    rig.host.Dispatch();
}

// The view of a shot at 100 that plays frames 269 down to 200 of a reel of 300: 30 frames of head room above its
// in point, 200 of tail room below the last frame it shows. Timeline frame t shows source frame 369 - t.
CKvClipView& BackwardsShot(EditorRig& rig) {
    {
        CKvPlaybackEditLock edit(*rig.player.engine);
        auto timeline = std::make_unique<CKvTimeline>(24.0);
        auto track = std::make_unique<CKvTrack>(EKvClipKind::Shot);
        track->InsertClip(100, std::make_unique<CKvShotClip>(0, 24.0, TestMovie("/media/a.mov", 300), 269, 199, -1));
        timeline->AddTrack(std::move(track));
        rig.Composition().AddTimeline(std::move(timeline));
    }
    rig.Attach();
    Settle(rig);
    return rig.Clip(0, 0, 0);
}

// A reel of `count` frames of "/media/plate.%04d.dpx" numbered from 1001 (the files need not exist).
CKvRef<CKvTimelineReel> NumberedSequence(int count) {
    std::unique_ptr<CKvReel> reel;
    for (int i = 0; i < count; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "/media/plate.%04d.dpx", 1001 + i);
        auto entry = std::make_unique<CKvReelSequence>(CKvString(name));
        if (!reel) reel = std::make_unique<CKvReel>(entry->GetSequencePath(), entry->GetKind());
        reel->AddSequence(std::move(entry));
    }
    const CKvString path("/media/plate.#.dpx");
    auto asset = MakeRef<CKvAsset>(path, EAssetKind::Sequence);
    asset->SetReel(std::move(reel));
    asset->SetTimeCodeScanMode(ETimeBase::SequenceNumber, ETimeBase::FrameIndex);
    return MakeRef<CKvTimelineReel>(path, asset);
}

}  // namespace

TEST(ClipGestures, TrimsKeepAFrameAndStopAtTheSourceUnlessAltIsHeld) {
    const struct {
        const char* what;
        bool atEnd;
        std::int32_t frames;
        bool alt;
        std::int32_t position, duration;
    } cases[] = {
        {"end ten frames left", true, -10, false, 0, 20},
        {"end past the start keeps a frame", true, -100, false, 0, 1},
        {"end right into the tail room", true, 5, false, 0, 35},
        {"start ten frames right", false, 10, false, 10, 20},
        {"start past the end keeps a frame", false, 100, false, 29, 1},
        {"start left stops at the first source frame", false, -5, false, 0, 30},
        {"start left with Alt passes the source start", false, -5, true, -5, 35},
    };
    for (const auto& c : cases) {
        EditorRig rig;
        CKvClipView& view = OneShot(rig);
        const std::int32_t steps = rig.player.undo.GetEntryCount();
        SGesture gesture(rig, view, {c.atEnd ? view.Width() - 4 : 4, 9}, c.alt);
        gesture.MoveFrames(c.frames, c.alt);
        gesture.Release();
        EXPECT_EQ(ModelClip(rig, 0).GetPosition(), c.position) << c.what;
        EXPECT_EQ(ModelClip(rig, 0).GetDuration(), c.duration) << c.what;
        ASSERT_EQ(rig.player.undo.GetEntryCount(), steps + 1) << c.what;
        EXPECT_EQ(rig.player.engine->GetEditNesting(), 0) << c.what;
        rig.player.undo.Undo(false);
        EXPECT_EQ(ModelClip(rig, 0).GetPosition(), 0) << c.what;
        EXPECT_EQ(ModelClip(rig, 0).GetDuration(), 30) << c.what;
    }
}

TEST(ClipGestures, ABackwardsShotIsTrimmedAtTheEndPressedAndKeepsTheFramesItShows) {
    const struct {
        const char* what;
        bool atEnd;
        std::int32_t frames;
        std::int32_t position, duration, in, out;
    } cases[] = {
        {"start ten frames right", false, 10, 110, 60, 259, 199},
        {"start five frames left", false, -5, 95, 75, 274, 199},
        {"end ten frames left", true, -10, 100, 60, 269, 209},
        {"end five frames right", true, 5, 100, 75, 269, 194},
    };
    for (const auto& c : cases) {
        EditorRig rig;
        CKvClipView& view = BackwardsShot(rig);
        const std::string saved = rig.SavedText();
        SGesture gesture(rig, view, {c.atEnd ? view.Width() - 4 : 4, 9});
        gesture.MoveFrames(c.frames);
        gesture.Release();
        const auto& shot = static_cast<const CKvShotClip&>(ModelClip(rig, 0));
        EXPECT_EQ(shot.GetPosition(), c.position) << c.what;
        EXPECT_EQ(shot.GetDuration(), c.duration) << c.what;
        EXPECT_EQ(shot.GetSourceIn(), c.in) << c.what;
        EXPECT_EQ(shot.GetSourceOut(), c.out) << c.what;
        for (std::int32_t t = shot.GetPosition(); t < shot.GetEnd(); ++t)
            EXPECT_EQ(shot.TimelineToSourceFrame(t), 369 - t) << c.what << " at " << t;
        rig.player.undo.Undo(false);
        EXPECT_EQ(rig.SavedText(), saved) << c.what;
    }
}

TEST(ClipGestures, TheTypedRoomsOfABackwardsShotLieBeyondTheFirstAndLastFramesItShows) {
    const struct {
        const char* what;
        CKvRect (*zone)(const CKvClipView&);
        const char* shown;
        std::u16string typed;
        std::int32_t position, end, in, out;
    } cases[] = {
        {"head room", [](const CKvClipView& v) { return v.GetHandleInText(); }, "30", u"10\r", 80, 170, 289, 199},
        {"tail room", [](const CKvClipView& v) { return v.GetHandleOutText(); }, "200", u"150\r", 100, 220, 269, 149},
        {"last frame", [](const CKvClipView& v) { return v.GetSourceOutText(); }, "200", u"210\r", 100, 160, 269, 209},
    };
    for (const auto& c : cases) {
        EditorRig rig;
        CKvClipView& view = BackwardsShot(rig);
        rig.editor->SelectClip(nullptr, &view);  // a selected clip shows its numbers
        Settle(rig);
        const CKvRect zone = c.zone(view);
        ASSERT_FALSE(zone.IsEmpty()) << c.what << " is drawn";
        CKvEditBox* box = DoubleClick(rig, view, {zone.left + 2, zone.top + 2});
        ASSERT_NE(box, nullptr) << c.what;
        EXPECT_EQ(box->GetText(), CKvString(c.shown)) << c.what;
        TypeInto(rig, *box, std::u16string(c.typed).substr(0, std::u16string(c.typed).size() - 1));
        printf("box: %s\n", box->GetText().GetText());
        TypeInto(rig, *box, u"\r");
        const auto& shot = static_cast<const CKvShotClip&>(ModelClip(rig, 0));
        EXPECT_EQ(shot.GetPosition(), c.position) << c.what;
        EXPECT_EQ(shot.GetEnd(), c.end) << c.what;
        EXPECT_EQ(shot.GetSourceIn(), c.in) << c.what;
        EXPECT_EQ(shot.GetSourceOut(), c.out) << c.what;
    }
}

TEST(ClipGestures, APressWithoutAMoveRecordsNothingAndAnyMoveOneStep) {
    EditorRig rig;
    CKvClipView& view = OneShot(rig);
    const std::int32_t steps = rig.player.undo.GetEntryCount();
    {
        SGesture gesture(rig, view, {view.Width() - 4, 9});
        gesture.Release();
    }
    EXPECT_EQ(rig.player.undo.GetEntryCount(), steps);
    {
        SGesture gesture(rig, view, {view.Width() - 4, 9});
        gesture.MoveFrames(0);
        gesture.Release();
    }
    EXPECT_EQ(rig.player.undo.GetEntryCount(), steps + 1);
    EXPECT_EQ(rig.player.undo.GetPendingDescription(), CKvString("Shot editing"));
}

TEST(ClipGestures, APressOnALockedTrackOnlySelects) {
    EditorRig rig;
    CKvTimeline& timeline = rig.AddTimeline({{0, 30}});
    timeline.GetTrack(0)->SetLocked(true);
    rig.Attach();
    Settle(rig);
    CKvClipView& view = rig.Clip(0, 0, 0);
    SGesture gesture(rig, view, {view.Width() - 4, 9});
    EXPECT_EQ(rig.editor->GetSelectedClipView(), &view);
    EXPECT_FALSE(view.IsGestureRunning());
    gesture.MoveFrames(-10);
    gesture.Release();
    EXPECT_EQ(ModelClip(rig, 0).GetDuration(), 30);
}

TEST(ClipGestures, ASlideMovesTheClipsFromThePressedOneOnAndCtrlMovesItAlone) {
    const struct {
        bool control, shift;
        std::int32_t first, second, otherTrack;
    } cases[] = {
        {false, false, 0, 45, 45},  // every track from the pressed clip's start on
        {false, true, 0, 45, 40},   // Shift: its own track only
        {true, false, 0, 45, 40},   // Ctrl: the pressed clip alone
    };
    for (const auto& c : cases) {
        EditorRig rig;
        CKvTimeline& timeline = rig.AddTimeline({{0, 30}, {40, 70}});
        {
            CKvPlaybackEditLock edit(*rig.player.engine);
            timeline.AddTrack(TestTrack(EKvClipKind::Shot, {{40, 50}}));
        }
        rig.Attach();
        Settle(rig);
        CKvClipView& view = rig.Clip(0, 0, 1);
        SGesture gesture(rig, view, {view.Width() / 2, 9}, false, c.control);
        gesture.MoveFrames(5, false, c.control, c.shift);
        gesture.Release();
        EXPECT_EQ(ModelClip(rig, 0).GetPosition(), c.first) << c.control << c.shift;
        EXPECT_EQ(ModelClip(rig, 1).GetPosition(), c.second) << c.control << c.shift;
        EXPECT_EQ(ModelClip(rig, 0, 1).GetPosition(), c.otherTrack) << c.control << c.shift;
    }
}

TEST(ClipGestures, AGroupSlideLeavesLockedTracksAndWithAltTheTracksBelowWhereTheyAre) {
    // Three tracks of shots, from the bottom: a clip at 40, the pressed clip at 40 after one at 0, a clip at 40
    // on a locked track.
    const struct {
        bool alt;
        std::int32_t below;
    } cases[] = {{false, 45}, {true, 40}};
    for (const auto& c : cases) {
        EditorRig rig;
        CKvTimeline& timeline = rig.AddTimeline({{40, 50}});
        {
            CKvPlaybackEditLock edit(*rig.player.engine);
            timeline.AddTrack(TestTrack(EKvClipKind::Shot, {{0, 30}, {40, 70}}));
            timeline.AddTrack(TestTrack(EKvClipKind::Shot, {{40, 50}}));
            timeline.GetTrack(2)->SetLocked(true);
        }
        rig.Attach();
        Settle(rig);
        CKvClipView& view = rig.Clip(0, 1, 1);
        SGesture gesture(rig, view, {view.Width() / 2, 9}, c.alt);
        gesture.MoveFrames(5, c.alt);
        gesture.Release();
        EXPECT_EQ(ModelClip(rig, 1, 1).GetPosition(), 45) << c.alt;
        EXPECT_EQ(ModelClip(rig, 0, 0).GetPosition(), c.below) << c.alt;
        EXPECT_EQ(ModelClip(rig, 0, 2).GetPosition(), 40) << "a locked track keeps its clips; Alt " << c.alt;
    }
}

TEST(ClipGestures, AClipThatASlidePassesDoesNotJoinTheGroup) {
    EditorRig rig;
    CKvTimeline& timeline = rig.AddTimeline({{0, 30}, {40, 70}});
    {
        CKvPlaybackEditLock edit(*rig.player.engine);
        timeline.AddTrack(TestTrack(EKvClipKind::Shot, {{35, 38}}));
    }
    rig.Attach();
    Settle(rig);
    CKvClipView& view = rig.Clip(0, 0, 1);
    SGesture gesture(rig, view, {view.Width() / 2, 9});
    gesture.MoveFrames(-10);  // to 30, before the clip at 35 of the other track
    gesture.MoveFrames(-8);   // and two frames back
    gesture.Release();
    EXPECT_EQ(ModelClip(rig, 1).GetPosition(), 32);
    EXPECT_EQ(ModelClip(rig, 0, 1).GetPosition(), 35) << "it started before the pressed clip";
}

TEST(ClipGestures, ASlideSnapsToTheEdgesOfAnotherTrackUnderThePointerAndFollowsItOverItsOwn) {
    for (const bool overOtherTrack : {false, true}) {
        EditorRig rig;
        // A far clip zooms the window out, so that ten pixels hold a few frames.
        CKvTimeline& timeline = rig.AddTimeline({{0, 30}, {40, 60}, {100, 130}, {900, 1000}});
        {
            CKvPlaybackEditLock edit(*rig.player.engine);
            timeline.AddTrack(TestTrack(EKvClipKind::Shot, {{100, 130}}));
        }
        rig.Attach();
        Settle(rig);
        ASSERT_GE(rig.editor->PixelsToFrames(10), 3);
        CKvClipView& view = rig.Clip(0, 0, 1);
        SGesture gesture(rig, view, {view.Width() / 2, 9}, false, true);
        // Its end comes two frames before the edges at 100; its start is far from every edge.
        const CKvPoint other = rig.Clip(0, 1, 0).GetAbsolutePosition();
        const std::int32_t y = overOtherTrack ? other.y + 9 : gesture.press.y;
        gesture.Send(EMouseKind::Move, {gesture.press.x + rig.editor->FramesToPixels(38), y}, false, true);
        gesture.Release();
        EXPECT_EQ(ModelClip(rig, 1).GetPosition(), overOtherTrack ? 80 : 78) << overOtherTrack;
    }
}

TEST(ClipGestures, AnEdgeAttractsFromLessThanTheToleranceAway) {
    EditorRig rig;
    rig.AddTimeline({{100, 110}});
    rig.Attach();
    Settle(rig);
    const struct {
        std::int32_t start, length, snapped;
        bool atEnd;
    } cases[] = {
        {95, 0, 95, false}, {96, 0, 100, false}, {112, 0, 110, false}, {88, 10, 90, true}, {95, 10, 95, false}};
    for (const auto& c : cases) {
        bool atEnd = !c.atEnd;
        EXPECT_EQ(rig.Track().SnapToClipEdges(c.start, c.length, 5, nullptr, atEnd), c.snapped) << c.start;
        EXPECT_EQ(atEnd, c.atEnd) << c.start;
    }
}

TEST(ClipGestures, AGroupSlideStopsAtTheClipBeforeAndPassesNoPinnedClip) {
    EditorRig rig;
    CKvTimeline& timeline = rig.AddTimeline({{0, 30}, {40, 70}, {80, 90}});
    timeline.GetTrack(0)->GetClip(2)->SetPinned(true);
    rig.Attach();
    Settle(rig);
    CKvClipView& view = rig.Clip(0, 0, 1);
    SGesture gesture(rig, view, {view.Width() / 2, 9});
    gesture.MoveFrames(-25);
    EXPECT_EQ(ModelClip(rig, 1).GetPosition(), 30) << "stops at the end of the clip before";
    gesture.MoveFrames(25);
    gesture.Release();
    EXPECT_EQ(ModelClip(rig, 1).GetPosition(), 50) << "stops at the pinned clip";
    EXPECT_EQ(ModelClip(rig, 2).GetPosition(), 80) << "a pinned clip stays";
}

TEST(ClipGestures, TheGestureStepClosesOnEveryWayOut) {
    // A modal window (a message box, the progress of a load) takes every input: the release would never come.
    const char* const ways[] = {"capture lost", "hidden", "composition replaced", "view destroyed", "modal window"};
    for (const std::string way : ways) {
        EditorRig rig;
        CKvClipView& view = OneShot(rig);
        const std::int32_t steps = rig.player.undo.GetEntryCount();
        SGesture gesture(rig, view, {view.Width() - 4, 9});
        gesture.MoveFrames(-10);
        ASSERT_EQ(rig.player.engine->GetEditNesting(), 1) << way;
        if (way == "capture lost") {
            view.ReleaseCapture();
        } else if (way == "hidden") {
            view.SetVisible(false);
        } else if (way == "composition replaced") {
            rig.player.engine->SetComposition(*rig.player.engine->CopyComposition());
        } else if (way == "modal window") {
            CKvWindow box(rig.host.root.get(), CKvRect{0, 0, 200, 100}, CKvWindowFlags{}, CKvString("Box"));
            rig.host.root->SetActiveChild(&box);
            gesture.Release();  // the box takes it
            EXPECT_EQ(rig.player.engine->GetEditNesting(), 0) << way;
            rig.host.root->SetActiveChild(nullptr);
        } else {
            rig.editor.reset();
        }
        EXPECT_EQ(rig.player.engine->GetEditNesting(), 0) << way;
        if (rig.editor) {
            EXPECT_EQ(rig.editor->IsGestureEditOpen(), false) << way;
            // A late release of the lost gesture changes nothing and records nothing more.
            const std::int32_t after = rig.player.undo.GetEntryCount();
            if (way != "composition replaced") {
                gesture.MoveFrames(-15);
                gesture.Release();
            }
            EXPECT_EQ(rig.player.undo.GetEntryCount(), after) << way;
            EXPECT_EQ(rig.player.engine->GetEditNesting(), 0) << way;
        }
        EXPECT_GE(rig.player.undo.GetEntryCount(), steps) << way;
        // Edits after it record their own steps again.
        const std::int32_t before = rig.player.undo.GetEntryCount();
        {
            CKvPlaybackEditLock edit(*rig.player.engine, CKvString("Rename"));
            rig.Composition().GetTimeline(0)->SetTitle(CKvString("Renamed"));
        }
        EXPECT_EQ(rig.player.undo.GetEntryCount(), before + 1) << way;
    }
}

TEST(ClipCommands, ASplitCutsInsideTheClipAndNeverAtItsFirstOrLastFrame) {
    const struct {
        std::int32_t frame;
        std::int32_t clips, secondStart;
    } cases[] = {{10, 2, 10}, {1, 2, 1}, {28, 2, 28}, {29, 1, 0}, {0, 1, 0}, {30, 1, 0}, {-5, 1, 0}};
    for (const auto& c : cases) {
        EditorRig rig;
        rig.AddTimeline({{0, 30}});
        rig.Attach();
        Settle(rig);
        const std::int32_t steps = rig.player.undo.GetEntryCount();
        rig.editor->SelectClip(nullptr, &rig.Clip(0, 0, 0));
        rig.player.engine->SetPosition(c.frame);
        rig.editor->SplitCurrentClip();
        const CKvTrack& track = *rig.Composition().GetTimeline(0)->GetTrack(0);
        ASSERT_EQ(track.GetClipCount(), c.clips) << c.frame;
        EXPECT_EQ(rig.player.undo.GetEntryCount(), steps + (c.clips == 2 ? 1 : 0)) << c.frame;
        if (c.clips == 1) continue;
        EXPECT_EQ(track.GetClip(0)->GetPosition(), 0);
        EXPECT_EQ(track.GetClip(0)->GetEnd(), c.secondStart);
        EXPECT_EQ(track.GetClip(1)->GetPosition(), c.secondStart);
        EXPECT_EQ(track.GetClip(1)->GetEnd(), 30);
        // The second part plays on from where the first stops.
        const auto& head = static_cast<const CKvMediaClip&>(*track.GetClip(0));
        const auto& tail = static_cast<const CKvMediaClip&>(*track.GetClip(1));
        EXPECT_EQ(tail.GetSourceIn(), head.GetSourceOut());
        EXPECT_EQ(rig.player.undo.GetPendingDescription(), CKvString("Split clip"));
        ASSERT_EQ(rig.Track(0, 0).GetClipViews().size(), 2u);
        rig.player.undo.Undo(false);
        ASSERT_EQ(rig.Composition().GetTimeline(0)->GetTrack(0)->GetClipCount(), 1);
        EXPECT_EQ(ModelClip(rig, 0).GetDuration(), 30);
    }
}

TEST(ClipCommands, InAndOutPointsAtThePlayheadAndOffsetsStayInsideTheFreeRoom) {
    EditorRig rig;
    rig.AddTimeline({{0, 30}, {32, 60}}).GetTrack(0)->GetClip(1)->SetPinned(true);
    rig.Attach();
    Settle(rig);
    rig.editor->SelectClip(nullptr, &rig.Clip(0, 0, 0));
    rig.editor->OffsetCurrentClip(5);
    EXPECT_EQ(ModelClip(rig, 0).GetPosition(), 2) << "two free frames before the pinned clip";
    rig.player.engine->SetPosition(20);
    rig.editor->SelectClip(nullptr, &rig.Clip(0, 0, 0));
    rig.editor->SetClipOutPointAtPlayhead();
    EXPECT_EQ(ModelClip(rig, 0).GetEnd(), 20);
    rig.editor->SelectClip(nullptr, &rig.Clip(0, 0, 1));
    rig.player.engine->SetPosition(40);
    rig.editor->SetClipInPointAtPlayhead();
    EXPECT_EQ(ModelClip(rig, 1).GetPosition(), 40);
    EXPECT_EQ(ModelClip(rig, 1).GetEnd(), 60);
}

TEST(ClipCommands, MirrorReverseAndTimeWarpAreOneStepEachThatUndoRestoresAndOnlyMirrorIgnoresALock) {
    using Edit = void (*)(CKvTimelineEditor&);
    const struct {
        Edit edit;
        bool locked;
        const char* step;  // none when the edit must change nothing
    } cases[] = {
        {[](CKvTimelineEditor& e) { e.MirrorCurrentClip(true); }, true, "Mirror selected clip vertically"},
        {[](CKvTimelineEditor& e) { e.MirrorCurrentClip(false); }, false, "Mirror selected clip horizontally"},
        {[](CKvTimelineEditor& e) { e.ReverseCurrentClip(); }, false, "Reverse selected clip"},
        {[](CKvTimelineEditor& e) { e.ReverseCurrentClip(); }, true, nullptr},
        {[](CKvTimelineEditor& e) { e.EditTimeWarp(60, 30); }, false, "Edit time warp parameters"},
        {[](CKvTimelineEditor& e) { e.EditTimeWarp(60, 30); }, true, nullptr},
        {[](CKvTimelineEditor& e) { e.OffsetCurrentClip(4); }, true, nullptr},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        EditorRig rig;
        rig.AddTimeline({{0, 30}}).GetTrack(0)->SetLocked(c.locked);
        rig.Attach();
        Settle(rig);
        rig.editor->SelectClip(nullptr, &rig.Clip(0, 0, 0));
        const std::string before = rig.SavedText();
        const std::int32_t steps = rig.player.undo.GetEntryCount();
        c.edit(*rig.editor);
        if (c.step == nullptr) {
            EXPECT_EQ(rig.player.undo.GetEntryCount(), steps) << i;
            EXPECT_EQ(rig.SavedText(), before) << i;
            continue;
        }
        EXPECT_EQ(rig.player.undo.GetEntryCount(), steps + 1) << i;
        EXPECT_EQ(rig.player.undo.GetPendingDescription(), CKvString(c.step)) << i;
        EXPECT_NE(rig.SavedText(), before) << i;
        rig.player.undo.Undo(false);
        EXPECT_EQ(rig.SavedText(), before) << i;
    }
}

TEST(ClipCommands, AClipMadeLongerByATimeWarpIsFittedIntoTheWindow) {
    EditorRig rig;
    rig.AddTimeline({{0, 30}});
    rig.Attach();
    rig.editor->SetViewMode(std::int32_t(EKvTimelineViewMode::All));
    Settle(rig);
    rig.editor->SelectClip(nullptr, &rig.Clip(0, 0, 0));
    rig.editor->EditTimeWarp(600, 300);
    EXPECT_GE(rig.editor->GetSpan(), 300.0 / 24.0) << "seconds of time across the window";
}

TEST(ClipGestures, TheTooltipNamesWhatAPressThereWouldDo) {
    EditorRig rig;
    CKvTimeline& timeline = rig.AddTimeline({{0, 200}});
    rig.Attach();
    Settle(rig);
    CKvClipView& view = rig.Clip(0, 0, 0);
    const CKvPoint at = view.GetAbsolutePosition();
    const auto tip = [&](std::int32_t x) { return std::string(view.GetToolTip({at.x + x, at.y + 9}).GetText()); };
    const CKvRect drag = view.GetDragZone();
    ASSERT_FALSE(drag.IsEmpty());
    EXPECT_EQ(tip(drag.left + 1), "Drag & drop, hold Ctrl to copy\nDrop outside editor to delete");
    EXPECT_EQ(tip(view.GetScrollZone().left + 1), "Scroll\nHold Alt to scroll past reel ends");
    EXPECT_EQ(tip(4), "Change in point\nHold Alt to drag past reel start");
    // The name in the middle of the clip stands for the shot's file; beside it the clip slides.
    const CKvRect name = view.GetNameZone();
    ASSERT_FALSE(name.IsEmpty());
    EXPECT_EQ(std::string(view.GetToolTip({at.x + name.left + 1, at.y + name.top + 1}).GetText()), "/media/a.mov");
    EXPECT_EQ(tip(name.left - 4), "Slide");
    EXPECT_EQ(tip(view.Width() - 4), "Change out point\nHold Alt to drag past reel end");
    timeline.GetTrack(0)->SetLocked(true);
    EXPECT_EQ(tip(4), "Track is locked");
    timeline.SetLocked(true);
    EXPECT_EQ(tip(4), "Timeline is locked");
}

TEST(ClipGestures, ADoubleClickOnTheHeadRoomTakesATypedNumberAsOneStep) {
    EditorRig rig;
    {
        CKvPlaybackEditLock edit(*rig.player.engine);
        auto timeline = std::make_unique<CKvTimeline>(24.0);
        auto track = std::make_unique<CKvTrack>(EKvClipKind::Shot);
        track->InsertClip(100, TestShot(40, 240));  // 40 frames of head room
        timeline->AddTrack(std::move(track));
        rig.Composition().AddTimeline(std::move(timeline));
    }
    rig.Attach();
    Settle(rig);
    CKvClipView& view = rig.Clip(0, 0, 0);
    rig.editor->SelectClip(nullptr, &view);  // a selected clip shows its numbers
    Settle(rig);
    const CKvRect zone = view.GetHandleInText();
    ASSERT_FALSE(zone.IsEmpty()) << "the head room number is drawn";
    const std::int32_t steps = rig.player.undo.GetEntryCount();
    CKvEditBox* box = DoubleClick(rig, view, {zone.left + 2, zone.top + 2});
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetParent(), &view.GetChildren());
    EXPECT_EQ(box->GetText(), CKvString("40"));
    TypeInto(rig, *box, u"0\r");
    EXPECT_EQ(static_cast<const CKvMediaClip&>(ModelClip(rig, 0)).GetHeadRoom(), 0);
    // The clip starts at the first frame of its source, its end staying.
    EXPECT_EQ(ModelClip(rig, 0).GetPosition(), 60);
    EXPECT_EQ(ModelClip(rig, 0).GetEnd(), 300);
    EXPECT_EQ(rig.player.undo.GetEntryCount(), steps + 1);
    EXPECT_EQ(rig.player.undo.GetPendingDescription(), CKvString("Shot editing (value entry)"));
}

TEST(ClipGestures, AFrameTypedFarBeyondTheReelStopsAtItsEndInsteadOfWrappingRound) {
    // A shot at 100 of frames [40, 240) of a 1000-frame reel: 40 frames of head room, 760 of tail room. A room
    // or a frame typed beyond every frame of the reel asks for all of it. The sequence numbers its frames from
    // 1001, so its in point is 1041.
    enum EField { Head, Tail, In };
    const struct {
        EField field;
        bool sequence;
        const char16_t* typed;
        std::int32_t position, end;
    } cases[] = {
        {Head, false, u"-2147483648\r", 60, 300},
        {Tail, false, u"-2147483648\r", 100, 1060},
        {Head, false, u"-2147483000\r", 60, 300},
        {In, true, u"-2147483648\r", 60, 300},
    };
    for (const auto& c : cases) {
        EditorRig rig;
        {
            CKvPlaybackEditLock edit(*rig.player.engine);
            auto timeline = std::make_unique<CKvTimeline>(24.0);
            auto track = std::make_unique<CKvTrack>(EKvClipKind::Shot);
            if (c.sequence)
                track->InsertClip(100, std::make_unique<CKvShotClip>(0, 24.0, NumberedSequence(1000), 1041, 1241, -1));
            else
                track->InsertClip(100, TestShot(40, 240));
            timeline->AddTrack(std::move(track));
            rig.Composition().AddTimeline(std::move(timeline));
        }
        rig.Attach();
        Settle(rig);
        CKvClipView& view = rig.Clip(0, 0, 0);
        rig.editor->SelectClip(nullptr, &view);
        Settle(rig);
        const CKvRect zone = c.field == Head   ? view.GetHandleInText()
                             : c.field == Tail ? view.GetHandleOutText()
                                               : view.GetSourceInText();
        ASSERT_FALSE(zone.IsEmpty()) << c.field;
        CKvEditBox* box = DoubleClick(rig, view, {zone.left + 2, zone.top + 2});
        ASSERT_NE(box, nullptr);
        TypeInto(rig, *box, c.typed);  // over the selected number
        EXPECT_EQ(ModelClip(rig, 0).GetPosition(), c.position) << c.field;
        EXPECT_EQ(ModelClip(rig, 0).GetEnd(), c.end) << c.field;
    }
}

TEST(ClipGestures, ASolidColourHasNoRoomToTypeAndADoubleClickThereSetsTheInAndOutPoints) {
    EditorRig rig;
    {
        CKvPlaybackEditLock edit(*rig.player.engine);
        auto timeline = std::make_unique<CKvTimeline>(24.0);
        auto track = std::make_unique<CKvTrack>(EKvClipKind::Shot);
        const float white[4] = {1, 1, 1, 1};
        CKvRef<CKvTimelineReel> reel =
            CKvRef<CKvTimelineReel>::Retain(timeline->GetReelTable()->GetSolidColorReel(white));
        track->InsertClip(100, std::make_unique<CKvShotClip>(0, 24.0, reel, 0, 200, -1));
        timeline->AddTrack(std::move(track));
        rig.Composition().AddTimeline(std::move(timeline));
    }
    rig.Attach();
    Settle(rig);
    CKvClipView& view = rig.Clip(0, 0, 0);
    rig.editor->SelectClip(nullptr, &view);
    Settle(rig);
    // The head room of a colour has no end: no number is drawn, so none can be typed over the drag zone.
    EXPECT_TRUE(view.GetHandleInText().IsEmpty());
    EXPECT_TRUE(view.GetHandleOutText().IsEmpty());
    const CKvRect drag = view.GetDragZone();
    ASSERT_FALSE(drag.IsEmpty());
    EXPECT_EQ(DoubleClick(rig, view, {drag.left + 2, drag.bottom - 4}), nullptr);
    EXPECT_EQ(rig.posted.back(), "In_Outs.UpdateInOut");
    EXPECT_EQ(ModelClip(rig, 0).GetPosition(), 100);
    EXPECT_EQ(ModelClip(rig, 0).GetDuration(), 200);
}

TEST(ClipGestures, ADoubleClickOnAMaskClipsNameRenamesItOnALockedTrackToo) {
    EditorRig rig;
    {
        CKvPlaybackEditLock edit(*rig.player.engine);
        auto timeline = std::make_unique<CKvTimeline>(24.0);
        auto track = std::make_unique<CKvTrack>(EKvClipKind::Mask);
        auto mask = MakeRef<CKvMask>();
        mask->SetName(CKvString("Sky"));
        track->InsertClip(0, std::make_unique<CKvMaskClip>(0, 200, mask));
        track->SetLocked(true);
        timeline->AddTrack(std::move(track));
        rig.Composition().AddTimeline(std::move(timeline));
    }
    rig.Attach();
    Settle(rig);
    CKvClipView& view = rig.Clip(0, 0, 0);
    const CKvRect zone = view.GetNameZone();
    ASSERT_FALSE(zone.IsEmpty()) << "the name is drawn";
    const CKvPoint at = view.GetAbsolutePosition();
    EXPECT_EQ(view.GetToolTip({at.x + zone.left + 1, at.y + zone.top + 1}), CKvString("Sky"))
        << "the name, before the lock";
    const std::int32_t steps = rig.player.undo.GetEntryCount();
    CKvEditBox* box = DoubleClick(rig, view, {zone.left + 1, zone.top + 1});
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetText(), CKvString("Sky"));
    TypeInto(rig, *box, u"Sky/left\r");  // over the selected name; a slash has no place in a file name
    const auto& clip = dynamic_cast<const CKvMaskClip&>(ModelClip(rig, 0));
    EXPECT_EQ(clip.GetHeldMask().GetName(), CKvString("Sky_left"));
    EXPECT_EQ(rig.player.undo.GetEntryCount(), steps + 1);
    EXPECT_EQ(rig.player.undo.GetPendingDescription(), CKvString("Rename mask"));
}

TEST(ClipCommands, ANewStartTimeIsOneStepNamedForTheKindOfClip) {
    const struct {
        EKvClipKind kind;
        const char* step;
    } cases[] = {{EKvClipKind::Shot, "Set shot start time"},
                 {EKvClipKind::Grading, "Set grading clip start time"},
                 {EKvClipKind::Mask, "Set mask clip start time"}};
    for (const auto& [kind, step] : cases) {
        EditorRig rig;
        {
            CKvPlaybackEditLock edit(*rig.player.engine);
            auto timeline = std::make_unique<CKvTimeline>(24.0);
            auto track = std::make_unique<CKvTrack>(kind);
            if (kind == EKvClipKind::Shot)
                track->InsertClip(0, TestShot(0, 30));
            else if (kind == EKvClipKind::Grading)
                track->InsertClip(0, std::make_unique<CKvGradingClip>(0, 30, nullptr, nullptr));
            else
                track->InsertClip(0, std::make_unique<CKvMaskClip>(0, 30, MakeRef<CKvMask>()));
            timeline->AddTrack(std::move(track));
            rig.Composition().AddTimeline(std::move(timeline));
        }
        rig.Attach();
        Settle(rig);
        const std::int32_t steps = rig.player.undo.GetEntryCount();
        rig.Clip(0, 0, 0).SetStartTime(12);
        EXPECT_EQ(ModelClip(rig, 0).GetPosition(), 12) << step;
        EXPECT_EQ(rig.player.undo.GetEntryCount(), steps + 1) << step;
        EXPECT_EQ(rig.player.undo.GetPendingDescription(), CKvString(step));
    }
}

// The host posts a quick drag's press, moves and release before any of them is handled, none addressed yet. The
// press takes the capture, and what was posted behind it goes there too: the clip follows the pointer out of its
// row, the release ends the gesture and closes its step, and the undo gives back the clip where it was. Had the
// release gone elsewhere, the clip would keep the capture, and the next move anywhere would drag it in an edit
// that nothing closes, out of the undo's reach.
TEST(ClipGestures, ADragPostedWholeBeforeItsPressIsHandledEndsWithItsReleaseInOneStep) {
    EditorRig rig;
    rig.AddTimeline({{10, 40}});
    rig.Attach();
    Settle(rig);
    CKvClipView& view = rig.Clip(0, 0, 0);
    const CKvPoint at = view.GetAbsolutePosition();
    const CKvPoint press{at.x + view.Width() / 2, at.y + 9};
    const std::int32_t step = rig.editor->FramesToPixels(4);
    // Rightwards over the clip, then to the left edge of the window, well below the row, released there.
    const struct {
        EMouseKind kind;
        CKvPoint point;
    } posted[] = {{EMouseKind::LeftPress, press},
                  {EMouseKind::Move, {press.x + step, press.y}},
                  {EMouseKind::Move, {0, press.y + 200}},
                  {EMouseKind::LeftRelease, {0, press.y + 200}}};
    for (const auto& [kind, point] : posted)
        rig.host.PostPointerEvent(std::make_unique<CKvMouseEvent>(nullptr, kind, point.x, point.y));
    rig.host.Dispatch();
    // A wheel notch further on, which the host follows with a move: it is no part of the drag.
    for (const EMouseKind kind : {EMouseKind::Wheel, EMouseKind::Move}) {
        auto notch = std::make_unique<CKvMouseEvent>(nullptr, kind, press.x + 3 * step, press.y + 300);
        notch->wheelDelta = 120;
        rig.host.PostPointerEvent(std::move(notch));
    }
    rig.host.Dispatch();

    EXPECT_EQ(rig.player.engine->GetEditNesting(), 0) << "the gesture's edit was left open";
    EXPECT_FALSE(rig.editor->IsGestureEditOpen());
    EXPECT_EQ(rig.host.GetCapture(), nullptr);
    EXPECT_EQ(ModelClip(rig, 0).GetPosition(), 10 + rig.editor->PixelsToFrames(-press.x));
    ASSERT_TRUE(rig.player.undo.CanUndo());
    rig.player.undo.Undo(false);
    EXPECT_EQ(ModelClip(rig, 0).GetPosition(), 10);
    EXPECT_FALSE(rig.player.undo.CanUndo()) << "the drag took more than one step";
}
