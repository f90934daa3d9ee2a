#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <future>
#include <thread>

#include "core/MemoryManager.h"
#include "imaging/ImageBuffer.h"
#include "media/cache/CacheTestSupport.h"
#include "media/cache/FrameCache.h"
#include "media/cache/FrameCacheWindow.h"
#include "media/cache/PlaceholderFrameCache.h"
#include "media/cache/VideoFileFrameLoader.h"

using cachetest::LockWhenLoaded;
using cachetest::ScratchFolder;

namespace {

/// A folder of small DPX frames whose red channel tells them apart.
class FrameCacheTest : public testing::Test {
protected:
    static std::string Frame(const std::string& folder, const std::string& name, std::uint16_t red) {
        std::filesystem::create_directories(ScratchFolder() + folder);
        const std::string path = ScratchFolder() + folder + "/" + name;
        cachetest::WriteDpx(path, 32, 16, red, 0, 0);
        return path;
    }
    static float Red(const CKvFrameCacheEntry& entry) { return cachetest::FirstPixel(entry).red; }

    CKvFrameCache m_cache{false, 0, 0};
};

/// What the gated loader's pictures are.
enum class EGatedPicture { Rgba, Chroma422, Mosaic };

/// A loader whose read stages wait until the test opens the gate; its 8 by 8 pictures come back at full size.
class GatedLoader : public CKvFrameLoader {
public:
    /// `tickets` (may be null) counts the tickets made.
    explicit GatedLoader(std::shared_future<void> gate, EGatedPicture kind = EGatedPicture::Rgba,
                         std::atomic<int>* tickets = nullptr, std::atomic<int>* reads = nullptr)
        : m_gate(std::move(gate)), m_kind(kind), m_tickets(tickets), m_reads(reads) {}
    std::unique_ptr<CKvFrameLoaderTicket> CreateTicket(CKvFrameCacheEntry& entry,
                                                       std::unique_ptr<CKvRenderQuality> quality) override {
        if (m_tickets != nullptr) ++*m_tickets;
        return std::make_unique<Ticket>(*this, entry, std::move(quality), m_gate, m_kind, m_reads);
    }
    int GetCompression() const override { return 0; }
    bool CanStartTicket(const CKvFrameCacheEntry&) const override { return true; }

private:
    class Ticket : public CKvFrameLoaderTicket {
    public:
        Ticket(CKvFrameLoader& loader, CKvFrameCacheEntry& entry, std::unique_ptr<CKvRenderQuality> quality,
               std::shared_future<void> gate, EGatedPicture kind, std::atomic<int>* reads)
            : CKvFrameLoaderTicket(loader, entry, std::move(quality)),
              m_gate(std::move(gate)),
              m_kind(kind),
              m_reads(reads) {}

    protected:
        bool ReadStage(CKvString&) override {
            if (m_reads != nullptr) ++*m_reads;
            m_gate.wait();
            return true;
        }
        void DecodeStage(CKvString&) override {
            const bool mosaic = m_kind == EGatedPicture::Mosaic;
            auto picture =
                CKvImageBuffer::Create(8, 8,
                                       CKvPixelFormat(mosaic ? EPixelLayout::Intensity : EPixelLayout::Rgba,
                                                      EPixelPrecision::Bits8, EChannelOrder::Bgr, false, true));
            std::memset(picture->GetWritableData(), 128, picture->GetImageBytes());
            picture->Attributes().chromaLayout = m_kind == EGatedPicture::Chroma422 ? 1 : 0;
            picture->Attributes().isBayer = mosaic;
            picture->Attributes().bayerPattern = mosaic ? EBayerPattern::Rggb : EBayerPattern::None;
            SetResult(std::move(picture));
        }

    private:
        std::shared_future<void> m_gate;
        EGatedPicture m_kind;
        std::atomic<int>* m_reads;
    };
    std::shared_future<void> m_gate;
    EGatedPicture m_kind;
    std::atomic<int>* m_tickets;
    std::atomic<int>* m_reads;
};

}  // namespace

