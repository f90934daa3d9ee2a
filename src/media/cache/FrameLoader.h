#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "core/RunTimeTypeInfo.h"
#include "core/SharedObject.h"
#include "core/String.h"

class CKvFrameCacheEntry;
class CKvFrameLoaderTicket;
class CKvRenderQuality;

/// A frame source: the still-image sequence loader, the whole-file movie loader, the simulated loader and the
/// movie-file loaders. A loader does not load by itself; for each frame it creates a load ticket. Shared by the
/// frame cache and by every ticket it created (hold it through `CKvRef`); safe from any thread.
class CKvFrameLoader : public CKvSharedObject, public CKvRunTimeTypeInfo {
public:
    CKvFrameLoader() { AddTypeId<CKvFrameLoader>(); }

    /// The ticket for the entry's key; it takes the quality. A loader that cannot load the key still returns a
    /// ticket, one that delivers an error frame; null only when memory runs out.
    [[nodiscard]] virtual std::unique_ptr<CKvFrameLoaderTicket> CreateTicket(
        CKvFrameCacheEntry& entry, std::unique_ptr<CKvRenderQuality> quality) = 0;
    /// The stereo layout: 0 one picture per frame, 5 left and right eye in each frame.
    [[nodiscard]] virtual int GetCompression() const = 0;
    /// True keeps the loader among the cache's four most recently used unshared loaders, not in its path map.
    [[nodiscard]] virtual bool IsSimulated() const { return false; }
    /// Whether the cache may dispatch a ticket for the entry now.
    [[nodiscard]] virtual bool CanStartTicket(const CKvFrameCacheEntry& entry) const = 0;

    // What the cache's collections of movie loaders ask; the movie loaders answer.
    /// The path the loader was opened for; empty for loaders that serve many files.
    [[nodiscard]] virtual CKvString GetSourcePath() const { return {}; }
    /// Called on idle rounds of the cache thread with the clock (ns): true when the loader's file is no longer in
    /// use and its keep-alive time has passed, so that the cache may close it. A loader whose file is in use
    /// resets its deadline here.
    [[nodiscard]] virtual bool IsExpired(std::uint64_t /*nowNs*/) { return false; }

    /// Tickets whose read stage has not finished; `CanStartTicket` compares it with a thread limit.
    [[nodiscard]] std::int32_t GetPendingTickets() const { return m_pendingTickets.load(std::memory_order_acquire); }
    /// Times of the source file read last (`CKvDateTime` seconds), -1 when not available.
    [[nodiscard]] std::int64_t GetFileCreated() const { return m_fileCreated.load(std::memory_order_relaxed); }
    [[nodiscard]] std::int64_t GetFileModified() const { return m_fileModified.load(std::memory_order_relaxed); }
    void SetFileTimes(std::int64_t created, std::int64_t modified) {
        m_fileCreated.store(created, std::memory_order_relaxed);
        m_fileModified.store(modified, std::memory_order_relaxed);
    }

protected:
    ~CKvFrameLoader() override = default;

private:
    friend class CKvFrameLoaderTicket;  // counts its own life in pendingTickets

    std::atomic<std::int32_t> m_pendingTickets{0};
    std::atomic<std::int64_t> m_fileCreated{-1};
    std::atomic<std::int64_t> m_fileModified{-1};
};
