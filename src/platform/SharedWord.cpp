#include "platform/SharedWord.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <ctime>

namespace platform {

// The futex calls without FUTEX_PRIVATE_FLAG: the word lies in a shared mapping, and the kernel matches waiter
// and waker by the page that both map.
void WaitSharedWord(const std::int32_t* word, std::int32_t expected, std::chrono::microseconds timeout) {
    if (timeout.count() <= 0) return;
    timespec relative{};
    relative.tv_sec = static_cast<time_t>(timeout.count() / 1'000'000);
    relative.tv_nsec = static_cast<long>(timeout.count() % 1'000'000) * 1000;
    (void)syscall(SYS_futex, word, FUTEX_WAIT, expected, &relative, nullptr, 0);
}

void WakeSharedWord(const std::int32_t* word) {
    (void)syscall(SYS_futex, word, FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

}  // namespace platform
