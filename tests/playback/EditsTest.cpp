#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "PlaybackFixtures.h"
#include "core/CommandMessage.h"
#include "grading/Annotations.h"
#include "grading/Grading.h"
#include "imaging/ImageBuffer.h"
#include "media/cache/FrameCache.h"
#include "timeline/clips/ShotClip.h"
#include "timeline/clips/Track.h"

namespace {

/// Counts what the player told its playback listener.
struct CountingListener final : IKvPlaybackListener {
    void FrameRateChanged() override { ++rates; }
    int CompositionReplaced(CKvPlaybackEngine&) override { return ++replaced; }
    void PlayheadsChanged() override { ++playheads; }
    void PositionChanged(int) override { ++positions; }
    void CompositionReplacing() override { ++replacing; }
    void EditEnded(CKvPlaybackEngine&) override { ++edits; }
    int rates = 0, replaced = 0, playheads = 0, positions = 0, replacing = 0, edits = 0;
};

}  // namespace

TEST(PlaybackEdits, OnlyTheOutermostEditWithADescriptionRecordsUndo) {
    PlaybackRig rig;
    rig.AddSpan(0, 100);
    ASSERT_FALSE(rig.undo.CanUndo());
    {
        CKvPlaybackEditLock outer(*rig.engine);
        CKvPlaybackEditLock inner(*rig.engine, CKvString("Inner"));
    }
    EXPECT_FALSE(rig.undo.CanUndo());
    {
        CKvPlaybackEditLock edit(*rig.engine, CKvString("Add timeline"));
        auto timeline = std::make_unique<CKvTimeline>(24.0);
        rig.engine->GetComposition()->AddTimeline(std::move(timeline));
    }
    ASSERT_EQ(rig.engine->GetComposition()->GetTimelineCount(), 2);
    ASSERT_TRUE(rig.undo.CanUndo());
    rig.undo.Undo(false);
    // The state from before the first BeginEdit of that edit.
    EXPECT_EQ(rig.engine->GetComposition()->GetTimelineCount(), 1);
    EXPECT_EQ(rig.engine->GetComposition()->GetPlayer(), rig.engine.get());
    rig.undo.Redo(false);
    EXPECT_EQ(rig.engine->GetComposition()->GetTimelineCount(), 2);
}

TEST(PlaybackEdits, AnUndoneCompositionCountsItsClipsAtThePlayersRate) {
    PlaybackRig rig;
    rig.AddSpan(0, 100);
    const auto shot = [&]() -> const CKvClip& {
        return *rig.engine->GetComposition()->GetTimeline(0)->GetTrack(0)->GetClip(0);
    };
    {
        CKvPlaybackEditLock edit(*rig.engine, CKvString("Add timeline"));
        rig.engine->GetComposition()->AddTimeline(std::make_unique<CKvTimeline>(24.0));
    }
    // The base rate is no edit: it stays when the step is undone, and the clips that come back count at it.
    rig.engine->SetFrameRate(25.0);
    ASSERT_EQ(shot().GetFrameRate(), 25.0);
    rig.undo.Undo(false);
    ASSERT_EQ(rig.engine->GetComposition()->GetTimelineCount(), 1);
    EXPECT_EQ(rig.engine->GetBaseFrameRate(), 25.0);
    EXPECT_EQ(shot().GetFrameRate(), 25.0);
    rig.undo.Redo(false);
    ASSERT_EQ(rig.engine->GetComposition()->GetTimelineCount(), 2);
    EXPECT_EQ(shot().GetFrameRate(), 25.0);
}

