#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "core/Clock.h"
#include "media/cache/CacheTestSupport.h"
#include "media/cache/FrameCache.h"
#include "media/movies/FileUsage.h"
#include "media/movies/KhssFrameLoader.h"
#include "media/movies/MovieTestSupport.h"
#include "media/movies/VideoFrameLoaderFactory.h"
#include "support/Mutations.h"
#include "support/TempFolder.h"

using movietest::Bytes;
using movietest::SyncLoad;

namespace {

/// Sample c (file order) of pixel (x, row) of image `image`.
std::uint8_t Sample(std::uint32_t image, std::uint32_t x, std::uint32_t row, std::uint32_t c) {
    return static_cast<std::uint8_t>(image * 50 + x * 7 + row * 13 + c * 60);
}

struct KhssLayout {
    std::uint32_t version = 1;
    std::uint32_t images = 2;
    std::uint32_t width = 5;
    std::uint32_t height = 3;
    std::uint32_t bytesPerPixel = 3;
    std::uint32_t reserved = 0;
    std::uint32_t alignment = 16;
    std::uint32_t rgbOrder = 0;
    std::uint32_t views = 1;
    double rate = 24.0;
    std::uint32_t extensions = 0;
};

/// Both eyes in one file, four bytes a pixel in red-green-blue order.
KhssLayout StereoRgb32(std::uint32_t version, std::uint32_t images, std::uint32_t width, std::uint32_t height,
                       std::uint32_t alignment) {
    return {.version = version,
            .images = images,
            .width = width,
            .height = height,
            .bytesPerPixel = 4,
            .alignment = alignment,
            .rgbOrder = 1,
            .views = 2};
}

std::uint64_t Up(std::uint64_t v, std::uint64_t a) {
    return (v + a - 1) / a * a;
}

/// A KHSS file laid out by hand: header, optional extension block, index, then the padded images.
std::string MakeKhss(const KhssLayout& k) {
    static constexpr std::uint32_t kHeader[] = {44, 48, 52, 64};
    Bytes file;
    file.Text("KHSSMOV\0").PadTo(8);
    file.U32(k.version).U32(k.images).U32(k.width).U32(k.height).U32(k.bytesPerPixel).U32(k.reserved);
    file.U32(k.alignment).U64(0).U32(k.rgbOrder).U32(k.views).F64(k.rate).U32(k.extensions);
    const std::uint64_t align = k.alignment == 0 ? 1 : k.alignment;
    const std::uint32_t headerBytes = k.version >= 1 && k.version <= 4 ? kHeader[k.version - 1] : 64;
    std::uint64_t at = Up(headerBytes, align);
    file.PadTo(at);
    if (k.extensions > 0) {
        at += Up(16 * k.extensions + 20, align);
        file.PadTo(at);
    }
    const std::uint64_t indexAt = at;
    at = Up(at + 8ull * k.images, align);
    const std::uint64_t rowBytes = Up(std::uint64_t{k.width} * k.bytesPerPixel, 4);
    const std::uint64_t imageBytes = Up(rowBytes * k.height, align);
    for (std::uint32_t i = 0; i < k.images; ++i) file.PutU64(indexAt + 8 * i, at + imageBytes * i);
    file.PadTo(at);
    for (std::uint32_t i = 0; i < k.images; ++i) {
        Bytes image;
        for (std::uint32_t row = 0; row < k.height; ++row) {
            for (std::uint32_t x = 0; x < k.width; ++x)
                for (std::uint32_t c = 0; c < k.bytesPerPixel; ++c) image.U8(Sample(i, x, row, c));
            image.PadTo((row + 1) * rowBytes);
        }
        image.PadTo(imageBytes);
        file.Append(image.Str());
    }
    return file.Str();
}

CKvRef<CKvVideoFrameLoader> OpenKhss(const std::string& path) {
    CKvRef<CKvVideoFrameLoader> loader = CreateVideoFrameLoader(CKvString(path));
    if (!loader || !loader->Open(CKvString(path), nullptr)) return nullptr;
    return loader;
}

}  // namespace

