#include "media/cache/FrameCache.h"

#include <algorithm>
#include <atomic>

#include "core/File.h"
#include "imaging/RenderQuality.h"
#include "media/cache/FrameKey.h"
#include "media/cache/LoadTicket.h"
#include "media/cache/LoaderThreadLimits.h"
#include "media/cache/SequenceFrameLoader.h"
#include "media/cache/SimulatedFrameLoader.h"
#include "media/cache/TicketLoaderThread.h"
#include "media/cache/VideoFileFrameLoader.h"

namespace {

std::atomic<CKvFrameCache*> g_instance{nullptr};

/// A copy of `quality` with another level, depth and draft flag, keeping its size.
CKvRenderQuality WithFields(const CKvRenderQuality& quality, std::uint32_t level, EDepthKind depth, bool draft) {
    CKvRenderQuality made(level, depth, CKvString(), draft);
    made.GetSize() = quality.GetSize();
    return made;
}

bool SameAsPath(const CKvString& a, const CKvString& b) {
    return a.Compare(b, EStringCompare::Path) == 0;
}

}  // namespace

CKvFrameCache::CKvFrameCache(bool simulated, std::int32_t width, std::int32_t height)
    : CKvThread("FrameCache"), CKvMemoryUser(0, SKvRegisterLater{}) {
    if (simulated)
        m_defaultLoader = MakeRef<CKvSimulatedFrameLoader>(width, height, 0);
    else
        m_defaultLoader = MakeRef<CKvSequenceFrameLoader>();
    m_wholeFileLoader = MakeRef<CKvVideoFileFrameLoader>();
    m_ticketThreads = CKvLoaderThreadLimits::Instance().GetLargest();
    // Whole now: the memory manager may ask it to release from any thread.
    Register();
    (void)Start();
}

CKvFrameCache::~CKvFrameCache() {
    if (Instance() == this) SetInstance(nullptr);
    Unregister();  // no call of the memory manager runs into the members below from here on
    RequestStop();
    Wake();
    Wait();
    m_ticketLoaders.clear();  // each stops and destroys the tickets it still holds
    CKvFrameLoaderTicket::WaitForTickets(this);
    const CKvMutexLock lock(&m_mutex);
    m_guarded.queue.clear();
    m_guarded.loaded.clear();
    m_guarded.locks.clear();
    m_guarded.entries.clear();
    m_guarded.loadersByPath.clear();
    m_guarded.unsharedLoaders.clear();
    m_totalBytes = 0;
}

CKvFrameCache* CKvFrameCache::Instance() {
    return g_instance.load(std::memory_order_acquire);
}

void CKvFrameCache::SetInstance(CKvFrameCache* cache) {
    g_instance.store(cache, std::memory_order_release);
}

// --- Requests and locks ---

bool CKvFrameCache::Request(const CKvString& key, std::int32_t priority, std::int32_t position,
                            const CKvMetadata* metadata) {
    CKvMutexLock lock(&m_mutex);
    CKvFrameCacheEntry* entry = FindEntry(key, true);
    bool queuedNew = false;
    if (entry != nullptr) {
        entry->UpdatePriority(priority, m_guarded.stamp);
    } else {
        auto made = std::make_unique<CKvFrameCacheEntry>(key, priority, m_guarded.stamp, metadata);
        entry = made.get();
        entry->m_queued = true;
        m_guarded.entries.emplace(key, std::move(made));
        m_guarded.queue.push_back(entry);
        queuedNew = true;
    }
    auto& positions = entry->m_positions;
    if (position != kNoCachePosition && std::find(positions.begin(), positions.end(), position) == positions.end()) {
        positions.push_back(position);
        const std::lock_guard windowLock(m_windowMutex);
        Notify(static_cast<std::int32_t>(m_window.window.Add(position, 1, entry->m_loaded ? 1 : 0)));
    }
    const bool loaded = entry->m_loaded;
    lock.Unlock();
    if (queuedNew) Wake();
    return loaded;
}