TEST(FrameCacheEntry, ImportanceOrder) {
    const struct {
        const char* moreKey;
        std::int32_t morePriority;
        std::uint64_t moreStamp;
        const char* lessKey;
        std::int32_t lessPriority;
        std::uint64_t lessStamp;
    } cases[] = {
        {"a", 0, 3, "b", 5, 3},
        {"a", 5, 3, "b", -1, 3},
        {"a", -1, 3, "b", -3, 3},
        {"a", 9, 4, "b", 0, 3},
        {"v::4::L", 2, 3, "v::4::R", 2, 3},
        {"v::4::L", 2, 3, "v::4::r", 2, 3},
    };
    for (const auto& c : cases) {
        const CKvFrameCacheEntry more(CKvString(c.moreKey), c.morePriority, c.moreStamp, nullptr);
        const CKvFrameCacheEntry less(CKvString(c.lessKey), c.lessPriority, c.lessStamp, nullptr);
        EXPECT_TRUE(more.IsMoreImportant(less)) << c.morePriority << " " << c.lessPriority;
        EXPECT_TRUE(less.IsLessImportant(more));
        EXPECT_EQ(CKvFrameCacheEntry::CompareImportance(more, less), -1);
        EXPECT_EQ(CKvFrameCacheEntry::CompareImportance(less, more), 1);
    }
}

TEST(FrameCacheEntry, PriorityOfTheSameRoundKeepsTheMoreImportant) {
    const struct {
        std::int32_t first, second;
        std::uint64_t secondStamp;
        std::int32_t kept;
    } cases[] = {{5, 2, 1, 2}, {2, 5, 1, 2}, {-3, -1, 1, -1}, {-1, 4, 1, 4}, {0, 7, 2, 7}};
    for (const auto& c : cases) {
        CKvFrameCacheEntry entry(CKvString("k"), c.first, 1, nullptr);
        entry.UpdatePriority(c.second, c.secondStamp);
        EXPECT_EQ(entry.GetPriority(), c.kept) << c.first << " " << c.second;
    }
}

TEST(FrameCacheEntry, ScaleFromAveragesWhatItShrinksAndDevelopsMosaics) {
    const CKvPixelFormat bgra(EPixelLayout::Rgba, EPixelPrecision::Bits8, EChannelOrder::Bgr, false, true);
    CKvScaleSpec quarterWidth, half;
    quarterWidth.SetWidth(25, true);
    quarterWidth.SetHeight(100, true);
    half.SetWidth(50, true);
    half.SetHeight(50, true);

    // Every fourth column lit: each pixel of a quarter-width proxy covers one lit column of four.
    auto stripes = CKvImageBuffer::Create(16, 2, bgra);
    for (std::uint32_t y = 0; y < 2; ++y)
        for (std::uint32_t x = 0; x < 16; ++x) {
            std::uint8_t* pixel = stripes->GetWritableRows()[y] + 4 * x;
            pixel[0] = pixel[1] = pixel[2] = x % 4 == 3 ? 255 : 0;
            pixel[3] = 255;
        }
    CKvFrameCacheEntry proxy("stripes", 0, 0, nullptr);
    proxy.SetFrame(std::move(stripes), CKvString());
    proxy.ScaleFrom(quarterWidth, nullptr);
    const auto* shrunk = dynamic_cast<const CKvImageBuffer*>(proxy.GetFrame());
    ASSERT_NE(shrunk, nullptr);
    ASSERT_EQ(shrunk->GetWidth(), 4u);
    for (std::uint32_t x = 0; x < 4; ++x) {
        float rgba[4];
        shrunk->ReadPixelRgbaF(x, 1, rgba);
        EXPECT_NEAR(rgba[0], 0.25, 1.0 / 255) << x;
    }

    // A raw mosaic is developed before it is scaled; another entry's mosaic stays as it is.
    auto mosaic = CKvImageBuffer::Create(
        8, 8, CKvPixelFormat(EPixelLayout::Intensity, EPixelPrecision::Bits8, EChannelOrder::Bgr, false, true));
    std::memset(mosaic->GetWritableData(), 128, mosaic->GetImageBytes());
    mosaic->Attributes().isBayer = true;
    mosaic->Attributes().bayerPattern = EBayerPattern::Rggb;
    CKvFrameCacheEntry raw("raw", 0, 0, nullptr);
    raw.SetFrame(std::move(mosaic), CKvString());
    CKvFrameCacheEntry thumbnail("thumbnail", 0, 0, nullptr);
    thumbnail.ScaleFrom(half, &raw);
    for (const CKvFrameCacheEntry* entry : {&thumbnail, &raw}) {
        if (entry == &raw) {
            EXPECT_TRUE(raw.GetFrame()->Attributes().isBayer);
            raw.ScaleFrom(half, nullptr);
        }
        const auto* developed = dynamic_cast<const CKvImageBuffer*>(entry->GetFrame());
        ASSERT_NE(developed, nullptr) << entry->GetKey().GetText();
        EXPECT_FALSE(developed->Attributes().isBayer) << entry->GetKey().GetText();
        EXPECT_EQ(developed->GetFormat().GetLayout(), EPixelLayout::Rgba) << entry->GetKey().GetText();
        EXPECT_EQ(developed->GetWidth(), 4u) << entry->GetKey().GetText();
        float rgba[4];
        developed->ReadPixelRgbaF(2, 2, rgba);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(rgba[c], 128 / 255.0, 1e-3) << entry->GetKey().GetText() << " " << c;
    }
    EXPECT_EQ(thumbnail.GetOrigWidth(), raw.GetOrigWidth());
}

