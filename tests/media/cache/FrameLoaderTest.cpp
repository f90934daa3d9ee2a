#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>
#include <cstring>

#include "core/Environment.h"
#include "core/settings/ObservableSettings.h"
#include "imaging/ImageBuffer.h"
#include "media/cache/CacheTestSupport.h"
#include "media/cache/FrameCacheEntry.h"
#include "media/cache/SequenceFrameLoader.h"
#include "media/cache/SimulatedFrameLoader.h"
#include "media/cache/VideoFileFrameLoader.h"

using cachetest::ScratchFolder;

namespace {

/// Loads a key synchronously, as the desktop's thumbnails do: entry, ticket, `Load`, `InsertInto` without cache.
struct SyncLoad {
    SyncLoad(CKvFrameLoader& loader, const CKvString& key, EDepthKind depth = EDepthKind::Bits8)
        : entry(key, 0, 0, nullptr) {
        auto ticket = loader.CreateTicket(entry, std::make_unique<CKvRenderQuality>(0, depth, CKvString(), false));
        if (auto* sequence = dynamic_cast<CKvSequenceFrameTicket*>(ticket.get())) {
            read = ticket->Load();
            nonRgbAllowed = sequence->IsNonRgbAllowed();
        } else {
            read = ticket->Load();
        }
        CKvFrameLoaderTicket::InsertInto(std::move(ticket), nullptr);
    }
    [[nodiscard]] CKvString Property(const char* name) const {
        return entry.GetFrame() ? entry.GetFrame()->GetMetadata().GetString(name) : CKvString();
    }
    [[nodiscard]] const CKvImageBuffer* Image() const { return dynamic_cast<const CKvImageBuffer*>(entry.GetFrame()); }

    CKvFrameCacheEntry entry;
    bool read = false;
    bool nonRgbAllowed = true;
};

}  // namespace

TEST(SequenceFrameLoader, LoadsADpxFrameWithItsSourceMetadata) {
    const std::string folder = ScratchFolder() + "seq/Reel1/";
    std::filesystem::create_directories(folder);
    cachetest::WriteDpx(folder + "shot_0042.dpx", 40, 20, 1023, 512, 0);
    auto loader = MakeRef<CKvSequenceFrameLoader>();
    SyncLoad load(*loader, CKvString(folder + "shot_0042.dpx"));
    ASSERT_TRUE(load.read);
    ASSERT_NE(load.Image(), nullptr);
    EXPECT_FALSE(load.Image()->Attributes().isErrorFrame);
    EXPECT_EQ(load.Image()->GetWidth(), 40u);
    EXPECT_EQ(load.Image()->GetFormat().GetPrecision(), EPixelPrecision::Bits8);
    const cachetest::Rgba pixel = cachetest::FirstPixel(load.entry);
    EXPECT_NEAR(pixel.red, 1.0, 1e-6);
    EXPECT_NEAR(pixel.green, 512.0 / 1023, 1.0 / 255);
    EXPECT_NEAR(pixel.blue, 0.0, 1e-6);
    EXPECT_EQ(load.Property("Src.FileFormat"), "SMPTE DPX");
    EXPECT_EQ(load.Property("Src.FilePath"), CKvString(folder + "shot_0042.dpx"));
    EXPECT_EQ(load.Property("Src.FileName"), "shot_0042.dpx");
    EXPECT_EQ(load.Property("Src.FrameNumber"), "42");
    EXPECT_EQ(load.Property("Src.SequencePath"), CKvString(folder + "shot_#.dpx"));
    EXPECT_EQ(load.Property("Src.SequenceName"), "shot_#.dpx");
    EXPECT_EQ(load.Property("Src.PathElement.0"), "shot_");
    EXPECT_EQ(load.Property("Src.PathElement.1"), "Reel1");
    struct stat status {};
    ASSERT_EQ(stat((folder + "shot_0042.dpx").c_str(), &status), 0);
    EXPECT_EQ(load.Property("Internal.FileModified"), CKvString::FromInt64(status.st_mtime));
}

