#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "core/TimeCode.h"
#include "timeline/clips/AudioSource.h"
#include "timeline/mix/AudioBuffer.h"

/// The 80 bits of one linear time code frame as this system writes them: the time fields, the drop-frame flag,
/// the polarity bit 27 that keeps the count of ones even, and the sync word; user bits stay 0.
[[nodiscard]] std::array<std::uint8_t, 80> LtcFrameBits(const CKvTimeCode& timeCode);

/// A sound source whose signal is linear time code following the sound position: frame k of the output carries
/// the origin plus k frames. While a hold time code is set, the output does not pass it in the direction of play
/// (a stopped player repeats its frame). Runs on the sound's feeding thread.
class CKvLtcGenerator final : public IKvAudioSource {
public:
    CKvLtcGenerator();

    /// The time code at sound position 0; its rate sets the frame duration (24 fps when it has none).
    void SetTimeCode(const CKvTimeCode& origin);
    /// An invalid time code releases the hold.
    void SetHoldTimeCode(const CKvTimeCode& hold);

    void RenderAudio(CKvAudioBuffer& buffer, double startTime, double speed, bool fromPlayback) override;

private:
    void Encode(CKvTimeCode timeCode, bool forward);

    CKvTimeCode m_origin;
    double m_frameDuration = 1.0 / 24;  // seconds
    double m_cellsPerSecond = 24 * 160.0;
    std::mutex m_holdMutex;  // the engine sets the hold from its thread
    CKvTimeCode m_hold;
    bool m_holding = false;
    std::array<std::uint8_t, 160> m_cells{};  // two half-bit cells per bit of the last frame encoded
    CKvTimeCode m_lastEncoded;
    bool m_encodedAny = false;
};

/// Decodes linear time code from blocks of captured sound: finds level runs, turns them into bits by their
/// lengths, finds sync words and reads the frames before them, with the rate taken from the distance between
/// sync words. Predicts the time code at any later sample from the last frame decoded. Blocks come from one
/// thread; TimeCodeAt may be asked from another.
class CKvLtcReader {
public:
    enum class EState : int { NoSignal = 0, TooMuchNoise = 1, UnevenBits = 2, NoSyncWord = 3, Good = 4 };

    explicit CKvLtcReader(double weakThreshold = 0.2) : m_weakThreshold(weakThreshold) {}

    /// Decodes the first channel of `block`, whose first frame is sample number `firstSample` of the capture.
    /// A block that does not follow the last one starts the runs and bits anew; one numbered before its end
    /// also forgets the frames decoded (as `Reset`).
    void Decode(const CKvAudioBuffer& block, std::uint64_t firstSample);
    /// The time code at capture sample `sample`, predicted from the last frame decoded.
    [[nodiscard]] CKvTimeCode TimeCodeAt(std::uint64_t sample);
    void Reset();

    [[nodiscard]] EState GetState() const { return m_state.load(); }
    [[nodiscard]] bool IsMoving() const;
    [[nodiscard]] bool IsForward() const;
    [[nodiscard]] CKvTimeCode GetLastTimeCode() const;
    /// Whether any frame was decoded since the start or the last reset, and the capture sample of the last one's
    /// sync word.
    [[nodiscard]] bool HasDecoded() const;
    [[nodiscard]] std::uint64_t GetLastTimeCodeSample() const;
    /// Below this linear amplitude a sample is weak.
    [[nodiscard]] double GetWeakThreshold() const { return m_weakThreshold; }
    /// Every frame decoded, in order (for the status display's history and the tests).
    [[nodiscard]] std::vector<CKvTimeCode> TakeDecoded();

private:
    struct SRun {
        std::uint64_t start = 0;
        std::uint32_t length = 0;
        std::uint32_t weak = 0;
        int level = 0;
    };
    void DropRuns();
    void ReadBits();

    const double m_weakThreshold;
    std::uint32_t m_sampleRate = 0;
    std::uint32_t m_bits = 0;
    bool m_signed8 = false;
    int m_low = 0, m_high = 0;  // samples strictly between are weak
    std::atomic<EState> m_state{EState::NoSignal};

    bool m_haveNextSample = false;
    std::uint64_t m_nextSample = 0;  // the number of the sample after the last block
    bool m_afterGap = false;         // no sync word found since the count jumped
    bool m_haveRun = false;
    SRun m_run;
    std::vector<SRun> m_runs;  // finished, oldest first
    std::uint32_t m_weakInARow = 0;
    std::string m_bitString;
    std::vector<std::uint64_t> m_bitStarts;

    mutable std::mutex m_mutex;  // guards what follows
    bool m_decodedOnce = false;
    CKvTimeCode m_last;
    std::uint64_t m_syncSample = 0;
    double m_lastRate = 0;
    bool m_moving = false;
    bool m_forward = true;
    bool m_directionPending = true;
    std::vector<CKvTimeCode> m_decoded;
};
