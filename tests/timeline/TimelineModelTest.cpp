#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "core/TimeCode.h"
#include "grading/GradingLayer.h"
#include "grading/PanScan.h"
#include "imaging/CropSpec.h"
#include "timeline/TimelineFixtures.h"
#include "timeline/clips/PanScanClip.h"

namespace {

std::unique_ptr<CKvTrack> PanScanTrack() {
    auto track = std::make_unique<CKvTrack>(EKvClipKind::PanScan);
    track->InsertClip(0, std::make_unique<CKvPanScanClip>(MakeRef<CKvPanScan>(0.0), std::make_unique<CKvCropSpec>()));
    return track;
}

std::unique_ptr<CKvSoundClip> Sound(CKvRef<TestSound> file, std::int32_t position, std::int32_t duration) {
    auto clip = std::make_unique<CKvSoundClip>(position, file, 24.0, duration);
    clip->SetPosition(position);
    return clip;
}

struct Ranges {
    std::int32_t pictureStart, pictureEnd, fullStart, fullEnd;
    bool operator==(const Ranges&) const = default;
};
Ranges RangesOf(const CKvTimeline& timeline) {
    return {timeline.GetPictureStart(), timeline.GetPictureEnd(), timeline.GetFullStart(), timeline.GetFullEnd()};
}

}  // namespace

TEST_F(TimelineTest, DefaultOriginIsAFrameNumberOrATimeCodeAtTheTimelinesRate) {
    const struct {
        const char* stored;  // null: absent
        double rate;
        std::int32_t origin;
    } cases[] = {{nullptr, 24, 0}, {"86400", 24, 86400}, {"01:00:00:00", 25, 90000}, {"00:00:10:00", 30, 300}};
    for (const auto& c : cases) {
        Settings().RemoveSection("Timeline.");
        if (c.stored) Settings().Set("Timeline.DefaultOrigin", CKvString(c.stored));
        const CKvTimeline timeline(c.rate);
        EXPECT_EQ(timeline.GetOrigin(), c.origin) << (c.stored ? c.stored : "absent");
        EXPECT_EQ(RangesOf(timeline), (Ranges{c.origin, c.origin, c.origin, c.origin}));
        EXPECT_EQ(timeline.GetInPoint(), kKvUnlimitedFrames);
        EXPECT_EQ(timeline.GetOutPoint(), kKvUnlimitedFrames);
        EXPECT_EQ(timeline.GetPlayheadCount(), 1);
        EXPECT_TRUE(timeline.IsGrading());
        EXPECT_FALSE(timeline.HasThumbnails());
        EXPECT_EQ(timeline.GetTitle(), "Untitled");
    }
}

TEST_F(TimelineTest, LockAndCompositingDefaultsAreStoredWhenAbsentAndFollowedWhenSet) {
    {
        const CKvTimeline timeline(24);
        EXPECT_FALSE(timeline.IsLocked());
        EXPECT_TRUE(timeline.IsCompositing());
        EXPECT_FALSE(timeline.IsStereo());
    }
    // Both keys now stand in the store with false (the spelling "TimeLine." is the one the settings use).
    EXPECT_EQ(Settings().GetString("TimeLine.LockNewTimelines", "absent"), "0");
    EXPECT_EQ(Settings().GetString("TimeLine.DisableCompositingByDefault", "absent"), "0");
    Settings().Set("TimeLine.LockNewTimelines", true);
    Settings().Set("TimeLine.DisableCompositingByDefault", true);
    Settings().Set("Timeline.DefaultStereo", true);
    const CKvTimeline timeline(24);
    EXPECT_TRUE(timeline.IsLocked());
    EXPECT_FALSE(timeline.IsCompositing());
    EXPECT_TRUE(timeline.IsStereo());
}

