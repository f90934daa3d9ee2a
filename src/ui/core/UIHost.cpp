#include "ui/core/UIHost.h"

#include <atomic>
#include <stdexcept>

namespace {

std::atomic<IKvUIHost*> g_host{nullptr};

}  // namespace

void SetUIHost(IKvUIHost* host) {
    g_host.store(host, std::memory_order_release);
}

IKvUIHost& GetUIHost() {
    IKvUIHost* host = g_host.load(std::memory_order_acquire);
    if (!host) throw std::logic_error("No UI host is installed: the application installs it before any window");
    return *host;
}

bool HasUIHost() {
    return g_host.load(std::memory_order_acquire) != nullptr;
}

CKvWindowTimers& GetWindowTimers() {
    return GetUIHost().GetWindowTimers();
}