// A picture that its decoder delivered reduced carries its full size: a size asked of the whole picture counts
// from that, so that half of a picture read at half size stays as it is rather than halving again, and a picture
// scaled from it to another size still tells the file's size, by which the viewer places it at source resolution.
// So it is when the cache serves a sized request from another entry's picture of the frame, as a load would.
TEST(FrameCacheEntry, ScaleFromCountsTheSizeFromAPicturesFullSize) {
    const CKvPixelFormat rgba(EPixelLayout::Rgba, EPixelPrecision::Bits8, EChannelOrder::Rgb, false, true);
    const struct {
        double percent;
        std::uint32_t width, height;
    } cases[] = {{50, 8, 4}, {25, 4, 2}, {100, 16, 8}};
    for (const bool fromAnother : {false, true}) {
        for (const auto& c : cases) {
            auto reduced = CKvImageBuffer::Create(8, 4, rgba);
            std::memset(reduced->GetWritableData(), 200, reduced->GetImageBytes());
            reduced->Attributes().fullWidth = 16;
            reduced->Attributes().fullHeight = 8;
            CKvFrameCacheEntry entry("reduced", 0, 0, nullptr);
            entry.SetFrame(std::move(reduced), CKvString());
            CKvFrameCacheEntry sized("sized", 0, 0, nullptr);
            CKvScaleSpec size;
            size.SetWidth(c.percent, true);
            size.SetHeight(c.percent, true);
            CKvFrameCacheEntry& target = fromAnother ? sized : entry;
            target.ScaleFrom(size, fromAnother ? &entry : nullptr);
            const auto* scaled = dynamic_cast<const CKvImageBuffer*>(target.GetFrame());
            ASSERT_NE(scaled, nullptr) << c.percent << " " << fromAnother;
            EXPECT_EQ(scaled->GetWidth(), c.width) << c.percent << " " << fromAnother;
            EXPECT_EQ(scaled->GetHeight(), c.height) << c.percent << " " << fromAnother;
            EXPECT_EQ(scaled->Attributes().fullWidth, 16u) << c.percent << " " << fromAnother;
            EXPECT_EQ(scaled->Attributes().fullHeight, 8u) << c.percent << " " << fromAnother;
        }
    }
}

TEST_F(FrameCacheTest, SelectsRequestsOfTheCurrentAndPreviousRound) {
    m_cache.SetHold(true);
    ASSERT_FALSE(m_cache.Request("/old", 3, kNoCachePosition, nullptr));
    for (int i = 0; i < 5; ++i) m_cache.NextRound();
    (void)m_cache.Request("/previous", 3, kNoCachePosition, nullptr);
    (void)m_cache.Request("/negative", -1, kNoCachePosition, nullptr);
    m_cache.NextRound();
    ASSERT_EQ(m_cache.GetStamp(), 6u);
    CKvFrameCacheEntry* next = m_cache.SelectNextRequest();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->GetKey(), "/previous");
    EXPECT_EQ(m_cache.FindEntry("/old", true), nullptr);  // stale: out of the queue and the entries

    CKvFrameCache other(false, 0, 0);
    other.SetHold(true);
    (void)other.Request("/negative", -1, kNoCachePosition, nullptr);
    other.NextRound();
    EXPECT_EQ(other.SelectNextRequest(), nullptr);
}