TEST_F(TimelineTest, PictureRangeComesFromShotsElseSoundsAndPanScanTracksCountForNothing) {
    CKvTimeline timeline(24);
    timeline.AddTrack(PanScanTrack());
    EXPECT_EQ(RangesOf(timeline), (Ranges{0, 0, 0, 0}));

    auto sounds = std::make_unique<CKvTrack>(EKvClipKind::Sound);
    sounds->InsertClip(10, Sound(MakeRef<TestSound>("/s.wav", 48000 * 10), 10, 40));
    timeline.AddTrack(std::move(sounds));
    timeline.AddTrack(TestTrack(EKvClipKind::Operator, {{5, 8}}));
    EXPECT_EQ(RangesOf(timeline), (Ranges{10, 50, 5, 50}));

    timeline.AddTrack(TestTrack(EKvClipKind::Shot, {{20, 30}, {30, 70}}));
    EXPECT_EQ(RangesOf(timeline), (Ranges{20, 70, 5, 70}));
    EXPECT_EQ(timeline.GetTrackCount(), 4);

    // A removed track belongs to the caller and no longer widens anything.
    std::unique_ptr<CKvTrack> shots = timeline.RemoveTrackAt(3);
    ASSERT_NE(shots, nullptr);
    EXPECT_EQ(shots->GetTimeline(), nullptr);
    EXPECT_EQ(RangesOf(timeline), (Ranges{10, 50, 5, 50}));
    EXPECT_EQ(timeline.RemoveTrackAt(3), nullptr);
}

TEST_F(TimelineTest, InsertingNextToATrackThatIsNotHereHandsTheTrackBack) {
    CKvTimeline timeline(24);
    timeline.AddTrack(TestTrack(EKvClipKind::Operator, {{0, 1}}));
    timeline.AddTrack(TestTrack(EKvClipKind::Operator, {{0, 2}}));
    CKvTrack* bottom = timeline.GetTrack(0);
    CKvTrack* top = timeline.GetTrack(1);
    const CKvTrack stranger(EKvClipKind::Operator);

    auto track = TestTrack(EKvClipKind::Operator, {{0, 3}});
    CKvTrack* raw = track.get();
    track = timeline.InsertTrackAfter(std::move(track), &stranger);
    ASSERT_EQ(track.get(), raw);
    EXPECT_EQ(raw->GetTimeline(), nullptr);

    EXPECT_EQ(timeline.InsertTrackAfter(std::move(track), bottom), nullptr);
    EXPECT_EQ(timeline.IndexOfTrack(raw), 1);
    EXPECT_EQ(timeline.InsertTrackBefore(TestTrack(EKvClipKind::Operator, {{0, 4}}), top), nullptr);
    EXPECT_EQ(timeline.IndexOfTrack(top), 3);
    EXPECT_EQ(timeline.GetTrack(2)->GetEndFrame(), 4);
    EXPECT_EQ(raw->GetTimeline(), &timeline);
}

TEST_F(TimelineTest, SetOriginMovesEveryClipAndTheRangesButNotTheMarks) {
    CKvTimeline timeline(24);
    timeline.AddTrack(TestTrack(EKvClipKind::Shot, {{0, 10}, {10, 25}}));
    timeline.AddTrack(TestTrack(EKvClipKind::Operator, {{5, 7}}));
    timeline.SetInPoint(3);
    timeline.SetOutPoint(20);
    ASSERT_TRUE(timeline.SetOrigin(100));
    EXPECT_EQ(timeline.GetOrigin(), 100);
    EXPECT_EQ(RangesOf(timeline), (Ranges{100, 125, 100, 125}));
    EXPECT_EQ(timeline.GetTrack(0)->GetClip(1)->GetPosition(), 110);
    EXPECT_EQ(timeline.GetTrack(1)->GetClip(0)->GetPosition(), 105);
    EXPECT_EQ(timeline.GetInPoint(), 3);
    EXPECT_EQ(timeline.GetOutPoint(), 20);
}

TEST_F(TimelineTest, SetOriginRefusesAShiftThatLeavesTheFrameNumbers) {
    // A clip ending at 25 moved to an origin near the largest frame would wrap around to negative positions.
    const struct {
        std::int32_t origin;
        bool taken;
    } cases[] = {{INT32_MAX - 25, true}, {INT32_MAX - 24, false}, {INT32_MIN, true}, {INT32_MAX, false}};
    for (const auto& [origin, taken] : cases) {
        CKvTimeline timeline(24);
        timeline.AddTrack(TestTrack(EKvClipKind::Shot, {{0, 10}, {10, 25}}));
        EXPECT_EQ(timeline.SetOrigin(origin), taken) << origin;
        EXPECT_EQ(timeline.GetOrigin(), taken ? origin : 0) << origin;
        EXPECT_EQ(timeline.GetTrack(0)->GetClip(1)->GetPosition(), taken ? origin + 10 : 10) << origin;
    }
}