TEST(SequenceFrameLoader, FailuresGiveErrorFramesWithTheirReason) {
    const std::string folder = ScratchFolder() + "bad/";
    std::filesystem::create_directories(folder);
    cachetest::WriteBytes(folder + "garbage.0001.dpx", std::string(4096, 'x'));
    auto loader = MakeRef<CKvSequenceFrameLoader>();

    SyncLoad missing(*loader, CKvString(folder + "missing.0001.dpx"));
    EXPECT_FALSE(missing.read);
    EXPECT_EQ(missing.entry.GetError(), "Error opening file");
    ASSERT_NE(missing.entry.GetFrame(), nullptr);
    EXPECT_TRUE(missing.entry.GetFrame()->Attributes().isErrorFrame);

    // A corrupt frame reads but does not decode: an error frame that still knows where it came from.
    SyncLoad corrupt(*loader, CKvString(folder + "garbage.0001.dpx"));
    EXPECT_TRUE(corrupt.read);
    ASSERT_NE(corrupt.entry.GetFrame(), nullptr);
    EXPECT_TRUE(corrupt.entry.GetFrame()->Attributes().isErrorFrame);
    EXPECT_EQ(corrupt.Property("Src.FilePath"), CKvString(folder + "garbage.0001.dpx"));
    EXPECT_EQ(corrupt.Property("Src.FrameNumber"), "1");

    SyncLoad unsafe(*loader, CKvString(folder + "a|b.dpx"));
    EXPECT_FALSE(unsafe.read);
    EXPECT_NE(unsafe.entry.GetError().Find("a|b.dpx"), -1) << unsafe.entry.GetError().GetText();
}

TEST(SequenceFrameLoader, AFileCutShortBetweenReadAndDecodeGivesAnErrorFrame) {
    const std::string path = ScratchFolder() + "cut.0001.dpx";
    cachetest::WriteDpx(path, 512, 256, 1023, 512, 0);
    auto loader = MakeRef<CKvSequenceFrameLoader>();
    CKvFrameCacheEntry entry(CKvString(path), 0, 0, nullptr);
    auto ticket =
        loader->CreateTicket(entry, std::make_unique<CKvRenderQuality>(0, EDepthKind::Bits8, CKvString(), false));
    ASSERT_TRUE(ticket->Load());
    // Another program empties the frame in place (as `cp` over it does) before its pixels are decoded.
    ASSERT_EQ(::truncate(path.c_str(), 4096), 0);
    CKvFrameLoaderTicket::InsertInto(std::move(ticket), nullptr);
    // Not a black picture decoded from the zeros that stood in for the lost pages.
    ASSERT_NE(entry.GetFrame(), nullptr);
    EXPECT_TRUE(entry.GetFrame()->Attributes().isErrorFrame);
    EXPECT_EQ(entry.GetFrame()->GetMetadata().GetString("Src.FilePath"), CKvString(path));
}

// A frame file mapped whole ends at a page's end when its size is a whole number of pages: a decoder that trusted
// the header's size would read past the mapping, where nothing stands in for the missing bytes.
TEST(SequenceFrameLoader, AFileShorterThanItsHeaderSaysGivesAnErrorFrame) {
    for (const off_t size : {off_t(4096), off_t(8192), off_t(12288 + 100)}) {
        const std::string path = ScratchFolder() + "short.0001.dpx";
        cachetest::WriteDpx(path, 512, 256, 1023, 512, 0);
        ASSERT_EQ(::truncate(path.c_str(), size), 0);
        auto loader = MakeRef<CKvSequenceFrameLoader>();
        CKvFrameCacheEntry entry(CKvString(path), 0, 0, nullptr);
        auto ticket =
            loader->CreateTicket(entry, std::make_unique<CKvRenderQuality>(0, EDepthKind::Bits8, CKvString(), false));
        ASSERT_TRUE(ticket->Load());
        CKvFrameLoaderTicket::InsertInto(std::move(ticket), nullptr);
        ASSERT_NE(entry.GetFrame(), nullptr) << size;
        EXPECT_TRUE(entry.GetFrame()->Attributes().isErrorFrame) << size;
    }
}

TEST(SequenceFrameLoader, ReadsFilesUpTo200MiB) {
    const std::string exact = ScratchFolder() + "big_exact.dpx", over = ScratchFolder() + "big_over.dpx";
    for (const auto& [path, size] : {std::pair{exact, CKvSequenceFrameLoader::kMaxFileBytes},
                                     std::pair{over, CKvSequenceFrameLoader::kMaxFileBytes + 1}}) {
        std::ofstream(path, std::ios::binary).close();
        std::filesystem::resize_file(path, size);  // sparse: reads as zeros without touching the disk
    }
    auto loader = MakeRef<CKvSequenceFrameLoader>();
    SyncLoad atLimit(*loader, CKvString(exact));
    EXPECT_TRUE(atLimit.read);
    EXPECT_NE(atLimit.entry.GetError(), "Error reading file");
    SyncLoad aboveLimit(*loader, CKvString(over));
    EXPECT_FALSE(aboveLimit.read);
    EXPECT_EQ(aboveLimit.entry.GetError(), "Error reading file");
    std::filesystem::remove(exact);
    std::filesystem::remove(over);
}

