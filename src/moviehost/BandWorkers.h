#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

/// Kept threads that run one job over bands of a picture at once: `Run` hands band i to worker i (the calling
/// thread takes band 0) and returns when every band is done. One caller at a time.
class CKvBandWorkers {
public:
    explicit CKvBandWorkers(std::size_t bands) : m_bands(bands < 1 ? 1 : bands) {
        for (std::size_t band = 1; band < m_bands; ++band)
            m_threads.emplace_back([this, band](const std::stop_token& stop) { Serve(band, stop); });
    }
    ~CKvBandWorkers() {
        for (auto& thread : m_threads) thread.request_stop();
        m_wake.notify_all();
    }
    CKvBandWorkers(const CKvBandWorkers&) = delete;
    CKvBandWorkers& operator=(const CKvBandWorkers&) = delete;

    [[nodiscard]] std::size_t GetBandCount() const { return m_bands; }

    void Run(const std::function<void(std::size_t band)>& job) {
        {
            std::lock_guard lock(m_mutex);
            m_job = &job;
            m_pending = m_bands - 1;
            ++m_generation;
        }
        m_wake.notify_all();
        job(0);
        std::unique_lock lock(m_mutex);
        m_done.wait(lock, [this] { return m_pending == 0; });
        m_job = nullptr;
    }

private:
    void Serve(std::size_t band, const std::stop_token& stop) {
        std::size_t seen = 0;
        for (;;) {
            const std::function<void(std::size_t)>* job = nullptr;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [&] { return stop.stop_requested() || m_generation != seen; });
                if (stop.stop_requested()) return;
                seen = m_generation;
                job = m_job;
            }
            (*job)(band);
            std::lock_guard lock(m_mutex);
            if (--m_pending == 0) m_done.notify_all();
        }
    }

    const std::size_t m_bands;
    std::mutex m_mutex;  // over the job, the count and the generation
    std::condition_variable m_wake, m_done;
    const std::function<void(std::size_t)>* m_job = nullptr;
    std::size_t m_pending = 0;
    std::size_t m_generation = 0;
    std::vector<std::jthread> m_threads;  // last: they stop before the rest goes
};