TEST_F(FrameCacheTest, SequenceWithAGapACorruptFrameAndNamesThatDifferInCase) {
    const std::string f1 = Frame("gap", "Shot.0001.dpx", 100);
    const std::string lower = Frame("gap", "shot.0001.dpx", 900);
    const std::string f2 = Frame("gap", "Shot.0002.dpx", 200);
    const std::string f4 = Frame("gap", "Shot.0004.dpx", 400);
    const std::string f3 = ScratchFolder() + "gap/Shot.0003.dpx";
    const std::string f5 = ScratchFolder() + "gap/Shot.0005.dpx";
    cachetest::WriteBytes(f5, std::string(2048, '\x7f'));

    const struct {
        std::string path;
        float red;
        bool error;
    } frames[] = {
        {f1, 100 / 1023.f, false},   {f2, 200 / 1023.f, false}, {f3, 0, true}, {f4, 400 / 1023.f, false}, {f5, 0, true},
        {lower, 900 / 1023.f, false}};
    // A player asks for the whole run at once and then waits for each frame; missing frames do not stall it.
    for (const auto& frame : frames) (void)m_cache.Request(CKvString(frame.path), 0, kNoCachePosition, nullptr);
    m_cache.NextRound();
    for (const auto& frame : frames) {
        CKvFrameCacheEntry* entry = LockWhenLoaded(m_cache, CKvString(frame.path));
        ASSERT_NE(entry, nullptr) << frame.path;
        ASSERT_NE(entry->GetFrame(), nullptr) << frame.path;
        EXPECT_EQ(entry->GetFrame()->Attributes().isErrorFrame, frame.error) << frame.path;
        if (!frame.error) {
            EXPECT_NEAR(Red(*entry), frame.red, 1.0 / 255) << frame.path;
        }
        if (frame.path == f3) {
            EXPECT_EQ(entry->GetError(), "Error opening file");
        }
        EXPECT_EQ(m_cache.Unlock(CKvString(frame.path)), entry);
    }
    EXPECT_EQ(m_cache.GetLockCount(), 0u);
    EXPECT_EQ(m_cache.GetFrameCount(), 6u);
}

TEST_F(FrameCacheTest, VariantsServeRequestsAndUnlockReleasesWhatLockGave) {
    const CKvString path(Frame("variants", "v.0001.dpx", 300));
    // Full size at level 1: the entry is re-keyed to level 0 and then serves level-0 requests directly.
    CKvFrameCacheEntry* deep = LockWhenLoaded(m_cache, path + "::{1,max16f}");
    ASSERT_NE(deep, nullptr);
    EXPECT_EQ(deep->GetKey(), path + "::{0,max16f}");
    CKvFrameCacheEntry* served = LockWhenLoaded(m_cache, path + "::{1,8}");
    EXPECT_EQ(served, deep);
    EXPECT_EQ(LockWhenLoaded(m_cache, path + "::{0,max16f}"), deep);
    EXPECT_EQ(deep->GetUseCount(), 3);
    for (const char* key : {"::{1,max16f}", "::{1,8}", "::{0,max16f}"}) EXPECT_EQ(m_cache.Unlock(path + key), deep);
    EXPECT_EQ(deep->GetUseCount(), 0);
    EXPECT_EQ(m_cache.Unlock(path + "::{1,8}"), nullptr);  // one unlock too many changes nothing
    EXPECT_EQ(deep->GetUseCount(), 0);

    // A lock served by one variant, then a better variant appears: the unlock still releases the first.
    const CKvString sized = path + "::{1,8[W50% H50%]}";
    CKvFrameCacheEntry* far = LockWhenLoaded(m_cache, path + "::{0,8[W50% H50%]}");
    ASSERT_NE(far, nullptr);
    EXPECT_EQ(LockWhenLoaded(m_cache, sized), far);
    CKvFrameCacheEntry* near = LockWhenLoaded(m_cache, path + "::{1,max16f[W50% H50%]}");
    ASSERT_NE(near, nullptr);
    ASSERT_NE(near, far);
    ASSERT_EQ(m_cache.FindEntry(sized, true), near);
    EXPECT_EQ(m_cache.Unlock(sized), far);
    EXPECT_EQ(far->GetUseCount(), 1);
    EXPECT_EQ(near->GetUseCount(), 1);
    const auto* image = dynamic_cast<const CKvImageBuffer*>(far->GetFrame());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetWidth(), 16u);
}