TEST(SequenceFrameLoader, RgbOnlyAndFloatDepthRefuseNonRgbSamples) {
    const std::string path = ScratchFolder() + "depth.0001.dpx";
    cachetest::WriteDpx(path, 8, 4, 100, 200, 300);
    auto loader = MakeRef<CKvSequenceFrameLoader>();
    const struct {
        std::string key;
        EDepthKind depth;
        bool nonRgbAllowed;
        EPixelPrecision precision;
        EChannelOrder order;
    } cases[] = {
        {path, EDepthKind::Max16f, true, EPixelPrecision::Int16, EChannelOrder::Rgb},  // the reader gives 16-bit int
        {path + "::RGBOnly", EDepthKind::Bits8, false, EPixelPrecision::Bits8, EChannelOrder::Rgb},
        {path, EDepthKind::Float32, false, EPixelPrecision::Float, EChannelOrder::Rgb},
    };
    for (const auto& c : cases) {
        SyncLoad load(*loader, CKvString(c.key), c.depth);
        ASSERT_NE(load.Image(), nullptr) << c.key;
        EXPECT_EQ(load.nonRgbAllowed, c.nonRgbAllowed) << c.key;
        EXPECT_EQ(load.Image()->GetFormat().GetPrecision(), c.precision) << c.key;
        EXPECT_EQ(load.Image()->GetFormat().GetChannelOrder(), c.order) << c.key;
        EXPECT_NEAR(cachetest::FirstPixel(load.entry).green, 200.0 / 1023, 1.0 / 255) << c.key;
    }
}

TEST(SequenceFrameLoader, ReadsRawYuvStillsInTheGeometryOfTheSettingsAsTheyStand) {
    // 16 x 12 at 4:4:4, every pixel studio-range BT.601 red (Y 81, Cb 90, Cr 240): far from 1920 x 1080 at 4:2:0.
    const std::string path = ScratchFolder() + "still.0001.yuv";
    cachetest::WriteBytes(path, std::string(192, char(81)) + std::string(192, char(90)) + std::string(192, char(240)));
    CKvObservableSettings& settings = CKvEnvironment::Instance().GetUserSettings();
    const auto setGeometry = [&](std::uint32_t width, std::uint32_t height, const char* subsampling) {
        settings.Set(CKvString("Application.FileFormats.YUV.DefaultWidth"), width);
        settings.Set(CKvString("Application.FileFormats.YUV.DefaultHeight"), height);
        settings.Set(CKvString("Application.FileFormats.YUV.DefaultSubsampling"), CKvString(subsampling));
    };
    auto loader = MakeRef<CKvSequenceFrameLoader>();
    setGeometry(16, 12, "444");
    for (const char* suffix : {"::RGBOnly", ""}) {  // as RGB, and keeping Y, Cb and Cr
        SyncLoad load(*loader, CKvString(path + suffix));
        ASSERT_NE(load.Image(), nullptr) << suffix << load.entry.GetError().GetText();
        EXPECT_FALSE(load.Image()->Attributes().isErrorFrame) << suffix;
        EXPECT_EQ(load.Image()->GetWidth(), 16u) << suffix;
        EXPECT_EQ(load.Image()->GetHeight(), 12u) << suffix;
        EXPECT_EQ(load.Property("Src.FileFormat"), "YUV") << suffix;
    }
    SyncLoad rgb(*loader, CKvString(path + "::RGBOnly"));
    const cachetest::Rgba red = cachetest::FirstPixel(rgb.entry);
    EXPECT_NEAR(red.red, 1.0, 1.5 / 255);
    EXPECT_NEAR(red.green, 0.0, 1.5 / 255);
    EXPECT_NEAR(red.blue, 0.0, 1.5 / 255);

    // The next load takes a changed geometry: 576 bytes are no whole number of 15 x 12 frames at 4:4:4.
    setGeometry(15, 12, "444");
    SyncLoad misfit(*loader, CKvString(path + "::RGBOnly"));
    ASSERT_NE(misfit.entry.GetFrame(), nullptr);
    EXPECT_TRUE(misfit.entry.GetFrame()->Attributes().isErrorFrame);
    setGeometry(1920, 1080, "420");
}

