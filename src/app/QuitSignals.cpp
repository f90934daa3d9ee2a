#include "app/QuitSignals.h"

#include <atomic>
#include <csignal>

namespace {

std::atomic<int> s_quitSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler may only touch lock-free atomics");

void NoteQuitSignal(int signal) {
    s_quitSignal.store(signal, std::memory_order_relaxed);
}

}  // namespace

void InstallQuitSignalHandlers() {
    struct sigaction action = {};
    action.sa_handler = &NoteQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

int TakeQuitSignal() {
    return s_quitSignal.exchange(0, std::memory_order_relaxed);
}