TEST_F(TimelineTest, LeavingStereoDeletesTheOtherEyesTracksAndStaysOff) {
    CKvTimeline timeline(24);
    const int eyes[] = {0, 1, 2};
    for (int eye : eyes) {
        auto track = TestTrack(EKvClipKind::Operator, {{0, 10 + eye}});
        track->SetStereoEye(eye);
        timeline.AddTrack(std::move(track));
    }
    EXPECT_TRUE(timeline.IsStereo());  // raised by the eye-specific tracks
    EXPECT_TRUE(timeline.HasEyeSpecificTracks());
    timeline.SetStereo(false, true);
    EXPECT_FALSE(timeline.IsStereo());
    ASSERT_EQ(timeline.GetTrackCount(), 2);
    EXPECT_EQ(timeline.GetTrack(0)->GetEndFrame(), 11);  // the right eye's
    EXPECT_EQ(timeline.GetTrack(0)->GetStereoEye(), 2);
    EXPECT_EQ(timeline.GetTrack(1)->GetEndFrame(), 12);
    EXPECT_FALSE(timeline.HasEyeSpecificTracks());
}

TEST_F(TimelineTest, TopVisibleTrackIsThePanScanTrackOnlyWhenNothingVisibleCoversIt) {
    CKvTimeline timeline(24);
    timeline.AddTrack(TestTrack(EKvClipKind::Shot, {{0, 10}}));
    timeline.AddTrack(PanScanTrack());
    CKvTrack* panScan = timeline.GetTrack(1);
    timeline.AddTrack(TestTrack(EKvClipKind::Grading, {{0, 10}}));
    CKvTrack* grading = timeline.GetTrack(2);
    timeline.AddTrack(std::make_unique<CKvTrack>(EKvClipKind::Sound));
    EXPECT_EQ(timeline.FindTopVisibleTrack(), nullptr);
    grading->SetVisible(false);
    EXPECT_EQ(timeline.FindTopVisibleTrack(), panScan);
    panScan->SetVisible(false);
    EXPECT_EQ(timeline.FindTopVisibleTrack(), nullptr);  // the shot track is next, and it is no pan and scan
}

TEST_F(TimelineTest, NearestClipStartsSkipTheFrameItselfAndPreferTheLowerTrack) {
    CKvTimeline timeline(24);
    timeline.AddTrack(TestTrack(EKvClipKind::Operator, {{0, 10}, {20, 30}}));
    timeline.AddTrack(TestTrack(EKvClipKind::Operator, {{10, 20}, {20, 25}}));
    CKvClip* lowAt20 = timeline.GetTrack(0)->GetClip(1);
    CKvClip* highAt10 = timeline.GetTrack(1)->GetClip(0);
    EXPECT_EQ(timeline.FindNextClipStart(0), highAt10);
    EXPECT_EQ(timeline.FindNextClipStart(10), lowAt20);  // never the clip at 10 itself; a tie goes to the lower track
    EXPECT_EQ(timeline.FindNextClipStart(20), nullptr);
    EXPECT_EQ(timeline.FindPreviousClipStart(20), highAt10);
    EXPECT_EQ(timeline.FindPreviousClipStart(21), lowAt20);
    EXPECT_EQ(timeline.FindPreviousClipStart(0), nullptr);
}

TEST_F(TimelineTest, AFormatsWhiteBalanceBringsANeutralColourSpaceGradingWithIt) {
    CKvTimeline timeline(24);
    std::array<double, 4>* gains = timeline.GetBayerWhiteBalance("DPX");
    EXPECT_EQ(*gains, (std::array<double, 4>{1.0, 1.0, 1.0, 1.0}));
    EXPECT_TRUE(KvIsDefaultWhiteBalance(*gains));
    const CKvGrading* grading = timeline.FindColorSpaceGrading("dpx");  // keys ignore case
    ASSERT_NE(grading, nullptr);
    ASSERT_EQ(grading->GetLayerCount(), 1u);
    EXPECT_EQ(grading->FindLayer(0)->GetShaderId(), "Korvex.ColorSpace");
    EXPECT_TRUE(grading->IsNeutral());
    EXPECT_EQ(timeline.GetColorSpaceGrading("Dpx"), grading);
    EXPECT_EQ(timeline.GetFormatCount(), 1u);
    (*gains)[2] = 1.0 + 2e-9;
    EXPECT_FALSE(KvIsDefaultWhiteBalance(*gains));
}

