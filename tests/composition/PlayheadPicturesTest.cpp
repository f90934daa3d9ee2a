#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "composition/CompositionSnapshot.h"
#include "composition/PlayheadTestSupport.h"
#include "formats/DpxFormat.h"
#include "formats/StillImage.h"
#include "grading/KeyframedGrading.h"
#include "media/cache/FrameCache.h"
#include "support/TempFolder.h"
#include "timeline/TimelineFixtures.h"
#include "timeline/clips/GradingClip.h"
#include "timeline/clips/MaskClip.h"
#include "timeline/clips/OperatorClip.h"
#include "timeline/clips/ShotClip.h"

using namespace playheadtest;

namespace {

// Full scale of a 10-bit sample.
constexpr std::uint16_t kFull = 1023;

void WriteDpx(const std::string& path, std::uint16_t red, std::uint16_t green, std::uint16_t blue) {
    CKvStillImage image;
    ASSERT_TRUE(image.Allocate(8, 4, 3, 10));
    for (std::uint32_t y = 0; y < 4; ++y) {
        std::uint16_t* sample = image.Row(y);
        for (std::uint32_t x = 0; x < 8; ++x, sample += 3) sample[0] = red, sample[1] = green, sample[2] = blue;
    }
    CKvString error;
    ASSERT_TRUE(CKvDpxFormat().WriteFile(CKvString(path.c_str()), image, nullptr, error)) << error.GetText();
}

std::string FrameFile(const TempFolder& folder, const char* stem, int frame) {
    char name[32];
    std::snprintf(name, sizeof(name), "%s.%04d.dpx", stem, frame);
    return folder.File(name);
}

std::string FrameKey(const TempFolder& folder, const char* stem, int frame) {
    return FrameFile(folder, stem, frame) + "::RGBOnly";
}

struct Rgb {
    float red, green, blue;
};

Rgb FirstPixel(const CKvFrameBuffer* picture) {
    float rgba[4] = {};
    if (const auto* image = dynamic_cast<const CKvImageBuffer*>(picture)) image->ReadPixelRgbaF(0, 0, rgba);
    return {rgba[0], rgba[1], rgba[2]};
}

// Asks for the frame on every tick, as the player does, sleeping on the cache's load signal in between; true
// once the set-up is complete.
bool RequestUntilReady(CKvPlayhead& playhead, CKvFrameCache& cache) {
    for (int tick = 0; tick < 600; ++tick) {
        // A round starts before its requests: requests behind the position are served only in their own round.
        cache.NextRound();
        const std::uint64_t seen = cache.GetLoadCount();
        bool ready = false;
        (void)playhead.RequestFrame(cache, {}, ready);
        if (ready) return true;
        cache.WaitForLoad(seen, std::chrono::milliseconds(100));
    }
    return false;
}

// A timeline whose one shot plays a sequence of `frames` DPX files of one colour, written into the folder, with
// the player's playhead.
struct SequenceShot {
    SequenceShot(const TempFolder& folder, const char* stem, std::int32_t frames, std::uint16_t red,
                 std::uint16_t green, std::uint16_t blue)
        : timeline(NewTimeline()), playhead(PlayheadOf(*timeline)) {
        for (int frame = 0; frame < frames; ++frame) WriteDpx(FrameFile(folder, stem, frame), red, green, blue);
        playhead.SetPlayer(&player);
        CKvTimelineReel* reel =
            timeline->GetReelTable()->OpenMovie(CKvString(FrameFile(folder, stem, 0).c_str()), true);
        ok = reel != nullptr;
        if (ok)
            AddTrack(*timeline, EKvClipKind::Shot)
                .InsertClip(0, std::make_unique<CKvShotClip>(0, 24.0, CKvRef<CKvTimelineReel>::Retain(reel), 0, frames,
                                                             frames));
    }
    FakePlayer player;
    std::unique_ptr<CKvTimeline> timeline;
    CKvPlayhead& playhead;
    bool ok = false;
};

}  // namespace

