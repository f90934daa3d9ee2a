#include <gtest/gtest.h>

#include <string>

#include "panels/timeline/EditorRig.h"
#include "support/TempFolder.h"
#include "timeline/Timeline.h"
#include "timeline/TimelineFixtures.h"
#include "timeline/clips/ShotClip.h"
#include "timeline/clips/SoundClip.h"

// Sequences handed to the timeline window without a place under the pointer: after the selected shot, at the end
// of the current shot track, or into the first shot track of the timeline the player shows.

namespace {

std::string Saved(EditorRig& rig) {
    CKvString text;
    rig.Composition().Save(text);
    return text.GetText();
}

using Places_t = std::vector<std::pair<int, int>>;

Places_t Places(const CKvTrack& track) {
    Places_t places;
    for (std::int32_t i = 0; i < track.GetClipCount(); ++i)
        places.emplace_back(track.GetClip(i)->GetPosition(), track.GetClip(i)->GetEnd());
    return places;
}

/// The sequence names of a track's shots, in order ("" for a shot of the fixtures).
std::vector<std::string> Names(const CKvTrack& track) {
    std::vector<std::string> names;
    for (std::int32_t i = 0; i < track.GetClipCount(); ++i) {
        const auto* shot = dynamic_cast<const CKvShotClip*>(track.GetClip(i));
        const std::string path = shot != nullptr && shot->GetReel() ? shot->GetReel()->GetPath().GetText() : "";
        const std::size_t slash = path.rfind('/');
        names.push_back(
            path.find("shots/") == std::string::npos ? "" : path.substr(slash + 1, path.find('.', slash) - slash - 1));
    }
    return names;
}

/// Three sequences of 10, 5 and 3 frames.
std::vector<CKvString> ThreeSequences(const TempFolder& folder) {
    return {WriteSequence(folder, "a", 10), WriteSequence(folder, "b", 5), WriteSequence(folder, "c", 3)};
}

void Settle(EditorRig& rig) {
    rig.Attach();
    rig.Settle();
}

}  // namespace

TEST(InsertSequences, AfterAClipInTheMiddleTheyLandInOrderBeforeItsSuccessorWhichMovesOnAsOneStep) {
    TempFolder folder;
    EditorRig rig;
    rig.AddTimeline({{0, 30}, {30, 60}, {60, 90}});
    Settle(rig);
    rig.editor->SelectClip(&rig.View(), &rig.Clip(0, 0, 0));
    const std::string before = Saved(rig);
    const std::int32_t steps = rig.player.undo.GetEntryCount();

    ASSERT_TRUE(rig.editor->InsertSequencesAfterSelected(ThreeSequences(folder)));
    const CKvTrack& track = *rig.Composition().GetTimeline(0)->GetTrack(0);
    EXPECT_EQ(Places(track), (Places_t{{0, 30}, {30, 40}, {40, 45}, {45, 48}, {48, 78}, {78, 108}}));
    EXPECT_EQ(Names(track), (std::vector<std::string>{"", "a", "b", "c", "", ""}));
    // The views follow the model, and the last shot inserted is the one selected.
    ASSERT_EQ(rig.Track().GetClipViews().size(), 6u);
    EXPECT_EQ(rig.editor->GetSelectedClipView(), rig.Track().GetClipViews()[3].get());
    EXPECT_EQ(rig.player.undo.GetEntryCount(), steps + 1);
    EXPECT_EQ(rig.player.undo.GetPendingDescription(), CKvString("Insert sequence(s) after selected clip"));

    const std::string after = Saved(rig);
    rig.player.undo.Undo(false);
    EXPECT_EQ(Saved(rig), before);
    rig.player.undo.Redo(false);
    EXPECT_EQ(Saved(rig), after);
}

TEST(InsertSequences, WithoutASelectedShotTheyGoToTheEndOfTheCurrentShotTrack) {
    TempFolder folder;
    EditorRig rig;
    CKvTimeline& timeline = rig.AddTimeline({{0, 30}});
    {
        CKvPlaybackEditLock edit(*rig.player.engine);
        timeline.AddTrack(TestTrack(EKvClipKind::Shot, {{100, 120}}));
    }
    Settle(rig);
    rig.editor->SetCurrentTrackView(&rig.Track(0, 1));
    ASSERT_TRUE(rig.editor->InsertSequencesAfterSelected({WriteSequence(folder, "a", 10)}));
    EXPECT_EQ(Places(*timeline.GetTrack(1)), (Places_t{{100, 120}, {120, 130}}));
    EXPECT_EQ(Places(*timeline.GetTrack(0)), (Places_t{{0, 30}}));
}