TEST_F(TimelineTest, ACopyWithoutAudioDropsSoundTracksAndSilencesUnsharedShots) {
    CKvTimeline source(24);
    source.SetTask("grade");
    source.SetVersionMode("auto");
    source.SetComment("reel 1");
    source.AddTrack(TestTrack(EKvClipKind::Shot, {{0, 10}}));
    auto sounds = std::make_unique<CKvTrack>(EKvClipKind::Sound);
    sounds->InsertClip(0, Sound(MakeRef<TestSound>("/s.wav", 48000), 0, 24));
    source.AddTrack(std::move(sounds));
    *source.GetBayerWhiteBalance("ARRIRAW") = {0.9, 1.0, 1.0, 1.1};

    const auto copy = CKvTimeline::CopyConstruct(source, false, false, 0);
    ASSERT_EQ(copy->GetTrackCount(), 1);
    EXPECT_EQ(copy->GetTrack(0)->GetKind(), EKvClipKind::Shot);
    EXPECT_FALSE(copy->GetTrack(0)->IsAudible());
    EXPECT_EQ(copy->GetTrack(0)->GetTimeline(), copy.get());
    EXPECT_TRUE(copy->GetTask().IsEmpty());
    EXPECT_TRUE(copy->GetVersionMode().IsEmpty());
    EXPECT_EQ(copy->GetComment(), "reel 1");
    ASSERT_EQ(copy->GetPlayheadCount(), 1);
    EXPECT_EQ(static_cast<CKvStoredPlayhead*>(copy->GetPlayhead(0))->GetTimeline(), copy.get());
    ASSERT_NE(copy->FindBayerWhiteBalance("arriraw"), nullptr);
    EXPECT_EQ((*copy->FindBayerWhiteBalance("arriraw"))[3], 1.1);
    EXPECT_NE(copy->FindColorSpaceGrading("ARRIRAW"), source.FindColorSpaceGrading("ARRIRAW"));

    const auto shared = CKvTimeline::CopyConstruct(source, true, true, 0);
    ASSERT_EQ(shared->GetTrackCount(), 2);
    EXPECT_TRUE(shared->GetTrack(0)->IsAudible());
    EXPECT_EQ(shared->FindColorSpaceGrading("ARRIRAW"), source.FindColorSpaceGrading("ARRIRAW"));
}

TEST_F(TimelineTest, EveryStructuralChangeTellsThePlayheads) {
    CKvTimeline timeline(24);
    const auto* playhead = static_cast<const CKvStoredPlayhead*>(timeline.GetPlayhead(0));
    std::uint32_t seen = playhead->GetInvalidations();
    const auto changed = [&] {
        const bool was = playhead->GetInvalidations() > seen;
        seen = playhead->GetInvalidations();
        return was;
    };
    timeline.AddTrack(TestTrack(EKvClipKind::Shot, {{0, 10}}));
    EXPECT_TRUE(changed());
    timeline.GetTrack(0)->GetClip(0)->MoveTo(5);
    EXPECT_TRUE(changed());
    CKvRef<CKvGrading> from = MakeRef<CKvGrading>(), to = MakeRef<CKvGrading>();
    timeline.SetGradingReplacement(from.Get(), to.Get());
    EXPECT_TRUE(changed());
    EXPECT_EQ(timeline.GetGradingReplacement(from.Get()), to.Get());
    EXPECT_EQ(timeline.GetGradingReplacement(to.Get()), nullptr);
    timeline.SetGradingReplacement(nullptr, nullptr);
    EXPECT_EQ(timeline.GetGradingReplacement(nullptr), nullptr);
}