TEST(VideoFileFrameLoader, KeepsTheThreeLatestFilesAndDecodesTheKeyedFrame) {
    std::vector<std::uint32_t> decoded;
    CKvVideoFileFrameLoader::SetFrameDecoder(
        [&](const CKvSharedBuffer& file, std::uint32_t index, const CKvRenderQuality&, bool) {
            decoded.push_back(index);
            auto image = CKvImageBuffer::Create(
                16, 8, CKvPixelFormat(EPixelLayout::Rgb, EPixelPrecision::Bits8, EChannelOrder::Bgr, false, true));
            std::memset(image->GetWritableData(), file.GetData()[0], image->GetImageBytes());
            return image;
        });
    auto loader = MakeRef<CKvVideoFileFrameLoader>();
    std::vector<std::string> paths;
    for (int i = 0; i < 4; ++i) {
        paths.push_back(ScratchFolder() + "movie" + std::to_string(i) + ".fhgWR");
        cachetest::WriteBytes(paths.back(), std::string(1000, char('A' + i)));
    }
    CKvRef<CKvSharedBuffer> first = loader->GetFile(CKvString(paths[0]));
    ASSERT_NE(first, nullptr);
    for (int i = 1; i < 4; ++i) ASSERT_NE(loader->GetFile(CKvString(paths[i])), nullptr);
    const std::vector<CKvString> kept = loader->GetKeptPaths();
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[0], CKvString(paths[3]));
    EXPECT_EQ(kept[2], CKvString(paths[1]));
    EXPECT_EQ(first->GetData()[0], 'A');  // pushed out of the list, kept alive by its holder

    SyncLoad third(*loader, CKvString("video::" + paths[2] + "::7::{0,8}"));
    SyncLoad unparsed(*loader, CKvString("Video::" + paths[2] + "::seven"));
    EXPECT_EQ(decoded, (std::vector<std::uint32_t>{7, 0}));
    EXPECT_NEAR(cachetest::FirstPixel(third.entry).red, 'C' / 255.0, 1e-6);
    EXPECT_EQ(third.Property("Src.FilePath"), CKvString(paths[2]));

    SyncLoad missing(*loader, CKvString("Video::" + ScratchFolder() + "none.fhgWR::1"));
    EXPECT_EQ(missing.entry.GetError(), CKvString("Error reading " + ScratchFolder() + "none.fhgWR"));
    CKvVideoFileFrameLoader::SetFrameDecoder(nullptr);
    SyncLoad undecodable(*loader, CKvString("Video::" + paths[3] + "::1"));
    EXPECT_EQ(undecodable.entry.GetError(), CKvString("Error decoding " + paths[3]));
}

TEST(SimulatedFrameLoader, InventsRgbaPicturesOfItsSize) {
    auto loader = MakeRef<CKvSimulatedFrameLoader>(2048, 1536, 0);
    SyncLoad load(*loader, CKvString("anything"));
    ASSERT_NE(load.Image(), nullptr);
    EXPECT_EQ(load.Image()->GetWidth(), 2048u);
    EXPECT_EQ(load.Image()->GetHeight(), 1536u);
    EXPECT_EQ(load.Image()->GetFormat().GetLayout(), EPixelLayout::Rgba);
    EXPECT_EQ(load.Property("Src.FileFormat"), "Simulated");
    // The frame buffer's test pattern of 32-pixel squares shows outside the shaded field: from red at the left
    // to green at the right.
    const struct {
        std::uint32_t x;
        float red, green;
    } corners[] = {{5, 1.0f, 0.0f}, {2042, 3 / 255.0f, 252 / 255.0f}};
    for (const auto& corner : corners) {
        float rgba[4];
        load.Image()->ReadPixelRgbaF(corner.x, 5, rgba);
        EXPECT_NEAR(rgba[0], corner.red, 1e-6) << corner.x;
        EXPECT_NEAR(rgba[1], corner.green, 1e-6) << corner.x;
        EXPECT_NEAR(rgba[2], 0.0f, 1e-6) << corner.x;
    }
}
