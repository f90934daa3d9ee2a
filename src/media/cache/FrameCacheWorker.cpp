// The "FrameCache" thread: selection, eviction, dispatch, insertion and the sweep of movie loaders.

#include <algorithm>
#include <chrono>
#include <mutex>

#include "core/Clock.h"
#include "imaging/RenderQuality.h"
#include "media/cache/FrameCache.h"
#include "media/cache/FrameKey.h"
#include "media/cache/LoadTicket.h"
#include "media/cache/TicketLoaderThread.h"

namespace {

/// How long an idle cache thread sleeps before it looks at its movie loaders again; every change of interest
/// (a request, a round, an unlock, a finished read, a new limit) wakes it before that.
constexpr std::chrono::milliseconds kIdleWait{50};

/// The opener of movie loaders; installed by the movie layer at start-up.
struct MovieLoaderFactory {
    std::mutex mutex;
    FrameLoaderFactory factory;  // by mutex
};

MovieLoaderFactory& TheFactory() {
    static MovieLoaderFactory instance;
    return instance;
}

FrameLoaderFactory GetFactory() {
    MovieLoaderFactory& shared = TheFactory();
    const std::lock_guard lock(shared.mutex);
    return shared.factory;
}

bool IsWholeFileMovie(const CKvString& path) {
    for (const char* extension : {".fhgWR", ".fhgWD", ".fhgWB", ".fhgWE", ".fhgWG", ".fhgMP"})
        if (path.EndsWith(extension, false)) return true;
    return false;
}

}  // namespace

void CKvFrameCache::SetMovieLoaderFactory(FrameLoaderFactory factory) {
    MovieLoaderFactory& shared = TheFactory();
    const std::lock_guard lock(shared.mutex);
    shared.factory = std::move(factory);
}

void CKvFrameCache::Wake() {
    {
        const std::lock_guard lock(m_wakeMutex);
        m_wakeSignalled = true;
    }
    m_wakeUp.notify_one();
}

void CKvFrameCache::WaitForWork(bool didWork) {
    std::unique_lock lock(m_wakeMutex);
    if (!didWork) m_wakeUp.wait_for(lock, kIdleWait, [&] { return m_wakeSignalled || IsStopRequested(); });
    m_wakeSignalled = false;
}

void CKvFrameCache::Run() {
    bool didWork = false;
    while (!IsStopRequested()) {
        WaitForWork(didWork);
        if (IsStopRequested()) break;
        didWork = !m_hold && RunRound();
    }
}

bool CKvFrameCache::RunRound() {
    bool work = false;
    if (m_pending == nullptr) {
        EntryList evicted;
        work = SelectPending(evicted);
        // `evicted` frees its pictures here, outside the main mutex.
    }
    if (m_pending != nullptr) work = DispatchPending() || work;
    if (CollectFinished()) return true;
    if (IsStopRequested()) return work;
    return SweepLoaders() || work;
}

bool CKvFrameCache::SelectPending(EntryList& evicted) {
    const CKvMutexLock lock(&m_mutex);
    auto& queue = m_guarded.queue;
    if (queue.empty()) return false;
    const std::size_t queuedBefore = queue.size();
    CKvFrameCacheEntry* next = SelectNextRequest();
    const bool dropped = queue.size() != queuedBefore;
    if (next == nullptr) return dropped;

    // Priority 0 is what is shown now: it loads whatever the budget says, and the memory manager makes room.
    if (next->m_priority != 0 && GetMemoryInUse() + AverageFrameBytes() + m_totalBytes > GetBudget()) {
        SortLoaded();
        auto& loaded = m_guarded.loaded;
        auto victim = std::find_if(loaded.rbegin(), loaded.rend(),
                                   [](const CKvFrameCacheEntry* entry) { return entry->m_useCount <= 0; });
        if (victim == loaded.rend() || !(*victim)->IsLessImportant(*next)) return dropped;  // stays queued
        CKvFrameCacheEntry* entry = *victim;
        loaded.erase(std::next(victim).base());
        ForgetLoaded(*entry);
        evicted.push_back(DetachEntry(entry));
    }
    next->m_queued = false;
    queue.erase(queue.begin());
    m_pending = next;
    return true;
}

