#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/MemoryManager.h"
#include "core/Metadata.h"
#include "core/String.h"
#include "imaging/FrameBuffer.h"
#include "imaging/ScaleSpec.h"

/// One key of the frame cache with its picture (or error frame), error text, locks and importance.
///
/// The cache's main mutex guards the bookkeeping (use count, flags, stamp, priority, positions). The picture, the
/// error and the original size are written only by the one ticket that loads the entry, before the entry joins
/// the loaded list; after that they change only under the main mutex while nobody holds a lock.
class CKvFrameCacheEntry {
public:
    /// `metadata` (may be null) is copied.
    CKvFrameCacheEntry(const CKvString& key, std::int32_t priority, std::uint64_t stamp, const CKvMetadata* metadata);
    ~CKvFrameCacheEntry();
    CKvFrameCacheEntry(const CKvFrameCacheEntry&) = delete;
    CKvFrameCacheEntry& operator=(const CKvFrameCacheEntry&) = delete;

    [[nodiscard]] const CKvString& GetKey() const { return m_key; }
    [[nodiscard]] const CKvString& GetError() const { return m_error; }
    /// The picture, or an error frame; null until loaded (and for an entry whose load gave no error frame).
    [[nodiscard]] CKvFrameBuffer* GetFrame() const { return m_frame.get(); }
    [[nodiscard]] std::int32_t GetUseCount() const { return m_useCount; }
    [[nodiscard]] bool IsLoaded() const { return m_loaded; }
    [[nodiscard]] bool IsQueued() const { return m_queued; }
    [[nodiscard]] std::uint64_t GetStamp() const { return m_stamp; }
    [[nodiscard]] std::int32_t GetPriority() const { return m_priority; }
    [[nodiscard]] bool IsRightEye() const { return m_rightEye; }
    [[nodiscard]] const std::vector<std::int32_t>& GetPositions() const { return m_positions; }
    [[nodiscard]] std::uint32_t GetOrigWidth() const { return m_origWidth; }
    [[nodiscard]] std::uint32_t GetOrigHeight() const { return m_origHeight; }
    /// The metadata passed with the first request.
    [[nodiscard]] const CKvMetadata& GetMetadata() const { return m_metadata; }

    /// Stores the picture and the error. Without a picture and with an error, an error frame showing the key and
    /// the error takes its place (without the error when the key, less its quality, ends with "Reel not loaded").
    void SetFrame(std::unique_ptr<CKvFrameBuffer> frame, const CKvString& error);
    /// Replaces the picture by `source`'s (null: its own) scaled to `size`.
    void ScaleFrom(const CKvScaleSpec& size, CKvFrameCacheEntry* source);

    /// A newer round replaces the priority; within a round the more important priority stays.
    void UpdatePriority(std::int32_t priority, std::uint64_t stamp);
    /// The picture's buffer capacity; 0 without one.
    [[nodiscard]] std::uint64_t GetBufferBytes() const;

    /// While registered, the memory manager raises the load overhead at each pass that makes room.
    void RegisterLoadOverhead();
    void UnregisterLoadOverhead();
    [[nodiscard]] std::uint64_t GetLoadOverhead() const { return m_loadOverhead.load(std::memory_order_relaxed); }

    /// A newer stamp first; then, both 0 or above, the smaller priority, else the larger; a right eye last.
    [[nodiscard]] bool IsMoreImportant(const CKvFrameCacheEntry& other) const;
    [[nodiscard]] bool IsLessImportant(const CKvFrameCacheEntry& other) const { return other.IsMoreImportant(*this); }
    /// -1 when `a` is more important, 1 when `b` is, else 0: sorting by it puts the most important first.
    [[nodiscard]] static int CompareImportance(const CKvFrameCacheEntry& a, const CKvFrameCacheEntry& b);

private:
    friend class CKvFrameCache;

    CKvString m_key;  // may be changed once, by `CKvFrameCache::AddLoaded`
    CKvString m_error;
    std::unique_ptr<CKvFrameBuffer> m_frame;
    std::int32_t m_useCount = 0;  // an entry with locks is never evicted or dropped
    bool m_loaded = false;
    bool m_queued = false;
    std::uint64_t m_stamp = 0;
    std::int32_t m_priority = 0;
    bool m_rightEye = false;
    std::vector<std::int32_t> m_positions;  // timeline positions that asked for this entry
    std::uint32_t m_origWidth = 0;          // the file's display size; 0 until the first picture
    std::uint32_t m_origHeight = 0;
    CKvMetadata m_metadata;
    std::atomic<std::uint64_t> m_loadOverhead{0};  // bytes; raised by the memory manager
    std::optional<CKvMemoryManager::WatcherHandle> m_overheadNode;
};
