#pragma once

#include <memory>

#include "playback/PlaybackSound.h"

class CKvLogger;
class CKvLtcGenerator;
class CKvSoundSubsystem;
class IKvSettings;

/// The player's sound: the sound subsystem configured from the "System.Sound." settings, playing the current
/// timeline's mix or the time-code generator that it owns. Without a usable device the subsystem runs its
/// clock and the picture plays in silence; a source that cannot be opened is logged and left detached.
class CKvSoundOutput final : public IKvPlaybackSound {
public:
    CKvSoundOutput(IKvSettings& settings, CKvLogger& log);
    ~CKvSoundOutput() override;
    CKvSoundOutput(const CKvSoundOutput&) = delete;
    CKvSoundOutput& operator=(const CKvSoundOutput&) = delete;

    /// The engine's handle on the generator that `AttachLtcGenerator` plays; it must not outlive this output.
    [[nodiscard]] std::unique_ptr<IKvLtcOutput> CreateLtcOutput();

    [[nodiscard]] bool HasSource() const override;
    void AttachTimeline(CKvTimeline* timeline) override;
    void AttachLtcGenerator() override;
    void Start() override;
    void StopAfter(std::uint64_t delay) override;
    void SetPosition(double seconds) override;
    void SetSpeed(double speed) override;
    void SetMinSyncDeviation(double seconds) override;
    /// Captures from ALSA's default device (which may lead to JACK), mono at 44.1 kHz, else stereo.
    [[nodiscard]] std::unique_ptr<IKvLtcInput> CreateLtcInput() override;

private:
    CKvLogger& m_log;
    double m_weakThreshold;             ///< of a capture's samples, as a fraction of full scale
    std::uint32_t m_maxPositionErrors;  ///< of a capture before it restarts
    std::unique_ptr<CKvLtcGenerator> m_generator;
    std::unique_ptr<CKvSoundSubsystem> m_subsystem;  // after the generator: it may be playing it
};