TEST(PlaybackEdits, StepsOnTheNotesAndColourSpacesStillReachThemAfterTheUndoOfAnEngineEdit) {
    PlaybackRig rig;
    rig.AddSpan(0, 100);
    const auto shot = [&]() -> CKvShotClip& {
        return *static_cast<CKvShotClip*>(rig.engine->GetComposition()->GetTimeline(0)->GetTrack(0)->GetClip(0));
    };
    const auto record = [&](IKvSharedDataHolder& object, const char* description) {
        const std::array<IKvSharedDataHolder*, 1> objects{&object};
        rig.undo.RecordStep(objects, CKvString(description));
    };
    // A note on frame 3 and a second colour-space layer, each a step of the editors on the shot's own object.
    CKvAnnotations& notes = shot().GetNotes();
    record(notes, "Create new text note");
    notes.MakeUnique();
    notes.frameMode = true;
    notes.SetCurrentTime(3);
    ASSERT_NE(notes.GetNote(true), nullptr);
    record(shot().GetColorSpaceGrading(), "Set color space input curve");
    (void)shot().GetColorSpaceGrading().AddLayer(std::make_unique<CKvGradingLayer>());
    const std::uint32_t layers = shot().GetColorSpaceGrading().GetLayerCount();
    // And the timeline's colour space for a source format, which the editor's defaults mode edits.
    const auto format = [&]() -> CKvGrading& {
        return *rig.engine->GetComposition()->GetTimeline(0)->GetColorSpaceGrading(CKvString("DPX"));
    };
    const std::uint32_t formatLayers = format().GetLayerCount();
    record(format(), "Set color space input curve");
    (void)format().AddLayer(std::make_unique<CKvGradingLayer>());
    // An engine edit after them; its undo puts the composition from before it in place.
    {
        CKvPlaybackEditLock edit(*rig.engine, CKvString("Add timeline"));
        rig.engine->GetComposition()->AddTimeline(std::make_unique<CKvTimeline>(24.0));
    }
    rig.undo.Undo(false);
    ASSERT_EQ(rig.engine->GetComposition()->GetTimelineCount(), 1);
    EXPECT_EQ(shot().GetNotes().Data().frameNotes.size(), 1u);
    EXPECT_EQ(shot().GetColorSpaceGrading().GetLayerCount(), layers);
    EXPECT_EQ(format().GetLayerCount(), formatLayers + 1);
    // The steps before it undo the shot and the timeline that play now.
    rig.undo.Undo(false);
    EXPECT_EQ(format().GetLayerCount(), formatLayers);
    rig.undo.Undo(false);
    EXPECT_EQ(shot().GetColorSpaceGrading().GetLayerCount(), layers - 1);
    rig.undo.Undo(false);
    EXPECT_TRUE(shot().GetNotes().Data().frameNotes.empty());
    // And redo brings both back.
    rig.undo.Redo(false);
    rig.undo.Redo(false);
    rig.undo.Redo(false);
    EXPECT_EQ(shot().GetNotes().Data().frameNotes.size(), 1u);
    EXPECT_EQ(shot().GetColorSpaceGrading().GetLayerCount(), layers);
    EXPECT_EQ(format().GetLayerCount(), formatLayers + 1);
}

TEST(PlaybackEdits, AnEditSilencesSoundAndParksTheListenerUntilItEnds) {
    PlaybackRig rig;
    rig.AddSpan(0, 100);
    CountingListener listener;
    rig.engine->SetPlaybackListener(&listener);
    rig.sound.running = true;
    rig.engine->BeginEdit(CKvString(), false);
    EXPECT_FALSE(rig.sound.running);
    EXPECT_EQ(rig.engine->GetPlaybackListener(), nullptr);
    rig.engine->Seek(5);
    EXPECT_EQ(listener.positions, 0);
    rig.engine->EndEdit();
    EXPECT_EQ(rig.engine->GetPlaybackListener(), &listener);
    EXPECT_EQ(listener.edits, 1);
    // Unbalanced: the nesting stays at 0 and the end is told again.
    rig.engine->EndEdit();
    EXPECT_EQ(rig.engine->GetEditNesting(), 0);
    EXPECT_EQ(listener.edits, 2);
    rig.engine->SetPlaybackListener(nullptr);
}

