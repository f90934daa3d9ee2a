#include "media/sound/AudioCache.h"

#include <algorithm>
#include <cstdio>

#include <pthread.h>

namespace {

std::unique_ptr<CKvAudioCache> g_audioCache;

CKvString BlockKey(const CKvString& path, std::int32_t index) {
    return path + "::" + CKvString(std::to_string(index));
}

}  // namespace

void CreateAudioCache() {
    if (!g_audioCache) g_audioCache = std::make_unique<CKvAudioCache>();
}

void DestroyAudioCache() {
    g_audioCache.reset();
}

CKvAudioCache* GetAudioCache() {
    return g_audioCache.get();
}

CKvAudioCache::CKvAudioCache(std::uint64_t memoryLimit, std::chrono::milliseconds idleExit)
    : m_memoryLimit(memoryLimit), m_idleExit(idleExit) {}

CKvAudioCache::~CKvAudioCache() {
    {
        const std::lock_guard lock(m_blockMutex);
        m_blocks.stopping = true;
    }
    m_workChanged.notify_all();
    m_blockLoaded.notify_all();
    // No request starts a worker once stopping is set: the thread object is no longer written.
    if (m_worker.joinable()) m_worker.join();
}

CKvAudioBlock* CKvAudioCache::Request(const CKvString& path, std::int32_t blockIndex, std::uint32_t length,
                                      std::uint32_t channels, bool addUse, std::uint32_t priority) {
    const CKvString key = BlockKey(path, blockIndex);
    std::unique_lock lock(m_blockMutex);
    auto it = m_blocks.map.find(key);
    if (it == m_blocks.map.end()) {
        it = m_blocks.map.emplace(key, std::make_unique<CKvAudioBlock>(path, blockIndex, length, channels)).first;
        m_blocks.queue.push_back(it->second.get());
        // One worker at a time. One that ended when it was idle has cleared its flag under this lock on its way
        // out, so joining it here waits only for the thread to finish.
        if (!m_blocks.workerRunning && !m_blocks.stopping) {
            if (m_worker.joinable()) m_worker.join();
            m_blocks.workerRunning = true;
            m_worker = std::thread([this] {
                pthread_setname_np(pthread_self(), "AudioCache");
                Run();
            });
        }
        lock.unlock();
        m_workChanged.notify_one();
        lock.lock();
    }
    CKvAudioBlock* block = it->second.get();
    block->m_priority = std::min(block->m_priority, priority);
    if (addUse) ++block->m_useCount;
    return block;
}

CKvAudioBlock* CKvAudioCache::RequestAndWait(const CKvString& path, std::int32_t blockIndex, std::uint32_t length,
                                             std::uint32_t channels) {
    CKvAudioBlock* block = Request(path, blockIndex, length, channels, true, 0);
    std::unique_lock lock(m_blockMutex);
    m_blockLoaded.wait(lock, [&] { return block->IsLoaded() || m_blocks.stopping; });
    return block;
}

void CKvAudioCache::ReleaseBlock(CKvAudioBlock* block) {
    if (!block) return;
    {
        const std::lock_guard lock(m_blockMutex);
        if (block->m_useCount > 0) --block->m_useCount;
    }
    m_workChanged.notify_one();  // a worker waiting for room may go on
}

bool CKvAudioCache::MakeRoom(std::uint64_t need) {
    if (m_blocks.bytesLoaded + need <= m_memoryLimit) return true;
    std::uint64_t excess = m_blocks.bytesLoaded + need - m_memoryLimit;
    // Held blocks are passed over, wherever they lie; nothing is evicted unless that makes the room.
    std::uint64_t unheld = 0;
    for (const CKvAudioBlock* block : m_blocks.loaded)
        if (block->m_useCount == 0 && !block->m_failed) unheld += block->GetBytes();
    if (unheld < excess) return false;
    for (auto it = m_blocks.loaded.end(); excess > 0 && it != m_blocks.loaded.begin();) {
        CKvAudioBlock* oldest = *--it;
        if (oldest->m_useCount > 0) continue;
        it = m_blocks.loaded.erase(it);
        if (!oldest->m_failed) {
            const std::uint64_t bytes = oldest->GetBytes();
            m_blocks.bytesLoaded -= bytes;
            excess = bytes >= excess ? 0 : excess - bytes;
        }
        m_blocks.map.erase(BlockKey(oldest->GetPath(), oldest->GetIndex()));  // frees it
    }
    return excess == 0;
}

void CKvAudioCache::Run() {
    std::unique_lock lock(m_blockMutex);
    for (;;) {
        // The head of the queue waits until there is room for it; later blocks wait behind it.
        const bool due = m_workChanged.wait_for(lock, m_idleExit, [this] {
            return m_blocks.stopping || (!m_blocks.queue.empty() && MakeRoom(m_blocks.queue.front()->GetBytes()));
        });
        if (m_blocks.stopping) return;
        if (!due) {
            // Idle for the whole wait: end, unless blocks still wait for room (then there is work).
            if (m_blocks.queue.empty()) {
                m_blocks.workerRunning = false;
                return;
            }
            continue;
        }
        CKvAudioBlock* block = m_blocks.queue.front();
        m_blocks.queue.pop_front();
        lock.unlock();
        Load(*block);
        lock.lock();
        if (!block->m_failed) m_blocks.bytesLoaded += block->GetBytes();
        m_blocks.loaded.push_front(block);
        m_blockLoaded.notify_all();
    }
}