CKvFrameCacheEntry* CKvFrameCache::Lock(const CKvString& key, std::int32_t position, bool& noPicture, CKvString& error,
                                        const CKvMetadata* metadata) {
    const CKvMutexLock lock(&m_mutex);
    noPicture = false;
    error = CKvString();
    if (!Request(key, 0, position, metadata)) return nullptr;
    CKvFrameCacheEntry* entry = FindEntry(key, true);
    ++entry->m_useCount;
    ++m_guarded.lockCount;
    m_guarded.locks[key].push_back(entry);
    noPicture = entry->m_frame == nullptr;
    error = entry->m_error;
    return entry;
}

CKvFrameCacheEntry* CKvFrameCache::LockIfReady(const CKvString& key) {
    const CKvMutexLock lock(&m_mutex);
    CKvFrameCacheEntry* entry = FindEntry(key, true);
    if (entry == nullptr || !entry->m_loaded) return nullptr;
    ++entry->m_useCount;
    ++m_guarded.lockCount;
    m_guarded.locks[key].push_back(entry);
    return entry;
}

CKvFrameCacheEntry* CKvFrameCache::Unlock(const CKvString& key) {
    CKvMutexLock lock(&m_mutex);
    auto it = m_guarded.locks.find(key);
    if (it == m_guarded.locks.end()) return nullptr;
    // The entry that the lock gave, even when the key now finds another variant or a re-keyed entry.
    CKvFrameCacheEntry* entry = it->second.back();
    it->second.pop_back();
    if (it->second.empty()) m_guarded.locks.erase(it);
    --entry->m_useCount;
    --m_guarded.lockCount;
    const bool freed = entry->m_useCount == 0;
    lock.Unlock();
    if (freed) Wake();  // an unlocked picture may make room for a waiting request
    return entry;
}

void CKvFrameCache::NextRound() {
    {
        const CKvMutexLock lock(&m_mutex);
        ++m_guarded.stamp;
    }
    Wake();
}

std::uint32_t CKvFrameCache::GetLockCount() {
    const CKvMutexLock lock(&m_mutex);
    return m_guarded.lockCount;
}

std::uint32_t CKvFrameCache::GetPendingCount() {
    const CKvMutexLock lock(&m_mutex);
    return static_cast<std::uint32_t>(m_guarded.queue.size());
}

std::uint64_t CKvFrameCache::GetStamp() {
    const CKvMutexLock lock(&m_mutex);
    return m_guarded.stamp;
}

CKvFrameCacheEntry* CKvFrameCache::FindEntry(const CKvString& key, bool allowDeeper) {
    const CKvMutexLock lock(&m_mutex);
    auto it = m_guarded.entries.find(key);
    if (it != m_guarded.entries.end()) return it->second.get();
    return key.EndsWith("}") ? FindVariant(key, allowDeeper) : nullptr;
}

CKvFrameCacheEntry* CKvFrameCache::FindVariant(const CKvString& key, bool allowDeeper) {
    const CKvMutexLock lock(&m_mutex);
    CKvString base, text;
    if (!SplitQualitySuffix(key, base, text)) return nullptr;
    const std::unique_ptr<CKvRenderQuality> parsed = CKvRenderQuality::Parse(text);
    if (parsed == nullptr) return nullptr;
    CKvRenderQuality q = *parsed;
    const auto probe = [&]() -> CKvFrameCacheEntry* {
        auto it = m_guarded.entries.find(MakeQualityKey(base, q));
        return it != m_guarded.entries.end() ? it->second.get() : nullptr;
    };
    const auto set = [&](std::uint32_t level, EDepthKind depth, bool draft) { q = WithFields(q, level, depth, draft); };

    bool deeper = false;
    if (allowDeeper && q.GetDepth() == EDepthKind::Bits8) {
        set(q.GetLevel(), EDepthKind::Max16f, q.IsDraft());
        if (CKvFrameCacheEntry* hit = probe()) return hit;
        deeper = true;
    }
    const std::uint32_t savedLevel = q.GetLevel();
    for (;;) {
        const bool widening = allowDeeper && q.GetDepth() == EDepthKind::Bits8;
        if (q.GetLevel() == 0 && !q.IsDraft() && !widening) break;
        if (widening) {
            set(q.GetLevel(), EDepthKind::Max16f, q.IsDraft());
        } else {
            const EDepthKind depth = deeper ? EDepthKind::Bits8 : q.GetDepth();
            if (q.GetLevel() == 0)
                set(savedLevel, depth, false);
            else
                set(q.GetLevel() - 1, depth, q.IsDraft());
        }
        if (CKvFrameCacheEntry* hit = probe()) return hit;
    }
    if (static_cast<std::int32_t>(q.GetDepth()) <= m_guarded.defaultDepthKind) {
        auto it = m_guarded.entries.find(base);
        if (it != m_guarded.entries.end()) return it->second.get();
    }
    return nullptr;
}