// The panels that a seek's listener reaches take their own models' locks, and some of those paths go on to take
// the position's: told under it, the two orders would meet.
TEST(PlaybackEdits, ASeekTellsItsListenerWithThePositionUnlocked) {
    PlaybackRig rig;
    rig.AddSpan(0, 100);
    struct Probe final : IKvPlaybackListener {
        void FrameRateChanged() override {}
        int CompositionReplaced(CKvPlaybackEngine&) override { return 0; }
        void PlayheadsChanged() override {}
        void PositionChanged(int) override {
            // The mutex is re-entrant, so only another thread can see whether this one holds it.
            std::thread other([&] {
                if (engine->GetPositionMutex().Lock(0)) {
                    engine->GetPositionMutex().Unlock();
                    ++unlocked;
                }
            });
            other.join();
            ++told;
        }
        void CompositionReplacing() override {}
        void EditEnded(CKvPlaybackEngine&) override {}
        CKvPlaybackEngine* engine = nullptr;
        int told = 0, unlocked = 0;
    } probe;
    probe.engine = rig.engine.get();
    rig.engine->SetPlaybackListener(&probe);
    rig.engine->Seek(5);
    rig.engine->SeekToInPoint();
    rig.engine->SetPlaybackListener(nullptr);
    EXPECT_EQ(probe.told, 2);
    EXPECT_EQ(probe.unlocked, probe.told);
}

// A grade's listeners call for a new picture under their list's lock, and an open edit holds the position while
// it selects a clip and so takes that list's lock: asking for the picture must not wait for the position.
TEST(PlaybackEdits, RefreshingThePictureTakesNoPositionLockAndTheNextRequestRebuilds) {
    PlaybackRig rig;
    rig.AddSpan(0, 100);
    CKvPlayhead& playhead = *rig.engine->GetComposition()->GetPlayhead(0);
    double ready = 0;
    (void)rig.engine->RequestFrames(ready);
    playhead.Prepare();
    const std::int32_t shown = playhead.GetPosition();
    ASSERT_EQ(playhead.GetShownPosition(), shown);

    std::mutex mutex;
    std::condition_variable changed;
    bool held = false, refreshed = false, gaveUp = false;
    std::thread holder([&] {
        CKvMutexLock position(&rig.engine->GetPositionMutex());
        std::unique_lock lock(mutex);
        held = true;
        changed.notify_all();
        // Bounded so that a refresh that waits for the position fails the test instead of hanging it.
        gaveUp = !changed.wait_for(lock, std::chrono::seconds(60), [&] { return refreshed; });
    });
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return held; });
    }
    rig.engine->RefreshPicture();
    {
        const std::lock_guard lock(mutex);
        refreshed = true;
    }
    changed.notify_all();
    holder.join();
    EXPECT_FALSE(gaveUp);
    EXPECT_TRUE(rig.engine->IsDirty());
    EXPECT_EQ(playhead.GetShownPosition(), shown);  // untouched without the lock
    // The next request forgets the old set-up and builds a new one, which is shown once it is ready.
    (void)rig.engine->RequestFrames(ready);
    EXPECT_EQ(playhead.GetShownPosition(), kKvNoPosition);
    EXPECT_EQ(playhead.GetBuiltPosition(), shown);
    playhead.Prepare();
    (void)rig.engine->RequestFrames(ready);
    EXPECT_EQ(playhead.GetShownPosition(), shown);  // forgotten once, not at every request
}

TEST(PlaybackEdits, NestedHoldingEditsHoldTheFrameCacheUntilTheOuterEnds) {
    auto cache = std::make_unique<CKvFrameCache>(true, 4, 4);
    CKvFrameCache* raw = cache.get();
    PlaybackRig rig(CKvString(), 4096, std::move(cache));
    rig.engine->BeginEdit(CKvString(), true);
    rig.engine->BeginEdit(CKvString(), true);
    rig.engine->EndEdit();
    EXPECT_FALSE(raw->IsRunning());
    rig.engine->EndEdit();
    EXPECT_TRUE(raw->IsRunning());
}

