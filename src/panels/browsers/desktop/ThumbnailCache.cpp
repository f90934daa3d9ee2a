#include "panels/browsers/desktop/ThumbnailCache.h"

#include <algorithm>
#include <thread>

#include "media/cache/FrameCache.h"

std::unique_ptr<CKvFrameCache> MakeThumbnailCache() {
    auto cache = std::make_unique<CKvFrameCache>(false, 2048, 1536);
    const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
    // Two processors stay for the player and the interface.
    (void)cache->SetTicketThreads(std::clamp(processors > 4 ? processors - 2 : 2u, 2u, 12u));
    return cache;
}
