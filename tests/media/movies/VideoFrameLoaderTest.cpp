#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "imaging/ImageBuffer.h"
#include "imaging/PixelFormat.h"
#include "media/cache/FrameCache.h"
#include "media/movies/FileUsage.h"
#include "media/movies/MovieTestSupport.h"
#include "media/movies/VideoFrameLoader.h"

using movietest::SyncLoad;

namespace {

/// A movie of three frames that reads each one on the calling thread, taking a while about it.
class SlowDirectLoader : public CKvVideoFrameLoader {
public:
    static constexpr int kReadMs = 40;

    explicit SlowDirectLoader(int readMs = kReadMs) : m_readMs(readMs) {}

    [[nodiscard]] bool CanStartTicket(const CKvFrameCacheEntry& /*entry*/) const override { return true; }

protected:
    [[nodiscard]] bool OpenFile(const CKvString& /*path*/, const CKvRenderQuality* /*quality*/) override {
        SetFrameInfo(3, 25.0);
        return true;
    }
    [[nodiscard]] std::unique_ptr<CKvFrameBuffer> ReadFrameDirect(CKvFrameCacheEntry& /*entry*/,
                                                                  const CKvRenderQuality& /*quality*/,
                                                                  const CKvMovieFrameRequest& /*request*/,
                                                                  CKvString& /*error*/) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(m_readMs));
        return CKvImageBuffer::Create(
            4, 2, CKvPixelFormat(EPixelLayout::Rgb, EPixelPrecision::Bits8, EChannelOrder::Rgb, false, true));
    }

private:
    const int m_readMs;
};

/// Counts its closing, which the cache does on its worker.
class CountedLoader final : public SlowDirectLoader {
public:
    explicit CountedLoader(std::atomic<int>& closes) : SlowDirectLoader(0), m_closes(closes) {}
    ~CountedLoader() override { ++m_closes; }

private:
    std::atomic<int>& m_closes;
};

double TicketLoadMs(const SyncLoad& load) {
    const auto property = load.entry.GetFrame()->GetMetadata().Find(CKvString("Internal.Timing.TicketLoad"));
    return property ? property->GetDouble(-1.0) : -1.0;
}

}  // namespace

TEST(VideoFrameLoader, AFrameReadAtOnceCarriesItsReadTimeAsTheLoadTime) {
    auto loader = MakeRef<SlowDirectLoader>();
    ASSERT_TRUE(loader->Open(CKvString("/shots/slow.mov"), nullptr));

    SyncLoad load(*loader, CKvString("Video::/shots/slow.mov::2"));
    ASSERT_NE(load.Image(), nullptr);
    // The read happened before the ticket existed; the ticket's own read stage only hands the frame over.
    EXPECT_GE(TicketLoadMs(load), SlowDirectLoader::kReadMs);
    EXPECT_EQ(load.Property("Src.FrameNumber"), "2");

    SyncLoad past(*loader, CKvString("Video::/shots/slow.mov::3"));
    EXPECT_EQ(past.entry.GetError(), "Frame index out of range");
    EXPECT_FALSE(past.entry.GetFrame()->GetMetadata().Contains(CKvString("Internal.Timing.TicketLoad")));
}

// The cache keeps a movie's loader open while a clip view shows the file, and closes it at an idle round once half
// a second has passed since its last frame; the next frame then opens the file again.
TEST(VideoFrameLoader, TheCacheClosesAnIdleMovieUnlessAClipViewShowsIt) {
    std::atomic<int> opens{0}, closes{0};
    CKvFrameCache::SetMovieLoaderFactory([&](const CKvString& path, const CKvRenderQuality& quality) {
        ++opens;
        auto loader = MakeRef<CountedLoader>(closes);
        return loader->Open(path, &quality) ? CKvRef<CKvFrameLoader>(loader) : CKvRef<CKvFrameLoader>();
    });
    const CKvString path("/shots/shown.mov");
    CKvFrameCache cache(false, 0, 0);
    const auto show = [&](int frame) {
        const CKvString key = "Video::" + path + "::" + CKvString::FromInt(frame);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            bool noPicture = false;
            CKvString error;
            if (cache.Lock(key, kNoCachePosition, noPicture, error, nullptr) != nullptr) break;
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << key.GetText();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        (void)cache.Unlock(key);
    };

    // The view shows the file before its first frame comes, however long a loaded machine takes over that frame.
    CKvFileUsage::Increment(path);
    show(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    show(1);
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(closes, 0);
    CKvFileUsage::Decrement(path);
    // The worker's idle round closes it, at its own pace on a loaded machine.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (closes == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(closes, 1);
    show(2);
    EXPECT_EQ(opens, 2);
    CKvFrameCache::SetMovieLoaderFactory(nullptr);
}