// --- Bookkeeping of loaded and queued entries ---

CKvFrameCacheEntry* CKvFrameCache::SelectNextRequest() {
    const CKvMutexLock lock(&m_mutex);
    auto& queue = m_guarded.queue;
    std::stable_sort(queue.begin(), queue.end(),
                     [](const CKvFrameCacheEntry* a, const CKvFrameCacheEntry* b) { return a->IsMoreImportant(*b); });
    const std::uint64_t stamp = m_guarded.stamp;
    std::erase_if(queue, [&](CKvFrameCacheEntry* entry) {
        const bool stale = entry->m_stamp + 5 < stamp;
        if (!stale && FindVariant(entry->m_key, true) == nullptr) return false;
        entry->m_queued = false;
        ForgetQueued(*entry);
        (void)DetachEntry(entry);  // no picture yet: deleting it here frees no pixel memory
        return true;
    });
    if (queue.empty()) return nullptr;
    CKvFrameCacheEntry* first = queue.front();
    if (first->m_stamp == stamp || (first->m_priority >= 0 && first->m_stamp + 1 == stamp)) return first;
    return nullptr;  // nothing is loaded for requests of older rounds
}

void CKvFrameCache::AddLoaded(CKvFrameCacheEntry& entry) {
    const CKvMutexLock lock(&m_mutex);
    m_guarded.loaded.push_back(&entry);
    entry.m_loaded = true;

    // A picture that came back at full size serves full-quality requests: re-key it to level 0, unless another
    // entry already stands under that key (it may be locked; it must not be lost).
    CKvString base, text;
    const CKvFrameBuffer* frame = entry.m_frame.get();
    if (frame != nullptr && SplitQualitySuffix(entry.m_key, base, text)) {
        const CKvFrameAttributes& attributes = frame->Attributes();
        const bool fullSize = (attributes.fullWidth == 0 || attributes.fullWidth == frame->GetWidth()) &&
                              (attributes.fullHeight == 0 || attributes.fullHeight == frame->GetHeight());
        const std::unique_ptr<CKvRenderQuality> quality = CKvRenderQuality::Parse(text);
        if (fullSize && quality != nullptr && quality->GetLevel() != 0) {
            const CKvString key =
                MakeQualityKey(base, WithFields(*quality, 0, quality->GetDepth(), quality->IsDraft()));
            auto old = m_guarded.entries.find(entry.m_key);
            if (!m_guarded.entries.contains(key) && old != m_guarded.entries.end() && old->second.get() == &entry) {
                std::unique_ptr<CKvFrameCacheEntry> owned = std::move(old->second);
                m_guarded.entries.erase(old);
                owned->m_key = key;
                m_guarded.entries.emplace(key, std::move(owned));
            }
        }
    }

    const std::lock_guard windowLock(m_windowMutex);
    entry.UnregisterLoadOverhead();
    m_peakLoadOverhead = std::max(m_peakLoadOverhead.load(), entry.GetLoadOverhead());
    m_totalBytes += entry.GetBufferBytes();
    ++m_frameCount;
    auto& window = m_window.window;
    if (!entry.m_positions.empty()) {
        const auto [low, high] = std::minmax_element(entry.m_positions.begin(), entry.m_positions.end());
        window.Cover(*low, *high);
        for (std::int32_t position : entry.m_positions) window.Add(position, 0, 1);
    }
    Notify(-1);
    {
        const std::lock_guard loadLock(m_loadMutex);
        ++m_loadCount;
    }
    m_loadedSignal.notify_all();
}

