// The picture of a 2K DPX frame as the desktop's thumbnails fetch it (the frame cache's sized request, which the
// reader shrinks as it unpacks), against oiiotool's resize of the same frame and against the resample of the
// whole frame that the shrunk read replaces.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "formats/DpxFormat.h"
#include "formats/ImageFileIO.h"
#include "formats/StillImport.h"
#include "imaging/ImageResampler.h"
#include "media/cache/FrameCache.h"
#include "media/cache/FrameCacheEntry.h"
#include "media/cache/FrameKey.h"
#include "media/reels/Reel.h"
#include "media/thumbnails/Thumbnail.h"
#include "support/Shell.h"
#include "support/TempFolder.h"

namespace {

constexpr std::uint32_t kWidth = 256, kHeight = 135;  // a 2048 x 1080 frame fitted into a tile

struct SDifference {
    int largest = 0;
    double mean = 0;
};

// Per sample over the RGB channels; `reference` gives the 0 .. 255 value of (x, y, channel).
template <typename Reference>
SDifference Compare(const CKvRasterImage& picture, const Reference& reference) {
    SDifference d;
    for (std::uint32_t y = 0; y < kHeight; ++y) {
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            std::uint8_t rgba[4];
            picture.GetPixelRgba8(x, y, rgba[0], rgba[1], rgba[2], rgba[3]);
            for (std::uint32_t c = 0; c < 3; ++c) {
                const int difference = std::abs(int{rgba[c]} - reference(x, y, c));
                d.largest = std::max(d.largest, difference);
                d.mean += difference;
            }
        }
    }
    d.mean /= kWidth * kHeight * 3.0;
    return d;
}

}  // namespace

TEST(ThumbnailPicture, MatchesOiiotoolsResizeAndTheWholeFramesResample) {
    if (Shell("command -v oiiotool").empty()) GTEST_SKIP() << "oiiotool is needed";
    TempFolder temp;
    // A smooth field and a field of sharp squares whose edges fall inside the thumbnail's pixels (45 is no
    // multiple of the 8 source pixels to one thumbnail pixel).
    const struct {
        const char* name;
        const char* pattern;
        int largest;  // from oiiotool's filter, which is not an area average
        double mean;
    } frames[] = {
        {"gradient", "fill:topleft=1,0,0:topright=0,1,0:bottomleft=0,0,1:bottomright=1,1,1", 1, 0.05},
        {"squares", "checker:width=45:height=45:color1=0.9,0.2,0.1:color2=0.05,0.3,0.8", 40, 6},
    };
    for (const auto& frame : frames) {
        const std::string source = temp.File(std::string(frame.name) + ".0001.dpx");
        const std::string resized = temp.File(std::string(frame.name) + "-oiiotool.dpx");
        ASSERT_FALSE(Shell("oiiotool --pattern " + std::string(frame.pattern) + " 2048x1080 3 -d uint10 -o '" + source +
                           "' && oiiotool '" + source + "' --resize " + std::to_string(kWidth) + "x" +
                           std::to_string(kHeight) + " -d uint16 -o '" + resized + "' && echo made")
                         .empty())
            << frame.name;

        CKvReel reel(CKvString(source), EMediaKind::Still);
        reel.AddSequence(std::make_unique<CKvReelSequence>(CKvString(source)));
        CKvThumbnail thumbnail(&reel, false, nullptr, 0);
        CKvFrameCache cache(false, 0, 0);
        ASSERT_EQ(thumbnail.Update(false, cache, kWidth, kHeight, std::chrono::seconds(30), nullptr),
                  CKvThumbnail::EUpdate::Updated)
            << frame.name;
        const CKvRasterImage* picture = thumbnail.GetDrawingCopy();
        ASSERT_NE(picture, nullptr);
        ASSERT_EQ(picture->GetWidth(), kWidth);
        ASSERT_EQ(picture->GetHeight(), kHeight);
        EXPECT_EQ(thumbnail.GetSourceWidth(), 2048);  // the file's size, not the picture's
        EXPECT_EQ(thumbnail.GetSourceHeight(), 1080);

        // oiiotool's resize: the same picture within the difference of its filter from an area average.
        const std::unique_ptr<CKvStillImage> peer = CKvImageFileIO::Instance().ReadFile(CKvString(resized));
        ASSERT_NE(peer, nullptr);
        const SDifference fromPeer = Compare(*picture, [&](std::uint32_t x, std::uint32_t y, std::uint32_t c) {
            return (peer->Row(y)[x * peer->Channels() + c] + 128) / 257;
        });
        EXPECT_LE(fromPeer.largest, frame.largest) << frame.name;
        EXPECT_LE(fromPeer.mean, frame.mean) << frame.name;

        // The whole frame imported and resampled, as the cache did before the reader shrank it: within 2 of 255.
        const std::unique_ptr<CKvImageBuffer> whole =
            ImportStill(*CKvImageFileIO::Instance().ReadFile(CKvString(source)), EDepthKind::Bits8);
        CKvPixelFormat format = whole->GetFormat();
        format.SetBufferSize(0);
        format.AlignStride(kWidth);
        const auto resampled = CKvImageBuffer::Create(kWidth, kHeight, format);
        ASSERT_TRUE(CKvImageResampler::Resample(nullptr, *whole, *resampled));
        const SDifference fromWhole = Compare(*picture, [&](std::uint32_t x, std::uint32_t y, std::uint32_t c) {
            std::uint8_t rgba[4];
            resampled->GetPixelRgba8(x, y, rgba[0], rgba[1], rgba[2], rgba[3]);
            return int{rgba[c]};
        });
        EXPECT_LE(fromWhole.largest, 2) << frame.name;
    }
}