bool CKvFrameCache::DispatchPending() {
    CKvString key = m_pending->GetKey();  // a taken entry is re-keyed only once it is loaded
    std::unique_ptr<CKvRenderQuality> quality;
    CKvString base, text;
    if (SplitQualitySuffix(key, base, text)) {
        quality = CKvRenderQuality::Parse(text);
        key = base;
        if (quality != nullptr && !quality->GetSize().IsIdentity() && TryResizeShortcut(base, *quality)) return true;
    }
    std::int32_t defaultDepth = 1;
    {
        const CKvMutexLock lock(&m_mutex);
        defaultDepth = m_guarded.defaultDepthKind;
    }
    if (quality == nullptr)
        quality = std::make_unique<CKvRenderQuality>(0, static_cast<EDepthKind>(defaultDepth), CKvString(), false);
    if (quality->GetDepth() == EDepthKind::Default) {
        auto withDepth = std::make_unique<CKvRenderQuality>(quality->GetLevel(), static_cast<EDepthKind>(defaultDepth),
                                                            CKvString(), quality->IsDraft());
        withDepth->GetSize() = quality->GetSize();
        quality = std::move(withDepth);
    }

    const CKvRef<CKvFrameLoader> loader = ChooseLoader(key, *quality);
    if (!loader->CanStartTicket(*m_pending)) return false;  // tried again when a read stage ends
    CKvTicketLoaderThread* thread = FindFreeTicketLoader();
    if (thread == nullptr) return false;

    m_pending->RegisterLoadOverhead();
    std::unique_ptr<CKvFrameLoaderTicket> ticket = loader->CreateTicket(*m_pending, std::move(quality));
    if (ticket == nullptr) {
        // The loader finds no frame in the key (a movie key without a frame number): the entry shows an error
        // frame, as a failed read does, so that whoever waits for it goes on rather than asking again for ever.
        m_pending->SetFrame(nullptr, "Error loading frame");
        AddLoaded(*m_pending);
        m_pending = nullptr;
        return true;
    }
    (void)thread->Assign(ticket);  // only this thread assigns, and the slot was empty
    m_pending = nullptr;
    return true;
}

bool CKvFrameCache::TryResizeShortcut(const CKvString& base, const CKvRenderQuality& quality) {
    CKvRenderQuality plain(quality.GetLevel(), quality.GetDepth(), CKvString(), quality.IsDraft());
    CKvFrameCacheEntry* source = nullptr;
    {
        const CKvMutexLock lock(&m_mutex);
        source = FindEntry(MakeQualityKey(base, plain), true);
        if (source == nullptr || !source->m_loaded || source->m_frame == nullptr) return false;
        const CKvFrameAttributes& attributes = source->m_frame->Attributes();
        if (attributes.chromaLayout != 0) return false;  // a 4:2:2 picture cannot be resampled as it lies
        ++source->m_useCount;                            // kept from eviction while it is read below
    }
    m_pending->ScaleFrom(quality.GetSize(), source);
    {
        const CKvMutexLock lock(&m_mutex);
        --source->m_useCount;
    }
    AddLoaded(*m_pending);
    m_pending = nullptr;
    return true;
}

CKvRef<CKvFrameLoader> CKvFrameCache::ChooseLoader(const CKvString& key, const CKvRenderQuality& quality) {
    CKvRef<CKvFrameLoader> loader;
    if (key.StartsWith(kVideoKeyPrefix, false)) {
        const CKvString path = key.Mid(7);
        // The movie path ends at the first "::" after its first character, however short the path is.
        const int end = path.Find("::", 1);
        if (end > 0) loader = LoaderForPath(path.Left(end), quality);
    } else if (key.StartsWith(kTemplateKeyPrefix, false)) {
        loader = LoaderForPath(key, quality);
    }
    return loader ? loader : m_defaultLoader;
}

