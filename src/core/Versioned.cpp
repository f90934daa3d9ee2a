#include "core/Versioned.h"

namespace {
std::atomic<std::uint32_t> g_nextStamp{1};
}  // namespace

std::uint32_t CKvVersioned::NextStamp() noexcept {
    // 0 means "no object" to `GetStamp`, so the counter skips it when it wraps.
    std::uint32_t stamp = g_nextStamp.fetch_add(1, std::memory_order_relaxed);
    while (stamp == 0) stamp = g_nextStamp.fetch_add(1, std::memory_order_relaxed);
    return stamp;
}
