#pragma once

#include <memory>
#include <unordered_map>

#include "imaging/ImageBuffer.h"
#include "media/cache/FrameCacheEntry.h"
#include "media/cache/IFrameCache.h"

/// A frame cache that never loads: every locked key gets at once its own copy of one 4 by 4 placeholder picture.
/// Lets a playhead fetch its frames without pictures (to obtain a frame's composition string, say). Lives on its
/// user's stack and serves one thread.
class CKvPlaceholderFrameCache : public IKvFrameCache {
public:
    CKvPlaceholderFrameCache();

    /// False: nothing is ever loaded.
    bool Request(const CKvString& key, std::int32_t priority, std::int32_t position,
                 const CKvMetadata* metadata) override;
    /// The key's entry, made with a copy of the placeholder on first use; no lock is counted.
    CKvFrameCacheEntry* Lock(const CKvString& key, std::int32_t position, bool& noPicture, CKvString& error,
                             const CKvMetadata* metadata) override;
    CKvFrameCacheEntry* LockIfReady(const CKvString& key) override;
    /// Deletes the key's entry with its picture; null without one.
    CKvFrameCacheEntry* Unlock(const CKvString& key) override;
    [[nodiscard]] bool IsRunning() override { return true; }

private:
    std::unique_ptr<CKvImageBuffer> m_placeholder;
    std::unordered_map<CKvString, std::unique_ptr<CKvFrameCacheEntry>> m_entries;
    std::unique_ptr<CKvFrameCacheEntry> m_lastUnlocked;  // what `Unlock` returned stays readable until the next one
};