TEST(PlaybackEdits, SeekKeepsTheFrameOfPlayheadsThatDoNotFollow) {
    PlaybackRig rig;
    rig.AddSpan(0, 100, CKvComposition::kNone, CKvComposition::kNone, 2);
    CKvComposition& composition = *rig.engine->GetComposition();
    ASSERT_EQ(composition.GetPlayheadCount(), 2);
    CKvPlayhead& follower = *composition.GetPlayhead(0);
    CKvPlayhead& other = *composition.GetPlayhead(1);
    follower.SetFollowsPlayer(true);
    other.SetFollowsPlayer(false);
    other.SetOffset(3);
    const std::int32_t followerOffset = follower.GetOffset();
    rig.engine->Seek(10);
    EXPECT_EQ(follower.GetOffset(), followerOffset);
    EXPECT_EQ(other.GetOffset(), -7);
    EXPECT_EQ(other.GetPosition(), 3);

    // Seeking to where the player stands restarts nothing.
    rig.engine->PlayForward();
    rig.clock.now += 500'000'000;
    rig.engine->Seek(10);
    rig.engine->ClearDirty();
    EXPECT_TRUE(rig.engine->Advance());  // still half a second into the run: frames are due
}

TEST(PlaybackEdits, StatusFlagsHoldPlaybackAndMovement) {
    PlaybackRig rig;
    rig.AddSpan(0, 100);
    rig.engine->AddStatusFlag(true);  // a render: seeking works, playing does not
    rig.engine->PlayForward();
    EXPECT_EQ(rig.engine->GetState(), EPlaybackState::Stopped);
    rig.engine->Seek(12);
    EXPECT_EQ(rig.engine->GetPosition(), 12);
    rig.engine->AddStatusFlag(false);  // an editor holds the frame
    rig.engine->Seek(20);
    rig.engine->StepForward();
    rig.engine->MoveByFrames(3);
    EXPECT_EQ(rig.engine->GetPosition(), 12);
    rig.engine->RemoveStatusFlag(false);
    rig.engine->StepForward();
    EXPECT_EQ(rig.engine->GetPosition(), 13);
    rig.engine->RemoveStatusFlag(true);
    rig.engine->PlayForward();
    EXPECT_EQ(rig.engine->GetState(), EPlaybackState::PlayingForward);
    // The first flag stops playback.
    rig.engine->AddStatusFlag(true);
    EXPECT_EQ(rig.engine->GetState(), EPlaybackState::Stopped);
    rig.engine->RemoveStatusFlag(true);

    // A drag in the viewer, then a render started under it: the drag's end lets go of its own hold, not the
    // render's, so the position moves again while the render still keeps playback from starting.
    rig.engine->AddStatusFlag(false);
    rig.engine->AddStatusFlag(true);
    rig.engine->RemoveStatusFlag(false);
    rig.engine->Seek(0);
    EXPECT_EQ(rig.engine->GetPosition(), 0);
    rig.engine->PlayForward();
    EXPECT_EQ(rig.engine->GetState(), EPlaybackState::Stopped);
    rig.engine->RemoveStatusFlag(true);
    rig.engine->RemoveStatusFlag(true);  // one too many changes nothing
    EXPECT_FALSE(rig.engine->HasStatusFlags());
}

