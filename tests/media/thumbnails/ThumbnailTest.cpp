#include <gtest/gtest.h>

#include <chrono>

#include "media/cache/FrameCacheEntry.h"
#include "media/cache/IFrameCache.h"
#include "media/reels/Reel.h"
#include "media/thumbnails/Thumbnail.h"

namespace {

// A cache whose frames never arrive: a hung network mount, as the thumbnail sees it.
class CHungCache : public IKvFrameCache {
public:
    bool Request(const CKvString&, std::int32_t, std::int32_t, const CKvMetadata*) override { return false; }
    CKvFrameCacheEntry* Lock(const CKvString& key, std::int32_t, bool&, CKvString&, const CKvMetadata*) override {
        lastKey = key;
        ++locks;
        return nullptr;
    }
    CKvFrameCacheEntry* LockIfReady(const CKvString&) override { return nullptr; }
    CKvFrameCacheEntry* Unlock(const CKvString&) override { return nullptr; }
    bool IsRunning() override { return true; }
    void WaitForLoad(std::uint64_t, std::chrono::milliseconds timeout) override {
        std::this_thread::sleep_for(timeout);
    }
    CKvString lastKey;
    int locks = 0;
};

std::unique_ptr<CKvReel> MakeSequence(std::uint32_t frames) {
    auto reel = std::make_unique<CKvReel>("/shots/a.#.dpx", EMediaKind::NumberedStill);
    for (std::uint32_t i = 0; i < frames; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "/shots/a.%04u.dpx", 1001 + i);
        reel->AddSequence(std::make_unique<CKvReelSequence>(CKvString(name)));
    }
    return reel;
}

}  // namespace

TEST(Thumbnail, ScrubsByTheBarAndSurvivesABarOfOnePixel) {
    auto reel = MakeSequence(11);
    CKvThumbnail thumbnail(reel.get(), false, nullptr, 0);
    thumbnail.ScrubTo(50);  // before any bar was laid out
    EXPECT_EQ(thumbnail.GetCurrentFrame(), 0u);

    const CKvRect bar = thumbnail.LayoutScrubBar({0, 100, 101, 200});
    EXPECT_EQ(bar.bottom - bar.top, 20);  // min(100 / 4, 20)
    // (x - left) / (right - left - 1) × 10, rounded: 0..100 over 11 frames.
    const struct {
        std::int32_t x;
        std::uint32_t frame;
    } cases[] = {{-1, 0}, {0, 0}, {4, 0}, {5, 1}, {50, 5}, {99, 10}, {100, 10}, {101, 10}, {102, 10}};
    for (const auto& [x, frame] : cases) {
        thumbnail.ScrubTo(x);
        EXPECT_EQ(thumbnail.GetCurrentFrame(), frame) << x;
    }
    EXPECT_EQ(thumbnail.GetMarkerLeft(), 98);  // (101 - 3) × 10 / 10

    thumbnail.LayoutScrubBar({7, 0, 8, 60});  // one pixel wide
    thumbnail.ScrubTo(7);
    EXPECT_EQ(thumbnail.GetCurrentFrame(), 0u);
    thumbnail.ScrubTo(8);
    EXPECT_EQ(thumbnail.GetCurrentFrame(), 10u);

    EXPECT_TRUE(thumbnail.LayoutScrubBar({0, 0, 100, 50}).IsEmpty());  // 50 high or less: no bar
    auto single = MakeSequence(1);
    CKvThumbnail still(single.get(), false, nullptr, 0);
    EXPECT_TRUE(still.LayoutScrubBar({0, 0, 100, 100}).IsEmpty());
}

TEST(Thumbnail, StepsWithinTheFramesAndFitsPicturesOfAnyAspect) {
    auto reel = MakeSequence(3);
    CKvThumbnail thumbnail(reel.get(), false, nullptr, 0);
    thumbnail.PreviousFrame();
    EXPECT_EQ(thumbnail.GetCurrentFrame(), 0u);
    EXPECT_TRUE(thumbnail.IsDirty());
    thumbnail.SetFrame(99);
    EXPECT_EQ(thumbnail.GetCurrentFrame(), 2u);
    thumbnail.NextFrame();
    EXPECT_EQ(thumbnail.GetCurrentFrame(), 2u);
    EXPECT_EQ(thumbnail.GetCurrentFrameFilePath(), "/shots/a.1003.dpx");
    EXPECT_EQ(thumbnail.GetFrameKey(128, 96), "/shots/a.1003.dpx::RGBOnly::{1[fit W128 H96]}");

    const CKvRect box{10, 10, 110, 70};
    const CKvRect fitted = CKvThumbnail::FitInto(2048, 1080, box);  // 100 × 52.7 centred
    EXPECT_EQ(fitted.left, 10);
    EXPECT_EQ(fitted.right, 110);
    EXPECT_EQ(fitted.Height(), 53);
    EXPECT_TRUE(CKvThumbnail::FitInto(0, 1080, box).IsEmpty());  // a stored aspect of 0
    EXPECT_TRUE(CKvThumbnail::FitInto(2048, 0, box).IsEmpty());
}

TEST(Thumbnail, AFrameThatNeverArrivesEndsTheWaitAtItsBoundOrAtAStop) {
    auto reel = MakeSequence(2);
    CKvThumbnail thumbnail(reel.get(), false, nullptr, 0);
    CHungCache cache;
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(thumbnail.Update(false, cache, 128, 96, std::chrono::milliseconds(150), nullptr),
              CKvThumbnail::EUpdate::Pending);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
    EXPECT_TRUE(thumbnail.IsDirty());  // a later pass asks again
    EXPECT_FALSE(thumbnail.HasPicture());

    std::atomic<bool> stop{true};
    started = std::chrono::steady_clock::now();
    EXPECT_EQ(thumbnail.Update(false, cache, 128, 96, std::chrono::hours(1), &stop), CKvThumbnail::EUpdate::Pending);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));

    cache.locks = 0;
    EXPECT_EQ(thumbnail.Update(false, cache, 9, 96, std::chrono::milliseconds(10), nullptr),
              CKvThumbnail::EUpdate::Failed);  // narrower than 10 never fetches
    EXPECT_EQ(cache.locks, 0);
}
