#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

/// The kept worker threads that CPU shader runs spread their rows over, and other pixel loops with them (the
/// region tracker, the scopes' analysis, the DPX reader and writer). Workers start on the first run that asks
/// for more than one thread and then wait on a condition variable between jobs; several machines on several
/// threads may hand in jobs at the same time. The thread that hands in a job works on it too and returns when
/// every task of it has finished.
class CKvShaderWorkers {
public:
    [[nodiscard]] static CKvShaderWorkers& Shared();

    CKvShaderWorkers() = default;
    CKvShaderWorkers(const CKvShaderWorkers&) = delete;
    CKvShaderWorkers& operator=(const CKvShaderWorkers&) = delete;
    ~CKvShaderWorkers();

    /// Calls `task(i)` once for every i below `count`, on the caller and on up to `threads - 1` workers.
    /// `task` must not throw.
    void Run(std::uint32_t count, std::uint32_t threads, const std::function<void(std::uint32_t)>& task);
    /// As `Run`, with whichever kept workers join: it starts none, so a pixel loop that stands outside any
    /// shader run (a file's rows, say) spreads over the threads that the process already keeps for its renders,
    /// and runs on the caller alone where none were started.
    void RunOnKept(std::uint32_t count, const std::function<void(std::uint32_t)>& task);
    /// Keeps at least `workers` threads, for callers that hand in jobs from several threads at once: each run
    /// asks only for its own helpers, and together they would share the workers that the largest one started.
    void Reserve(std::uint32_t workers);

private:
    struct Job {
        const std::function<void(std::uint32_t)>* task = nullptr;
        std::uint32_t count = 0;
        std::atomic<std::uint32_t> next{0};
        std::atomic<std::uint32_t> done{0};
        std::uint32_t helpers = 0;         ///< workers still allowed to join; by m_mutex
        std::uint32_t active = 0;          ///< workers that joined and have not finished; by m_mutex
        std::condition_variable finished;  ///< the last worker in it finished; waited on by its owner alone
    };

    /// Takes and runs tasks of the job until none is left; answers how many it ran.
    static std::uint32_t Work(Job& job);
    void WorkerLoop();
    void EnsureWorkers(std::uint32_t count);
    /// Runs the job on the caller and on up to `helpers` workers (by m_mutex: at most those that exist).
    void RunJob(std::uint32_t count, std::uint32_t helpers, std::uint32_t startWorkers,
                const std::function<void(std::uint32_t)>& task);

    std::mutex m_mutex;
    std::condition_variable m_wake;  // a job was queued, or the pool stops
    std::deque<Job*> m_jobs;         // by m_mutex: jobs that workers may still join
    std::vector<std::thread> m_threads;
    std::uint32_t m_idle = 0;  // by m_mutex: workers waiting for a job
    bool m_stopping = false;
};
