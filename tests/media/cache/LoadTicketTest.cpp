#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <filesystem>
#include "core/Environment.h"
#include "core/settings/ObservableSettings.h"
#include "formats/TargaFormat.h"
#include "imaging/ImageBuffer.h"
#include "media/cache/CacheTestSupport.h"
#include "media/cache/ErrorFrame.h"
#include "media/cache/FrameCache.h"
#include "media/cache/FrameCacheEntry.h"
#include "media/cache/LoadTicket.h"
#include "media/cache/LoaderThreadLimits.h"
#include "media/cache/SequenceFrameLoader.h"

namespace {

/// A ticket whose read stage succeeds and whose decode stage delivers a prepared picture.
class FixedTicket : public CKvFrameLoaderTicket {
public:
    FixedTicket(CKvFrameLoader& loader, CKvFrameCacheEntry& entry, std::unique_ptr<CKvRenderQuality> quality,
                std::unique_ptr<CKvFrameBuffer> picture)
        : CKvFrameLoaderTicket(loader, entry, std::move(quality)), m_picture(std::move(picture)) {}

protected:
    bool ReadStage(CKvString&) override { return true; }
    void DecodeStage(CKvString&) override { SetResult(std::move(m_picture)); }

private:
    std::unique_ptr<CKvFrameBuffer> m_picture;
};

/// A ticket whose decode waits until `count` such tickets decode at once (for at most half a minute: a loaded
/// machine may start their threads seconds apart), and counts in `together` whether it saw them all.
class MeetingTicket : public CKvFrameLoaderTicket {
public:
    MeetingTicket(CKvFrameLoader& loader, CKvFrameCacheEntry& entry, std::unique_ptr<CKvRenderQuality> quality,
                  std::atomic<int>& decoding, std::atomic<int>& together, int count)
        : CKvFrameLoaderTicket(loader, entry, std::move(quality)),
          m_decoding(decoding),
          m_together(together),
          m_count(count) {}

protected:
    bool ReadStage(CKvString&) override { return true; }
    void DecodeStage(CKvString&) override {
        ++m_decoding;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (m_decoding.load() < m_count && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (m_decoding.load() >= m_count) ++m_together;
        SetResult(CKvImageBuffer::Create(
            8, 4, CKvPixelFormat(EPixelLayout::Rgba, EPixelPrecision::Bits8, EChannelOrder::Rgb, false, true)));
    }

private:
    std::atomic<int>& m_decoding;
    std::atomic<int>& m_together;
    const int m_count;
};

std::unique_ptr<CKvRenderQuality> Quality(EDepthKind depth, const char* size = "") {
    return std::make_unique<CKvRenderQuality>(0, depth, CKvString(size), false);
}

std::unique_ptr<CKvImageBuffer> Picture(EPixelLayout layout, EPixelPrecision precision, std::uint32_t width = 8,
                                        std::uint32_t height = 4) {
    return CKvImageBuffer::Create(width, height, CKvPixelFormat(layout, precision, EChannelOrder::Bgr, false, true));
}

/// Records what the error frame would show.
class RecordingPainter : public IKvFramePainter {
public:
    std::unique_ptr<CKvImageBuffer> GetLoadingErrorImage() override { return nullptr; }
    void DrawText(CKvImageBuffer&, const CKvString& text, std::int32_t x, std::int32_t y, double size,
                  std::uint32_t colour) override {
        texts.push_back({text, x, y, size, colour});
    }
    struct Text {
        CKvString text;
        std::int32_t x, y;
        double size;
        std::uint32_t colour;
    };
    std::vector<Text> texts;
};

}  // namespace

TEST(LoadTicket, DestroyedBeforeLoadReleasesItsLoaderAndLeavesTheEntry) {
    auto loader = MakeRef<CKvSequenceFrameLoader>();
    CKvFrameCacheEntry entry("/nowhere/a.dpx", 0, 0, nullptr);
    auto ticket = loader->CreateTicket(entry, Quality(EDepthKind::Bits8));
    EXPECT_EQ(loader->GetPendingTickets(), 1);
    CKvFrameLoaderTicket::InsertInto(std::move(ticket), nullptr);
    EXPECT_EQ(loader->GetPendingTickets(), 0);
    EXPECT_EQ(entry.GetFrame(), nullptr);
    EXPECT_TRUE(entry.GetError().IsEmpty());
}

TEST(LoadTicket, CacheFormatFollowsTheDepth) {
    const struct {
        EPixelLayout layout;
        EPixelPrecision precision;
        EDepthKind depth;
        bool errorFrame;
        EPixelLayout wantLayout;
        EPixelPrecision wantPrecision;
        EChannelOrder wantOrder;
    } cases[] = {
        {EPixelLayout::Rgb, EPixelPrecision::Bits10, EDepthKind::Max16f, false, EPixelLayout::Rgba,
         EPixelPrecision::Half, EChannelOrder::Bgr},
        {EPixelLayout::Rgb, EPixelPrecision::Int16, EDepthKind::Max16f, false, EPixelLayout::Rgba,
         EPixelPrecision::Int16, EChannelOrder::Bgr},
        {EPixelLayout::Rgba, EPixelPrecision::Float, EDepthKind::Bits8, false, EPixelLayout::Rgba,
         EPixelPrecision::Bits8, EChannelOrder::Bgr},
        {EPixelLayout::Rgb, EPixelPrecision::Int16, EDepthKind::Float32, false, EPixelLayout::Rgba,
         EPixelPrecision::Float, EChannelOrder::Rgb},
        // An error frame stays 8-bit in its own channel order, even under "32f".
        {EPixelLayout::Rgba, EPixelPrecision::Bits8, EDepthKind::Float32, true, EPixelLayout::Rgba,
         EPixelPrecision::Bits8, EChannelOrder::Bgr},
        {EPixelLayout::Rgb, EPixelPrecision::Int16, EDepthKind::Transparent, false, EPixelLayout::Rgba,
         EPixelPrecision::Int16, EChannelOrder::Bgr},
        {EPixelLayout::Intensity, EPixelPrecision::Half, EDepthKind::Default, false, EPixelLayout::Intensity,
         EPixelPrecision::Bits8, EChannelOrder::Bgr},
    };
    auto loader = MakeRef<CKvSequenceFrameLoader>();
    for (const auto& c : cases) {
        CKvFrameCacheEntry entry("k", 0, 0, nullptr);
        auto ticket = loader->CreateTicket(entry, Quality(c.depth));
        auto picture = Picture(c.layout, c.precision, 100);
        picture->Attributes().isErrorFrame = c.errorFrame;
        const CKvPixelFormat format = ticket->GetCacheFormat(*picture);
        EXPECT_EQ(format.GetLayout(), c.wantLayout) << int(c.depth);
        EXPECT_EQ(format.GetPrecision(), c.wantPrecision) << int(c.depth);
        EXPECT_EQ(format.GetChannelOrder(), c.wantOrder) << int(c.depth);
        EXPECT_TRUE(format.IsTopToBottom());
        // 64-byte lines for 8 and 16 bits, 128-byte lines for float: 100 RGBA pixels.
        const std::uint32_t bytes = 100 * format.BytesPerPixel();
        const std::uint32_t step = c.wantPrecision == EPixelPrecision::Float ? 128 : 64;
        EXPECT_EQ(format.GetLineStride(), (bytes + step - 1) / step * step) << int(c.depth);
    }
}

TEST(LoadTicket, SynchronousUseConvertsResizesAndAddsMetadata) {
    auto loader = MakeRef<CKvSequenceFrameLoader>();
    CKvFrameCacheEntry entry("/x/a.dpx", 0, 0, nullptr);
    auto picture = Picture(EPixelLayout::Rgb, EPixelPrecision::Int16, 64, 32);
    std::unique_ptr<CKvFrameLoaderTicket> ticket =
        std::make_unique<FixedTicket>(*loader, entry, Quality(EDepthKind::Max16f, "W50% H50%"), std::move(picture));
    ASSERT_TRUE(ticket->Load());
    CKvFrameLoaderTicket::InsertInto(std::move(ticket), nullptr);

    const auto* image = dynamic_cast<const CKvImageBuffer*>(entry.GetFrame());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetWidth(), 32u);
    EXPECT_EQ(image->GetHeight(), 16u);
    EXPECT_EQ(image->Attributes().fullWidth, 64u);
    EXPECT_EQ(image->GetFormat().GetLayout(), EPixelLayout::Rgba);
    EXPECT_EQ(image->GetFormat().GetPrecision(), EPixelPrecision::Int16);
    EXPECT_EQ(entry.GetOrigWidth(), 64u);
    const CKvMetadata& metadata = image->GetMetadata();
    EXPECT_EQ(metadata.GetString("General.ProductName"), "Tintara");
    EXPECT_EQ(metadata.GetString("General.ProductBuild"), "6.0.0");
    EXPECT_EQ(metadata.GetString("General.UserName").Find(" "), -1);
    EXPECT_TRUE(metadata.Contains("Internal.Timing.TicketLoad"));
    EXPECT_TRUE(metadata.Contains("Internal.Timing.TicketInsert"));
}

