#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/ByteSink.h"
#include "core/Error.h"
#include "core/String.h"

/// A growable byte sink over memory that keeps its capacity when emptied, so that a pooled buffer settles at the
/// size of the largest frame file.
class CKvMemorySink final : public CKvByteSink {
public:
    std::uint64_t Write(const void* data, std::uint64_t length) override;
    std::uint64_t Seek(std::int64_t offset, ESeekOrigin origin) override;
    [[nodiscard]] std::uint64_t Position() override { return m_position; }
    [[nodiscard]] std::uint64_t Size() override { return m_bytes.size(); }
    [[nodiscard]] std::vector<std::uint8_t>* GetEmptyMemory() override { return m_bytes.empty() ? &m_bytes : nullptr; }

    /// Room for `bytes` without growing, in huge pages where the system has them: a frame file is written at
    /// once, and its pages would otherwise be faulted in one by one.
    void Reserve(std::uint64_t bytes);
    /// Empty, at the start; the memory stays.
    void Clear() {
        m_bytes.clear();
        m_position = 0;
    }
    [[nodiscard]] const std::vector<std::uint8_t>& Bytes() const { return m_bytes; }

private:
    std::vector<std::uint8_t> m_bytes;
    std::uint64_t m_position = 0;
};

/// Writes encoded frame files on background threads while the next frame renders. The output takes a buffer
/// (`GetBuffer`), encodes a file into it and queues it (`QueueWrite`); a kept worker ("AsyncWrite Writer") writes
/// it beside its final name and renames it into place, so no file under a frame's name is ever cut short. At most
/// `limit` + 1 writes run at once; a further `QueueWrite` waits until one has finished. Failed writes are queued
/// as errors that the output reads (`TakeError`) and reports to the job.
///
/// Called from one producer thread (the render engine's writer); the workers take the one mutex for their list
/// work only, never around file I/O.
class CKvAsyncWriter {
public:
    /// Writes in flight beyond which `QueueWrite` waits (6 run at once, 7 buffers exist).
    static constexpr std::uint32_t kDefaultLimit = 5;

    CKvAsyncWriter();
    /// Waits for every write it started; errors still queued go with it.
    ~CKvAsyncWriter();
    CKvAsyncWriter(const CKvAsyncWriter&) = delete;
    CKvAsyncWriter& operator=(const CKvAsyncWriter&) = delete;

    /// An empty buffer from the pool (or a new one). Hand it to `QueueWrite` or back with `ReturnBuffer`.
    [[nodiscard]] std::unique_ptr<CKvMemorySink> GetBuffer();
    void ReturnBuffer(std::unique_ptr<CKvMemorySink> buffer);
    /// Queues the buffer's bytes for `path`; waits while more than `limit` writes are in flight.
    void QueueWrite(std::unique_ptr<CKvMemorySink> buffer, const CKvString& path);
    /// Waits until every queued write has finished.
    void WaitForAll();

    [[nodiscard]] bool IsBusy() const;
    void SetLimit(std::uint32_t limit);
    [[nodiscard]] std::uint32_t GetRunningCount() const;
    [[nodiscard]] bool HasErrors() const;
    /// The oldest queued error, taken out of the queue; null when none.
    [[nodiscard]] std::unique_ptr<CKvError> TakeError();

private:
    struct Job {
        std::unique_ptr<CKvMemorySink> buffer;
        CKvString path;
    };

    void WorkerMain();
    [[nodiscard]] bool IsBusyLocked() const { return m_inFlight > m_limit; }

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;  // a job queued or finished, the limit changed, or stopping
    // Guarded by m_mutex:
    std::deque<Job> m_jobs;
    std::vector<std::unique_ptr<CKvMemorySink>> m_free;
    std::deque<std::unique_ptr<CKvError>> m_errors;
    std::uint32_t m_limit = kDefaultLimit;
    std::uint32_t m_inFlight = 0;  // queued and being written
    std::uint32_t m_idleWorkers = 0;
    bool m_stopping = false;

    std::vector<std::thread> m_workers;  // grown up to limit + 1 by the producer; joined by the destructor
};