// A sound clip selected on a sound track: the first shot track of the timeline the player shows takes them, and
// one is made in front of the others when there is none. Either way one undo step takes it all back.
TEST(InsertSequences, ASoundClipSelectedSendsThemToTheFirstShotTrackMadeWhenMissing) {
    for (const bool withShotTrack : {true, false}) {
        SCOPED_TRACE(withShotTrack ? "with a shot track" : "sound only");
        TempFolder folder;
        EditorRig rig;
        {
            CKvPlaybackEditLock edit(*rig.player.engine);
            auto timeline = std::make_unique<CKvTimeline>(24.0);
            ASSERT_TRUE(timeline->SetOrigin(86400));
            auto sound = std::make_unique<CKvTrack>(EKvClipKind::Sound);
            sound->InsertClip(86400, std::make_unique<CKvSoundClip>(
                                         86400, MakeRef<TestSound>(CKvString("/takes/a.wav"), 48000), 24.0, 24));
            timeline->AddTrack(std::move(sound));
            if (withShotTrack) timeline->AddTrack(TestTrack(EKvClipKind::Shot, {{86400, 86410}}));
            rig.Composition().AddTimeline(std::move(timeline));
        }
        Settle(rig);
        rig.editor->SelectClip(&rig.View(), &rig.Clip(0, 0, 0));
        ASSERT_EQ(rig.editor->GetCurrentTrackView(), &rig.Track(0, 0));
        const std::string before = Saved(rig);

        ASSERT_TRUE(rig.editor->InsertSequencesAfterSelected({WriteSequence(folder, "a", 10)}));
        const CKvTimeline& timeline = *rig.Composition().GetTimeline(0);
        if (withShotTrack) {
            ASSERT_EQ(timeline.GetTrackCount(), 2);
            EXPECT_EQ(Places(*timeline.GetTrack(1)), (Places_t{{86400, 86410}, {86410, 86420}}));
        } else {
            // In front of the sound track, starting at the timeline's origin, with a view at the front of the rows.
            ASSERT_EQ(timeline.GetTrackCount(), 2);
            EXPECT_EQ(timeline.GetTrack(0)->GetKind(), EKvClipKind::Shot);
            EXPECT_EQ(Places(*timeline.GetTrack(0)), (Places_t{{86400, 86410}}));
            EXPECT_EQ(&rig.Track(0, 0).GetTrack(), timeline.GetTrack(0));
            EXPECT_EQ(&rig.editor->GetSelectedClipView()->GetTrackView(), &rig.Track(0, 0));
        }
        EXPECT_EQ(Places(*timeline.GetTrack(withShotTrack ? 0 : 1)), (Places_t{{86400, 86424}}));
        rig.player.undo.Undo(false);
        EXPECT_EQ(Saved(rig), before);
    }
}

// Files that cannot be read are said and left out; when none is left, or the track is locked, the composition
// and the history stay as they were.
TEST(InsertSequences, UnreadableFilesAreSaidAndALockedTrackTakesNothing) {
    TempFolder folder;
    EditorRig rig;
    CKvTimeline& timeline = rig.AddTimeline({{0, 30}});
    Settle(rig);
    const CKvString gone(folder.File("shots/gone.0001.dpx").c_str());
    const auto unchanged = [&](const std::string& saved, std::int32_t steps) {
        EXPECT_EQ(Saved(rig), saved);
        EXPECT_EQ(rig.player.undo.GetEntryCount(), steps);
    };
    rig.editor->SelectClip(&rig.View(), &rig.Clip(0, 0, 0));
    std::string saved = Saved(rig);
    std::int32_t steps = rig.player.undo.GetEntryCount();
    EXPECT_FALSE(rig.editor->InsertSequencesAfterSelected({gone}));
    unchanged(saved, steps);
    ASSERT_EQ(rig.reported.size(), 1u);
    EXPECT_NE(rig.reported[0].find("gone.0001.dpx"), std::string::npos) << rig.reported[0];

    rig.reported.clear();
    ASSERT_TRUE(rig.editor->InsertSequencesAfterSelected({gone, WriteSequence(folder, "a", 10)}));
    EXPECT_EQ(Places(*timeline.GetTrack(0)), (Places_t{{0, 30}, {30, 40}}));
    EXPECT_EQ(rig.reported.size(), 1u);

    rig.reported.clear();
    {
        CKvPlaybackEditLock edit(*rig.player.engine);
        timeline.GetTrack(0)->SetLocked(true);
    }
    rig.Settle();
    rig.editor->SelectClip(&rig.View(), &rig.Clip(0, 0, 0));
    saved = Saved(rig);
    steps = rig.player.undo.GetEntryCount();
    EXPECT_FALSE(rig.editor->InsertSequencesAfterSelected({WriteSequence(folder, "b", 5)}));
    EXPECT_EQ(rig.reported, (std::vector<std::string>{"Track is locked"}));
    unchanged(saved, steps);
}

// A folder dropped onto the window: a timeline of its own with one shot track of its sequences, in their order;
// the one empty timeline of a fresh setup gives its place. One step.
TEST(InsertSequences, AFolderMakesATimelineOfItsSequencesInPlaceOfTheOneEmptyTimeline) {
    TempFolder folder;
    EditorRig rig;
    {
        CKvPlaybackEditLock edit(*rig.player.engine);
        rig.Composition().AddTimeline(std::make_unique<CKvTimeline>(24.0));
    }
    Settle(rig);
    const std::string before = Saved(rig);
    ASSERT_TRUE(rig.editor->NewTimelineFromFolder(ThreeSequences(folder)));
    ASSERT_EQ(rig.Composition().GetTimelineCount(), 1);
    ASSERT_EQ(rig.editor->GetTimelineViews().size(), 1u);
    const CKvTrack& track = *rig.Composition().GetTimeline(0)->GetTrack(0);
    EXPECT_EQ(Places(track), (Places_t{{0, 10}, {10, 15}, {15, 18}}));
    EXPECT_EQ(Names(track), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(rig.player.undo.GetPendingDescription(), CKvString("New timeline from folder"));
    rig.player.undo.Undo(false);
    EXPECT_EQ(Saved(rig), before);
}
