#pragma once

#include "ui/widgets/StatusBar.h"

class CKvDisplayBlitter;
class CKvPlaybackEngine;

/// What the toolbar's status bar shows of the player and its display. Main thread only.
class CKvPlayerStatus final : public IKvStatusSource {
public:
    /// Both are borrowed and outlive the status; the display may be null.
    CKvPlayerStatus(CKvPlaybackEngine& engine, const CKvDisplayBlitter* display)
        : m_engine(engine), m_display(display) {}

    [[nodiscard]] CKvStatusReadings ReadStatus() override;
    /// The usage reporting is not part of this program: nothing is recorded.
    void ReportDisplayUsage() override {}

    /// Whether the last frame request of the playback step found every frame ready.
    void SetFramesReady(bool ready) { m_framesReady = ready; }

private:
    CKvPlaybackEngine& m_engine;
    const CKvDisplayBlitter* m_display;
    bool m_framesReady = true;
};
