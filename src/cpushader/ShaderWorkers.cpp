#include "cpushader/ShaderWorkers.h"

#include <algorithm>

namespace {
constexpr std::uint32_t kMaxWorkers = 63;
}

CKvShaderWorkers& CKvShaderWorkers::Shared() {
    static CKvShaderWorkers workers;
    return workers;
}

CKvShaderWorkers::~CKvShaderWorkers() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    for (std::thread& thread : m_threads) thread.join();
}

std::uint32_t CKvShaderWorkers::Work(Job& job) {
    std::uint32_t ran = 0;
    for (;;) {
        const std::uint32_t index = job.next.fetch_add(1, std::memory_order_relaxed);
        if (index >= job.count) return ran;
        (*job.task)(index);
        ++ran;
    }
}

void CKvShaderWorkers::EnsureWorkers(std::uint32_t count) {
    count = std::min(count, kMaxWorkers);
    while (m_threads.size() < count) m_threads.emplace_back([this] { WorkerLoop(); });
}

void CKvShaderWorkers::Reserve(std::uint32_t workers) {
    std::lock_guard lock(m_mutex);
    EnsureWorkers(workers);
}

void CKvShaderWorkers::WorkerLoop() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        ++m_idle;
        m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
        --m_idle;
        if (m_stopping) return;
        Job* job = m_jobs.front();
        if (--job->helpers == 0) m_jobs.pop_front();
        ++job->active;
        lock.unlock();
        const std::uint32_t ran = Work(*job);
        lock.lock();
        // The job's owner waits under the mutex until no worker is active in it, so the job outlives this.
        job->done.fetch_add(ran, std::memory_order_relaxed);
        // Only the job's owner waits for it, and only for the last worker out: waking every owner whenever any
        // worker finished sent the renderers back to sleep again and again.
        if (--job->active == 0 && job->done.load(std::memory_order_relaxed) == job->count) job->finished.notify_one();
    }
}

void CKvShaderWorkers::Run(std::uint32_t count, std::uint32_t threads, const std::function<void(std::uint32_t)>& task) {
    if (count == 0) return;
    threads = std::min(threads, count);
    if (threads <= 1) {
        for (std::uint32_t i = 0; i < count; ++i) task(i);
        return;
    }
    RunJob(count, threads - 1, threads - 1, task);
}

void CKvShaderWorkers::RunOnKept(std::uint32_t count, const std::function<void(std::uint32_t)>& task) {
    if (count == 0) return;
    RunJob(count, count - 1, 0, task);
}

void CKvShaderWorkers::RunJob(std::uint32_t count, std::uint32_t helpers, std::uint32_t startWorkers,
                              const std::function<void(std::uint32_t)>& task) {
    Job job;
    job.task = &task;
    job.count = count;
    // Read under the lock: the workers change the job's helpers once it is queued.
    std::uint32_t joining = 0, idle = 0;
    {
        std::lock_guard lock(m_mutex);
        EnsureWorkers(startWorkers);
        job.helpers = std::min<std::uint32_t>(helpers, static_cast<std::uint32_t>(m_threads.size()));
        joining = job.helpers;
        idle = m_idle;
        if (joining > 0) m_jobs.push_back(&job);
    }
    // Only as many workers as may join: the others would wake to find the job taken and sleep again.
    if (joining >= idle && joining > 0)
        m_wake.notify_all();
    else
        for (std::uint32_t i = 0; i < joining; ++i) m_wake.notify_one();
    const std::uint32_t ran = Work(job);
    std::unique_lock lock(m_mutex);
    // Workers that have not joined yet must not pick the job up after it is gone.
    if (const auto queued = std::find(m_jobs.begin(), m_jobs.end(), &job); queued != m_jobs.end()) m_jobs.erase(queued);
    job.done.fetch_add(ran, std::memory_order_relaxed);
    job.finished.wait(lock, [&] { return job.active == 0 && job.done.load(std::memory_order_relaxed) == count; });
}