std::uint64_t CKvFrameCache::GetLoadCount() {
    const std::lock_guard loadLock(m_loadMutex);
    return m_loadCount;
}

void CKvFrameCache::WaitForLoad(std::uint64_t seen, std::chrono::milliseconds timeout) {
    std::unique_lock loadLock(m_loadMutex);
    m_loadedSignal.wait_for(loadLock, timeout, [&] { return m_loadCount > seen; });
}

void CKvFrameCache::ForgetLoaded(CKvFrameCacheEntry& entry) {
    const std::lock_guard windowLock(m_windowMutex);
    m_peakLoadOverhead = 0;
    const std::uint64_t bytes = entry.GetBufferBytes();
    m_totalBytes -= std::min(bytes, m_totalBytes.load());
    if (m_frameCount > 0) --m_frameCount;
    auto& window = m_window.window;
    if (!entry.m_positions.empty()) {
        const auto [low, high] = std::minmax_element(entry.m_positions.begin(), entry.m_positions.end());
        window.Cover(*low, *high);
        for (std::int32_t position : entry.m_positions) window.Add(position, -1, -1);
    }
    Notify(-1);
}

void CKvFrameCache::ForgetQueued(CKvFrameCacheEntry& entry) {
    const std::lock_guard windowLock(m_windowMutex);
    auto& window = m_window.window;
    if (!entry.m_positions.empty()) {
        const auto [low, high] = std::minmax_element(entry.m_positions.begin(), entry.m_positions.end());
        window.Cover(*low, *high);
        for (std::int32_t position : entry.m_positions) window.Add(position, -1, 0);
    }
    entry.UnregisterLoadOverhead();
    Notify(-1);
}

void CKvFrameCache::Notify(std::int32_t index) {
    if (m_window.listener != nullptr) m_window.listener->OnCacheCountersChanged(index);
}

std::unique_ptr<CKvFrameCacheEntry> CKvFrameCache::DetachEntry(CKvFrameCacheEntry* entry) {
    auto it = m_guarded.entries.find(entry->m_key);
    if (it == m_guarded.entries.end() || it->second.get() != entry) return nullptr;
    std::unique_ptr<CKvFrameCacheEntry> owned = std::move(it->second);
    m_guarded.entries.erase(it);
    return owned;
}

void CKvFrameCache::RemoveFromLoaded(CKvFrameCacheEntry* entry) {
    std::erase(m_guarded.loaded, entry);
}

void CKvFrameCache::SortLoaded() {
    std::stable_sort(m_guarded.loaded.begin(), m_guarded.loaded.end(),
                     [](const CKvFrameCacheEntry* a, const CKvFrameCacheEntry* b) { return a->IsMoreImportant(*b); });
}

// --- Memory ---

void CKvFrameCache::Release(std::uint64_t bytes) {
    ReleaseLoaded(bytes, 1);
}

void CKvFrameCache::ReleaseAll() {
    ReleaseLoaded(~std::uint64_t{0}, 0);
}

void CKvFrameCache::ReleaseLoaded(std::uint64_t bytes, std::size_t kept) {
    EntryList released;
    {
        const CKvMutexLock lock(&m_mutex);
        auto& loaded = m_guarded.loaded;
        if (loaded.size() <= kept) return;
        SortLoaded();
        // From the least important up to the `kept` most important ones.
        for (std::size_t i = loaded.size(); i-- > kept && bytes > 0;) {
            CKvFrameCacheEntry* entry = loaded[i];
            if (entry->m_useCount > 0) continue;
            const std::uint64_t size = entry->GetBufferBytes();
            ForgetLoaded(*entry);
            loaded.erase(loaded.begin() + static_cast<std::ptrdiff_t>(i));
            released.push_back(DetachEntry(entry));
            bytes -= std::min(bytes, size);
        }
    }
    // `released` frees the pictures here, outside the main mutex.
}

