#include "core/MemoryManager.h"

#include "core/Clock.h"
#include "core/MemoryUser.h"
#include "platform/Machine.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Set while this thread holds a manager's lock: an allocation failure then must not wait for that lock.
thread_local bool t_holdsManagerLock = false;

std::new_handler g_previousNewHandler = nullptr;

void HandleAllocationFailure() {
    if (!t_holdsManagerLock && CKvMemoryManager::Instance().MakeRoomAfterFailure()) return;
    if (g_previousNewHandler != nullptr) {
        g_previousNewHandler();
        return;
    }
    throw std::bad_alloc();
}

constexpr std::uint64_t SizeClass(std::uint64_t size) {
    return size - size % CKvMemoryManager::kSizeClassBytes;
}

}  // namespace

struct CKvMemoryManager::Block {
    std::uint64_t size = 0;  // the request plus kBlockOverhead
    std::byte* raw = nullptr;
    std::byte* data = nullptr;  // 64-byte aligned, at least 8 bytes after raw; the 8 bytes before hold `this`
    Block* previous = nullptr;
    Block* next = nullptr;
    bool inUse = false;
};

/// The manager's lock, which also tells the new-handler of this thread that it is held.
class CKvMemoryManager::Lock {
public:
    explicit Lock(std::mutex& mutex) : m_lock(mutex) { t_holdsManagerLock = true; }
    ~Lock() {
        if (m_lock.owns_lock()) t_holdsManagerLock = false;
    }
    void Unlock() {
        t_holdsManagerLock = false;
        m_lock.unlock();
    }
    void Relock() {
        m_lock.lock();
        t_holdsManagerLock = true;
    }
    std::unique_lock<std::mutex>& Native() { return m_lock; }

private:
    std::unique_lock<std::mutex> m_lock;
};

void CKvMemoryManager::BlockList::Append(Block* block) {
    block->previous = tail;
    block->next = nullptr;
    (tail ? tail->next : head) = block;
    tail = block;
}

void CKvMemoryManager::BlockList::Unlink(Block* block) {
    (block->previous ? block->previous->next : head) = block->next;
    (block->next ? block->next->previous : tail) = block->previous;
    block->previous = block->next = nullptr;
}

CKvMemoryManager::CKvMemoryManager() = default;

CKvMemoryManager::~CKvMemoryManager() {
    Lock lock(m_mutex);
    for (Block* block = m_inUse.head; block != nullptr;) {
        Block* next = block->next;
        block->inUse = false;  // released later, it is freed at once
        block->previous = block->next = nullptr;
        block = next;
    }
    m_inUse = {};
    TrimCache(kNoLimit);
}

CKvMemoryManager& CKvMemoryManager::Instance() {
    static CKvMemoryManager* const manager = [] {
        auto* made = new CKvMemoryManager;
        g_previousNewHandler = std::set_new_handler(&HandleAllocationFailure);
        platform::MapLargeAllocationsAlone(kHugePageBlockBytes);
        return made;
    }();
    return *manager;
}

void* CKvMemoryManager::SystemAllocate(std::size_t bytes) {
    void* memory = std::malloc(bytes);
    // A picture's block is filled at once: a fault per huge page costs far less than one per page.
    if (memory != nullptr && bytes >= kHugePageBlockBytes) platform::AdviseHugePages(memory, bytes);
    return memory;
}

std::uint64_t CKvMemoryManager::ReadWorkingSetSize() {
    return GetWorkingSetSize();
}

std::uint64_t CKvMemoryManager::GetWorkingSetSize() {
    return platform::ResidentBytes();
}

CKvMemoryManager::Block* CKvMemoryManager::BlockOf(void* data) {
    Block* block;
    std::memcpy(&block, static_cast<std::byte*>(data) - sizeof(Block*), sizeof block);
    return block;
}

std::uint64_t CKvMemoryManager::SampleWorkingSet(bool fresh) {
    const std::uint64_t now = CKvClock::Instance().Now();
    if (fresh || !m_haveWorkingSetSample || now - m_workingSetSampledAt >= kWorkingSetIntervalNs) {
        m_workingSetSample = ReadWorkingSetSize();
        m_workingSetSampledAt = now;
        m_haveWorkingSetSample = true;
    }
    return m_workingSetSample;
}

template <typename Call>
void CKvMemoryManager::CallUser(Lock& lock, CKvMemoryUser* user, Call&& call) {
    if (std::find(m_users.begin(), m_users.end(), user) == m_users.end()) return;
    m_callingUser = user;
    lock.Unlock();
    const auto done = [&] {
        lock.Relock();
        m_callingUser = nullptr;
        m_userCallDone.notify_all();
    };
    try {
        call();
    } catch (...) {
        done();
        throw;
    }
    done();
}

void CKvMemoryManager::RaiseWatchers(std::uint64_t value) {
    const std::lock_guard watcherLock(m_watcherMutex);
    for (std::atomic<std::uint64_t>* watched : m_watchers)
        if (watched->load(std::memory_order_relaxed) < value) watched->store(value, std::memory_order_relaxed);
}

