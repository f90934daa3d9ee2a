#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

class CKvMemoryUser;

/// The process-wide memory budget and the pool of large 64-byte-aligned blocks that hold pixel data.
///
/// Blocks given back are kept in buckets by 8 KiB size class and reused, so frames of one size cycle without
/// touching the heap. The pool keeps the pooled blocks plus the rest of the process (its largest working set
/// outside the pool) under a limit: a block that would pass it first asks the registered memory users (the
/// caches) to release, then trims the cached free blocks. On Linux `malloc` hardly ever fails, so this limit,
/// not the heap, is what keeps the caches within the machine's memory.
///
/// All operations are safe from any thread. Memory users are called without the manager's lock held.
class CKvMemoryManager {
public:
    static constexpr std::uint64_t kNoLimit = ~std::uint64_t{0};
    /// Bytes added to each request: the back pointer to the block record and the worst-case alignment.
    static constexpr std::uint64_t kBlockOverhead = 72;
    static constexpr std::uint64_t kSizeClassBytes = 0x2000;
    static constexpr std::size_t kAlignment = 64;
    /// The working set is read again at most this often, so that allocations make no system call of their own.
    static constexpr std::uint64_t kWorkingSetIntervalNs = 50'000'000;
    /// Blocks from this size on (pictures, their decode buffers) ask for huge pages, and each heap block from this
    /// size on, ours or a library's, is mapped alone: freed, it leaves the process rather than staying in the
    /// heap, where it would count as memory outside the pool and take room from the caches.
    static constexpr std::size_t kHugePageBlockBytes = std::size_t{4} << 20;
    /// The room one call of the new-handler makes, which is not told the size that failed.
    static constexpr std::uint64_t kFailureStepBytes = std::uint64_t{1} << 20;

    using WatcherHandle = std::list<std::atomic<std::uint64_t>*>::iterator;

    CKvMemoryManager();
    CKvMemoryManager(const CKvMemoryManager&) = delete;
    CKvMemoryManager& operator=(const CKvMemoryManager&) = delete;
    /// Frees the cached blocks; blocks still in use are detached, so that releasing them later frees them.
    virtual ~CKvMemoryManager();

    /// The process-wide manager. It also answers the allocation operators' failures (a new-handler) and sets how
    /// the heap places large blocks. It lives until the process ends, so that blocks released by other exit
    /// handlers always find it.
    [[nodiscard]] static CKvMemoryManager& Instance();

    /// The pooled-block allocator: a block of at least `size` usable bytes, 64-byte aligned, from a bucket when
    /// one fits, else new. With `keep` the old contents (up to the smaller size) are copied. The old block goes
    /// back to the pool. Size 0 only gives `old` back and returns null. Null when no memory can be had; the old
    /// block is then still valid when `keep` was asked, and already given back otherwise.
    [[nodiscard]] void* Reallocate(void* old, std::uint64_t size, bool keep);
    /// After the heap refused `size` bytes: the budget becomes the current working set, users are asked to
    /// release, and the heap is tried again while that frees anything. Null when nothing more can be freed.
    [[nodiscard]] void* AllocateAfterFailure(std::size_t size);
    /// The allocation operators' new-handler step: the budget becomes the working set, and room is made for
    /// `kFailureStepBytes` more, from the cached blocks first, then from the users. True when anything was freed,
    /// so that the allocation is worth trying again.
    [[nodiscard]] bool MakeRoomAfterFailure();

    /// A lower limit makes room at once.
    void SetLimit(std::uint64_t bytes);
    /// Registers `user` in priority order, highest first; false when the list cannot grow.
    [[nodiscard]] bool AddUser(CKvMemoryUser* user);
    /// Unregisters `user` (nothing when it was never added) and waits for a call to it on another thread.
    void RemoveUser(CKvMemoryUser* user);
    /// Each pass that makes room raises `*value` to the working set minus the usage of all memory users.
    [[nodiscard]] WatcherHandle AddWatcher(std::atomic<std::uint64_t>* value);
    void RemoveWatcher(WatcherHandle handle);
    /// Frees every cached free block.
    void FreeCachedBlocks();

