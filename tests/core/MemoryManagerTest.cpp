#include "core/MemoryManager.h"
#include "core/MemoryUser.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// A manager whose heap can be made to fail and whose working set is set by the test (0: only the pool).
class TestManager : public CKvMemoryManager {
public:
    std::atomic<std::uint64_t> workingSet{0};
    std::atomic<int> workingSetReads{0};
    std::atomic<int> heapAllocations{0};
    std::atomic<bool> heapFails{false};

protected:
    void* SystemAllocate(std::size_t bytes) override {
        ++heapAllocations;
        return heapFails ? nullptr : std::malloc(bytes);
    }
    std::uint64_t ReadWorkingSetSize() override {
        ++workingSetReads;
        return workingSet;
    }
};

// A cache of pooled blocks, guarded by its own mutex like the frame cache: it allocates under that mutex, and
// its Release takes it.
class BlockCache : public CKvMemoryUser {
public:
    BlockCache(CKvMemoryManager& manager, int priority = 0) : CKvMemoryUser(manager, priority), m_manager(manager) {}
    ~BlockCache() override {
        Unregister();
        const std::lock_guard lock(m_mutex);
        for (void* block : m_blocks) (void)m_manager.Reallocate(block, 0, false);
    }

    /// Allocates and keeps a block of `bytes`; false when the pool gives none.
    bool Add(std::uint64_t bytes, bool touch = false) {
        const std::lock_guard lock(m_mutex);
        void* block = m_manager.Reallocate(nullptr, bytes, false);
        if (block == nullptr) return false;
        if (touch) std::memset(block, 1, bytes);
        m_blocks.push_back(block);
        m_sizes.push_back(bytes);
        return true;
    }
    std::uint64_t GetUsage() override {
        const std::lock_guard lock(m_mutex);
        std::uint64_t total = 0;
        for (std::uint64_t size : m_sizes) total += size;
        return total;
    }
    void Release(std::uint64_t bytesWanted) override {
        const std::lock_guard lock(m_mutex);
        ++releaseCalls;
        lastWanted = bytesWanted;
        std::uint64_t freed = 0;
        while (freed < bytesWanted && !m_blocks.empty()) {
            (void)m_manager.Reallocate(m_blocks.front(), 0, false);
            freed += m_sizes.front();
            m_blocks.pop_front();
            m_sizes.pop_front();
        }
    }
    std::size_t Count() {
        const std::lock_guard lock(m_mutex);
        return m_blocks.size();
    }

    std::atomic<int> releaseCalls{0};
    std::atomic<std::uint64_t> lastWanted{0};

private:
    CKvMemoryManager& m_manager;
    std::recursive_mutex m_mutex;  // re-entrant, like the system's mutex: Release may run inside Add
    std::deque<void*> m_blocks;
    std::deque<std::uint64_t> m_sizes;
};

constexpr std::uint64_t kOverhead = CKvMemoryManager::kBlockOverhead;

}  // namespace

TEST(MemoryManager, ReusesReleasedBlocksBySizeClass) {
    TestManager manager;
    void* first = manager.Reallocate(nullptr, 1000000, false);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(first) % 64, 0u);
    EXPECT_EQ(manager.GetPooled(), 1000000 + kOverhead);
    EXPECT_EQ(manager.Reallocate(first, 0, false), nullptr);
    EXPECT_EQ(manager.GetPooled(), 0u);
    EXPECT_EQ(manager.GetCached(), 1000072u);  // in the bucket of class 999,424

    const int heapCalls = manager.heapAllocations;
    void* again = manager.Reallocate(nullptr, 1000000, false);
    EXPECT_EQ(again, first) << "the cached block is reused";
    EXPECT_EQ(manager.heapAllocations, heapCalls);
    EXPECT_EQ(manager.GetCached(), 0u);
    (void)manager.Reallocate(again, 0, false);

    void* larger = manager.Reallocate(nullptr, 1000001, false);  // 1,000,073 bytes: the cached block is too small
    EXPECT_NE(larger, first);
    EXPECT_EQ(manager.heapAllocations, heapCalls + 1);
    EXPECT_EQ(manager.GetCached(), 1000072u);
    (void)manager.Reallocate(larger, 0, false);

    manager.FreeCachedBlocks();
    EXPECT_EQ(manager.GetCached(), 0u);
}

