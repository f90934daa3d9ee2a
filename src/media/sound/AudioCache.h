#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "core/String.h"
#include "media/sound/AudioFileReader.h"

/// One decoded block of a sound file: `length` frames of `channels` planar float rows. Filled once by the cache's
/// worker; a holder that sees `IsLoaded` may read the data and `IsFailed`.
class CKvAudioBlock {
public:
    CKvAudioBlock(CKvString path, std::int32_t index, std::uint32_t length, std::uint32_t channels)
        : m_path(std::move(path)), m_index(index), m_length(length), m_channels(channels) {}

    [[nodiscard]] const CKvString& GetPath() const { return m_path; }
    /// The block's first sample frame is index × length.
    [[nodiscard]] std::int32_t GetIndex() const { return m_index; }
    [[nodiscard]] std::uint32_t GetLength() const { return m_length; }
    [[nodiscard]] std::uint32_t GetChannelCount() const { return m_channels; }
    [[nodiscard]] bool IsLoaded() const { return m_loaded.load(std::memory_order_acquire); }
    /// A failed block has no data; its users treat it as the end of the sound.
    [[nodiscard]] bool IsFailed() const { return m_failed; }
    /// Channel `c`'s row of GetLength() samples; null when the block failed or is not loaded.
    [[nodiscard]] const float* GetChannel(std::uint32_t c) const {
        return m_data.empty() ? nullptr : m_data.data() + std::size_t(c) * m_length;
    }
    /// Bytes of sample data held.
    [[nodiscard]] std::uint64_t GetBytes() const { return std::uint64_t(m_length) * m_channels * sizeof(float); }

private:
    friend class CKvAudioCache;

    const CKvString m_path;
    const std::int32_t m_index;
    const std::uint32_t m_length;
    const std::uint32_t m_channels;
    std::atomic<bool> m_loaded{false};  // written last, with release ordering
    bool m_failed = false;
    std::vector<float> m_data;
    // By the cache's block mutex:
    std::uint32_t m_priority = UINT32_MAX;  // the lowest any request passed
    std::uint32_t m_useCount = 0;           // a block in use is never evicted
};

/// The process-wide cache of decoded sound: a worker thread ("AudioCache") decodes fixed blocks of sound files
/// on request, in the order of the requests, and keeps them within a memory budget, evicting the least recently
/// loaded blocks that nobody holds. It keeps the file readers open between blocks: ten plain files and four
/// decoders, the least recently used idle ones closing first. The worker ends after a second without work and
/// the next request starts it again. Safe from any thread.
class CKvAudioCache {
public:
    static constexpr std::uint64_t kDefaultMemoryLimit = 104857600;  // bytes, 100 MiB
    static constexpr std::size_t kFileReaderLimit = 10;
    static constexpr std::size_t kDecoderReaderLimit = 4;
    /// Files of more channels are refused.
    static constexpr std::uint32_t kMaxChannels = 64;

    /// How long the worker waits without work before it ends; the next request starts it again.
    static constexpr std::chrono::milliseconds kDefaultIdleExit{1000};

    explicit CKvAudioCache(std::uint64_t memoryLimit = kDefaultMemoryLimit,
                           std::chrono::milliseconds idleExit = kDefaultIdleExit);
    CKvAudioCache(const CKvAudioCache&) = delete;
    CKvAudioCache& operator=(const CKvAudioCache&) = delete;
    /// Stops and joins the worker, then closes every reader and frees every block.
    ~CKvAudioCache();

