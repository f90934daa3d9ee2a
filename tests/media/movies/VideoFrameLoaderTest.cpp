#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "imaging/ImageBuffer.h"
#include "imaging/PixelFormat.h"
#include "media/movies/MovieTestSupport.h"
#include "media/movies/VideoFrameLoader.h"

using movietest::SyncLoad;

namespace {

/// A movie of three frames that reads each one on the calling thread, taking a while about it.
class SlowDirectLoader : public CKvVideoFrameLoader {
public:
    static constexpr int kReadMs = 40;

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
        std::this_thread::sleep_for(std::chrono::milliseconds(kReadMs));
        return CKvImageBuffer::Create(
            4, 2, CKvPixelFormat(EPixelLayout::Rgb, EPixelPrecision::Bits8, EChannelOrder::Rgb, false, true));
    }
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