CKvRef<CKvFrameLoader> CKvFrameCache::LoaderForPath(const CKvString& path, const CKvRenderQuality& quality) {
    if (IsWholeFileMovie(path)) return m_wholeFileLoader;
    {
        const CKvMutexLock lock(&m_mutex);
        auto it = m_guarded.loadersByPath.find(path);
        if (it != m_guarded.loadersByPath.end()) return it->second;
        auto& list = m_guarded.unsharedLoaders;
        for (auto node = list.begin(); node != list.end(); ++node) {
            if ((*node)->GetSourcePath().Compare(path, EStringCompare::Path) != 0) continue;
            list.splice(list.begin(), list, node);
            return list.front();
        }
    }
    const FrameLoaderFactory factory = GetFactory();
    if (!factory) return nullptr;
    CKvRef<CKvFrameLoader> loader = factory(path, quality);  // opens the file: not under the main mutex
    if (!loader) return nullptr;
    std::list<CKvRef<CKvFrameLoader>> surplus;  // released after the mutex
    const CKvMutexLock lock(&m_mutex);
    if (!loader->IsSimulated()) {
        m_guarded.loadersByPath[path] = loader;
    } else {
        auto& list = m_guarded.unsharedLoaders;
        list.push_front(loader);
        while (list.size() > 4) surplus.splice(surplus.end(), list, std::prev(list.end()));
    }
    return loader;
}

CKvTicketLoaderThread* CKvFrameCache::FindFreeTicketLoader() {
    const std::uint32_t count = m_ticketThreads;
    while (m_ticketLoaders.size() < count) {
        auto thread = std::make_unique<CKvTicketLoaderThread>([this] { Wake(); });
        if (!thread->Start()) break;
        m_ticketLoaders.push_back(std::move(thread));
    }
    const std::size_t usable = std::min<std::size_t>(count, m_ticketLoaders.size());
    for (std::size_t i = 0; i < usable; ++i)
        if (m_ticketLoaders[i]->IsIdle()) return m_ticketLoaders[i].get();
    for (std::size_t i = 0; i < usable; ++i)
        if (m_ticketLoaders[i]->HasEmptySlot()) return m_ticketLoaders[i].get();
    return nullptr;
}

bool CKvFrameCache::CollectFinished() {
    // Threads above the current count go once they are idle and hold nothing.
    std::vector<std::unique_ptr<CKvTicketLoaderThread>> surplus;
    for (std::size_t i = m_ticketThreads; i < m_ticketLoaders.size();) {
        CKvTicketLoaderThread& thread = *m_ticketLoaders[i];
        if (thread.PeekFinished() == nullptr && thread.IsIdle()) {
            surplus.push_back(std::move(m_ticketLoaders[i]));
            m_ticketLoaders.erase(m_ticketLoaders.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
    surplus.clear();

    // Each thread offers its oldest finished ticket; the most important offer wins, the first of equals.
    std::size_t best = m_ticketLoaders.size();
    {
        const CKvMutexLock lock(&m_mutex);  // the entries' importance changes under it
        const CKvFrameCacheEntry* bestEntry = nullptr;
        for (std::size_t i = 0; i < m_ticketLoaders.size(); ++i) {
            const CKvFrameLoaderTicket* offer = m_ticketLoaders[i]->PeekFinished();
            if (offer == nullptr) continue;
            if (bestEntry == nullptr || offer->GetEntry().IsMoreImportant(*bestEntry)) {
                bestEntry = &offer->GetEntry();
                best = i;
            }
        }
    }
    if (best >= m_ticketLoaders.size()) return false;
    CKvFrameLoaderTicket::InsertInto(m_ticketLoaders[best]->PopFinished(), this);
    return true;
}

bool CKvFrameCache::SweepLoaders() {
    CKvRef<CKvFrameLoader> closed;  // released after the mutex
    const CKvMutexLock lock(&m_mutex);
    const std::uint64_t now = CKvClock::Instance().Now();
    for (auto it = m_guarded.loadersByPath.begin(); it != m_guarded.loadersByPath.end(); ++it) {
        if (!it->second->IsExpired(now)) continue;
        closed = std::move(it->second);
        m_guarded.loadersByPath.erase(it);
        return true;  // at most one loader per round
    }
    return false;
}