TEST_F(FrameCacheTest, ReKeyingKeepsAnEntryAlreadyThere) {
    // A template source whose reads wait for the test, so that the level-0 request arrives while level 2 loads.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> reads{0};
    CKvFrameCache::SetMovieLoaderFactory([&](const CKvString&, const CKvRenderQuality&) {
        return MakeRef<GatedLoader>(released, EGatedPicture::Rgba, nullptr, &reads);
    });
    const CKvString level2Key("Ctplt::gate::{2,8}"), fullKey("Ctplt::gate::{0,8}");
    (void)m_cache.Request(level2Key, 0, kNoCachePosition, nullptr);
    m_cache.NextRound();
    while (reads == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));  // level 2 is being read
    (void)m_cache.Request(fullKey, 0, kNoCachePosition, nullptr);
    release.set_value();
    CKvFrameCacheEntry* full = LockWhenLoaded(m_cache, fullKey);
    CKvFrameCacheEntry* level2 = LockWhenLoaded(m_cache, level2Key);
    ASSERT_NE(full, nullptr);
    ASSERT_NE(level2, nullptr);
    EXPECT_NE(full, level2);
    EXPECT_EQ(m_cache.FindEntry(fullKey, false), full);
    EXPECT_EQ(m_cache.FindEntry(level2Key, false), level2);
    EXPECT_EQ(m_cache.GetFrameCount(), 2u);
    CKvFrameCache::SetMovieLoaderFactory(nullptr);
}

TEST_F(FrameCacheTest, SizedRequestsResizeALoadedPictureWithoutATicket) {
    std::promise<void> gate;
    gate.set_value();
    const std::shared_future<void> open = gate.get_future().share();
    std::atomic<int> tickets{0};
    CKvFrameCache::SetMovieLoaderFactory([&](const CKvString& path, const CKvRenderQuality&) {
        const EGatedPicture kind = path.Find("chroma") >= 0   ? EGatedPicture::Chroma422
                                   : path.Find("mosaic") >= 0 ? EGatedPicture::Mosaic
                                                              : EGatedPicture::Rgba;
        return MakeRef<GatedLoader>(open, kind, &tickets);
    });
    for (const char* source : {"Ctplt::plain", "Ctplt::chroma", "Ctplt::mosaic"}) {
        const CKvString key(source);
        tickets = 0;
        CKvFrameCacheEntry* full = LockWhenLoaded(m_cache, key + "::{0,8}");
        ASSERT_NE(full, nullptr);
        CKvFrameCacheEntry* half = LockWhenLoaded(m_cache, key + "::{0,8[W50% H50%]}");
        ASSERT_NE(half, nullptr);
        ASSERT_NE(half->GetFrame(), nullptr);
        EXPECT_EQ(half->GetFrame()->GetWidth(), 4u) << source;
        // A 4:2:2 picture cannot be resampled as it lies: its frame is loaded again. A raw mosaic is developed
        // for the smaller picture and stays as it is for the full one.
        EXPECT_EQ(tickets, key == "Ctplt::chroma" ? 2 : 1) << source;
        EXPECT_FALSE(half->GetFrame()->Attributes().isBayer) << source;
        EXPECT_EQ(full->GetFrame()->Attributes().isBayer, key == "Ctplt::mosaic") << source;
    }
    CKvFrameCache::SetMovieLoaderFactory(nullptr);
}

