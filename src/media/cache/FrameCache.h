#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "core/MemoryUser.h"
#include "core/Mutex.h"
#include "core/SharedObject.h"
#include "core/Thread.h"
#include "core/settings/Property.h"
#include "media/cache/FrameCacheEntry.h"
#include "media/cache/FrameCacheWindow.h"
#include "media/cache/FrameLoader.h"
#include "media/cache/IFrameCache.h"

class CKvRenderQuality;
class CKvTicketLoaderThread;

/// Told after every change of the cache's position counters; called with the window mutex held, so it only
/// records (the timeline editor redraws its cache bar from it).
class IKvFrameCacheListener {
public:
    virtual ~IKvFrameCacheListener() = default;
    /// `index` is the changed position's index in the window; -1 for a change of many positions.
    virtual void OnCacheCountersChanged(std::int32_t index) = 0;
};

/// Opens the movie-file loader for a path; null when the path is no movie this process can read. The movie
/// loaders install it; without one, "Video::" and "Ctplt::" keys fall to the default loader.
using FrameLoaderFactory =
    std::function<CKvRef<CKvFrameLoader>(const CKvString& path, const CKvRenderQuality& quality)>;

/// The RAM frame cache: decoded pictures addressed by frame keys, loaded in the background within the process's
/// memory budget.
///
/// One "FrameCache" thread picks the most important request of the current round, makes room for it by evicting
/// the least important unlocked pictures, serves it by resizing a picture it holds or by a load ticket whose read
/// stage runs on a pool of "FrameCache TicketLoader" threads, and inserts finished tickets by importance. Every
/// thread waits on a condition variable while it has nothing to do. The cache is also a memory user: the memory
/// manager may ask it to give pictures back.
///
/// Locks: the main mutex (re-entrant) guards entries, queue, loaded list and the loader collections; the window
/// mutex, taken after it, guards the position counters and the listener. Pixel memory is never freed or
/// allocated with the main mutex held, so that the memory manager may call `Release` from any thread at any
/// time. A picture reached through a locked entry stays valid until the matching `Unlock`.
class CKvFrameCache : public IKvFrameCache, public CKvThread, public CKvMemoryUser {
public:
    /// The default loader is the simulated one of `width` by `height` pixels when `simulated`, else the
    /// still-image sequence loader. Starts the cache thread.
    CKvFrameCache(bool simulated, std::int32_t width, std::int32_t height);
    /// Stops the threads, waits for tickets still running, and deletes every entry whatever its state.
    ~CKvFrameCache() override;

    /// The process's current cache (null at start); the playback engine sets and clears it.
    [[nodiscard]] static CKvFrameCache* Instance();
    static void SetInstance(CKvFrameCache* cache);

    // IKvFrameCache
    bool Request(const CKvString& key, std::int32_t priority, std::int32_t position,
                 const CKvMetadata* metadata) override;
    CKvFrameCacheEntry* Lock(const CKvString& key, std::int32_t position, bool& noPicture, CKvString& error,
                             const CKvMetadata* metadata) override;
    CKvFrameCacheEntry* LockIfReady(const CKvString& key) override;
    CKvFrameCacheEntry* Unlock(const CKvString& key) override;
    void NextRound() override;
    [[nodiscard]] bool IsRunning() override { return !m_hold.load(); }
    void InvalidateEdited(const CKvString& editUid) override;
    void RefreshModified() override;
    void ReleaseSource(const CKvString& path) override;
    [[nodiscard]] std::uint32_t GetTicketThreads() override { return m_ticketThreads.load(); }
    bool SetTicketThreads(std::uint32_t count) override;
    [[nodiscard]] std::uint64_t GetLoadCount() override;
    void WaitForLoad(std::uint64_t seen, std::chrono::milliseconds timeout) override;

    /// While held, the cache thread does nothing (a timeline edit is open).
    void SetHold(bool hold);
    /// Places the position window.
    void SetRange(std::int32_t first, std::int32_t count);
    /// Forgets the positions of a range (a shot was edited): taken out of every loaded entry, counters cleared.
    void SetPlayRange(std::int32_t first, std::int32_t count);
    /// Gives back every picture that no one holds locked, the most important too: a render that never shows a
    /// frame twice would otherwise keep its last one while it loads the next.
    void ReleaseAll();
    /// The largest load overhead among the loaded entries (bytes).
    [[nodiscard]] std::uint64_t GetMemoryInUse();
    /// Bytes per loaded picture, rounded; 0 without any.
    [[nodiscard]] std::uint32_t AverageFrameBytes() const;
    [[nodiscard]] std::uint32_t GetFrameCount() const { return m_frameCount.load(); }
    [[nodiscard]] std::uint32_t GetLockCount();
    /// Requests waiting for a load ticket (the predicted frames among them).
    [[nodiscard]] std::uint32_t GetPendingCount();
    [[nodiscard]] std::uint64_t GetStamp();
    void InvalidateReels(const CKvProperty& match, const CKvProperty& update) override;
    void SetListener(IKvFrameCacheListener* listener);
    /// The counters of a timeline position.
    [[nodiscard]] CKvFrameCacheWindow::Counters GetCounters(std::int32_t position);
    /// The bytes that pictures may fill before requests of priority other than 0 evict: the memory manager's limit
    /// less its peak of unmanaged memory, 0 when that peak passes the limit.
    [[nodiscard]] std::uint64_t GetBudget() const;
    /// The depth kind given to requests without one; 1 ("8") at construction.
    void SetDefaultDepthKind(std::int32_t depth);
    /// Installs the opener of movie loaders (the movie loaders' registration).
    static void SetMovieLoaderFactory(FrameLoaderFactory factory);