// Whatever the form of the size asked for, a frame shrunk as it is read comes out at the size that the request gives
// the file, and tells the file's size: a size in percent is of the file's.
TEST(ThumbnailPicture, AShrunkReadGivesTheSizeTheRequestMakesOfTheFile) {
    TempFolder temp;
    CKvStillImage image;
    ASSERT_TRUE(image.Allocate(64, 32, 3, 10));
    const std::string path = temp.File("a.0001.dpx");
    CKvString error;
    ASSERT_TRUE(CKvDpxFormat().WriteFile(CKvString(path.c_str()), image, nullptr, error)) << error.Str();
    const struct {
        const char* size;
        std::uint32_t width, height;
    } cases[] = {{"fit W16 H16", 16, 8}, {"W25% H25%", 16, 8}, {"W50%", 32, 16}, {"W16", 16, 8}, {"W8 H8", 8, 8}};
    CKvFrameCache cache(false, 0, 0);
    for (const auto& c : cases) {
        CKvRenderQuality quality(1, EDepthKind::Default, CKvString(), false);
        ASSERT_TRUE(quality.GetSize().Parse(CKvString(c.size)));
        const CKvString key = MakeQualityKey(CKvString(path.c_str()) + "::RGBOnly", quality);
        CKvFrameCacheEntry* entry = nullptr;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!entry && std::chrono::steady_clock::now() < until) {
            bool noPicture = false;
            CKvString failure;
            const std::uint64_t seen = cache.GetLoadCount();
            entry = cache.Lock(key, kNoCachePosition, noPicture, failure, nullptr);
            ASSERT_TRUE(failure.IsEmpty()) << c.size << ": " << failure.Str();
            if (!entry) cache.WaitForLoad(seen, std::chrono::milliseconds(100));
        }
        ASSERT_NE(entry, nullptr) << c.size;
        ASSERT_NE(entry->GetFrame(), nullptr) << c.size;
        EXPECT_EQ(entry->GetFrame()->GetWidth(), c.width) << c.size;
        EXPECT_EQ(entry->GetFrame()->GetHeight(), c.height) << c.size;
        EXPECT_EQ(entry->GetOrigWidth(), 64u) << c.size;
        EXPECT_EQ(entry->GetOrigHeight(), 32u) << c.size;
        (void)cache.Unlock(key);
    }
}

// A file that does not read gives the error picture, whose size is no size of the file's: the tile names none.
TEST(ThumbnailPicture, AFileCutShortShowsTheErrorPictureAndNoSize) {
    TempFolder temp;
    CKvStillImage image;
    ASSERT_TRUE(image.Allocate(640, 320, 3, 10));
    const std::string path = temp.File("cut.0001.dpx");
    CKvString error;
    ASSERT_TRUE(CKvDpxFormat().WriteFile(CKvString(path.c_str()), image, nullptr, error)) << error.Str();
    std::filesystem::resize_file(path, 5000);  // the header and a few rows

    CKvReel reel(CKvString(path.c_str()), EMediaKind::Still);
    reel.AddSequence(std::make_unique<CKvReelSequence>(CKvString(path.c_str())));
    CKvThumbnail thumbnail(&reel, false, nullptr, 0);
    CKvFrameCache cache(false, 0, 0);
    (void)thumbnail.Update(false, cache, kWidth, kHeight, std::chrono::seconds(30), nullptr);
    EXPECT_EQ(thumbnail.GetSourceWidth(), 0);
    EXPECT_EQ(thumbnail.GetSourceHeight(), 0);
}