// Two DPX sequences, red A (frames 0-9) and green B (timeline 6-15), dissolve over frames 6-9 under a grading
// track and, from frame 12, a mask track. The cache loads the real files.
TEST(PlayheadPictures, ShowsTheFilesOfEachFrameWithDissolveGradingAndMask) {
    TempFolder folder;
    for (int frame = 0; frame < 10; ++frame) {
        WriteDpx(FrameFile(folder, "A", frame), kFull, 0, 0);
        WriteDpx(FrameFile(folder, "B", frame), 0, kFull, 0);
    }
    // The cache outlives the timeline: its playheads unlock their pictures when they go.
    CKvFrameCache cache(false, 0, 0);
    auto timeline = NewTimeline();
    CKvPlayhead& playhead = PlayheadOf(*timeline);
    FakePlayer player;
    playhead.SetPlayer(&player);
    CKvReelTable& reels = *timeline->GetReelTable();
    CKvTimelineReel* a = reels.OpenMovie(CKvString(FrameFile(folder, "A", 0).c_str()), true);
    CKvTimelineReel* b = reels.OpenMovie(CKvString(FrameFile(folder, "B", 0).c_str()), true);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    const auto grading = VisibleGrading();
    const auto mask = MakeRef<CKvMask>();
    AddTrack(*timeline, EKvClipKind::Shot)
        .InsertClip(0, std::make_unique<CKvShotClip>(0, 24.0, CKvRef<CKvTimelineReel>::Retain(a), 0, 10, 10));
    AddTrack(*timeline, EKvClipKind::Operator)
        .InsertClip(6, std::make_unique<CKvOperatorClip>(6, 4, CKvOperatorClip::Fade, CKvOperatorClip::LinearUp,
                                                         CKvOperatorClip::Fade, CKvOperatorClip::ConstantUp));
    AddTrack(*timeline, EKvClipKind::Shot)
        .InsertClip(6, std::make_unique<CKvShotClip>(6, 24.0, CKvRef<CKvTimelineReel>::Retain(b), 0, 10, 10));
    AddTrack(*timeline, EKvClipKind::Grading)
        .InsertClip(0, std::make_unique<CKvGradingClip>(0, 16, MakeRef<CKvKeyframedGrading>(grading), nullptr));
    AddTrack(*timeline, EKvClipKind::Mask).InsertClip(12, std::make_unique<CKvMaskClip>(12, 4, mask));

    const std::string g = grading->GetOpName().GetText();
    const std::string m = mask->GetOpName().GetText();
    // Without a display the keys ask for RGB.
    const std::string a2 = FrameKey(folder, "A", 2), a8 = FrameKey(folder, "A", 8);
    const std::string b2 = FrameKey(folder, "B", 2), b7 = FrameKey(folder, "B", 7);
    const struct {
        std::int32_t frame;
        std::string text;
        std::vector<std::pair<std::string, Rgb>> pictures;
    } cases[] = {
        {2, a2 + "|?|*fade 0.0|" + g, {{a2, {1, 0, 0}}}},
        {8, a8 + "|" + b2 + "|*fade! 0.625|" + g, {{a8, {1, 0, 0}}, {b2, {0, 1, 0}}}},
        {13, "?|" + b7 + "|*fade 1.0|" + g + "|" + m, {{b7, {0, 1, 0}}}},
    };
    for (const auto& c : cases) {
        player.frame = c.frame;
        ASSERT_TRUE(RequestUntilReady(playhead, cache)) << c.frame;
        playhead.Prepare();
        EXPECT_EQ(playhead.GetCompositionString(false, 0, true).GetText(), c.text) << c.frame;
        EXPECT_FALSE(playhead.HasFailedInputs());
        EXPECT_FALSE(playhead.HasErrorFrames());
        for (const auto& [key, colour] : c.pictures) {
            const CKvFrameBuffer* picture = playhead.GetInputImage(CKvString(key.c_str()));
            ASSERT_NE(picture, nullptr) << key;
            const Rgb pixel = FirstPixel(picture);
            EXPECT_NEAR(pixel.red, colour.red, 1e-3) << key;
            EXPECT_NEAR(pixel.green, colour.green, 1e-3) << key;
            EXPECT_NEAR(pixel.blue, colour.blue, 1e-3) << key;
            EXPECT_EQ(picture->GetMetadata().GetInt("TimeLine.Position"), c.frame) << key;
        }
    }

    // A snapshot with the cache waits for its pictures and keeps them after the playhead moved on.
    std::unique_ptr<CKvCompositionSnapshot> snapshot = playhead.TakeSnapshot(true);
    snapshot->Prepare();
    EXPECT_TRUE(snapshot->GetPendingNames().empty());
    player.frame = 2;
    ASSERT_TRUE(RequestUntilReady(playhead, cache));
    playhead.Prepare();
    const Rgb pixel = FirstPixel(snapshot->GetInputImage(CKvString(b7.c_str())));
    EXPECT_NEAR(pixel.green, 1.0f, 1e-3);
    EXPECT_EQ(snapshot->GetInputImage(CKvString(a2.c_str())), nullptr);
}

