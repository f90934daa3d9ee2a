#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "core/MemoryManager.h"
#include "imaging/ImageBuffer.h"
#include "media/cache/CacheTestSupport.h"
#include "media/cache/FrameCache.h"

namespace {

constexpr int kFrames = 48;
constexpr std::uint32_t kWidth = 256, kHeight = 128;

std::uint16_t RedOf(int frame) {
    return static_cast<std::uint16_t>(20 * frame + 7);
}

CKvString KeyOf(int frame) {
    return CKvString(cachetest::ScratchFolder() + "stress/s." + std::to_string(10000 + frame) + ".dpx");
}

/// Whether the picture is still the one of `frame`: its first and last pixels carry the frame's red.
bool ShowsFrame(const CKvFrameCacheEntry& entry, int frame) {
    const auto* image = dynamic_cast<const CKvImageBuffer*>(entry.GetFrame());
    if (image == nullptr || image->GetWidth() != kWidth || image->GetHeight() != kHeight) return false;
    float first[4], last[4];
    image->ReadPixelRgbaF(0, 0, first);
    image->ReadPixelRgbaF(kWidth - 1, kHeight - 1, last);
    const float red = RedOf(frame) / 1023.0f;
    return std::abs(first[0] - red) < 1.0f / 255 && std::abs(last[0] - red) < 1.0f / 255 && last[1] == 0.0f;
}

}  // namespace

// Players at different places of one sequence, with a budget of a few pictures: the cache evicts all the time,
// yet every locked picture stays intact until its unlock, and the pictures stay within the budget.
TEST(FrameCacheStress, TinyBudgetKeepsLockedPicturesAndStaysWithinIt) {
    std::filesystem::create_directories(cachetest::ScratchFolder() + "stress");
    for (int frame = 0; frame < kFrames; ++frame)
        cachetest::WriteDpx(KeyOf(frame).GetText(), kWidth, kHeight, RedOf(frame), 0, 0);

    CKvMemoryManager& manager = CKvMemoryManager::Instance();
    CKvFrameCache cache(false, 0, 0);
    constexpr int kPlayers = 3, kEnoughLocks = 30;
    constexpr std::uint64_t kBudget = 1 << 20;
    const std::uint64_t frameBytes = std::uint64_t{kWidth} * kHeight * 4;
    manager.SetLimit(CKvMemoryManager::GetWorkingSetSize() + kBudget);
    // What cannot be released at a given moment: the locked pictures, the most important one, and the pictures
    // of the tickets that are decoding or being inserted.
    const std::uint64_t slack = (kPlayers + 1 + 3 * std::uint64_t{cache.GetTicketThreads()}) * frameBytes;

    std::atomic<bool> stop{false};
    std::atomic<int> verifiedLocks{0}, brokenPictures{0};
    std::atomic<std::int64_t> worstExcess{std::numeric_limits<std::int64_t>::min()};

    std::thread monitor([&] {
        while (!stop) {
            const std::uint64_t limit = manager.GetLimit(), unmanaged = manager.GetPeakUnmanaged();
            const std::uint64_t budget = limit > unmanaged ? limit - unmanaged : 0;
            const auto excess = static_cast<std::int64_t>(cache.GetUsage()) - static_cast<std::int64_t>(budget + slack);
            std::int64_t seen = worstExcess;
            while (excess > seen && !worstExcess.compare_exchange_weak(seen, excess)) {
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });

    std::vector<std::thread> players;
    for (int player = 0; player < kPlayers; ++player) {
        players.emplace_back([&, player] {
            // Three seconds, and on a machine too loaded to verify enough locks in them, until it has (or a minute
            // has passed).
            const auto start = std::chrono::steady_clock::now();
            const auto enough = [&] {
                const auto now = std::chrono::steady_clock::now();
                return now >= start + std::chrono::seconds(3) &&
                       (verifiedLocks > kEnoughLocks || now >= start + std::chrono::minutes(1));
            };
            for (int round = 0; !enough(); ++round) {
                const int current = (round / 4 + player * 16) % kFrames;
                for (int ahead = 1; ahead <= 8; ++ahead)
                    (void)cache.Request(KeyOf((current + ahead) % kFrames), ahead, kNoCachePosition, nullptr);
                bool noPicture = false;
                CKvString error;
                CKvFrameCacheEntry* entry = cache.Lock(KeyOf(current), current, noPicture, error, nullptr);
                cache.NextRound();
                if (entry == nullptr) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    continue;
                }
                const bool intact = ShowsFrame(*entry, current);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));  // drawing it, while others evict
                if (!intact || !ShowsFrame(*entry, current)) ++brokenPictures;
                ++verifiedLocks;
                if (cache.Unlock(KeyOf(current)) != entry) ++brokenPictures;
            }
        });
    }
    for (std::thread& player : players) player.join();
    stop = true;
    monitor.join();
    manager.SetLimit(CKvMemoryManager::kNoLimit);

    EXPECT_EQ(brokenPictures, 0);
    EXPECT_GT(verifiedLocks, kEnoughLocks);
    EXPECT_LE(worstExcess, 0) << "bytes above the budget and what could not be released";
    EXPECT_EQ(cache.GetLockCount(), 0u);
    EXPECT_LT(cache.GetFrameCount(), static_cast<std::uint32_t>(kFrames));
}
