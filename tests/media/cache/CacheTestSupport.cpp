#include "media/cache/CacheTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <thread>

#include "core/Environment.h"
#include "formats/DpxFormat.h"
#include "formats/StillImage.h"
#include "imaging/ImageBuffer.h"
#include "media/cache/FrameCacheEntry.h"
#include "support/TempFolder.h"

namespace cachetest {
namespace {

/// Builds the process environment once, on the main thread, with a user folder of its own.
class MediaEnvironment : public testing::Environment {
public:
    void SetUp() override {
        m_folder = std::make_unique<TempFolder>();
        (void)CKvEnvironment::Instance();
    }
    void TearDown() override { m_folder.reset(); }

    std::unique_ptr<TempFolder> m_folder;
};

MediaEnvironment* const g_environment =
    static_cast<MediaEnvironment*>(testing::AddGlobalTestEnvironment(new MediaEnvironment));

}  // namespace

const std::string& ScratchFolder() {
    return g_environment->m_folder->Path();
}

void WriteDpx(const std::string& path, std::uint32_t width, std::uint32_t height, std::uint16_t red,
              std::uint16_t green, std::uint16_t blue) {
    CKvStillImage image;
    ASSERT_TRUE(image.Allocate(width, height, 3, 10));
    for (std::uint32_t y = 0; y < height; ++y) {
        std::uint16_t* sample = image.Row(y);
        for (std::uint32_t x = 0; x < width; ++x, sample += 3) sample[0] = red, sample[1] = green, sample[2] = blue;
    }
    CKvString error;
    ASSERT_TRUE(CKvDpxFormat().WriteFile(CKvString(path), image, nullptr, error)) << error.GetText();
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

CKvFrameCacheEntry* LockWhenLoaded(IKvFrameCache& cache, const CKvString& key, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    bool noPicture = false;
    CKvString error;
    for (;;) {
        if (CKvFrameCacheEntry* entry = cache.Lock(key, kNoCachePosition, noPicture, error, nullptr)) return entry;
        if (std::chrono::steady_clock::now() > end) return nullptr;
        cache.NextRound();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

Rgba FirstPixel(const CKvFrameCacheEntry& entry) {
    float rgba[4] = {};
    const auto* image = dynamic_cast<const CKvImageBuffer*>(entry.GetFrame());
    if (image != nullptr) image->ReadPixelRgbaF(0, 0, rgba);
    return {rgba[0], rgba[1], rgba[2], rgba[3]};
}

}  // namespace cachetest