TEST(MovieFrameKey, NamesFrameAndEye) {
    const struct {
        const char* key;
        bool parsed;
        std::uint32_t frame;
        bool rightEye;
        bool nonRgb;
        bool valid;
    } cases[] = {
        {"Video::/m/a.khss::12", true, 12, false, true, true},
        {"Video::/m/a.khss::12::R", true, 12, true, true, true},
        {"Video::/m/a.khss::12::L", true, 12, false, true, true},
        {"Video::/m/a.khss::12::r", true, 12, false, true, true},  // only an upper-case R is the right eye
        {"video::Ctplt::/m/a.khss::7::RGBOnly", true, 7, false, false, true},
        {"Video::/m/a.khss::7::AnyCS", true, 7, false, true, true},
        {"Video::/m/a.khss::x1", true, 0, false, true, false},
        {"Video::/m/a.khss", false, 0, false, true, true},
        {"Video::::3", false, 0, false, true, true},
    };
    for (const auto& c : cases) {
        CKvMovieFrameRequest request;
        ASSERT_EQ(ParseMovieFrameKey(CKvString(c.key), nullptr, request), c.parsed) << c.key;
        if (!c.parsed) continue;
        EXPECT_EQ(request.frame, c.frame) << c.key;
        EXPECT_EQ(request.rightEye, c.rightEye) << c.key;
        EXPECT_EQ(request.nonRgbAllowed, c.nonRgb) << c.key;
        EXPECT_EQ(request.frameValid, c.valid) << c.key;
    }
    const CKvRenderQuality floats(0, EDepthKind::Float32, CKvString(), false);
    CKvMovieFrameRequest request;
    ASSERT_TRUE(ParseMovieFrameKey(CKvString("Video::/m/a.khss::3"), &floats, request));
    EXPECT_FALSE(request.nonRgbAllowed);
}

TEST(KhssFrameLoader, ReadsAVersionOneFileInItsOwnOrderOrAsRgb) {
    TempFolder folder;
    const std::string path = folder.File("shot.khss");
    movietest::WriteFile(path, MakeKhss({}));
    auto loader = OpenKhss(path);
    ASSERT_TRUE(loader);
    EXPECT_EQ(loader->GetFrameCount(), 2u);
    EXPECT_EQ(loader->GetFrameRate(), 24.0);
    EXPECT_EQ(loader->GetCompression(), 0);
    EXPECT_FALSE(loader->Open(CKvString(path), nullptr));  // opened once only
    EXPECT_EQ(loader->GetFrameCount(), 2u);

    // Width 5 at 3 bytes: 15-byte rows stored in 16. The file is blue-green-red: sample 0 is blue.
    for (const char* suffix : {"", "::RGBOnly"}) {
        SyncLoad load(*loader, CKvString("Video::" + path + "::1" + suffix));
        ASSERT_TRUE(load.read) << suffix;
        ASSERT_NE(load.Image(), nullptr);
        EXPECT_EQ(load.Image()->GetWidth(), 5u);
        EXPECT_EQ(load.Image()->GetHeight(), 3u);
        EXPECT_EQ(load.Image()->GetFormat().GetChannelOrder(), *suffix ? EChannelOrder::Rgb : EChannelOrder::Bgr);
        for (std::uint32_t row : {0u, 2u}) {
            const auto pixel = load.Pixel(4, row);
            EXPECT_EQ(pixel[0], Sample(1, 4, row, 2)) << row;
            EXPECT_EQ(pixel[1], Sample(1, 4, row, 1)) << row;
            EXPECT_EQ(pixel[2], Sample(1, 4, row, 0)) << row;
        }
        EXPECT_EQ(load.Property("Src.FileFormat"), "KHSS");
        EXPECT_EQ(load.Property("Src.FrameNumber"), "1");
        EXPECT_EQ(load.Property("Src.FileName"), "shot.khss");
        EXPECT_EQ(load.Property("Src.FrameRate"), "24");
        EXPECT_EQ(load.Property("Src.PathElement.0"), "shot");
    }
}