TEST_F(FrameCacheTest, ReleaseKeepsTheMostImportantAndTheLockedAndReleaseAllOnlyTheLocked) {
    std::vector<CKvString> keys;
    for (int i = 0; i < 5; ++i) keys.emplace_back(Frame("release", "f." + std::to_string(1000 + i) + ".dpx", 10 * i));
    for (const CKvString& key : keys) {
        ASSERT_NE(LockWhenLoaded(m_cache, key), nullptr);
        (void)m_cache.Unlock(key);
    }
    ASSERT_NE(LockWhenLoaded(m_cache, keys[1]), nullptr);
    m_cache.NextRound();
    (void)m_cache.Request(keys[3], 0, kNoCachePosition, nullptr);  // the newest round: most important
    m_cache.Release(~std::uint64_t{0});
    EXPECT_EQ(m_cache.GetFrameCount(), 2u);
    EXPECT_NE(m_cache.LockIfReady(keys[3]), nullptr);
    EXPECT_NE(m_cache.FindEntry(keys[1], false), nullptr);
    EXPECT_EQ(m_cache.FindEntry(keys[0], false), nullptr);
    EXPECT_EQ(m_cache.GetUsage(), 2 * m_cache.FindEntry(keys[1], false)->GetBufferBytes());

    m_cache.InvalidateEdited(CKvString());
    EXPECT_EQ(m_cache.GetFrameCount(), 2u);  // both locked
    (void)m_cache.Unlock(keys[3]);
    m_cache.InvalidateEdited(CKvString());
    EXPECT_EQ(m_cache.GetFrameCount(), 1u);

    // A render's full release leaves only the locked picture, however important the others are.
    (void)m_cache.Request(keys[4], 0, kNoCachePosition, nullptr);
    ASSERT_NE(LockWhenLoaded(m_cache, keys[4]), nullptr);
    (void)m_cache.Unlock(keys[4]);
    m_cache.ReleaseAll();
    EXPECT_EQ(m_cache.GetFrameCount(), 1u);
    EXPECT_EQ(m_cache.FindEntry(keys[4], false), nullptr);
    EXPECT_NE(m_cache.FindEntry(keys[1], false), nullptr);
    (void)m_cache.Unlock(keys[1]);
    m_cache.ReleaseAll();
    EXPECT_EQ(m_cache.GetFrameCount(), 0u);
    EXPECT_EQ(m_cache.GetUsage(), 0u);
}

// An edit of one shot (its own white balance, say) drops the pictures of that shot and no others: those a player
// showed, which carry the shot's edit uid, those it only read ahead, whose requests named it, and its queued
// requests.
TEST_F(FrameCacheTest, InvalidatingAnEditDropsThePicturesAndRequestsOfThatShot) {
    const auto shot = [](const char* uid) {
        CKvMetadata metadata;
        metadata.Add("Internal.EditUID", uid);
        return metadata;
    };
    const CKvMetadata seven = shot("7:L"), eight = shot("8:L");
    const CKvString ahead(Frame("edited", "a.0001.dpx", 10)), other(Frame("edited", "b.0001.dpx", 20));
    const CKvString shown(Frame("edited", "c.0001.dpx", 30));
    const CKvString queued(Frame("edited", "d.0001.dpx", 40)), queuedOther(Frame("edited", "e.0001.dpx", 50));
    for (const auto& [key, metadata] : {std::pair{ahead, &seven}, std::pair{other, &eight}}) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!m_cache.Request(key, 1, kNoCachePosition, metadata) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    CKvFrameCacheEntry* locked = LockWhenLoaded(m_cache, shown);
    ASSERT_NE(locked, nullptr);
    locked->GetFrame()->GetMetadata().Add("Internal.EditUID", "7:L");  // as the player stamps what it shows
    (void)m_cache.Unlock(shown);
    m_cache.SetHold(true);
    (void)m_cache.Request(queued, 1, kNoCachePosition, &seven);
    (void)m_cache.Request(queuedOther, 1, kNoCachePosition, &eight);
    ASSERT_EQ(m_cache.GetFrameCount(), 3u);

    m_cache.InvalidateEdited("7:L");
    for (const auto& [key, kept] : {std::pair{ahead, false}, std::pair{shown, false}, std::pair{queued, false},
                                    std::pair{other, true}, std::pair{queuedOther, true}})
        EXPECT_EQ(m_cache.FindEntry(key, false) != nullptr, kept) << key.GetText();
    EXPECT_EQ(m_cache.GetFrameCount(), 1u);
    EXPECT_EQ(m_cache.GetPendingCount(), 1u);
    m_cache.SetHold(false);
}

TEST_F(FrameCacheTest, RefreshDropsPicturesWhoseFileChanged) {
    const std::string changed = Frame("refresh", "c.0001.dpx", 100);
    const std::string same = Frame("refresh", "s.0001.dpx", 100);
    for (const auto& path : {changed, same}) {
        ASSERT_NE(LockWhenLoaded(m_cache, CKvString(path)), nullptr);
        (void)m_cache.Unlock(CKvString(path));
    }
    std::filesystem::last_write_time(changed, std::filesystem::last_write_time(changed) + std::chrono::seconds(5));
    m_cache.RefreshModified();
    EXPECT_EQ(m_cache.FindEntry(CKvString(changed), false), nullptr);
    EXPECT_NE(m_cache.FindEntry(CKvString(same), false), nullptr);
}