    /// The process's working set (resident bytes) now.
    [[nodiscard]] static std::uint64_t GetWorkingSetSize();

    // The counters, in bytes; plain reads for status displays.
    [[nodiscard]] std::uint64_t GetLimit() const { return m_limit.load(std::memory_order_relaxed); }
    [[nodiscard]] std::uint64_t GetPooled() const { return m_pooled.load(std::memory_order_relaxed); }
    [[nodiscard]] std::uint64_t GetCached() const { return m_cached.load(std::memory_order_relaxed); }
    [[nodiscard]] std::uint64_t GetPeakUnmanaged() const { return m_peakUnmanaged.load(std::memory_order_relaxed); }
    [[nodiscard]] std::uint64_t GetEstimatedOverhead() const { return 0; }

protected:
    /// The heap underneath; tests replace it to make it fail.
    [[nodiscard]] virtual void* SystemAllocate(std::size_t bytes);
    /// The working set as the operating system reports it; tests replace it.
    [[nodiscard]] virtual std::uint64_t ReadWorkingSetSize();

private:
    struct Block;
    struct BlockList {
        Block* head = nullptr;
        Block* tail = nullptr;
        void Append(Block* block);
        void Unlink(Block* block);
    };
    struct Bucket {
        std::uint64_t sizeClass = 0;
        BlockList blocks;
    };
    class Lock;

    [[nodiscard]] static Block* BlockOf(void* data);
    [[nodiscard]] void* Allocate(Lock& lock, std::size_t size, bool forced);
    [[nodiscard]] Block* NewBlock(Lock& lock, std::uint64_t size);
    void FreeBlock(Block* block);
    void ReleaseBlock(Lock& lock, Block* block);
    /// Makes room for `size` more bytes under the limit; with `refreshLimit` the limit becomes the working set
    /// first. True when a memory user released pooled memory. May drop `lock` while it calls the users.
    bool MakeRoom(Lock& lock, std::uint64_t size, bool refreshLimit);
    bool AskUsersToRelease(Lock& lock, std::uint64_t size, std::uint64_t workingSet);
    /// Runs `call` on `user` with the lock dropped, unless the user has been removed meanwhile.
    template <typename Call>
    void CallUser(Lock& lock, CKvMemoryUser* user, Call&& call);
    void RaiseWatchers(std::uint64_t value);
    [[nodiscard]] Block* TakeCachedBlock(std::uint64_t size);
    void TrimCache(std::uint64_t excess);
    [[nodiscard]] std::uint64_t SampleWorkingSet(bool fresh);
    [[nodiscard]] Bucket* FindBucket(std::uint64_t size);
    [[nodiscard]] Bucket* FindOrMakeBucket(std::uint64_t size);

    std::mutex m_mutex;
    std::condition_variable m_userCallDone;
    // Guarded by m_mutex; the counters are atomic only so that status displays may read them without it.
    std::atomic<std::uint64_t> m_limit{kNoLimit};
    std::atomic<std::uint64_t> m_pooled{0};  // bytes of blocks in use
    std::atomic<std::uint64_t> m_peakUnmanaged{0};
    std::atomic<std::uint64_t> m_cached{0};  // bytes of free blocks kept in buckets
    BlockList m_inUse;
    std::vector<Bucket> m_buckets;          // ascending size class
    std::vector<CKvMemoryUser*> m_users;    // highest priority first
    std::vector<CKvMemoryUser*> m_calling;  // the users of one release pass; room reserved by AddUser
    bool m_releasing = false;               // a thread is asking the users; nobody else asks meanwhile
    CKvMemoryUser* m_callingUser = nullptr;
    std::thread::id m_releasingThread;
    std::uint64_t m_workingSetSample = 0;
    std::uint64_t m_workingSetSampledAt = 0;
    bool m_haveWorkingSetSample = false;

    std::mutex m_watcherMutex;
    std::list<std::atomic<std::uint64_t>*> m_watchers;  // guarded by m_watcherMutex
    std::atomic<bool> m_haveWatchers{false};
};