TEST(KhssFrameLoader, StereoVersionFourReadsEachEyeAndRefusesFramesPastTheEnd) {
    TempFolder folder;
    // Five images: the last left image has no right partner.
    KhssLayout layout = StereoRgb32(4, 5, 16, 2, 512);
    layout.rate = 25.0;
    layout.extensions = 2;
    const std::string path = folder.File("stereo.khss");
    movietest::WriteFile(path, MakeKhss(layout));
    auto loader = OpenKhss(path);
    ASSERT_TRUE(loader);
    EXPECT_EQ(loader->GetFrameCount(), 2u);
    EXPECT_EQ(loader->GetFrameRate(), 25.0);
    EXPECT_EQ(loader->GetCompression(), 5);
    const auto& khss = static_cast<CKvKhssFrameLoader&>(*loader);
    EXPECT_EQ(khss.GetExtensionBlock().size(), 512u);

    const struct {
        const char* suffix;
        std::uint32_t image;
    } eyes[] = {{"::1", 2}, {"::1::L", 2}, {"::1::R", 3}, {"::0::R", 1}};
    for (const auto& [suffix, image] : eyes) {
        SyncLoad load(*loader, CKvString("Video::" + path + suffix));
        ASSERT_NE(load.Image(), nullptr) << suffix;
        const auto pixel = load.Pixel(9, 1);
        for (int c = 0; c < 4; ++c) EXPECT_EQ(pixel[c], Sample(image, 9, 1, c)) << suffix << c;
    }
    SyncLoad past(*loader, CKvString("Video::" + path + "::2"));
    EXPECT_FALSE(past.read);
    EXPECT_EQ(past.entry.GetError(), "Frame index out of range");
    EXPECT_TRUE(past.entry.GetFrame()->Attributes().isErrorFrame);
    SyncLoad letters(*loader, CKvString("Video::" + path + "::one"));
    EXPECT_EQ(letters.entry.GetError(), "Frame index out of range");
}

TEST(KhssFrameLoader, RefusesHeadersWithoutALayout) {
    TempFolder folder;
    const struct {
        const char* what;
        KhssLayout layout;
        std::size_t cut;      // bytes kept; 0 all
        std::size_t patchAt;  // a field overwritten after the layout; 0 none
        std::uint32_t patchValue;
    } cases[] = {
        {"version 5", {.version = 5}, 0, 0, 0},
        {"reserved field", {.reserved = 1}, 0, 0, 0},
        {"alignment 0", {.alignment = 0}, 0, 0, 0},
        {"no view", {.version = 3, .views = 0}, 0, 0, 0},
        {"two bytes a pixel", {.bytesPerPixel = 2}, 0, 0, 0},
        {"short header", {}, 40, 0, 0},
        {"index past the end", {}, 0, 12, 1000000},
        {"extension block past the end", {.version = 4}, 0, 60, 0x10000000},
    };
    for (const auto& c : cases) {
        Bytes bytes;
        bytes.Append(MakeKhss(c.layout));
        if (c.patchAt) bytes.PutU32(c.patchAt, c.patchValue);
        std::string file = bytes.Str();
        if (c.cut) file.resize(c.cut);
        const std::string path = folder.File(std::string(c.what) + ".khss");
        movietest::WriteFile(path, file);
        EXPECT_FALSE(OpenKhss(path)) << c.what;
    }
    // Sides of 2^31 four-byte pixels each: the picture's bytes, 2^64, would wrap to nothing.
    Bytes huge;
    huge.Append(MakeKhss(StereoRgb32(4, 2, 4, 2, 16)));
    huge.PutU32(16, 0x80000000u).PutU32(20, 0x80000000u);
    const std::string path = folder.File("huge.khss");
    movietest::WriteFile(path, huge.Str());
    EXPECT_FALSE(OpenKhss(path));
}

TEST(KhssFrameLoader, MutatedFilesNeverCrash) {
    TempFolder folder;
    const std::string originals[] = {MakeKhss({}), MakeKhss(StereoRgb32(4, 5, 16, 2, 64)),
                                     MakeKhss({.version = 3, .images = 3, .width = 7, .bytesPerPixel = 4})};
    // Header words, small counts and sizes, and the magic.
    static constexpr char kSyntax[] = "KHSSMOV\0\x01\x02\x03\x04\x10\x40\xff\x7f\x80";
    std::mt19937 random(7);
    int opened = 0;
    for (int i = 0; i < 300; ++i) {
        const std::string& original = originals[i % 3];
        // The mutations land in the header and the index, where the layout is read.
        const std::size_t head = std::min<std::size_t>(original.size(), 160);
        const std::string path = folder.File("m" + std::to_string(i) + ".khss");
        movietest::WriteFile(path,
                             Mutated(original.substr(0, head), random, std::string_view(kSyntax, sizeof kSyntax - 1)) +
                                 original.substr(head));
        auto loader = OpenKhss(path);
        if (!loader) continue;
        ++opened;
        for (std::uint32_t f = 0; f < std::min(loader->GetFrameCount(), 3u); ++f) {
            for (const char* suffix : {"", "::R::RGBOnly"}) {
                SyncLoad load(*loader, CKvString("Video::" + path + "::" + std::to_string(f) + suffix));
                if (load.Image() != nullptr) {
                    EXPECT_GT(load.Image()->GetWidth(), 0u);
                }
            }
        }
    }
    EXPECT_GT(opened, 0);
}

