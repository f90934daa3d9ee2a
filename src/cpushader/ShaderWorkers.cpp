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
        m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
        if (m_stopping) return;
        Job* job = m_jobs.front();
        if (--job->helpers == 0) m_jobs.pop_front();
        ++job->active;
        lock.unlock();
        const std::uint32_t ran = Work(*job);
        lock.lock();
        // The job's owner waits under the mutex until no worker is active in it, so the job outlives this.
        job->done.fetch_add(ran, std::memory_order_relaxed);
        --job->active;
        m_finished.notify_all();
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
    bool queued = false;  // the workers change the job's helpers once it is queued
    {
        std::lock_guard lock(m_mutex);
        EnsureWorkers(startWorkers);
        job.helpers = std::min<std::uint32_t>(helpers, static_cast<std::uint32_t>(m_threads.size()));
        queued = job.helpers > 0;
        if (queued) m_jobs.push_back(&job);
    }
    if (queued) m_wake.notify_all();
    const std::uint32_t ran = Work(job);
    std::unique_lock lock(m_mutex);
    // Workers that have not joined yet must not pick the job up after it is gone.
    if (const auto queued = std::find(m_jobs.begin(), m_jobs.end(), &job); queued != m_jobs.end()) m_jobs.erase(queued);
    job.done.fetch_add(ran, std::memory_order_relaxed);
    m_finished.wait(lock, [&] { return job.active == 0 && job.done.load(std::memory_order_relaxed) == count; });
}