TEST(PlaybackEdits, ShiftingThePlayheadsWhileAnEditorHoldsTheFrameMovesNone) {
    PlaybackRig rig;
    rig.AddSpan(0, 100, CKvComposition::kNone, CKvComposition::kNone, 2);
    CKvComposition& composition = *rig.engine->GetComposition();
    composition.SetCurrentPlayhead(composition.GetPlayhead(0));
    CKvPlayhead& other = *composition.GetPlayhead(1);
    other.SetFollowsPlayer(true);
    const std::int32_t otherFrame = other.GetPosition();
    rig.engine->AddStatusFlag(false);  // a drag in the viewer
    {
        CKvPlaybackEditLock edit(*rig.engine);
        composition.ShiftPlayheads(5);  // the current playhead's head moved by keys
    }
    EXPECT_EQ(rig.engine->GetPosition(), 0);
    EXPECT_EQ(other.GetPosition(), otherFrame);
    rig.engine->RemoveStatusFlag(false);
    {
        CKvPlaybackEditLock edit(*rig.engine);
        composition.ShiftPlayheads(5);
    }
    EXPECT_EQ(rig.engine->GetPosition(), 5);
    EXPECT_EQ(other.GetPosition(), otherFrame);
}

TEST(PlaybackEdits, GotoOutPointSeeksToTheLastFrameOfTheRange) {
    const struct {
        std::int32_t in, out, expected;
    } cases[] = {{10, 20, 19}, {10, 11, 10}, {CKvComposition::kNone, CKvComposition::kNone, 99}};
    for (const auto& c : cases) {
        PlaybackRig rig;
        rig.AddSpan(0, 100, c.in, c.out);
        rig.engine->SeekToOutPoint();
        EXPECT_EQ(rig.engine->GetPosition(), c.expected) << c.in << ".." << c.out;
        rig.engine->SeekToInPoint();
        EXPECT_EQ(rig.engine->GetPosition(), c.in == CKvComposition::kNone ? 0 : c.in);
    }
}

TEST(PlaybackEdits, ADelayedRemoteMessageStartsTheNextRunAtItsStateAndTime) {
    PlaybackRig rig;
    rig.AddSpan(0, 100);
    CKvCommandMessage immediate(CKvString("Playback.Forward"));
    EXPECT_EQ(rig.engine->ApplyRemoteState(immediate), 0u);

    CKvCommandMessage message(CKvString("Playback.Forward"));
    message.SetDue(rig.clock.now + 100'000'000);
    message.SetFrame(40);
    message.SetValue(2);
    message.SetRate(25);
    EXPECT_EQ(rig.engine->ApplyRemoteState(message), 2u);
    rig.engine->PlayForward();
    EXPECT_EQ(rig.engine->GetPosition(), 40);
    EXPECT_EQ(rig.engine->GetPlaybackRate(), 25.0);
    EXPECT_EQ(rig.engine->GetLoopMode(), EKvLoopMode::PingPong);
    rig.engine->ClearDirty();
    rig.clock.now += 90'000'000;  // before the due time
    EXPECT_FALSE(rig.engine->Advance());
    rig.clock.now += 10'000'000 + rig.display.FrameDurationForRate(25);
    EXPECT_TRUE(rig.engine->Advance());
    EXPECT_EQ(rig.engine->GetPosition(), 41);
}

TEST(PlaybackEdits, ADelayedRemotePositionMovesThePlayerAsASeekWould) {
    // In 10, out 20; the sender stands on frame 40, outside them. A playhead that does not follow the player
    // keeps its frame, and the run plays on from 40 instead of jumping into the range.
    PlaybackRig rig;
    rig.AddSpan(0, 100, 10, 20, 2);
    CKvPlayhead& other = *rig.engine->GetComposition()->GetPlayhead(1);
    other.SetFollowsPlayer(false);
    rig.engine->Seek(12);
    const std::int32_t otherFrame = other.GetPosition();
    CKvCommandMessage message(CKvString("Playback.Forward"));
    message.SetDue(rig.clock.now);
    message.SetFrame(40);
    message.SetRate(24);
    (void)rig.engine->ApplyRemoteState(message);
    rig.engine->PlayForward();
    EXPECT_EQ(rig.engine->GetPosition(), 40);
    EXPECT_EQ(other.GetPosition(), otherFrame);
    EXPECT_TRUE(rig.Tick());
    EXPECT_EQ(rig.engine->GetPosition(), 41);
}

