#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "DecodeSwitches.h"
#include "SoundExtraction.h"

/// The protocol's error literals of a movie that cannot be opened, or that has no pictures.
inline constexpr const char* kKvErrorNotAMovie =
    "$$$/OoPInstances/Errors/ErrorOpeningNotQT=Error opening file, or file is not a QuickTime movie.";
inline constexpr const char* kKvErrorNoFrames = "$$$/OoPInstances/Errors/NoFrames=Movie file contains no video frames.";

/// What indexing a movie's video stream found. Frame n is the n-th presentation time among the packets that are
/// not discarded (the container's frame count is not trusted).
///
/// Some containers store a decode time alone on some packets, and the decoder then names a picture by the decode
/// time of the packet that let it out. In an MPEG program stream the other packets carry their presentation time:
/// a reference picture without one is shown when the next reference picture is decoded (the last, after every
/// picture). Where no packet tells a presentation time apart from its decode time (AVI), the frames' times are the
/// decode times as many frames on as the stream reorders.
struct SKvMovieVideoIndex {
    struct KeyFrame {
        std::int64_t pts;  // stream time base
        std::int64_t dts;
    };
    int stream = -1;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    double rate = 24.0;                      // from the stream's rational rate
    std::vector<std::int64_t> presentation;  // sorted presentation times, one per frame
    std::vector<KeyFrame> keys;              // sorted by presentation time
    SKvMoviePixelFormat format;              // what the frames are delivered in
};

/// One movie file opened in this process, shared by every video and sound decoder of its path: the file is
/// opened and its video indexed once, its delivery format chosen once, and its sound read through one
/// extraction. The decoders keep it alive; the registry only finds it, and forgets it when the last one goes.
/// Paths are compared as the file system does, letter case included: `A.mov` and `a.mov` are two files.
class CKvSharedMovie {
public:
    CKvSharedMovie(const CKvSharedMovie&) = delete;
    CKvSharedMovie& operator=(const CKvSharedMovie&) = delete;
    ~CKvSharedMovie();

    /// Opens the file, chooses its delivery format with the switches in the movie host's own settings and
    /// begins its sound, then registers it under `path`. Null with one of the protocol's error literals.
    [[nodiscard]] static std::shared_ptr<CKvSharedMovie> OpenAndRegister(const std::string& path, std::string& error);

    [[nodiscard]] const std::string& GetPath() const { return m_path; }
    /// Null with a reason when the file has no video frames to serve. Indexed on the first call.
    [[nodiscard]] const SKvMovieVideoIndex* GetVideo(std::string& error) const;
    [[nodiscard]] bool HasVideo() const { return m_videoStream >= 0; }
    [[nodiscard]] bool HasSound() const { return m_sound != nullptr; }

    /// The sound's rate, channels and length; zero without sound.
    [[nodiscard]] std::uint32_t GetSampleRate() const { return m_sound ? m_sound->GetSampleRate() : 0; }
    [[nodiscard]] std::uint32_t GetChannelCount() const { return m_sound ? m_sound->GetChannelCount() : 0; }
    [[nodiscard]] std::uint32_t GetSampleCount() const { return m_sound ? m_sound->GetSampleCount() : 0; }
    /// Sound for any of the movie's sound decoders, one at a time: see `CKvSoundExtraction::Read`.
    [[nodiscard]] std::uint32_t ReadSound(std::uint32_t first, std::uint32_t count, float* const* planes);

private:
    explicit CKvSharedMovie(std::string path) : m_path(std::move(path)) {}
    [[nodiscard]] bool Open(std::string& error);
    void IndexVideo() const;

    const std::string m_path;
    int m_videoStream = -1;
    SKvMoviePixelFormat m_format;
    mutable struct AVFormatContext* m_probe = nullptr;  // the opened file, until the video is indexed
    std::unique_ptr<CKvSoundExtraction> m_sound;        // null for a movie without sound; guarded by m_soundMutex
    std::mutex m_soundMutex;
    // The video index, built once by the first decoder that asks.
    mutable std::once_flag m_indexed;
    mutable std::unique_ptr<SKvMovieVideoIndex> m_video;
    mutable std::string m_videoError;
};

/// The movie registered under exactly `path`, or null.
[[nodiscard]] std::shared_ptr<CKvSharedMovie> FindSharedMovie(const std::string& path);

/// The registered movie of `path`, else a new one opened and registered; null with an error literal.
[[nodiscard]] std::shared_ptr<CKvSharedMovie> AcquireSharedMovie(const std::string& path, std::string& error);

/// The file of the movie host's own settings: the delivery switches live there.
[[nodiscard]] std::string KvMovieHostSettingsPath();
