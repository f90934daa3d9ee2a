#include "media/cache/PlaceholderFrameCache.h"

CKvPlaceholderFrameCache::CKvPlaceholderFrameCache()
    : m_placeholder(CKvImageBuffer::Create(
          4, 4, CKvPixelFormat(EPixelLayout::Rgba, EPixelPrecision::Bits8, EChannelOrder::Bgr, false, true))) {}

bool CKvPlaceholderFrameCache::Request(const CKvString& /*key*/, std::int32_t /*priority*/, std::int32_t /*position*/,
                                       const CKvMetadata* /*metadata*/) {
    return false;
}

CKvFrameCacheEntry* CKvPlaceholderFrameCache::Lock(const CKvString& key, std::int32_t /*position*/, bool& noPicture,
                                                   CKvString& error, const CKvMetadata* /*metadata*/) {
    noPicture = false;
    error = CKvString();
    auto it = m_entries.find(key);
    if (it != m_entries.end()) return it->second.get();
    auto entry = std::make_unique<CKvFrameCacheEntry>(key, 0, 0, nullptr);
    if (m_placeholder != nullptr) entry->SetFrame(std::make_unique<CKvImageBuffer>(*m_placeholder), CKvString());
    return m_entries.emplace(key, std::move(entry)).first->second.get();
}

CKvFrameCacheEntry* CKvPlaceholderFrameCache::LockIfReady(const CKvString& /*key*/) {
    return nullptr;
}

CKvFrameCacheEntry* CKvPlaceholderFrameCache::Unlock(const CKvString& key) {
    auto it = m_entries.find(key);
    if (it == m_entries.end()) return nullptr;
    m_lastUnlocked = std::move(it->second);
    m_entries.erase(it);
    return m_lastUnlocked.get();
}