// With the YUV real-time mode on, the playhead asks for "::AnyCS" keys; a render's snapshot asks for the RGB
// variant of each. Every variant holds the file's own pixels.
TEST(PlayheadPictures, DecoratedKeysLoadTheFilesPixelsAndARendersSnapshotAsksForRgb) {
    const YuvRealtimeScope on(EKvYuvRealtimeMode::On);
    TempFolder folder;
    CKvFrameCache cache(false, 0, 0);
    SequenceShot shot(folder, "D", 4, 300, 512, kFull);
    ASSERT_TRUE(shot.ok);
    CKvPlayhead& playhead = shot.playhead;
    shot.player.frame = 2;
    ASSERT_TRUE(RequestUntilReady(playhead, cache));
    playhead.Prepare();
    const std::string file = FrameFile(folder, "D", 2);
    const CKvString any((file + "::AnyCS").c_str()), rgb((file + "::RGBOnly").c_str());
    EXPECT_EQ(playhead.GetCompositionString(false, 0, true), any);

    std::unique_ptr<CKvCompositionSnapshot> snapshot = playhead.TakeSnapshot(false);
    EXPECT_EQ(snapshot->GetCompositionString(false, 0, true), rgb);
    snapshot->Prepare();
    EXPECT_TRUE(snapshot->GetPendingNames().empty());
    EXPECT_EQ(snapshot->GetInputImage(any), nullptr);
    EXPECT_TRUE(playhead.TakeSnapshot(true)->GetCompositionString(false, 0, true) == any);

    bool noPicture = false;
    CKvString error;
    CKvFrameCacheEntry* plain = nullptr;
    for (int tries = 0; tries < 100 && plain == nullptr && error.IsEmpty(); ++tries) {
        const std::uint64_t seen = cache.GetLoadCount();
        plain = cache.Lock(CKvString(file.c_str()), 2, noPicture, error, nullptr);
        if (plain == nullptr) cache.WaitForLoad(seen, std::chrono::milliseconds(100));
    }
    ASSERT_NE(plain, nullptr) << error.GetText();
    const auto* expected = dynamic_cast<const CKvImageBuffer*>(plain->GetFrame());
    ASSERT_NE(expected, nullptr);
    EXPECT_NEAR(FirstPixel(expected).red, 300.0f / kFull, 1e-3);
    for (const CKvFrameBuffer* picture : {playhead.GetInputImage(any), snapshot->GetInputImage(rgb)}) {
        const auto* image = dynamic_cast<const CKvImageBuffer*>(picture);
        ASSERT_NE(image, nullptr);
        EXPECT_NE(image, expected);  // each key is an entry of its own
        ASSERT_EQ(image->GetWidth(), expected->GetWidth());
        ASSERT_EQ(image->GetHeight(), expected->GetHeight());
        for (std::uint32_t y = 0; y < image->GetHeight(); ++y)
            for (std::uint32_t x = 0; x < image->GetWidth(); ++x) {
                float got[4], want[4];
                image->ReadPixelRgbaF(x, y, got);
                expected->ReadPixelRgbaF(x, y, want);
                for (int c = 0; c < 4; ++c) ASSERT_EQ(got[c], want[c]) << x << "," << y << " " << c;
            }
    }
    (void)cache.Unlock(CKvString(file.c_str()));
}

