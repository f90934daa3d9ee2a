#include "media/movies/FileUsage.h"

#include <map>
#include <mutex>

namespace {

struct Usage {
    std::mutex mutex;
    std::map<CKvString, std::uint32_t> counts;  // by mutex; no entry holds 0
};

Usage& TheUsage() {
    static Usage usage;
    return usage;
}

}  // namespace

void CKvFileUsage::Increment(const CKvString& path) {
    Usage& usage = TheUsage();
    const std::lock_guard lock(usage.mutex);
    ++usage.counts[path];
}

void CKvFileUsage::Decrement(const CKvString& path) {
    Usage& usage = TheUsage();
    const std::lock_guard lock(usage.mutex);
    const auto it = usage.counts.find(path);
    if (it != usage.counts.end() && --it->second == 0) usage.counts.erase(it);
}

bool CKvFileUsage::IsInUse(const CKvString& path) {
    Usage& usage = TheUsage();
    const std::lock_guard lock(usage.mutex);
    return usage.counts.contains(path);
}
