#include "output/AsyncWriter.h"

#include <pthread.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "core/Dictionary.h"
#include "platform/FileIo.h"
#include "platform/Machine.h"

std::uint64_t CKvMemorySink::Write(const void* data, std::uint64_t length) {
    const std::uint64_t end = m_position + length;
    if (end < m_position || end > (std::uint64_t{1} << 40)) return 0;
    if (end > m_bytes.size()) m_bytes.resize(end);
    if (length != 0) std::memcpy(m_bytes.data() + m_position, data, length);
    m_position = end;
    return length;
}

void CKvMemorySink::Reserve(std::uint64_t bytes) {
    if (bytes <= m_bytes.capacity() || bytes > (std::uint64_t{1} << 40)) return;
    m_bytes.reserve(bytes);
    platform::AdviseHugePages(m_bytes.data() + m_bytes.size(), m_bytes.capacity() - m_bytes.size());
}

std::uint64_t CKvMemorySink::Seek(std::int64_t offset, ESeekOrigin origin) {
    std::int64_t base = 0;
    if (origin == ESeekOrigin::Current) base = static_cast<std::int64_t>(m_position);
    if (origin == ESeekOrigin::End) base = static_cast<std::int64_t>(m_bytes.size());
    m_position = static_cast<std::uint64_t>(std::max<std::int64_t>(0, base + offset));
    return m_position;
}

CKvAsyncWriter::CKvAsyncWriter() = default;

CKvAsyncWriter::~CKvAsyncWriter() {
    WaitForAll();
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    for (auto& worker : m_workers) worker.join();
}

std::unique_ptr<CKvMemorySink> CKvAsyncWriter::GetBuffer() {
    std::lock_guard lock(m_mutex);
    if (m_free.empty()) return std::make_unique<CKvMemorySink>();
    auto buffer = std::move(m_free.back());
    m_free.pop_back();
    buffer->Clear();
    return buffer;
}

void CKvAsyncWriter::ReturnBuffer(std::unique_ptr<CKvMemorySink> buffer) {
    if (!buffer) return;
    std::lock_guard lock(m_mutex);
    m_free.push_back(std::move(buffer));
}

void CKvAsyncWriter::QueueWrite(std::unique_ptr<CKvMemorySink> buffer, const CKvString& path) {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return !IsBusyLocked(); });
    m_jobs.push_back({std::move(buffer), path});
    ++m_inFlight;
    // Workers are kept for the writer's life: one more only when none is idle, up to the number that may run.
    if (m_idleWorkers == 0 && m_workers.size() < std::size_t{m_limit} + 1)
        m_workers.emplace_back([this] { WorkerMain(); });
    lock.unlock();
    m_changed.notify_all();
}

void CKvAsyncWriter::WaitForAll() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_inFlight == 0; });
}

bool CKvAsyncWriter::IsBusy() const {
    std::lock_guard lock(m_mutex);
    return IsBusyLocked();
}

void CKvAsyncWriter::SetLimit(std::uint32_t limit) {
    {
        std::lock_guard lock(m_mutex);
        m_limit = limit;
    }
    m_changed.notify_all();
}

std::uint32_t CKvAsyncWriter::GetRunningCount() const {
    std::lock_guard lock(m_mutex);
    return m_inFlight;
}

bool CKvAsyncWriter::HasErrors() const {
    std::lock_guard lock(m_mutex);
    return !m_errors.empty();
}

std::unique_ptr<CKvError> CKvAsyncWriter::TakeError() {
    std::lock_guard lock(m_mutex);
    if (m_errors.empty()) return nullptr;
    auto error = std::move(m_errors.front());
    m_errors.pop_front();
    return error;
}

void CKvAsyncWriter::WorkerMain() {
    pthread_setname_np(pthread_self(), "AsyncWrite Writ");  // "AsyncWrite Writer", cut to the kernel's 15 bytes
    std::unique_lock lock(m_mutex);
    for (;;) {
        ++m_idleWorkers;
        m_changed.wait(lock, [&] { return m_stopping || !m_jobs.empty(); });
        --m_idleWorkers;
        if (m_jobs.empty()) return;  // stopping
        Job job = std::move(m_jobs.front());
        m_jobs.pop_front();
        lock.unlock();

        const auto& bytes = job.buffer->Bytes();
        const std::string path(job.path.GetText());
        // A frame that the user made read-only is kept: the rename below would replace it all the same.
        const platform::Status writable = platform::CheckWritable(path);
        // Written beside the final name and renamed: a failed write leaves nothing under the frame's name. Only a
        // frame that replaces one waits for the disk; new frames would hold the render to the disk's pace.
        // Frames go through the file cache for the same reason. For 96 frames of 8.8 MB, written around it
        // (O_DIRECT) the kernel's time halved but the render took 1.9 to 2.1 s in place of 0.55 s; pushed out and
        // dropped after each file so that the next one reuses its pages, 1.2 to 1.4 s for a tenth less.
        const platform::Status status =
            !writable ? writable
                      : platform::ReplaceFile(
                            path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                            platform::ESync::WhenReplacing);
        std::unique_ptr<CKvError> error;
        if (!status.Ok())
            error = std::make_unique<CKvError>(
                CKvDictionary::Instance().Translate(
                    !writable ? "$$$/Errors/CouldNotOpenFileForWriting=Could not open file for writing"
                              : "$$$/Errors/CouldNotWriteToFile=Could not write to file") +
                    CKvString(": ") + CKvString(status.message.c_str()),
                job.path, 0, 0, EKvSeverity::Error);

        lock.lock();
        if (error) m_errors.push_back(std::move(error));
        m_free.push_back(std::move(job.buffer));
        --m_inFlight;
        m_changed.notify_all();
    }
}
