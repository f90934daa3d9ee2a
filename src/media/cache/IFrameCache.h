#pragma once

#include <chrono>
#include <cstdint>
#include <limits>

#include "core/String.h"

class CKvFrameCacheEntry;
class CKvMetadata;
class CKvProperty;

/// A timeline position that stands for none.
inline constexpr std::int32_t kNoCachePosition = std::numeric_limits<std::int32_t>::max();

/// The frame cache as its users see it: they request the keys they will need with a priority, start the next
/// round, and lock only entries whose pictures are loaded; every lock is matched by an unlock. Users never wait
/// for a load. All operations are safe from any thread.
class IKvFrameCache {
public:
    virtual ~IKvFrameCache() = default;

    /// Asks for a key. `priority` 0 is the most important, larger numbers less so, and every negative one less
    /// than any of those (-1 the most important of them). `position` is the timeline position that needs it, or
    /// `kNoCachePosition`. `metadata` (may be null) is copied into a new entry. True when the entry that serves the
    /// key is loaded.
    virtual bool Request(const CKvString& key, std::int32_t priority, std::int32_t position,
                         const CKvMetadata* metadata) = 0;
    /// Requests the key with priority 0 and, when its entry is loaded, locks it: its picture stays valid until
    /// the matching `Unlock`. `noPicture` tells whether it has no picture, `error` gives its error text. Null, with
    /// `noPicture` false and no error, while it is not loaded.
    virtual CKvFrameCacheEntry* Lock(const CKvString& key, std::int32_t position, bool& noPicture, CKvString& error,
                                     const CKvMetadata* metadata) = 0;
    /// Locks only an entry that is already loaded; never requests.
    virtual CKvFrameCacheEntry* LockIfReady(const CKvString& key) = 0;
    /// Releases the latest lock taken through `key`, on the entry that lock gave; null (and nothing changes) when
    /// the key holds no lock.
    virtual CKvFrameCacheEntry* Unlock(const CKvString& key) = 0;
    /// Starts a new round of requests; users call it after the requests of one frame.
    virtual void NextRound() {}
    /// False while the cache is held (a timeline edit is open).
    [[nodiscard]] virtual bool IsRunning() = 0;
    /// Drops the unlocked pictures of one edit, and every unlocked picture and queued request for an empty id.
    virtual void InvalidateEdited(const CKvString& /*editUid*/) {}
    /// Drops unlocked pictures whose file changed on disk.
    virtual void RefreshModified() {}
    /// For every loaded picture whose metadata holds `match` (value compared as a path), adds a copy of `update`,
    /// locked pictures included.
    virtual void InvalidateReels(const CKvProperty& /*match*/, const CKvProperty& /*update*/) {}
    /// Forgets the movie loader of a path.
    virtual void ReleaseSource(const CKvString& /*path*/) {}
    [[nodiscard]] virtual std::uint32_t GetTicketThreads() { return 1; }

    /// A count that rises each time an entry finishes loading (with a picture or an error frame). A user that must
    /// have a picture reads it, tries `Lock`, and on a miss waits with `WaitForLoad` for the count to pass what it
    /// read, so that no load finishing in between is missed.
    [[nodiscard]] virtual std::uint64_t GetLoadCount() { return 0; }
    /// Blocks until the load count passes `seen` or `timeout` has gone by. A cache that serves every `Lock` at
    /// once (nothing loads in the background) returns at once.
    virtual void WaitForLoad(std::uint64_t /*seen*/, std::chrono::milliseconds /*timeout*/) {}
    /// 0 becomes 1. Always true.
    virtual bool SetTicketThreads(std::uint32_t /*count*/) { return true; }
};