TEST_F(TimelineTest, AudioPrefetchAsksForTheBlocksAheadBeforeThoseBehind) {
    // A clip at frame 24 of a 24 fps timeline: its sample 0 plays at 1 s. At frame 48 (2 s) the current sample is
    // 48000; a window of 12 frames ahead and 6 behind runs from 1.75 s to 2.5 s: samples 36000 to 72000.
    CKvTimeline timeline(24);
    auto file = MakeRef<TestSound>("/s.wav", 48000 * 10);
    auto sounds = std::make_unique<CKvTrack>(EKvClipKind::Sound);
    sounds->InsertClip(24, Sound(file, 24, 240));
    timeline.AddTrack(std::move(sounds));
    timeline.PrefetchAudio(48, true, 12, 6);
    ASSERT_EQ(file->prefetched.size(), 36u);  // blocks 36 to 71: their middles lie below sample 72000
    EXPECT_EQ(file->prefetched.front(), (std::pair<std::int64_t, std::int64_t>{36, 24000 + 11500}));
    EXPECT_EQ(file->prefetched[12], (std::pair<std::int64_t, std::int64_t>{48, 500}));
    EXPECT_EQ(file->prefetched.back(), (std::pair<std::int64_t, std::int64_t>{71, 23500}));

    file->prefetched.clear();
    timeline.PrefetchAudio(48, false, 12, 6);  // backwards: from 1.5 s to 2.25 s, the span 24000 behind
    ASSERT_EQ(file->prefetched.size(), 36u);
    EXPECT_EQ(file->prefetched.front(), (std::pair<std::int64_t, std::int64_t>{24, 23500}));
    EXPECT_EQ(file->prefetched.back(), (std::pair<std::int64_t, std::int64_t>{59, 24000 + 11500}));

    file->prefetched.clear();
    timeline.GetTrack(0)->SetAudible(false);
    timeline.PrefetchAudio(48, true, 12, 6);
    EXPECT_TRUE(file->prefetched.empty());
    EXPECT_FALSE(timeline.HasAudibleAudio());
    timeline.GetTrack(0)->SetAudible(true);
    EXPECT_TRUE(timeline.HasAudibleAudio());
}