// Each cache limits its own tickets only: a render's renderers, each with a private cache of one ticket thread,
// decode their frames side by side.
TEST(LoadTicket, TicketsOfDifferentCachesDecodeSideBySide) {
    constexpr int kCaches = 3;
    auto loader = MakeRef<CKvSequenceFrameLoader>();
    std::vector<std::unique_ptr<CKvFrameCacheEntry>> entries;
    std::vector<std::unique_ptr<CKvFrameCache>> caches;
    for (int i = 0; i < kCaches; ++i) {
        entries.push_back(std::make_unique<CKvFrameCacheEntry>(CKvString("/x/a.dpx"), 0, 0, nullptr));
        caches.push_back(std::make_unique<CKvFrameCache>(false, 0, 0));
        ASSERT_TRUE(caches.back()->SetTicketThreads(1));
    }
    std::atomic<int> decoding{0}, together{0};
    std::vector<std::thread> handing;
    for (int i = 0; i < kCaches; ++i)
        handing.emplace_back([&, i] {
            std::unique_ptr<CKvFrameLoaderTicket> ticket = std::make_unique<MeetingTicket>(
                *loader, *entries[i], Quality(EDepthKind::Float32, "W50%"), decoding, together, kCaches);
            ASSERT_TRUE(ticket->Load());
            CKvFrameLoaderTicket::InsertInto(std::move(ticket), caches[i].get());
        });
    for (auto& thread : handing) thread.join();
    for (auto& cache : caches) CKvFrameLoaderTicket::WaitForTickets(cache.get());
    EXPECT_EQ(together.load(), kCaches);
    caches.clear();
}