bool CKvMemoryManager::AskUsersToRelease(Lock& lock, std::uint64_t size, std::uint64_t workingSet) {
    const bool watching = m_haveWatchers.load();
    if (!watching && m_pooled + size + m_peakUnmanaged <= m_limit) return false;

    // Only this thread asks the users until the pass ends; the users run without the lock, so that they may
    // take their own locks (which they also hold while they allocate) without a deadlock.
    m_releasing = true;
    m_releasingThread = std::this_thread::get_id();
    bool progress = false;
    try {
        // AddUser keeps the room for this copy while no pass walks it; a user added during the last pass may
        // make this one allocate.
        m_calling.assign(m_users.begin(), m_users.end());
        if (watching) {
            std::uint64_t usage = 0;
            for (CKvMemoryUser* user : m_calling) CallUser(lock, user, [&] { usage += user->GetUsage(); });
            RaiseWatchers(workingSet > usage ? workingSet - usage : 0);
        }
        const std::uint64_t need = m_pooled + size + m_peakUnmanaged;
        if (need > m_limit) {
            std::uint64_t excess = need - m_limit;
            for (CKvMemoryUser* user : m_calling) {
                const std::uint64_t before = m_pooled;
                CallUser(lock, user, [&] { user->Release(excess); });
                const std::uint64_t after = m_pooled;
                if (after >= before) continue;
                progress = true;
                if (before - after >= excess) break;
                excess -= before - after;
            }
        }
    } catch (...) {
        m_releasing = false;
        throw;
    }
    m_releasing = false;
    return progress;
}

void CKvMemoryManager::TrimCache(std::uint64_t excess) {
    for (Bucket& bucket : m_buckets) {
        if (excess == 0) break;
        while (excess > 0 && bucket.blocks.head != nullptr) {
            Block* block = bucket.blocks.head;
            bucket.blocks.Unlink(block);
            m_cached -= block->size;
            excess -= std::min(excess, block->size);
            FreeBlock(block);
        }
    }
    std::erase_if(m_buckets, [](const Bucket& bucket) { return bucket.blocks.head == nullptr; });
}

bool CKvMemoryManager::MakeRoom(Lock& lock, std::uint64_t size, bool refreshLimit) {
    std::uint64_t workingSet = std::max(SampleWorkingSet(refreshLimit), m_pooled + m_cached);
    if (refreshLimit) m_limit = workingSet;  // after a failed allocation the budget is what the process holds
    m_peakUnmanaged = std::max<std::uint64_t>(m_peakUnmanaged, workingSet - m_pooled - m_cached);

    const bool progress = !m_releasing && AskUsersToRelease(lock, size, workingSet);

    const std::uint64_t need = m_pooled + size + m_cached + m_peakUnmanaged;
    if (need > m_limit) TrimCache(need - m_limit);  // freeing cached blocks is not progress
    return progress;
}

void* CKvMemoryManager::Allocate(Lock& lock, std::size_t size, bool forced) {
    void* memory = forced ? nullptr : SystemAllocate(size);
    while (memory == nullptr && MakeRoom(lock, size, true)) memory = SystemAllocate(size);
    return memory;
}

void* CKvMemoryManager::AllocateAfterFailure(std::size_t size) {
    Lock lock(m_mutex);
    return Allocate(lock, size, true);
}

bool CKvMemoryManager::MakeRoomAfterFailure() {
    Lock lock(m_mutex);
    // The handler is not told the size that failed: each call makes room for one step, and the operator calls
    // again while anything came free. Cached blocks given back to the heap are worth that retry too.
    const std::uint64_t cached = m_cached;
    const bool released = MakeRoom(lock, kFailureStepBytes, true);
    return released || m_cached < cached;
}

CKvMemoryManager::Bucket* CKvMemoryManager::FindBucket(std::uint64_t size) {
    const std::uint64_t sizeClass = SizeClass(size);
    auto it = std::lower_bound(m_buckets.begin(), m_buckets.end(), sizeClass,
                               [](const Bucket& bucket, std::uint64_t c) { return bucket.sizeClass < c; });
    return it != m_buckets.end() && it->sizeClass == sizeClass ? &*it : nullptr;
}

CKvMemoryManager::Bucket* CKvMemoryManager::FindOrMakeBucket(std::uint64_t size) {
    const std::uint64_t sizeClass = SizeClass(size);
    auto it = std::lower_bound(m_buckets.begin(), m_buckets.end(), sizeClass,
                               [](const Bucket& bucket, std::uint64_t c) { return bucket.sizeClass < c; });
    if (it != m_buckets.end() && it->sizeClass == sizeClass) return &*it;
    try {
        return &*m_buckets.insert(it, Bucket{sizeClass, {}});
    } catch (const std::bad_alloc&) {
        return nullptr;  // the block is freed instead of cached
    }
}