TEST(MemoryManager, ReallocateKeepsContentsOnlyWhenAsked) {
    TestManager manager;
    auto* small = static_cast<char*>(manager.Reallocate(nullptr, 100, false));
    std::memcpy(small, "frame", 6);
    auto* grown = static_cast<char*>(manager.Reallocate(small, 100000, true));
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(grown) % 64, 0u);
    EXPECT_STREQ(grown, "frame");
    EXPECT_EQ(manager.GetPooled(), 100000 + kOverhead);
    EXPECT_EQ(manager.GetCached(), 100 + kOverhead) << "the old block went back to the pool";
    (void)manager.Reallocate(grown, 0, false);
}

TEST(MemoryManager, AsksUsersOnlyWhenTheLimitIsReached) {
    constexpr std::uint64_t kBlock = 1 << 20, kSize = kBlock + kOverhead;
    TestManager manager;
    BlockCache cache(manager);
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(cache.Add(kBlock));
    EXPECT_EQ(cache.releaseCalls, 0) << "no limit, no release";

    manager.SetLimit(24 * kSize + 100);
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(cache.Add(kBlock));
    EXPECT_EQ(cache.releaseCalls, 0);
    ASSERT_TRUE(cache.Add(kBlock));  // the 25th passes the limit by one block less 100 bytes
    EXPECT_EQ(cache.releaseCalls, 1);
    EXPECT_EQ(cache.lastWanted, kSize - 100);
    EXPECT_EQ(cache.Count(), 24u);
    EXPECT_EQ(manager.GetPooled(), 24 * kSize);
    EXPECT_EQ(manager.GetCached(), 0u) << "the released block was trimmed from the cache to fit";

    // A lower limit makes room at once.
    manager.SetLimit(10 * kSize);
    (void)cache.Add(kBlock);
    EXPECT_LE(manager.GetPooled(), 10 * kSize);
    EXPECT_EQ(cache.Count(), 10u);
}

TEST(MemoryManager, AsksHigherPrioritiesFirstAndStopsWhenCovered) {
    constexpr std::uint64_t kBlock = 1 << 20, kSize = kBlock + kOverhead;
    TestManager manager;
    BlockCache low(manager, 0), high(manager, 5);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(low.Add(kBlock));
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(high.Add(kBlock));
    manager.SetLimit(6 * kSize + 100);  // the 7th block wants one block less 100 bytes
    ASSERT_TRUE(low.Add(kBlock));
    EXPECT_EQ(high.releaseCalls, 1);
    EXPECT_EQ(high.Count(), 2u);
    EXPECT_EQ(low.releaseCalls, 0);
}

TEST(MemoryManager, LowerLimitTrimsTheSmallestClassesFirst) {
    TestManager manager;
    void* blocks[3];
    const std::uint64_t sizes[3] = {300000, 100000, 200000};
    for (int i = 0; i < 3; ++i) blocks[i] = manager.Reallocate(nullptr, sizes[i], false);
    for (void* block : blocks) (void)manager.Reallocate(block, 0, false);
    EXPECT_EQ(manager.GetCached(), 600000 + 3 * kOverhead);

    manager.SetLimit(1ull << 40);  // higher: nothing happens
    EXPECT_EQ(manager.GetCached(), 600000 + 3 * kOverhead);
    manager.SetLimit(300000 + kOverhead);
    EXPECT_EQ(manager.GetCached(), 300000 + kOverhead) << "100,000 and 200,000 went first";
    const int heapCalls = manager.heapAllocations;
    (void)manager.Reallocate(manager.Reallocate(nullptr, 300000, false), 0, false);
    EXPECT_EQ(manager.heapAllocations, heapCalls) << "the largest block stayed cached";
}

TEST(MemoryManager, FailedHeapLowersTheLimitToTheWorkingSet) {
    TestManager manager;
    manager.workingSet = 50 << 20;
    BlockCache cache(manager);
    ASSERT_TRUE(cache.Add(1 << 20));
    manager.heapFails = true;
    EXPECT_EQ(manager.AllocateAfterFailure(4096), nullptr) << "the user freed its block, the heap still fails";
    EXPECT_EQ(manager.GetLimit(), 50u << 20);
    EXPECT_EQ(cache.releaseCalls, 2) << "freed a block, the heap failed again, asked again for nothing";
    EXPECT_EQ(cache.Count(), 0u);
    EXPECT_EQ(manager.AllocateAfterFailure(4096), nullptr);
    EXPECT_EQ(cache.releaseCalls, 3) << "released nothing, so no retry";

    manager.heapFails = false;
    void* memory = manager.AllocateAfterFailure(4096);  // forced: the heap is tried once room was made
    EXPECT_EQ(memory, nullptr) << "no user released anything, so the heap is not tried again";
    std::free(memory);
}