// A picture already cached under one name of its timeline shows the name that its timeline has when it is shown
// again: an undo of a rename installs the timeline with its old name, and the frames on screen must follow it.
TEST(PlayheadPictures, APictureShownAgainCarriesItsTimelinesNameOfNow) {
    TempFolder folder;
    CKvFrameCache cache(false, 0, 0);
    const CKvString key("TimeLine.Name");
    const char* const names[] = {"Grade", "Reel 1"};
    std::string seen[2];
    for (int i = 0; i < 2; ++i) {
        SequenceShot shot(folder, "N", 2, kFull, kFull, kFull);
        ASSERT_TRUE(shot.ok);
        shot.timeline->SetTitle(CKvString(names[i]));
        ASSERT_TRUE(RequestUntilReady(shot.playhead, cache)) << names[i];
        shot.playhead.Prepare();
        const CKvFrameBuffer* picture = shot.playhead.GetInputImage(CKvString(FrameKey(folder, "N", 0).c_str()));
        ASSERT_NE(picture, nullptr) << names[i];
        seen[i] = picture->GetMetadata().GetString(key).GetText();
    }
    EXPECT_EQ(seen[0], "Grade");
    EXPECT_EQ(seen[1], "Reel 1");
}

// The read-ahead keeps the frames around the position coming after every seek: once the window's frames are
// loaded the cache has nothing left to fetch for it, and the pending count of a request falls to zero.
TEST(PlayheadPictures, ReadAheadKeepsTheWindowFullAfterASeek) {
    TempFolder folder;
    CKvFrameCache cache(false, 0, 0);
    SequenceShot shot(folder, "C", 120, 0, 0, kFull);
    ASSERT_TRUE(shot.ok);
    CKvPlayhead& playhead = shot.playhead;
    FakePlayer& player = shot.player;

    for (const std::int32_t seekTo : {10, 80, 40}) {
        player.frame = seekTo;
        playhead.Invalidate();  // the player's seek
        ASSERT_TRUE(RequestUntilReady(playhead, cache)) << seekTo;
        playhead.Prepare();
        const auto& after = playhead.GetReadAhead().GetAfter();
        const auto& before = playhead.GetReadAhead().GetBefore();
        EXPECT_EQ(after.size(), std::min<std::size_t>(playhead.GetReadAheadFrames() - 1, 119 - seekTo)) << seekTo;
        EXPECT_EQ(before.size(), 10u) << seekTo;
        // Every request of the window gets loaded: the count of pending ones reaches zero.
        std::int32_t pending = -1;
        for (int tick = 0; tick < 600 && pending != 0; ++tick) {
            cache.NextRound();
            const std::uint64_t seen = cache.GetLoadCount();
            playhead.Invalidate();  // staying put: the next request renews the window
            bool ready = false;
            (void)playhead.RequestFrame(cache, {}, ready, &pending);
            if (pending != 0) cache.WaitForLoad(seen, std::chrono::milliseconds(100));
        }
        EXPECT_EQ(pending, 0) << seekTo;
        for (const CKvPrefetchRequest& request : after)
            EXPECT_TRUE(cache.Request(request.key, request.distance, kNoCachePosition, nullptr)) << request.frame;
    }
}