std::uint64_t CKvFrameCache::GetMemoryInUse() {
    if (m_peakLoadOverhead == 0) {
        const CKvMutexLock lock(&m_mutex);
        std::uint64_t peak = 0;
        for (const CKvFrameCacheEntry* entry : m_guarded.loaded) peak = std::max(peak, entry->GetLoadOverhead());
        m_peakLoadOverhead = peak;
    }
    return m_peakLoadOverhead;
}

std::uint32_t CKvFrameCache::AverageFrameBytes() const {
    const std::uint32_t count = m_frameCount;
    if (count == 0) return 0;
    return static_cast<std::uint32_t>((m_totalBytes + count / 2) / count);
}

std::uint64_t CKvFrameCache::GetBudget() const {
    const CKvMemoryManager& manager = CKvMemoryManager::Instance();
    const std::uint64_t limit = manager.GetLimit();
    if (limit == CKvMemoryManager::kNoLimit) return limit;
    // Saturates: a peak above the limit leaves no budget, rather than wrapping to an unlimited one.
    const std::uint64_t unmanaged = manager.GetPeakUnmanaged();
    return limit > unmanaged ? limit - unmanaged : 0;
}

// --- Invalidation ---

void CKvFrameCache::InvalidateEdited(const CKvString& editUid) {
    EntryList dropped;
    {
        const CKvMutexLock lock(&m_mutex);
        const auto names = [&](const CKvMetadata& metadata) {
            return metadata.GetString("Internal.EditUID").EqualsNoCase(editUid.GetText());
        };
        std::erase_if(m_guarded.loaded, [&](CKvFrameCacheEntry* entry) {
            if (entry->m_useCount > 0) return false;
            // A picture that a player showed carries the shot's uid; one that was only read ahead has it in the
            // request that the entry keeps.
            const CKvFrameBuffer* frame = entry->m_frame.get();
            if (!editUid.IsEmpty() && frame != nullptr && !names(frame->GetMetadata()) && !names(entry->m_metadata))
                return false;
            ForgetLoaded(*entry);
            dropped.push_back(DetachEntry(entry));
            return true;
        });
        // Only the matching requests leave the queue; each one leaves the entries too, so that no entry is left
        // neither queued nor loaded.
        std::erase_if(m_guarded.queue, [&](CKvFrameCacheEntry* entry) {
            if (!editUid.IsEmpty() && !names(entry->m_metadata)) return false;
            entry->m_queued = false;
            ForgetQueued(*entry);
            dropped.push_back(DetachEntry(entry));
            return true;
        });
    }
    dropped.clear();
    // Outside the main mutex: the memory manager may call `Release` at any time.
    CKvMemoryManager::Instance().FreeCachedBlocks();
}

void CKvFrameCache::RefreshModified() {
    struct Candidate {
        CKvFrameCacheEntry* entry;
        CKvString path;
        std::uint64_t modified;
    };
    std::vector<Candidate> candidates;
    {
        const CKvMutexLock lock(&m_mutex);
        for (CKvFrameCacheEntry* entry : m_guarded.loaded) {
            if (entry->m_useCount > 0 || entry->m_frame == nullptr) continue;
            // The file behind the key: a still's key is its path; a movie key names its movie after "Video::".
            CKvString path = entry->m_key;
            StripFrameKeySuffixes(path, nullptr);
            if (path.RemovePrefix(kVideoKeyPrefix, false)) {
                const int end = path.Find("::", 1);
                if (end > 0) path = path.Left(end);
            }
            const auto property = entry->m_frame->GetMetadata().Find("Internal.FileModified");
            candidates.push_back({entry, path, property != nullptr ? property->GetUInt64(0) : 0});
        }
    }
    // The files are looked at without the main mutex: users must not wait for the disk.
    std::vector<CKvFrameCacheEntry*> changed;
    for (const Candidate& candidate : candidates) {
        CKvFile file;
        if (!file.Open(candidate.path, EFileAccess::Read, EFileDisposition::OpenExisting, false)) continue;
        if (!file.UpdateTimes()) continue;
        if (static_cast<std::uint64_t>(file.ModificationTime()) != candidate.modified)
            changed.push_back(candidate.entry);
    }
    EntryList dropped;
    {
        const CKvMutexLock lock(&m_mutex);
        for (CKvFrameCacheEntry* entry : changed) {
            auto& loaded = m_guarded.loaded;
            // Still loaded and still unlocked: the entry may have gone, or been locked, meanwhile.
            if (std::find(loaded.begin(), loaded.end(), entry) == loaded.end() || entry->m_useCount > 0) continue;
            ForgetLoaded(*entry);
            RemoveFromLoaded(entry);
            dropped.push_back(DetachEntry(entry));
        }
    }
    dropped.clear();
    CKvMemoryManager::Instance().FreeCachedBlocks();
}

