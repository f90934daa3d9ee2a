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

// Jobs that ask for fewer helpers than are idle wake only those, and each owner returns once its own job is done,
// while other owners' jobs finish around it: a wake-up lost on the way would leave a caller waiting for ever.
TEST(ShaderWorkers, ManyOwnersWithSmallJobsEachSeeTheirOwnJobFinish) {
    CKvShaderWorkers workers;
    workers.Reserve(6);
    constexpr int kOwners = 4, kJobs = 300;
    std::vector<std::thread> owners;
    std::atomic<int> wrong{0};
    for (int owner = 0; owner < kOwners; ++owner)
        owners.emplace_back([&, owner] {
            for (int job = 0; job < kJobs; ++job) {
                const std::uint32_t count = 1 + static_cast<std::uint32_t>((job * 7 + owner) % 9);
                std::vector<std::atomic<int>> runs(count);
                workers.Run(count, 1 + static_cast<std::uint32_t>(job % 3), [&](std::uint32_t i) { ++runs[i]; });
                for (const std::atomic<int>& ran : runs)
                    if (ran.load() != 1) ++wrong;
            }
        });
    for (std::thread& owner : owners) owner.join();
    EXPECT_EQ(wrong.load(), 0);
}