TEST(KhssFrameLoader, TheFrameCacheLoadsBothEyesOnItsTicketThreads) {
    TempFolder folder;
    const KhssLayout layout = StereoRgb32(3, 12, 32, 8, 4096);
    const std::string path = folder.File("cached.khss");
    movietest::WriteFile(path, MakeKhss(layout));
    RegisterMovieFrameLoaders();
    {
        CKvFrameCache cache(false, 0, 0);
        (void)cache.SetTicketThreads(4);
        std::vector<CKvString> keys;
        for (int frame : {5, 0, 3, 1, 4, 2})
            for (const char* eye : {"::L", "::R"})
                keys.emplace_back("Video::" + path + "::" + std::to_string(frame) + eye);
        for (const CKvString& key : keys) (void)cache.Request(key, 0, kNoCachePosition, nullptr);
        cache.NextRound();
        for (const CKvString& key : keys) {
            CKvFrameCacheEntry* entry = cachetest::LockWhenLoaded(cache, key);
            ASSERT_NE(entry, nullptr) << key.GetText();
            ASSERT_NE(entry->GetFrame(), nullptr);
            ASSERT_FALSE(entry->GetFrame()->Attributes().isErrorFrame) << entry->GetError().GetText();
            const int frame = key.GetText()[key.GetLength() - 4] - '0';
            const std::uint32_t image = 2 * frame + (key.EndsWith("R") ? 1 : 0);
            const cachetest::Rgba pixel = cachetest::FirstPixel(*entry);
            EXPECT_NEAR(pixel.red * 255, Sample(image, 0, 0, 0), 0.01) << key.GetText();
            EXPECT_NEAR(pixel.blue * 255, Sample(image, 0, 0, 2), 0.01) << key.GetText();
            EXPECT_EQ(entry->GetFrame()->GetMetadata().GetString("Src.FileFormat"), "KHSS");
            EXPECT_EQ(cache.Unlock(key), entry);
        }
    }
    CKvFrameCache::SetMovieLoaderFactory({});
}

TEST(FileUsage, CountsUsersOfEachFileAndKeepsUsedMoviesOpen) {
    // Names that differ only in letter case are two files, each counted on its own.
    const CKvString path("/Shots/A.khss"), other("/Shots/a.khss");
    EXPECT_FALSE(CKvFileUsage::IsInUse(path));
    CKvFileUsage::Decrement(path);  // never counted: nothing happens
    EXPECT_FALSE(CKvFileUsage::IsInUse(path));
    CKvFileUsage::Increment(path);
    CKvFileUsage::Increment(path);
    CKvFileUsage::Increment(other);
    CKvFileUsage::Decrement(path);
    EXPECT_TRUE(CKvFileUsage::IsInUse(path));
    CKvFileUsage::Decrement(other);
    EXPECT_FALSE(CKvFileUsage::IsInUse(other));
    EXPECT_TRUE(CKvFileUsage::IsInUse(path));
    CKvFileUsage::Decrement(path);
    EXPECT_FALSE(CKvFileUsage::IsInUse(path));

    // An idle loader expires half a second after its last request, unless a view uses its file.
    TempFolder folder;
    const std::string file = folder.File("used.khss");
    movietest::WriteFile(file, MakeKhss({}));
    auto loader = OpenKhss(file);
    ASSERT_TRUE(loader);
    const std::uint64_t now = CKvClock::Instance().Now();
    EXPECT_FALSE(loader->IsExpired(now));
    CKvFileUsage::Increment(CKvString(file));
    EXPECT_FALSE(loader->IsExpired(now + 10'000'000'000));
    CKvFileUsage::Decrement(CKvString(file));
    EXPECT_FALSE(loader->IsExpired(now + 10'000'000'000));  // the view's last look kept it for half a second more
    EXPECT_TRUE(loader->IsExpired(now + 11'000'000'000));
}
