#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>

#include "core/String.h"
#include "media/movie/MovieHostBlock.h"
#include "media/movie/MovieHostConnection.h"

class CKvImageBuffer;
class CKvRenderQuality;

/// The frames of one movie file, decoded by the movie host child and handed over in a shared block. A child that
/// dies during a read is started again and the movie reopened; a request that stays unanswered gives up after
/// the time-out, and a frame that kills the child twice is reported as an error instead of retried for ever.
/// Safe from any thread: one read at a time.
class CKvMovieHostVideoDecoder {
public:
    CKvMovieHostVideoDecoder() = default;
    CKvMovieHostVideoDecoder(const CKvMovieHostVideoDecoder&) = delete;
    CKvMovieHostVideoDecoder& operator=(const CKvMovieHostVideoDecoder&) = delete;
    /// Closes the instance in the child and unmaps the block.
    ~CKvMovieHostVideoDecoder();

    /// Opens the movie in the child; false with a reason in `error` (which names the file).
    [[nodiscard]] bool Open(const CKvString& path, CKvString& error);

    /// Frame `index`, top row first, for a request of `quality` (null: full quality), which the child is given;
    /// null with a reason in `error` when it could not be had. With `ycbcrAccepted` the child may serve Y'CbCr
    /// pixels: such a frame carries the YCbCr-to-RGB matrix of the stream (and the repeated-chroma mark for 4:2:2),
    /// which the engines apply.
    [[nodiscard]] std::unique_ptr<CKvImageBuffer> ReadFrame(std::uint32_t index, CKvString& error,
                                                            const CKvRenderQuality* quality = nullptr,
                                                            bool ycbcrAccepted = false);

    [[nodiscard]] const CKvString& GetPath() const { return m_path; }
    [[nodiscard]] std::uint32_t GetFrameCount() const { return m_frameCount; }
    [[nodiscard]] double GetFrameRate() const { return m_frameRate; }
    [[nodiscard]] bool HasSound() const { return m_hasSound; }
    /// Seconds since 1970, -1 when the child could not read them.
    [[nodiscard]] std::int64_t GetFileCreated() const { return m_created; }
    [[nodiscard]] std::int64_t GetFileModified() const { return m_modified; }
    /// The child that serves this movie now (for tests that end it).
    [[nodiscard]] std::shared_ptr<CKvMovieHostConnection> GetConnection() const { return m_connection; }

    /// How long a frame request may stay unanswered.
    static void SetFrameTimeout(std::chrono::milliseconds timeout);
    [[nodiscard]] static std::chrono::milliseconds GetFrameTimeout();
    /// How long the child may take to open the movie at `path`: twice the frame time-out, and more for a large
    /// file, whose every packet the child reads to count its frames (2 s for each 100 MB).
    [[nodiscard]] static std::chrono::milliseconds GetOpenTimeout(const CKvString& path);
    /// A fresh instance id for the child, unique in this process.
    [[nodiscard]] static std::uint32_t NextInstanceId();

private:
    enum class EWait { Served, ChildGone, TimedOut };

    /// Opens the movie on the current child; false with a reason in `error`.
    [[nodiscard]] bool OpenInstance(CKvString& error);
    void CloseInstance();
    [[nodiscard]] EWait Request(std::uint32_t index, const CKvRenderQuality& quality, bool ycbcrAccepted);

    std::mutex m_mutex;  // one read at a time
    CKvString m_path;
    std::shared_ptr<CKvMovieHostConnection> m_connection;
    std::uint32_t m_id = 0;
    CKvMovieHostBlock m_blockMap;
    std::uint8_t* m_block = nullptr;  // the mapped block's bytes
    std::size_t m_blockBytes = 0;
    std::uint32_t m_frameCount = 0;
    double m_frameRate = 24.0;
    bool m_hasSound = false;
    std::int64_t m_created = -1;
    std::int64_t m_modified = -1;
};
