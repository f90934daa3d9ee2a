#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "platform/SharedWord.h"

namespace {

// The state letter of /proc/PID/stat ('S' while the process sleeps); 0 when it cannot be read.
char ProcessState(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() ? text[close + 2] : '\0';
}

}  // namespace

// The movie host and the main program are two processes: a wake must reach a waiter in the other one, which then
// returns long before its time is up.
TEST(SharedWord, AWakeReachesAWaiterInAnotherProcess) {
    void* memory = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(memory, MAP_FAILED);
    auto* words = static_cast<std::int32_t*>(memory);  // the word, then the child's "about to wait"
    words[0] = 0;
    words[1] = 0;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::atomic_ref<std::int32_t>(words[1]).store(1);
        const auto start = std::chrono::steady_clock::now();
        platform::WaitSharedWord(&words[0], 0, std::chrono::seconds(120));
        const bool early = std::chrono::steady_clock::now() - start < std::chrono::seconds(60);
        _exit(early && std::atomic_ref<std::int32_t>(words[0]).load() == 7 ? 0 : 1);
    }
    // Woken only once the child sleeps in its wait: its only blocking call.
    while (std::atomic_ref<std::int32_t>(words[1]).load() == 0 || ProcessState(child) != 'S') std::this_thread::yield();
    std::atomic_ref<std::int32_t>(words[0]).store(7);
    platform::WakeSharedWord(&words[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the waiter was not woken";
    munmap(memory, 4096);
}

TEST(SharedWord, AWaitOnAChangedWordOrWithoutTimeReturnsAtOnce) {
    std::int32_t word = 3;
    const auto start = std::chrono::steady_clock::now();
    platform::WaitSharedWord(&word, 2, std::chrono::seconds(120));  // the value is no longer the expected one
    platform::WaitSharedWord(&word, 3, std::chrono::microseconds(0));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
}