// The new-handler is not told the size that failed. In a process whose working set holds the pool, as a real one
// does, a failure must still give the cached blocks back to the heap first, then the users' memory.
TEST(MemoryManager, TheNewHandlerFreesCachedBlocksThenAsksTheUsers) {
    constexpr std::uint64_t kMiB = 1 << 20;
    TestManager manager;
    manager.workingSet = 10 * kMiB;
    BlockCache cache(manager);
    ASSERT_TRUE(cache.Add(kMiB));  // 10 MiB outside the pool
    (void)manager.Reallocate(manager.Reallocate(nullptr, 2 * kMiB, false), 0, false);
    ASSERT_EQ(manager.GetCached(), 2 * kMiB + kOverhead);
    manager.workingSet = 13 * kMiB + 2 * kOverhead;  // the memory outside, the block in use and the cached one

    EXPECT_TRUE(manager.MakeRoomAfterFailure()) << "the cached block goes back to the heap";
    EXPECT_EQ(manager.GetCached(), 0u);
    EXPECT_EQ(cache.releaseCalls, 0);

    manager.workingSet = 11 * kMiB + kOverhead;
    EXPECT_TRUE(manager.MakeRoomAfterFailure()) << "then the user gives back its block";
    EXPECT_EQ(cache.Count(), 0u);
    EXPECT_FALSE(manager.MakeRoomAfterFailure()) << "nothing is left to free";
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// The sanitizers' allocators answer impossible sizes themselves, without the new-handler.
TEST(MemoryManager, AllocationOperatorsAskTheUsersBeforeFailing) {
    CKvMemoryManager& manager = CKvMemoryManager::Instance();
    {
        BlockCache cache(manager);
        ASSERT_TRUE(cache.Add(1 << 20));
        const std::size_t impossible = std::size_t{1} << 62;
        char* memory = new (std::nothrow) char[impossible];
        EXPECT_EQ(memory, nullptr);
        EXPECT_GE(cache.releaseCalls, 1);
        EXPECT_EQ(cache.Count(), 0u);
        EXPECT_NE(manager.GetLimit(), CKvMemoryManager::kNoLimit) << "the budget became the working set";
    }
    manager.SetLimit(CKvMemoryManager::kNoLimit);
    manager.FreeCachedBlocks();
}
#endif

TEST(MemoryManager, WatchersRiseToTheMemoryOutsideTheCaches) {
    TestManager manager;
    manager.workingSet = 50 << 20;
    BlockCache cache(manager);
    ASSERT_TRUE(cache.Add(10 << 20));
    std::atomic<std::uint64_t> overhead{0};
    auto handle = manager.AddWatcher(&overhead);
    ASSERT_TRUE(cache.Add(1 << 20));  // a pass while the cache holds 10 MiB
    EXPECT_EQ(overhead, 40u << 20);
    manager.RemoveWatcher(handle);
    manager.workingSet = 90 << 20;
    std::this_thread::sleep_for(std::chrono::nanoseconds(CKvMemoryManager::kWorkingSetIntervalNs));
    ASSERT_TRUE(cache.Add(1 << 20));
    EXPECT_EQ(overhead, 40u << 20);
    EXPECT_EQ(cache.releaseCalls, 0);
}

TEST(MemoryManager, CyclingFramesMakesNoHeapOrSystemCalls) {
    TestManager manager;
    manager.SetLimit(64 << 20);
    const int heapCalls = manager.heapAllocations;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 5000; ++i) (void)manager.Reallocate(manager.Reallocate(nullptr, 2 << 20, false), 0, false);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(manager.heapAllocations, heapCalls + 1);
    const auto intervals = elapsed / std::chrono::nanoseconds(CKvMemoryManager::kWorkingSetIntervalNs);
    EXPECT_LE(manager.workingSetReads, 2 + intervals) << "the working set is sampled, not read per call";
}

// The cache's thread allocates under the cache's own mutex while a loader thread's allocation asks the cache to
// release, which takes that mutex. Calling the cache under the manager's lock would deadlock here.
TEST(MemoryManager, UsersAreCalledOutsideTheManagersLock) {
    constexpr std::uint64_t kBlock = 256 << 10;
    TestManager manager;
    manager.SetLimit(8 * (kBlock + kOverhead));
    BlockCache cache(manager);
    auto run = std::async(std::launch::async, [&] {
        std::thread loader([&] {
            std::deque<void*> held;  // a loader's working buffers, at most four at a time
            for (int i = 0; i < 2000; ++i) {
                if (void* block = manager.Reallocate(nullptr, kBlock, false)) held.push_back(block);
                if (held.size() > 4) {
                    (void)manager.Reallocate(held.front(), 0, false);
                    held.pop_front();
                }
            }
            for (void* block : held) (void)manager.Reallocate(block, 0, false);
        });
        for (int i = 0; i < 2000; ++i) (void)cache.Add(kBlock);
        loader.join();
    });
    if (run.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        ADD_FAILURE() << "deadlock between the manager and its user";
        std::abort();
    }
    EXPECT_GT(cache.releaseCalls, 0);
    EXPECT_LE(manager.GetPooled(), 8 * (kBlock + kOverhead));
}