TEST(LoadTicket, PathElementsCountUpFromTheFile) {
    const struct {
        const char* path;
        std::vector<std::pair<const char*, const char*>> elements;
    } cases[] = {
        {"/Media/Reel1/A001.dpx", {{"0", "A001"}, {"1", "Reel1"}, {"2", "Media"}}},
        {"D:/Media/Reel1/A001.dpx", {{"0", "A001"}, {"1", "Reel1"}, {"2", "Media"}, {"3", "D:"}}},
        {"//Media//Reel1/A001.dpx", {{"0", "A001"}, {"1", "Reel1"}, {"2", "Media"}}},
        {"A001.dpx", {{"0", "A001"}}},
    };
    auto loader = MakeRef<CKvSequenceFrameLoader>();
    for (const auto& c : cases) {
        CKvFrameCacheEntry entry("k", 0, 0, nullptr);
        auto ticket = loader->CreateTicket(entry, nullptr);
        ticket->AddPathElements(CKvString(c.path));
        std::vector<std::pair<CKvString, CKvString>> got;
        for (const auto& property : ticket->GetProperties())
            got.emplace_back(property->GetName(), property->GetString());
        ASSERT_EQ(got.size(), c.elements.size()) << c.path;
        for (const auto& [number, value] : c.elements) {
            const CKvString name = CKvString("Src.PathElement.") + number;
            EXPECT_NE(std::find(got.begin(), got.end(), std::make_pair(name, CKvString(value))), got.end())
                << c.path << " " << name.GetText();
        }
    }
}

TEST(LoaderThreadLimits, ClampsAndFollowsDemands) {
    CKvLoaderThreadLimits& limits = CKvLoaderThreadLimits::Instance();
    limits.SetSingleFrame(0);
    EXPECT_EQ(limits.GetSingleFrame(), 1u);
    limits.SetSingleFrame(9);
    EXPECT_EQ(limits.GetSingleFrame(), 6u);
    limits.SetSingleFrame(2);
    limits.SetUncompressed(2);
    limits.SetCompressed(3);
    EXPECT_EQ(limits.GetTicketThreads(), 6u);
    limits.AddThreadDemand(8);
    limits.AddThreadDemand(8);
    EXPECT_EQ(limits.GetTicketThreads(), 8u);
    limits.RemoveThreadDemand(8);
    EXPECT_EQ(limits.GetTicketThreads(), 8u);  // one loader still asks
    limits.RemoveThreadDemand(8);
    EXPECT_EQ(limits.GetTicketThreads(), 6u);
    limits.SetCompressed(2);
}