TEST(PlaybackEdits, RequestFramesWithNoPlayheadShownIsReady) {
    PlaybackRig rig;
    double ready = 0;
    EXPECT_TRUE(rig.engine->RequestFrames(ready));
    EXPECT_EQ(ready, 1.0);
    EXPECT_TRUE(rig.engine->FramesInTime());
}

TEST(PlaybackEdits, SourcesAreCollectedInPlayheadOrder) {
    PlaybackRig rig;
    rig.AddSpan(0, 100, CKvComposition::kNone, CKvComposition::kNone, 3);
    std::vector<IKvCompositionSource*> sources;
    rig.engine->CollectSources(sources);
    ASSERT_EQ(sources.size(), 3u);
    for (std::int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(sources[static_cast<std::size_t>(i)], rig.engine->GetComposition()->GetPlayhead(i)) << i;
}

TEST(PlaybackEdits, AStillFollowsThePlayheadsUnderTheNextNumber) {
    PlaybackRig rig;
    rig.AddSpan(0, 100, CKvComposition::kNone, CKvComposition::kNone, 2);
    rig.engine->SetStill(std::make_unique<CKvImageBuffer>());
    EXPECT_TRUE(rig.engine->GetCurrentLayout().HasStill());
    std::vector<IKvCompositionSource*> sources;
    rig.engine->CollectSources(sources);
    ASSERT_EQ(sources.size(), 3u);
    EXPECT_NE(sources[2], nullptr);
    EXPECT_EQ(sources[2]->GetInputImage(CKvString("snapshot")) != nullptr, true);
    // Replacing it keeps the old one alive for the frame that may still show it.
    rig.engine->SetStill(std::make_unique<CKvImageBuffer>());
    sources.clear();
    rig.engine->CollectSources(sources);
    EXPECT_EQ(sources.size(), 3u);
    // Shown, it keeps its number when the playheads change.
    rig.AddSpan(0, 50);
    EXPECT_TRUE(rig.engine->GetCurrentLayout().HasStill());
    sources.clear();
    rig.engine->CollectSources(sources);
    EXPECT_EQ(sources.size(), 4u);
    // Null takes it away: the playheads alone, and the layout counts no still.
    rig.engine->SetStill(nullptr);
    EXPECT_FALSE(rig.engine->GetCurrentLayout().HasStill());
    sources.clear();
    rig.engine->CollectSources(sources);
    EXPECT_EQ(sources.size(), 3u);
    EXPECT_FALSE(rig.engine->GetCurrentLayout().HasStill());
}

TEST(PlaybackEdits, StoppingRendersThePausedFrameAgainWhenTheQualitiesDiffer) {
    PlaybackRig rig;
    rig.AddSpan(0, 100);
    CKvPlayhead& playhead = *rig.engine->GetComposition()->GetPlayhead(0);
    rig.engine->PlayForward();
    double ready = 0;
    (void)rig.engine->RequestFrames(ready);
    ASSERT_TRUE(playhead.IsValid());
    rig.engine->Stop();  // "1,max16f" paused against "2,8" playing
    EXPECT_FALSE(playhead.IsValid());
}

TEST(PlaybackEdits, AnEngineWithoutDisplayOrSoundIsRefused) {
    FakeDisplay display;
    CKvString text;
    CKvSettings settings(&text, CKvString("values"), false);
    SKvPlaybackServices noSound;
    noSound.display = &display;
    noSound.settings = &settings;
    EXPECT_THROW(CKvPlaybackEngine{std::move(noSound)}, std::invalid_argument);
    SKvPlaybackServices noDisplay;
    EXPECT_THROW(CKvPlaybackEngine{std::move(noDisplay)}, std::invalid_argument);
}
