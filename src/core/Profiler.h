#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "core/String.h"
#include "core/Thread.h"

/// Records timing intervals for the whole process. Threads register under readable names and hand over
/// serialised interval records; the records go into 64 KiB blocks in memory, and the writer thread
/// ("Profiler", started by its owner) streams the blocks to "<file base>.intervals" once 10 MiB are pending.
/// Destruction writes what is still queued. Without records no file is made. Safe to call from any thread.
class CKvProfiler : public CKvThread {
public:
    /// The caller's three values of an interval kind, with the id the profiler gave it.
    struct IntervalKind {
        std::uint32_t id;
        std::uint64_t first;
        std::uint64_t second;
        std::uint32_t third;
    };

    static constexpr std::uint32_t kBlockBytes = 0x10000;
    static constexpr std::uint32_t kPendingLimit = 0xA00000;  // 10 MiB: writing starts, recorders wait
    static constexpr std::uint32_t kRecordHeaderBytes = 28;
    static constexpr std::uint32_t kRecordItemBytes = 12;

    /// The process-wide profiler.
    [[nodiscard]] static CKvProfiler& Instance();
    /// True from the end of the profiler's construction to the start of its destruction.
    [[nodiscard]] static bool IsActive();
    /// The calling thread's numbered name in the process-wide profiler; null when it never registered.
    [[nodiscard]] static const CKvString* CurrentThreadName();

    CKvProfiler();
    /// Stops the writer and writes every queued record.
    ~CKvProfiler() override;

    /// The output file is the base followed by ".intervals"; nothing sets it but tests, so the file of a normal
    /// run would lie in the current folder.
    void SetFileBase(const CKvString& base);

    /// Records the calling thread as "<name> (k)", k counting the registrations of that exact name from 1. A
    /// thread that registers again gets a new index and a second name.
    void RegisterThread(const char* name);
    /// The calling thread's index among the names; -1 when it never registered.
    [[nodiscard]] int GetThreadIndex();
    /// The calling thread's numbered name; null when it never registered. Valid as long as the profiler.
    [[nodiscard]] const CKvString* GetThreadName();

    /// A new interval kind with the next id; valid as long as the profiler.
    const IntervalKind& DefineInterval(std::uint64_t first, std::uint64_t second, std::uint32_t third);

    /// Queues one serialised record: a 28-byte header whose second byte is the item count n, followed by n
    /// items of 12 bytes. With `beepAtExit` the destruction rings the terminal bell. Waits while 10 MiB or more
    /// are pending.
    void AddRecord(const std::uint8_t* record, bool beepAtExit);

    /// Bytes queued and not yet written.
    [[nodiscard]] std::uint32_t GetQueuedBytes();

protected:
    void Run() override;

private:
    struct Block {
        std::unique_ptr<std::uint8_t[]> data;
        std::uint32_t used = 0;
    };
    struct FileCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };

    /// Takes the first queued block out and writes it; false when the queue is empty.
    bool WriteNextBlock();

    CKvString m_fileBase;
    std::atomic<bool> m_beepAtExit = false;

    std::mutex m_kindsMutex;
    std::list<IntervalKind> m_kinds;  // by m_kindsMutex; a list, so handed-out references stay valid

    std::mutex m_threadsMutex;
    struct Threads {  // by m_threadsMutex
        std::unordered_map<std::uint64_t, int> indexById;
        std::deque<CKvString> names;  // a deque, so handed-out pointers stay valid
        std::unordered_map<std::string, std::uint32_t> countByName;
    } m_threads;

    std::mutex m_queueMutex;
    struct Queue {  // by m_queueMutex
        std::deque<Block> blocks;
        std::uint32_t queuedBytes = 0;
    } m_queue;
    std::atomic<std::uint32_t> m_pendingBytes = 0;  // a lock-free copy of queuedBytes for the waiting loops

    std::unique_ptr<std::FILE, FileCloser> m_file;  // only the writer thread, then the destructor, touch it
};
