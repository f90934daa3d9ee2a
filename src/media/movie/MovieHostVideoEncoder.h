#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include "core/String.h"
#include "media/movie/MovieHostBlock.h"
#include "media/movie/MovieHostConnection.h"

class CKvBandWorkers;
class CKvImageBuffer;

/// The movie host's video encoder, seen from the main program: one movie file that the child writes with
/// FFmpeg's encoders. Each frame's picture and its share of the sound go into a free slot of the shared blocks
/// and the call returns at once, while the child takes the frames before it; a frame that the child could not
/// take fails a later call. `EndPass` ends a pass once every frame was taken, and the last one finishes the movie
/// and says whether it was written whole. A child that dies or stops answering fails the call with a message. One
/// thread at a time.
class CKvVideoEncoderOoPProxy {
public:
    /// The form of the sound that each frame carries.
    struct SoundFormat {
        std::uint32_t sampleRate = 0;
        std::uint32_t channels = 0;
        std::uint32_t bitsPerSample = 0;  ///< 16, or 32 for every deeper sample
        std::uint32_t capacity = 0;       ///< sample frames one frame's share may hold
    };

    /// Sends "OPEN VIDEO ENCODER". `withSound` announces sound; whether the movie takes it is the profile's
    /// choice (`HasSound`). Null with the reason in `error`, which names the file.
    [[nodiscard]] static std::unique_ptr<CKvVideoEncoderOoPProxy> Open(const CKvString& path,
                                                                       const CKvString& profileText,
                                                                       std::uint32_t width, std::uint32_t height,
                                                                       bool alpha, std::uint32_t frames, bool withSound,
                                                                       CKvString& error);
    /// Sends "CLOSE": a movie that was not finished is removed by the child.
    ~CKvVideoEncoderOoPProxy();
    CKvVideoEncoderOoPProxy(const CKvVideoEncoderOoPProxy&) = delete;
    CKvVideoEncoderOoPProxy& operator=(const CKvVideoEncoderOoPProxy&) = delete;

    /// Frame `index`: the picture (converted here to the block's form) and, when the movie has sound, `samples`
    /// interleaved sample frames at the sound format's width. False with the reason.
    [[nodiscard]] bool WriteFrame(const CKvImageBuffer& picture, std::int32_t index, const void* samples,
                                  std::uint32_t sampleFrames, CKvString& error);
    /// Ends the pass. When passes remain, the next one begins; after the last, the movie is finished: false, with
    /// the reason, when it could not be written whole.
    [[nodiscard]] bool EndPass(CKvString& error);

    /// Passes still to run, this one included: 0 or 1 for a single pass.
    [[nodiscard]] std::uint32_t GetRemainingPasses() const { return m_passes; }
    [[nodiscard]] bool IsFinished() const { return m_finished; }
    [[nodiscard]] bool HasSound() const { return m_soundBlock.GetData() != nullptr; }
    [[nodiscard]] const SoundFormat& GetSoundFormat() const { return m_sound; }
    [[nodiscard]] double GetFrameRate() const { return m_frameRate; }
    /// The child that writes this movie (for tests that end it).
    [[nodiscard]] std::shared_ptr<CKvMovieHostConnection> GetConnection() const { return m_connection; }

    /// How long a frame or the end of a pass may stay unanswered.
    static void SetTimeout(std::chrono::milliseconds timeout);

private:
    CKvVideoEncoderOoPProxy() = default;
    enum class EWait { Served, ChildGone, TimedOut };
    // Asks the child for frame `index` (or the end of the pass, -1) and wakes it.
    void Request(std::int32_t index);
    // Sleeps until the child has answered `served` (or, `orLater`, a later frame), has died, or `timeout` has
    // passed.
    [[nodiscard]] EWait Await(std::int32_t served, bool orLater, std::chrono::milliseconds timeout);
    // True, with the child's reason, once a frame could not be taken.
    [[nodiscard]] bool Failed(CKvString& error);
    [[nodiscard]] CKvString Silence(EWait outcome) const;

    CKvString m_path;
    std::shared_ptr<CKvMovieHostConnection> m_connection;
    std::uint32_t m_id = 0;
    CKvMovieHostBlock m_block;
    CKvMovieHostBlock m_soundBlock;
    std::uint32_t m_slots = 1;                // frames the video block holds at once
    std::size_t m_slotBytes = 0;              // from one slot to the next
    bool m_planar = false;                    // pictures go over as three planes of 16-bit samples: green, blue, red
    std::size_t m_chunkBytes = 0;             // of one frame's sound in the sound block
    std::unique_ptr<CKvBandWorkers> m_bands;  // copy each picture into its slot, band by band
    std::int32_t m_sequence = 0;              // the next frame handed over, counted over every pass
    std::int32_t m_passStart = 0;             // the first frame of the pass under way
    SoundFormat m_sound;
    std::uint32_t m_passes = 0;
    double m_frameRate = 24;
    bool m_finished = false;
};