TEST(ErrorFrame, CarriesCaptionAndMessageUnlessSwitchedOff) {
    RecordingPainter painter;
    SetFramePainter(&painter);
    auto frame = CreateErrorFrame("Video::/m/a.mov::3", "Error reading /m/a.mov");
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->Attributes().isErrorFrame);
    EXPECT_EQ(frame->GetFormat().GetLayout(), EPixelLayout::Rgba);
    EXPECT_EQ(frame->GetFormat().GetPrecision(), EPixelPrecision::Bits8);
    EXPECT_GE(frame->GetWidth(), kErrorFrameMinWidth);
    ASSERT_EQ(painter.texts.size(), 2u);
    EXPECT_EQ(painter.texts[0].text, "/m/a.mov");
    EXPECT_EQ(painter.texts[0].x, 20);
    EXPECT_EQ(painter.texts[0].y, 20);
    EXPECT_EQ(painter.texts[1].text, "Error reading /m/a.mov");
    EXPECT_EQ(painter.texts[1].y, 50);
    EXPECT_EQ(painter.texts[1].size, 14.0);
    EXPECT_EQ(painter.texts[1].colour, 0xFFFFFFFFu);

    auto& settings = CKvEnvironment::Instance().GetUserSettings();
    settings.Set("System.Loader.ErrorFrameText", false);
    painter.texts.clear();
    EXPECT_NE(CreateErrorFrame("k", "m"), nullptr);
    EXPECT_TRUE(painter.texts.empty());
    settings.Set("System.Loader.ErrorFrameText", true);
    SetFramePainter(nullptr);
}

TEST(ErrorFrame, AReelThatIsNotLoadedShowsItsKeyAloneAtEveryQuality) {
    RecordingPainter painter;
    SetFramePainter(&painter);
    for (const char* key : {"/gone/a.#.dpx - Reel not loaded", "/gone/a.#.dpx - Reel not loaded::{1,0,,0}",
                            "/gone/a.0001.dpx::{1,0,,0}"}) {
        painter.texts.clear();
        CKvFrameCacheEntry entry(key, 0, 0, nullptr);
        entry.SetFrame(nullptr, "Error opening file");
        ASSERT_NE(entry.GetFrame(), nullptr) << key;
        std::vector<std::string> shown;
        for (const auto& text : painter.texts)
            if (!text.text.IsEmpty()) shown.emplace_back(text.text.GetText());
        const bool notLoaded = CKvString(key).Find("Reel not loaded") >= 0;
        EXPECT_EQ(shown.size(), notLoaded ? 1u : 2u) << key;
        EXPECT_EQ(shown.back() == "Error opening file", !notLoaded) << key;
    }
    SetFramePainter(nullptr);
}

TEST(ErrorFrame, TakesTheUserTemplateOnlyWhenLargeEnough) {
    // Beside the user settings file.
    const CKvString folder = CKvEnvironment::Instance().GetSettingsFolder();
    const CKvString path = folder + "ErrorFrame.tga";
    std::filesystem::create_directories(folder.Str());
    const struct {
        std::uint32_t width, height, wantWidth;
    } cases[] = {{300, 100, 300}, {239, 100, 480}, {300, 79, 480}};
    for (const auto& c : cases) {
        CKvStillImage image;
        ASSERT_TRUE(image.Allocate(c.width, c.height, 3, 8));
        for (std::uint32_t y = 0; y < c.height; ++y)
            for (std::uint32_t i = 0; i < c.width * 3; ++i) image.Row(y)[i] = 90;
        CKvString error;
        ASSERT_TRUE(CKvTargaFormat().WriteFile(path, image, nullptr, error)) << error.GetText();
        ResetErrorFrameTemplate();
        const auto frame = CreateErrorFrame("k", "m");
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->GetWidth(), c.wantWidth) << c.width << "x" << c.height;
        EXPECT_TRUE(frame->Attributes().isErrorFrame);
    }
    std::filesystem::remove(path.GetText());
    ResetErrorFrameTemplate();
}
