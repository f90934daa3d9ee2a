#pragma once

#include "playback/PlaybackSound.h"

/// The sound output of a machine without one: it keeps what it was given, the picture plays and nothing is
/// heard.
class CKvSilentSound final : public IKvPlaybackSound {
public:
    [[nodiscard]] bool HasSource() const override { return m_hasSource; }
    void AttachTimeline(CKvTimeline* timeline) override { m_hasSource = timeline != nullptr; }
    void AttachLtcGenerator() override { m_hasSource = true; }
    void Start() override {}
    void StopAfter(std::uint64_t) override {}
    void SetPosition(double) override {}
    void SetSpeed(double) override {}
    void SetMinSyncDeviation(double) override {}

private:
    bool m_hasSource = false;
};