TEST_F(TimelineTest, AudioPrefetchOfAShotAtAnotherRateAsksForTheBlocksTheMixWillRead) {
    // A movie on a 25 fps timeline whose base rate changes to 24 plays frame for frame, its frames counted at 24, as
    // the mix reads it: timeline frame 15000 shows the movie's frame 15000, whose sound lies at 625 s, sample
    // 30,000,000 of 48 kHz. The window of 12 frames ahead and 6 behind covers the movie's frames 14994 to 15012:
    // samples 29,988,000 to 30,024,000.
    struct SOpener : IKvShotSoundOpener {
        CKvRef<IKvSoundFile> OpenShotSound(CKvAsset&) override { return sound; }
        CKvRef<TestSound> sound = MakeRef<TestSound>("/m.mov", std::int64_t{48000} * 700);
    } opener;
    KvSetShotSoundOpener(&opener);
    auto asset = MakeRef<CKvAsset>(CKvString("/m.mov"), EAssetKind::VideoFile);
    asset->SetLength(20000);
    CKvTimeline timeline(25);
    auto shots = std::make_unique<CKvTrack>(EKvClipKind::Shot);
    auto shot = std::make_unique<CKvShotClip>(0, 25.0, MakeRef<CKvTimelineReel>("/m.mov", asset), 0, 20000, -1);
    shot->SetFrameRate(24);
    ASSERT_EQ(shot->GetSourceFrameRate(), 24);
    ASSERT_NE(shots->InsertClip(0, std::move(shot)), nullptr);
    timeline.AddTrack(std::move(shots));
    timeline.PrefetchAudio(15000, true, 12, 6);
    KvSetShotSoundOpener(nullptr);
    const auto& asked = opener.sound->prefetched;
    ASSERT_EQ(asked.size(), 36u);
    EXPECT_EQ(asked.front().first, 29988);
    EXPECT_EQ(asked.back().first, 30023);
    const auto urgent =
        std::min_element(asked.begin(), asked.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    EXPECT_EQ(urgent->first, 30000);
}

TEST_F(TimelineTest, TheTimelinesSoundIsTheMixOfItsAudibleSoundTracks) {
    // One second of a 0.25 level from 1 s on, and a louder clip on a muted track over the same time.
    CKvTimeline timeline(24);
    auto quiet = MakeRef<TestSound>("/q.wav", 48000), loud = MakeRef<TestSound>("/l.wav", 48000);
    loud->level = 0.75f;
    auto heard = std::make_unique<CKvTrack>(EKvClipKind::Sound);
    heard->InsertClip(24, Sound(quiet, 24, 24));
    auto muted = std::make_unique<CKvTrack>(EKvClipKind::Sound);
    muted->InsertClip(24, Sound(loud, 24, 24));
    muted->SetAudible(false);
    timeline.AddTrack(std::move(heard));
    timeline.AddTrack(std::move(muted));

    std::vector<std::int16_t> samples(2 * 480, -1);
    CKvAudioBuffer buffer;
    buffer.frameCount = 480;  // 10 ms
    buffer.channelData = {samples.data()};
    IKvAudioSource& source = timeline;
    source.RenderAudio(buffer, 1.5, 1.0, true);
    for (std::int16_t sample : samples) ASSERT_EQ(sample, 8192);  // 0.25 of 32767, rounded
    source.RenderAudio(buffer, 0.5, 1.0, true);                   // before the clip: silence
    for (std::int16_t sample : samples) ASSERT_EQ(sample, 0);
}

// When the base rate changes under a timeline, the composition hands the new rate to every clip: a clip's position
// is then counted at the new rate, and its sound plays in real time from the place its frames now show, as it does
// once the file is saved at the new rate and opened again. A sound file has no frame rate of its own; a shot's
// media takes the new rate for its frames.
TEST_F(TimelineTest, SoundAndShotsPlayInRealTimeAfterTheRateChanges) {
    struct SRamp : TestSound {
        using TestSound::TestSound;
        std::shared_ptr<const SKvAudioBlock> RequestBlock(std::int64_t index) override {
            auto block = std::make_shared<SKvAudioBlock>(SKvAudioBlock{2, 1000, std::vector<float>(2 * 1000)});
            for (std::uint32_t c = 0; c < 2; ++c)
                for (std::uint32_t i = 0; i < 1000; ++i) block->samples[c * 1000 + i] = float(index * 1000 + i) * 1e-6f;
            return block;
        }
    };
    struct SOpener : IKvShotSoundOpener {
        CKvRef<IKvSoundFile> OpenShotSound(CKvAsset&) override { return sound; }
        CKvRef<SRamp> sound = MakeRef<SRamp>("/m.mov", 48000 * 10);
    } opener;
    KvSetShotSoundOpener(&opener);
    auto asset = MakeRef<CKvAsset>(CKvString("/m.mov"), EAssetKind::VideoFile);
    asset->SetLength(240);
    const struct {
        const char* name;
        EKvClipKind kind;
        std::function<std::unique_ptr<CKvClip>()> make;
    } cases[] = {
        {"sound", EKvClipKind::Sound, [] { return Sound(MakeRef<SRamp>("/r.wav", 48000 * 10), 24, 200); }},
        {"shot", EKvClipKind::Shot,
         [&] { return std::make_unique<CKvShotClip>(0, 24.0, MakeRef<CKvTimelineReel>("/m.mov", asset), 0, 200, -1); }},
    };
    for (const auto& c : cases) {
        CKvTimeline timeline(24);
        auto track = std::make_unique<CKvTrack>(c.kind);
        CKvClip* clip = track->InsertClip(24, c.make());
        timeline.AddTrack(std::move(track));
        clip->SetFrameRate(25);
        // At 2 s the clip that starts on frame 24 (0.96 s) has played 1.04 s: sample 49920, then one a frame.
        CKvAudioBuffer buffer;
        buffer.layout = CKvAudioBuffer::kPlanar;
        buffer.bitsPerSample = 32;
        buffer.frameCount = 480;
        std::vector<std::int32_t> left(480), right(480);
        buffer.channelData = {left.data(), right.data()};
        timeline.RenderAudio(buffer, 2.0, 1.0, true);
        for (std::uint32_t m = 0; m < 480; m += 53)
            EXPECT_NEAR(left[m] / 2147483647.0, (49920 + m) * 1e-6, 1e-7) << c.name << " " << m;
    }
    KvSetShotSoundOpener(nullptr);
}