    /// Joins the loaded frames; called by tickets once they gave the entry its picture.
    void AddLoaded(CKvFrameCacheEntry& entry);
    /// The most important request of the current round (or of the previous one, for priorities of 0 or more);
    /// stale and superseded requests leave the queue. Null when none is due.
    [[nodiscard]] CKvFrameCacheEntry* SelectNextRequest();
    /// The loader for a "Video::" or "Ctplt::" path; null when none can be opened.
    [[nodiscard]] CKvRef<CKvFrameLoader> LoaderForPath(const CKvString& path, const CKvRenderQuality& quality);

    // CKvMemoryUser
    [[nodiscard]] std::uint64_t GetUsage() override { return m_totalBytes.load(); }
    /// Gives back pictures that no one holds locked, the least important first, but never the most important
    /// one: the memory manager asks while the player may still show it.
    void Release(std::uint64_t bytes) override;

    /// Looked up as requests are: the exact key, else a loaded variant in another quality.
    [[nodiscard]] CKvFrameCacheEntry* FindEntry(const CKvString& key, bool allowDeeper);
    [[nodiscard]] CKvFrameCacheEntry* FindVariant(const CKvString& key, bool allowDeeper);

protected:
    void Run() override;

private:
    using EntryList = std::vector<std::unique_ptr<CKvFrameCacheEntry>>;

    /// Takes the entry out of `m_entries`; the caller deletes it once the main mutex is released.
    [[nodiscard]] std::unique_ptr<CKvFrameCacheEntry> DetachEntry(CKvFrameCacheEntry* entry);
    // Releases up to `bytes` of unlocked pictures, keeping the `kept` most important loaded ones.
    void ReleaseLoaded(std::uint64_t bytes, std::size_t kept);
    void RemoveFromLoaded(CKvFrameCacheEntry* entry);
    void ForgetLoaded(CKvFrameCacheEntry& entry);
    void ForgetQueued(CKvFrameCacheEntry& entry);
    void Notify(std::int32_t index);
    void SortLoaded();

    // The cache thread's round.
    void Wake();
    void WaitForWork(bool didWork);
    [[nodiscard]] bool RunRound();
    [[nodiscard]] bool SelectPending(EntryList& evicted);
    [[nodiscard]] bool DispatchPending();
    [[nodiscard]] bool TryResizeShortcut(const CKvString& base, const CKvRenderQuality& quality);
    [[nodiscard]] CKvRef<CKvFrameLoader> ChooseLoader(const CKvString& key, const CKvRenderQuality& quality);
    [[nodiscard]] CKvTicketLoaderThread* FindFreeTicketLoader();
    [[nodiscard]] bool CollectFinished();
    [[nodiscard]] bool SweepLoaders();

    CKvMutex m_mutex;  // the main lock
    struct Guarded {   // by m_mutex
        std::unordered_map<CKvString, std::unique_ptr<CKvFrameCacheEntry>> entries;
        std::vector<CKvFrameCacheEntry*> queue;
        std::vector<CKvFrameCacheEntry*> loaded;
        /// Per key, the entries that its locks gave, latest last: `Unlock` releases exactly what `Lock` took.
        std::unordered_map<CKvString, std::vector<CKvFrameCacheEntry*>> locks;
        std::uint32_t lockCount = 0;
        std::uint64_t stamp = 0;
        std::int32_t defaultDepthKind = 1;
        std::unordered_map<CKvString, CKvRef<CKvFrameLoader>> loadersByPath;
        std::list<CKvRef<CKvFrameLoader>> unsharedLoaders;  // most recently used first, at most 4
    } m_guarded;

    std::mutex m_windowMutex;
    struct WindowGuarded {  // by m_windowMutex
        CKvFrameCacheWindow window;
        IKvFrameCacheListener* listener = nullptr;
    } m_window;
    // Written under the window mutex; atomic so that the memory manager and status displays read them freely.
    std::atomic<std::uint64_t> m_totalBytes{0};
    std::atomic<std::uint64_t> m_peakLoadOverhead{0};  // 0: to be computed again
    std::atomic<std::uint32_t> m_frameCount{0};

    std::atomic<std::uint32_t> m_ticketThreads{1};
    std::atomic<bool> m_hold{false};

    // The cache thread's own state.
    CKvRef<CKvFrameLoader> m_defaultLoader;
    CKvRef<CKvFrameLoader> m_wholeFileLoader;
    CKvFrameCacheEntry* m_pending = nullptr;  // taken from the queue, not dispatched yet; stays in entries
    std::vector<std::unique_ptr<CKvTicketLoaderThread>> m_ticketLoaders;

    std::mutex m_wakeMutex;
    std::condition_variable m_wakeUp;
    bool m_wakeSignalled = false;  // by m_wakeMutex

    // Users waiting for a picture sleep on m_loadedSignal until `AddLoaded` raises the count.
    std::mutex m_loadMutex;
    std::condition_variable m_loadedSignal;
    std::uint64_t m_loadCount = 0;  // by m_loadMutex
};