    /// The block of `path` at `blockIndex`, queued for decoding when it is new; always a block, which may later
    /// turn out failed. `addUse` makes the caller a holder who must call ReleaseBlock. Blocks stay owned by the
    /// cache. A smaller priority is more urgent; it does not change the decoding order.
    [[nodiscard]] CKvAudioBlock* Request(const CKvString& path, std::int32_t blockIndex, std::uint32_t length,
                                         std::uint32_t channels, bool addUse, std::uint32_t priority);
    /// Request as a holder, then waits until the block is loaded or the cache stops. Release it afterwards.
    [[nodiscard]] CKvAudioBlock* RequestAndWait(const CKvString& path, std::int32_t blockIndex, std::uint32_t length,
                                                std::uint32_t channels);
    void Prefetch(const CKvString& path, std::int32_t blockIndex, std::uint32_t length, std::uint32_t channels,
                  std::uint32_t priority) {
        (void)Request(path, blockIndex, length, channels, false, priority);
    }
    void ReleaseBlock(CKvAudioBlock* block);

    /// Opens the file's reader (or finds it open) and reports its format. With `reader` given the caller holds
    /// the reader and must call ReleaseReader(path); otherwise it is released at once.
    [[nodiscard]] bool ProbeFile(const CKvString& path, std::uint32_t* sampleRate, std::uint32_t* length,
                                 CKvAudioFileReader** reader);
    /// The open reader of the file, its use count raised; null when no reader takes the file.
    [[nodiscard]] CKvAudioFileReader* OpenReader(const CKvString& path);
    void ReleaseReader(const CKvString& path);

    /// Bytes of the loaded blocks that the cache holds.
    [[nodiscard]] std::uint64_t GetBytesLoaded() const;
    /// Readers open now (for the tests of the reader limits).
    [[nodiscard]] std::size_t GetOpenReaderCount() const;
    /// Whether the worker runs: from the first request for a new block until it has been idle a while.
    [[nodiscard]] bool IsWorkerRunning() const;

private:
    struct FileEntry {
        std::unique_ptr<CKvAudioFileReader> reader;
        std::uint32_t useCount = 1;
        std::list<CKvString>::iterator lruNode;  // in the list that fits the reader
    };

    void Run();
    /// Makes room for `need` bytes by evicting unheld blocks, oldest loaded first; false when it cannot yet.
    [[nodiscard]] bool MakeRoom(std::uint64_t need);  // under m_blockMutex
    void Load(CKvAudioBlock& block);
    void TrimReaders(std::list<CKvString>& lru, std::size_t limit);  // under m_fileMutex
    /// The open reader of the file with its use count raised, or null.
    [[nodiscard]] CKvAudioFileReader* FindOpenReader(const CKvString& path);
    /// A new reader of the file, opened and its header read, or null when no reader takes it; no lock held.
    [[nodiscard]] std::unique_ptr<CKvAudioFileReader> OpenNewReader(const CKvString& path);

    const std::uint64_t m_memoryLimit;
    const std::chrono::milliseconds m_idleExit;

    mutable std::mutex m_blockMutex;
    std::condition_variable m_workChanged;  // a request queued a block, a holder released one, or a stop
    std::condition_variable m_blockLoaded;
    struct Blocks {                                                         // by m_blockMutex
        std::unordered_map<CKvString, std::unique_ptr<CKvAudioBlock>> map;  // path "::" index
        std::list<CKvAudioBlock*> queue;                                    // oldest first
        std::list<CKvAudioBlock*> loaded;                                   // most recently loaded first
        std::uint64_t bytesLoaded = 0;
        bool stopping = false;
        bool workerRunning = false;  // the worker clears it as it ends
    } m_blocks;

    mutable std::mutex m_fileMutex;
    struct Files {                                     // by m_fileMutex
        std::unordered_map<CKvString, FileEntry> map;  // by path; paths are case-sensitive here
        std::list<CKvString> decoders;                 // most recently used first
        std::list<CKvString> files;
    } m_files;

    std::thread m_worker;  // started by a request for a new block while none runs; by m_blockMutex
};

/// Creates the process-wide cache when there is none. The playback engine calls it at start-up.
void CreateAudioCache();
/// Stops and deletes the process-wide cache.
void DestroyAudioCache();
/// The process-wide cache; null before CreateAudioCache.
[[nodiscard]] CKvAudioCache* GetAudioCache();