TEST(MemoryManager, UsersComingWhileAnotherThreadAsksThemLeaveThatPassWhole) {
    constexpr std::uint64_t kBlock = 256 << 10;
    TestManager manager;
    manager.SetLimit(2 * (kBlock + kOverhead));
    // Asked first, this user holds the pass until many users came: the room they need would have moved the list
    // that the pass walks without the lock.
    class Holding : public CKvMemoryUser {
    public:
        explicit Holding(CKvMemoryManager& manager) : CKvMemoryUser(manager, 1) {}
        ~Holding() override { Unregister(); }
        std::uint64_t GetUsage() override { return 0; }
        void Release(std::uint64_t) override {
            asked.set_value();
            go.get_future().wait();
        }
        std::promise<void> asked, go;
    } holding(manager);
    BlockCache cache(manager);
    ASSERT_TRUE(cache.Add(kBlock));
    ASSERT_TRUE(cache.Add(kBlock));

    void* block = nullptr;
    std::thread loader([&] { block = manager.Reallocate(nullptr, kBlock, false); });
    holding.asked.get_future().wait();
    std::vector<std::unique_ptr<BlockCache>> later;
    for (int i = 0; i < 64; ++i) later.push_back(std::make_unique<BlockCache>(manager));
    holding.go.set_value();
    loader.join();

    EXPECT_NE(block, nullptr);
    EXPECT_EQ(cache.releaseCalls, 1) << "the user after the held one is asked from the pass's own list";
    for (const auto& user : later) EXPECT_EQ(user->releaseCalls, 0);
    (void)manager.Reallocate(block, 0, false);
}

TEST(MemoryManager, RealWorkingSetLimitEvictsTouchedFrames) {
    constexpr std::uint64_t kFrame = 4 << 20;
    CKvMemoryManager manager;  // the real working set of this process
    manager.SetLimit(CKvMemoryManager::GetWorkingSetSize() + 64 * (1 << 20));
    BlockCache cache(manager);
    for (int i = 0; i < 48; ++i) ASSERT_TRUE(cache.Add(kFrame, true));  // 192 MiB of touched frames
    EXPECT_GT(cache.releaseCalls, 0);
    EXPECT_LT(cache.Count(), 16u);
    // Memory outside the pool counts against the limit too (under a sanitizer, its quarantine of freed blocks),
    // so the pool itself is what is sure to stay within it.
    EXPECT_LE(manager.GetPooled(), manager.GetLimit());
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// (The sanitizers' allocators keep freed blocks a while, to catch their later use.)
// A frame the pool frees beyond its limit must leave the process: were it kept in the heap, the process would
// hold it and the pool would count it as memory outside itself, taking that room from the caches.
TEST(MemoryManager, FreedFramesLeaveTheProcess) {
    constexpr std::uint64_t kFrame = 16 << 20;
    (void)CKvMemoryManager::Instance();  // sets how the heap places large blocks, as at the program's start
    CKvMemoryManager manager;
    const auto touched = [&] {
        void* block = manager.Reallocate(nullptr, kFrame, false);
        if (block != nullptr) std::memset(block, 1, kFrame);
        return block;
    };
    // The C library's own rule would now serve blocks of this size from the heap.
    void* first = touched();
    ASSERT_NE(first, nullptr);
    (void)manager.Reallocate(first, 0, false);
    manager.FreeCachedBlocks();
    void* kept = touched();
    void* freed = touched();
    void* above = touched();  // so that the freed block is not at the heap's end
    ASSERT_TRUE(kept && freed && above);
    const std::uint64_t before = CKvMemoryManager::GetWorkingSetSize();
    (void)manager.Reallocate(freed, 0, false);
    manager.FreeCachedBlocks();
    const std::uint64_t after = CKvMemoryManager::GetWorkingSetSize();
    EXPECT_GE(before, after + kFrame / 2) << "resident " << (before >> 20) << " MiB, then " << (after >> 20);
    for (void* block : {kept, above}) (void)manager.Reallocate(block, 0, false);
}
#endif