void CKvAudioCache::Load(CKvAudioBlock& block) {
    bool ok = false;
    if (CKvAudioFileReader* reader = OpenReader(block.GetPath())) {
        try {
            block.m_data.assign(std::size_t(block.GetLength()) * block.GetChannelCount(), 0.0f);
            std::vector<float*> rows(block.GetChannelCount());
            for (std::uint32_t c = 0; c < block.GetChannelCount(); ++c)
                rows[c] = block.m_data.data() + std::size_t(c) * block.GetLength();
            // A block of another channel count than the file's (a stale request) cannot be filled.
            CKvString error;
            ok = block.GetChannelCount() == reader->GetChannelCount() && block.GetIndex() >= 0 &&
                 reader->Read(std::uint32_t(block.GetIndex()) * block.GetLength(), block.GetLength(), rows.data(),
                              error);
        } catch (const std::bad_alloc&) {
            ok = false;
        }
        ReleaseReader(block.GetPath());
    }
    if (!ok) block.m_data = {};
    block.m_failed = !ok;
    block.m_loaded.store(true, std::memory_order_release);
}

CKvAudioFileReader* CKvAudioCache::OpenReader(const CKvString& path) {
    if (CKvAudioFileReader* open = FindOpenReader(path)) return open;
    // Opened without the file mutex: a movie's sound opens in the movie host, which may take seconds, and the
    // worker must meanwhile find the readers of the files that play.
    std::unique_ptr<CKvAudioFileReader> chosen = OpenNewReader(path);
    if (!chosen) return nullptr;
    const std::lock_guard lock(m_fileMutex);
    if (auto it = m_files.map.find(path); it != m_files.map.end()) {
        // Another thread opened the file meanwhile: its reader serves, and this one closes once the mutex is
        // released (the lock was taken after it was made).
        FileEntry& entry = it->second;
        ++entry.useCount;
        return entry.reader.get();
    }
    auto& lru = chosen->HoldsDecoder() ? m_files.decoders : m_files.files;
    const std::size_t limit = chosen->HoldsDecoder() ? kDecoderReaderLimit : kFileReaderLimit;
    lru.push_front(path);
    FileEntry& entry = m_files.map[path];
    entry.reader = std::move(chosen);
    entry.lruNode = lru.begin();
    CKvAudioFileReader* reader = entry.reader.get();
    TrimReaders(lru, limit);
    return reader;
}

CKvAudioFileReader* CKvAudioCache::FindOpenReader(const CKvString& path) {
    const std::lock_guard lock(m_fileMutex);
    const auto it = m_files.map.find(path);
    if (it == m_files.map.end()) return nullptr;
    FileEntry& entry = it->second;
    ++entry.useCount;
    auto& lru = entry.reader->HoldsDecoder() ? m_files.decoders : m_files.files;
    lru.splice(lru.begin(), lru, entry.lruNode);
    return entry.reader.get();
}

std::unique_ptr<CKvAudioFileReader> CKvAudioCache::OpenNewReader(const CKvString& path) {
    std::uint8_t head[CKvAudioFileReader::kProbeBytes];
    {
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.GetText(), "rbe"), &std::fclose);
        if (!file || std::fread(head, 1, sizeof head, file.get()) != sizeof head) return nullptr;
    }
    std::unique_ptr<CKvAudioFileReader> chosen;
    for (auto& candidate : MakeAudioFileReaders()) {
        if (candidate->Probe(head)) {
            chosen = std::move(candidate);
            break;
        }
    }
    if (!chosen || !chosen->Open(path)) return nullptr;
    CKvString error;
    // More channels than any speaker layout has would make blocks beyond the memory budget.
    if (!chosen->ReadHeader(error) || chosen->GetChannelCount() == 0 || chosen->GetChannelCount() > kMaxChannels)
        return nullptr;
    return chosen;
}

void CKvAudioCache::TrimReaders(std::list<CKvString>& lru, std::size_t limit) {
    while (lru.size() > limit) {
        auto idle = std::find_if(lru.rbegin(), lru.rend(),
                                 [this](const CKvString& path) { return m_files.map.at(path).useCount == 0; });
        if (idle == lru.rend()) return;  // all in use: they stay open
        const CKvString path = *idle;
        lru.erase(std::next(idle).base());
        m_files.map.erase(path);  // closes the reader
    }
}

void CKvAudioCache::ReleaseReader(const CKvString& path) {
    const std::lock_guard lock(m_fileMutex);
    if (auto it = m_files.map.find(path); it != m_files.map.end() && it->second.useCount > 0) --it->second.useCount;
}

bool CKvAudioCache::ProbeFile(const CKvString& path, std::uint32_t* sampleRate, std::uint32_t* length,
                              CKvAudioFileReader** reader) {
    CKvAudioFileReader* opened = OpenReader(path);
    if (!opened) return false;
    if (sampleRate) *sampleRate = opened->GetSampleRate();
    if (length) *length = opened->GetLength();
    if (reader)
        *reader = opened;
    else
        ReleaseReader(path);
    return true;
}

std::uint64_t CKvAudioCache::GetBytesLoaded() const {
    const std::lock_guard lock(m_blockMutex);
    return m_blocks.bytesLoaded;
}

bool CKvAudioCache::IsWorkerRunning() const {
    const std::lock_guard lock(m_blockMutex);
    return m_blocks.workerRunning;
}

std::size_t CKvAudioCache::GetOpenReaderCount() const {
    const std::lock_guard lock(m_fileMutex);
    return m_files.map.size();
}
