#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "core/String.h"
#include "media/movie/MovieHostBlock.h"
#include "media/movie/MovieHostConnection.h"

/// The sound of one movie file, decoded by the movie host child: 32-bit float samples, one plane per channel,
/// handed over in runs of at most 8192 sample frames. A child that dies during a read is started again and the
/// sound reopened once; a request that stays unanswered gives up after the frame time-out of the video reader.
/// Safe from any thread: one read at a time.
class CKvMovieHostAudioDecoder {
public:
    CKvMovieHostAudioDecoder() = default;
    CKvMovieHostAudioDecoder(const CKvMovieHostAudioDecoder&) = delete;
    CKvMovieHostAudioDecoder& operator=(const CKvMovieHostAudioDecoder&) = delete;
    ~CKvMovieHostAudioDecoder();

    /// Opens the movie's sound in the child; false with a reason in `error` (which names the file).
    [[nodiscard]] bool Open(const CKvString& path, CKvString& error);

    /// Writes `count` sample frames from `first` to `channels[c]` for every channel; false with a reason in
    /// `error` when they could not all be had (false with no text when the range passes the end).
    [[nodiscard]] bool ReadSamples(std::uint32_t first, std::uint32_t count, float* const* channels, CKvString& error);

    [[nodiscard]] std::uint32_t GetSampleRate() const { return m_rate; }
    [[nodiscard]] std::uint32_t GetChannelCount() const { return m_channels; }
    [[nodiscard]] std::uint32_t GetSampleCount() const { return m_sampleCount; }
    [[nodiscard]] std::shared_ptr<CKvMovieHostConnection> GetConnection() const { return m_connection; }

private:
    [[nodiscard]] bool OpenInstance(CKvString& error);
    void CloseInstance();

    std::mutex m_mutex;  // one read at a time
    CKvString m_path;
    std::shared_ptr<CKvMovieHostConnection> m_connection;
    std::uint32_t m_id = 0;
    CKvMovieHostBlock m_block;
    std::uint32_t m_rate = 0;
    std::uint32_t m_channels = 0;
    std::uint32_t m_sampleCount = 0;
};