TEST_F(FrameCacheTest, ATimelinesNewNameReachesEveryCachedPictureTheOneOnScreenToo) {
    const CKvString key("TimeLine.Name");
    const CKvString idle(Frame("rename", "i.0001.dpx", 100).c_str());
    const CKvString held(Frame("rename", "h.0001.dpx", 100).c_str());
    CKvMetadata* shown = nullptr;
    for (const CKvString& path : {idle, held}) {
        // The playhead stamps the shot's properties on the picture it locks.
        CKvFrameCacheEntry* entry = LockWhenLoaded(m_cache, path);
        ASSERT_NE(entry, nullptr);
        shown = &entry->GetFrame()->GetMetadata();
        shown->Add("TimeLine.Name", "Reel 1");
    }
    (void)m_cache.Unlock(idle);
    // The held picture stays locked, as the one on screen does, and a user reads its metadata meanwhile.
    std::thread reader([&] {
        for (int i = 0; i < 2000; ++i) (void)CKvMetadata(*shown).GetString(key);
    });
    m_cache.InvalidateReels(CKvProperty(key, "Reel 1"), CKvProperty(key, "Grade"));
    reader.join();
    const auto name = [&](const CKvString& path) {
        CKvFrameCacheEntry* entry = m_cache.LockIfReady(path);
        EXPECT_NE(entry, nullptr);
        const std::string text = entry ? entry->GetFrame()->GetMetadata().GetString(key).GetText() : "";
        (void)m_cache.Unlock(path);
        return text;
    };
    EXPECT_EQ(name(idle), "Grade");
    EXPECT_EQ(name(held), "Grade");
    (void)m_cache.Unlock(held);
}

TEST_F(FrameCacheTest, MovieKeysChooseTheirLoader) {
    std::vector<CKvString> opened;
    CKvFrameCache::SetMovieLoaderFactory([&](const CKvString& path, const CKvRenderQuality&) {
        opened.push_back(path);
        return CKvRef<CKvFrameLoader>();
    });
    CKvVideoFileFrameLoader::SetFrameDecoder(
        [](const CKvSharedBuffer&, std::uint32_t index, const CKvRenderQuality&, bool) {
            auto image = CKvImageBuffer::Create(
                8, 8, CKvPixelFormat(EPixelLayout::Intensity, EPixelPrecision::Bits8, EChannelOrder::Bgr, false, true));
            std::memset(image->GetWritableData(), static_cast<int>(index), image->GetImageBytes());
            return image;
        });
    const std::string whole = ScratchFolder() + "WHOLE.FHGWR";
    cachetest::WriteBytes(whole, std::string(600, 'w'));
    CKvFrameCacheEntry* frame = LockWhenLoaded(m_cache, CKvString("Video::" + whole + "::51"));
    ASSERT_NE(frame, nullptr);
    EXPECT_NEAR(cachetest::FirstPixel(*frame).red, 51 / 255.0, 1e-6);

    // A short relative movie path still ends at its "::"; with no movie loader the default loader fails.
    CKvFrameCacheEntry* movie = LockWhenLoaded(m_cache, "Video::a.mov::3");
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(movie->GetError(), "Error opening file");
    CKvFrameCacheEntry* bare = LockWhenLoaded(m_cache, "Video::nothing-after");
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(opened, std::vector<CKvString>{"a.mov"});
    CKvFrameCache::SetMovieLoaderFactory(nullptr);
    CKvVideoFileFrameLoader::SetFrameDecoder(nullptr);
}

// A movie loader that finds no frame in a key makes no ticket: the entry shows an error frame, and a user that
// waits for it goes on.
TEST_F(FrameCacheTest, AKeyItsLoaderMakesNoTicketForGivesAnErrorFrame) {
    class NoFrames : public CKvFrameLoader {
    public:
        std::unique_ptr<CKvFrameLoaderTicket> CreateTicket(CKvFrameCacheEntry&,
                                                           std::unique_ptr<CKvRenderQuality>) override {
            return nullptr;
        }
        int GetCompression() const override { return 0; }
        bool CanStartTicket(const CKvFrameCacheEntry&) const override { return true; }
    };
    CKvFrameCache::SetMovieLoaderFactory([](const CKvString&, const CKvRenderQuality&) { return MakeRef<NoFrames>(); });
    const CKvString key("Video::/movies/a.mov::AnyCS");
    CKvFrameCacheEntry* entry = LockWhenLoaded(m_cache, key);
    CKvFrameCache::SetMovieLoaderFactory(nullptr);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->GetError(), "Error loading frame");
    ASSERT_NE(entry->GetFrame(), nullptr);
    EXPECT_TRUE(entry->GetFrame()->Attributes().isErrorFrame);
    EXPECT_EQ(m_cache.Unlock(key), entry);
}

