#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "cpushader/ShaderWorkers.h"

// A pixel loop outside any shader run takes the workers that are kept and starts none: with none it runs on its
// caller alone, and with some, from several callers at once, every task still runs exactly once.
TEST(ShaderWorkers, RunOnKeptRunsEveryTaskOnceWithTheWorkersThatExist) {
    CKvShaderWorkers workers;
    std::vector<std::atomic<int>> runs(97);
    std::set<std::thread::id> threads;
    std::mutex mutex;
    workers.RunOnKept(97, [&](std::uint32_t i) {
        ++runs[i];
        std::lock_guard lock(mutex);
        threads.insert(std::this_thread::get_id());
    });
    EXPECT_EQ(threads, std::set{std::this_thread::get_id()});

    workers.Reserve(3);
    std::vector<std::thread> callers;
    for (int caller = 0; caller < 4; ++caller)
        callers.emplace_back([&] { workers.RunOnKept(97, [&](std::uint32_t i) { ++runs[i]; }); });
    for (std::thread& caller : callers) caller.join();
    for (std::uint32_t i = 0; i < runs.size(); ++i) EXPECT_EQ(runs[i].load(), 5) << i;
    workers.RunOnKept(0, [&](std::uint32_t) { ADD_FAILURE() << "a task of an empty job ran"; });
}
