#include "media/cache/LoaderThreadLimits.h"

#include <algorithm>

#include "core/Environment.h"
#include "core/settings/ObservableSettings.h"
#include "media/cache/FrameCache.h"

namespace {

std::uint32_t Clamp(std::uint32_t limit) {
    return std::clamp(limit, CKvLoaderThreadLimits::kMinimum, CKvLoaderThreadLimits::kMaximum);
}

}  // namespace

CKvLoaderThreadLimits& CKvLoaderThreadLimits::Instance() {
    static CKvLoaderThreadLimits limits;
    return limits;
}

CKvLoaderThreadLimits::CKvLoaderThreadLimits() {
    Reload();
}

void CKvLoaderThreadLimits::Reload() {
    const IKvSettings& settings = CKvEnvironment::Instance().GetUserSettings();
    const std::uint32_t single = Clamp(settings.GetUInt("System.Cache.ThreadLimits.SingleFrame", 2));
    const std::uint32_t uncompressed = Clamp(settings.GetUInt("System.Cache.ThreadLimits.Uncompressed", 2));
    const std::uint32_t compressed = Clamp(settings.GetUInt("System.Cache.ThreadLimits.Compressed", 2));
    const std::lock_guard lock(m_mutex);
    m_guarded.singleFrame = single;
    m_guarded.uncompressed = uncompressed;
    m_guarded.compressed = compressed;
}

std::uint32_t CKvLoaderThreadLimits::GetSingleFrame() const {
    const std::lock_guard lock(m_mutex);
    return m_guarded.singleFrame;
}

std::uint32_t CKvLoaderThreadLimits::GetUncompressed() const {
    const std::lock_guard lock(m_mutex);
    return m_guarded.uncompressed;
}

std::uint32_t CKvLoaderThreadLimits::GetCompressed() const {
    const std::lock_guard lock(m_mutex);
    return m_guarded.compressed;
}

std::uint32_t CKvLoaderThreadLimits::GetLargest() const {
    const std::lock_guard lock(m_mutex);
    return std::max({m_guarded.singleFrame, m_guarded.uncompressed, m_guarded.compressed});
}

void CKvLoaderThreadLimits::SetSingleFrame(std::uint32_t limit) {
    {
        const std::lock_guard lock(m_mutex);
        m_guarded.singleFrame = Clamp(limit);
    }
    ApplyToFrameCache();
}

void CKvLoaderThreadLimits::SetUncompressed(std::uint32_t limit) {
    {
        const std::lock_guard lock(m_mutex);
        m_guarded.uncompressed = Clamp(limit);
    }
    ApplyToFrameCache();
}

void CKvLoaderThreadLimits::SetCompressed(std::uint32_t limit) {
    {
        const std::lock_guard lock(m_mutex);
        m_guarded.compressed = Clamp(limit);
    }
    ApplyToFrameCache();
}

void CKvLoaderThreadLimits::AddThreadDemand(std::uint32_t threads) {
    {
        const std::lock_guard lock(m_mutex);
        auto& demands = m_guarded.demands;
        auto it = std::find_if(demands.begin(), demands.end(), [&](const Demand& d) { return d.threads == threads; });
        if (it != demands.end()) {
            ++it->users;
            return;
        }
        demands.push_back({threads, 1});
    }
    ApplyToFrameCache();
}

void CKvLoaderThreadLimits::RemoveThreadDemand(std::uint32_t threads) {
    {
        const std::lock_guard lock(m_mutex);
        auto& demands = m_guarded.demands;
        auto it = std::find_if(demands.begin(), demands.end(), [&](const Demand& d) { return d.threads == threads; });
        if (it == demands.end()) return;
        if (--it->users > 0) return;
        demands.erase(it);
    }
    ApplyToFrameCache();
}

std::uint32_t CKvLoaderThreadLimits::GetTicketThreads() const {
    const std::lock_guard lock(m_mutex);
    std::uint32_t threads = 2 * std::max({m_guarded.singleFrame, m_guarded.uncompressed, m_guarded.compressed});
    for (const Demand& demand : m_guarded.demands) threads = std::max(threads, demand.threads);
    return threads;
}

void CKvLoaderThreadLimits::ApplyToFrameCache() {
    if (CKvFrameCache* cache = CKvFrameCache::Instance()) (void)cache->SetTicketThreads(GetTicketThreads());
}