void CKvFrameCache::InvalidateReels(const CKvProperty& match, const CKvProperty& update) {
    const CKvMutexLock lock(&m_mutex);
    for (CKvFrameCacheEntry* entry : m_guarded.loaded) {
        // Locked pictures too, the one on screen among them: a picture's metadata takes its own lock, so a user
        // reading it meanwhile (a render's snapshot, a worker scaling a variant) reads the old name or the new.
        if (entry->m_frame == nullptr) continue;
        CKvMetadata& metadata = entry->m_frame->GetMetadata();
        const auto property = metadata.Find(match.GetName());
        if (property != nullptr && SameAsPath(property->GetString(), match.GetString())) metadata.Add(update.Clone());
    }
}

// --- The position window ---

void CKvFrameCache::SetRange(std::int32_t first, std::int32_t count) {
    const std::lock_guard windowLock(m_windowMutex);
    m_window.window.SetRange(first, static_cast<std::uint32_t>(std::max(count, 0)));
    Notify(-1);
}

void CKvFrameCache::SetPlayRange(std::int32_t first, std::int32_t count) {
    const CKvMutexLock lock(&m_mutex);
    const std::lock_guard windowLock(m_windowMutex);
    auto& window = m_window.window;
    const std::int64_t windowEnd = std::int64_t{window.GetStart()} + window.GetSize();
    const std::int64_t end = std::min<std::int64_t>(std::int64_t{first} + count, windowEnd);
    if (end <= window.GetStart() || first >= windowEnd || end <= first) return;
    for (CKvFrameCacheEntry* entry : m_guarded.loaded)
        std::erase_if(entry->m_positions, [&](std::int32_t p) { return p >= first && p < end; });
    window.Clear(first, end);
    Notify(-1);
}

CKvFrameCacheWindow::Counters CKvFrameCache::GetCounters(std::int32_t position) {
    const std::lock_guard windowLock(m_windowMutex);
    return m_window.window.Get(position);
}

void CKvFrameCache::SetListener(IKvFrameCacheListener* listener) {
    const std::lock_guard windowLock(m_windowMutex);
    m_window.listener = listener;
}

void CKvFrameCache::SetDefaultDepthKind(std::int32_t depth) {
    const CKvMutexLock lock(&m_mutex);
    m_guarded.defaultDepthKind = depth;
}

// --- Threads, hold and movie loaders ---

bool CKvFrameCache::SetTicketThreads(std::uint32_t count) {
    m_ticketThreads = std::max<std::uint32_t>(count, 1);
    Wake();
    return true;
}

void CKvFrameCache::SetHold(bool hold) {
    m_hold = hold;
    if (!hold) Wake();
}

void CKvFrameCache::ReleaseSource(const CKvString& path) {
    CKvRef<CKvFrameLoader> shared, unshared;  // released after the mutex
    const CKvMutexLock lock(&m_mutex);
    auto it = m_guarded.loadersByPath.find(path);
    if (it != m_guarded.loadersByPath.end()) {
        shared = std::move(it->second);
        m_guarded.loadersByPath.erase(it);
    }
    auto& list = m_guarded.unsharedLoaders;
    auto found = std::find_if(list.begin(), list.end(), [&](const CKvRef<CKvFrameLoader>& loader) {
        return SameAsPath(loader->GetSourcePath(), path);
    });
    if (found != list.end()) {
        unshared = std::move(*found);
        list.erase(found);
    }
}