CKvMemoryManager::Block* CKvMemoryManager::TakeCachedBlock(std::uint64_t size) {
    Bucket* bucket = FindBucket(size);
    if (bucket == nullptr) return nullptr;
    for (Block* block = bucket->blocks.head; block != nullptr; block = block->next) {
        if (block->size < size) continue;
        bucket->blocks.Unlink(block);
        m_cached -= block->size;
        return block;
    }
    return nullptr;
}

CKvMemoryManager::Block* CKvMemoryManager::NewBlock(Lock& lock, std::uint64_t size) {
    auto* raw = static_cast<std::byte*>(Allocate(lock, size, false));
    if (raw == nullptr) return nullptr;
    // The record comes from malloc, not operator new: a failure here must not reach the new-handler.
    void* record = std::malloc(sizeof(Block));
    if (record == nullptr) {
        std::free(raw);
        return nullptr;
    }
    auto* block = new (record) Block;
    block->size = size;
    block->raw = raw;
    const auto start = reinterpret_cast<std::uintptr_t>(raw) + sizeof(Block*);
    block->data = raw + ((start + kAlignment - 1) / kAlignment * kAlignment - reinterpret_cast<std::uintptr_t>(raw));
    std::memcpy(block->data - sizeof(Block*), &block, sizeof block);
    return block;
}

void CKvMemoryManager::FreeBlock(Block* block) {
    std::free(block->raw);
    block->~Block();
    std::free(block);
}

void CKvMemoryManager::ReleaseBlock(Lock& lock, Block* block) {
    if (block->inUse) {
        m_inUse.Unlink(block);
        block->inUse = false;
        m_pooled -= block->size;
        if (Bucket* bucket = FindOrMakeBucket(block->size)) {
            bucket->blocks.Append(block);
            m_cached += block->size;
            if (!m_releasing) MakeRoom(lock, 0, false);  // trims the cache to the limit
            return;
        }
    }
    FreeBlock(block);
}

void* CKvMemoryManager::Reallocate(void* old, std::uint64_t size, bool keep) {
    Lock lock(m_mutex);
    Block* previous = old != nullptr ? BlockOf(old) : nullptr;
    if (size == 0 || size > kNoLimit - kBlockOverhead) {
        if (previous != nullptr && (size == 0 || !keep)) ReleaseBlock(lock, previous);
        return nullptr;
    }
    if (previous != nullptr && !keep) {
        ReleaseBlock(lock, previous);
        previous = nullptr;
    }
    const std::uint64_t blockSize = size + kBlockOverhead;
    Block* block = TakeCachedBlock(blockSize);
    if (block == nullptr) {
        MakeRoom(lock, blockSize, false);
        block = NewBlock(lock, blockSize);
        if (block == nullptr) return nullptr;
    }
    m_inUse.Append(block);
    block->inUse = true;
    m_pooled += block->size;
    if (previous != nullptr) {
        std::memcpy(block->data, previous->data, std::min(size, previous->size - kBlockOverhead));
        ReleaseBlock(lock, previous);
    }
    return block->data;
}

void CKvMemoryManager::SetLimit(std::uint64_t bytes) {
    Lock lock(m_mutex);
    const std::uint64_t old = m_limit;
    if (bytes == old) return;
    m_limit = bytes;
    if (bytes < old) MakeRoom(lock, 0, false);
}

bool CKvMemoryManager::AddUser(CKvMemoryUser* user) {
    Lock lock(m_mutex);
    try {
        m_users.reserve(m_users.size() + 1);
        // A pass on another thread walks the copy without the lock: moving it now would pull the list from
        // under that pass.
        if (!m_releasing) m_calling.reserve(m_users.size() + 1);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // After every user of the same or a higher priority: equal priorities are asked in the order they came.
    const auto position = std::find_if(m_users.begin(), m_users.end(), [&](const CKvMemoryUser* other) {
        return other->GetPriority() < user->GetPriority();
    });
    m_users.insert(position, user);
    return true;
}

void CKvMemoryManager::RemoveUser(CKvMemoryUser* user) {
    Lock lock(m_mutex);
    std::erase(m_users, user);
    // A call that has begun on another thread ends before the user may go away.
    m_userCallDone.wait(lock.Native(),
                        [&] { return m_callingUser != user || m_releasingThread == std::this_thread::get_id(); });
}

CKvMemoryManager::WatcherHandle CKvMemoryManager::AddWatcher(std::atomic<std::uint64_t>* value) {
    const std::lock_guard watcherLock(m_watcherMutex);
    auto handle = m_watchers.insert(m_watchers.end(), value);
    m_haveWatchers = true;
    return handle;
}

void CKvMemoryManager::RemoveWatcher(WatcherHandle handle) {
    const std::lock_guard watcherLock(m_watcherMutex);
    m_watchers.erase(handle);
    m_haveWatchers = !m_watchers.empty();
}

void CKvMemoryManager::FreeCachedBlocks() {
    Lock lock(m_mutex);
    TrimCache(kNoLimit);
}
