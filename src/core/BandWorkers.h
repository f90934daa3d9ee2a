#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

/// Kept threads that run one job over bands of a picture at once: `Run` hands out the bands to whichever of the
/// workers and the calling thread is free, and returns when every band is done. A worker that wakes late on a
/// busy machine finds its share taken by the others instead of holding them up. One caller at a time.
class CKvBandWorkers {
public:
    explicit CKvBandWorkers(std::size_t bands) : m_bands(bands < 1 ? 1 : bands) {
        for (std::size_t worker = 1; worker < m_bands; ++worker)
            m_threads.emplace_back([this](const std::stop_token& stop) { Serve(stop); });
    }
    ~CKvBandWorkers() {
        for (auto& thread : m_threads) thread.request_stop();
        // Under the lock: a worker between testing its wait's condition and sleeping would miss the notice.
        { const std::lock_guard lock(m_mutex); }
        m_wake.notify_all();
    }
    CKvBandWorkers(const CKvBandWorkers&) = delete;
    CKvBandWorkers& operator=(const CKvBandWorkers&) = delete;

    [[nodiscard]] std::size_t GetBandCount() const { return m_bands; }

    void Run(const std::function<void(std::size_t band)>& job) {
        {
            std::lock_guard lock(m_mutex);
            m_job = &job;
            m_next = 0;
            m_done = 0;
            ++m_generation;
        }
        m_wake.notify_all();
        std::unique_lock lock(m_mutex);
        Work(lock, m_generation);
        m_finished.wait(lock, [this] { return m_done == m_bands; });
        m_job = nullptr;
    }

private:
    void Serve(const std::stop_token& stop) {
        std::size_t seen = 0;
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [&] { return stop.stop_requested() || m_generation != seen; });
            if (stop.stop_requested()) return;
            seen = m_generation;
            Work(lock, seen);
        }
    }

    // Runs the bands of `generation` that nobody took yet, one at a time, with the lock held between them: the
    // job lives until its last band is done.
    void Work(std::unique_lock<std::mutex>& lock, std::size_t generation) {
        while (m_generation == generation && m_next < m_bands) {
            const std::size_t band = m_next++;
            const std::function<void(std::size_t)>* job = m_job;
            lock.unlock();
            (*job)(band);
            lock.lock();
            if (++m_done == m_bands) m_finished.notify_all();
        }
    }

    const std::size_t m_bands;
    std::mutex m_mutex;  // over the job, the bands handed out and done, and the generation
    std::condition_variable m_wake, m_finished;
    const std::function<void(std::size_t)>* m_job = nullptr;
    std::size_t m_next = 0;  // the next band to hand out
    std::size_t m_done = 0;
    std::size_t m_generation = 0;
    std::vector<std::jthread> m_threads;  // last: they stop before the rest goes
};
