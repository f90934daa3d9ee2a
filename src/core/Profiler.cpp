#include "core/Profiler.h"

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace {

std::atomic<bool> g_profilingActive = false;
std::atomic<std::uint32_t> g_nextKindId = 0;

std::uint64_t CurrentThreadId() {
    return static_cast<std::uint64_t>(gettid());
}

}  // namespace

CKvProfiler& CKvProfiler::Instance() {
    static CKvProfiler profiler;
    return profiler;
}

bool CKvProfiler::IsActive() {
    return g_profilingActive.load();
}

const CKvString* CKvProfiler::CurrentThreadName() {
    return Instance().GetThreadName();
}

CKvProfiler::CKvProfiler() : CKvThread("Profiler", 0) {
    g_profilingActive = true;
}

CKvProfiler::~CKvProfiler() {
    g_profilingActive = false;
    RequestStop();
    (void)Wait(0xFFFFFFFF);
    while (WriteNextBlock()) {
    }
    if (m_beepAtExit) {
        std::fputc('\a', stderr);
        std::fflush(stderr);
    }
}

void CKvProfiler::SetFileBase(const CKvString& base) {
    m_fileBase = base;
}

void CKvProfiler::RegisterThread(const char* name) {
    std::lock_guard lock(m_threadsMutex);
    m_threads.indexById[CurrentThreadId()] = static_cast<int>(m_threads.names.size());
    const std::uint32_t k = ++m_threads.countByName[name ? name : ""];
    m_threads.names.push_back(CKvString(name) + " (" + CKvString::FromUInt(k) + ")");
}

int CKvProfiler::GetThreadIndex() {
    std::lock_guard lock(m_threadsMutex);
    const auto it = m_threads.indexById.find(CurrentThreadId());
    return it == m_threads.indexById.end() ? -1 : it->second;
}

const CKvString* CKvProfiler::GetThreadName() {
    std::lock_guard lock(m_threadsMutex);
    const auto it = m_threads.indexById.find(CurrentThreadId());
    return it == m_threads.indexById.end() ? nullptr : &m_threads.names[static_cast<std::size_t>(it->second)];
}

const CKvProfiler::IntervalKind& CKvProfiler::DefineInterval(std::uint64_t first, std::uint64_t second,
                                                             std::uint32_t third) {
    std::lock_guard lock(m_kindsMutex);
    return m_kinds.emplace_back(IntervalKind{g_nextKindId++, first, second, third});
}

void CKvProfiler::AddRecord(const std::uint8_t* record, bool beepAtExit) {
    if (beepAtExit) m_beepAtExit = true;
    const std::uint32_t size = kRecordHeaderBytes + kRecordItemBytes * record[1];
    {
        std::lock_guard lock(m_queueMutex);
        // A record never crosses blocks: one that does not fit starts a new block.
        if (m_queue.blocks.empty() || m_queue.blocks.back().used + size > kBlockBytes)
            m_queue.blocks.push_back(Block{std::make_unique<std::uint8_t[]>(kBlockBytes), 0});
        Block& block = m_queue.blocks.back();
        std::memcpy(block.data.get() + block.used, record, size);
        block.used += size;
        m_queue.queuedBytes += size;
        m_pendingBytes = m_queue.queuedBytes;
    }
    // Recorders outrunning the disk wait for the writer.
    while (m_pendingBytes >= kPendingLimit) std::this_thread::yield();
}

std::uint32_t CKvProfiler::GetQueuedBytes() {
    std::lock_guard lock(m_queueMutex);
    return m_queue.queuedBytes;
}

void CKvProfiler::Run() {
    for (;;) {
        while (m_pendingBytes < kPendingLimit && !IsStopRequested())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!WriteNextBlock()) return;
    }
}

bool CKvProfiler::WriteNextBlock() {
    Block block;
    {
        std::lock_guard lock(m_queueMutex);
        if (m_queue.blocks.empty()) return false;
        block = std::move(m_queue.blocks.front());
        m_queue.blocks.pop_front();
        m_queue.queuedBytes -= block.used;
        m_pendingBytes = m_queue.queuedBytes;
    }
    // Write errors are not reported: a block that cannot be written is dropped.
    if (!m_file) m_file.reset(std::fopen((m_fileBase + ".intervals").GetText(), "w+be"));
    if (m_file) {
        (void)std::fwrite(block.data.get(), 1, block.used, m_file.get());
        std::fflush(m_file.get());
    }
    return true;
}