TEST_F(FrameCacheTest, BudgetIsEmptyWhenTheUnmanagedPeakPassesTheLimit) {
    CKvMemoryManager& manager = CKvMemoryManager::Instance();
    EXPECT_EQ(m_cache.GetBudget(), CKvMemoryManager::kNoLimit);
    manager.SetLimit(1);  // below any process's unmanaged memory
    EXPECT_GT(manager.GetPeakUnmanaged(), 1u);
    EXPECT_EQ(m_cache.GetBudget(), 0u);
    manager.SetLimit(CKvMemoryManager::kNoLimit);
}

TEST_F(FrameCacheTest, PositionCountersFollowRequestsAndLoads) {
    const CKvString key(Frame("window", "w.0001.dpx", 1));
    (void)m_cache.Request(key, 0, 10, nullptr);
    (void)m_cache.Request(key, 0, 11, nullptr);
    EXPECT_EQ(m_cache.GetCounters(10).requested, 1);
    ASSERT_NE(LockWhenLoaded(m_cache, key), nullptr);
    EXPECT_EQ(m_cache.GetCounters(11).loaded, 1);
    m_cache.SetPlayRange(11, 5);
    EXPECT_EQ(m_cache.GetCounters(11).requested, 0);
    EXPECT_EQ(m_cache.GetCounters(10).loaded, 1);
}

TEST(FrameCacheWindow, SetRangeMovesAndGrows) {
    CKvFrameCacheWindow window;
    window.SetRange(100, 10);
    EXPECT_EQ(window.GetSize(), 256u);
    (void)window.Add(100, 1, 0);
    (void)window.Add(150, 2, 1);
    (void)window.Add(355, 3, 3);
    window.SetRange(140, 200);  // fits: moves, keeps 150, clears 100 and 355 (outside 140 .. 339)
    EXPECT_EQ(window.GetStart(), 140);
    EXPECT_EQ(window.GetSize(), 256u);
    EXPECT_EQ(window.Get(150).requested, 2);
    EXPECT_EQ(window.Get(150).loaded, 1);
    EXPECT_EQ(window.Get(100).requested, 0);
    EXPECT_EQ(window.Get(355).requested, 0);
    window.SetRange(140, 300);  // grows to a multiple of 256
    EXPECT_EQ(window.GetSize(), 512u);
    EXPECT_EQ(window.Get(150).requested, 2);
    (void)window.Add(90, 1, 0);  // widening to the left keeps what is there
    EXPECT_EQ(window.GetStart(), 90);
    EXPECT_EQ(window.Get(150).requested, 2);

    // Growing to a start before the window: every position that both windows cover keeps its pair, those the
    // rounding to 256 takes in too.
    CKvFrameCacheWindow shifted;
    shifted.SetRange(100, 256);
    (void)shifted.Add(340, 4, 2);
    shifted.SetRange(0, 300);
    EXPECT_EQ(shifted.GetSize(), 512u);
    EXPECT_EQ(shifted.Get(340).requested, 4);
    EXPECT_EQ(shifted.Get(340).loaded, 2);
}

TEST(PlaceholderFrameCache, LocksGiveOwnCopiesAtOnce) {
    CKvPlaceholderFrameCache cache;
    EXPECT_FALSE(cache.Request("k", 0, kNoCachePosition, nullptr));
    bool noPicture = true;
    CKvString error("x");
    CKvFrameCacheEntry* first = cache.Lock("k", kNoCachePosition, noPicture, error, nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(noPicture);
    EXPECT_TRUE(error.IsEmpty());
    ASSERT_NE(first->GetFrame(), nullptr);
    EXPECT_EQ(first->GetFrame()->GetWidth(), 4u);
    EXPECT_EQ(cache.Lock("k", kNoCachePosition, noPicture, error, nullptr), first);
    EXPECT_EQ(cache.LockIfReady("k"), nullptr);
    EXPECT_NE(cache.Unlock("k"), nullptr);
    EXPECT_EQ(cache.Unlock("k"), nullptr);
    EXPECT_NE(cache.Lock("k", kNoCachePosition, noPicture, error, nullptr), nullptr);
}
