#pragma once

#include <cstdint>
#include <functional>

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
    /// Hands the usage reporting the passes drawn since the last frame was (none: nothing is said) and the video
    /// memory the display holds.
    void ReportDisplayUsage() override;
    /// Where `ReportDisplayUsage` goes; null: nowhere.
    void SetUsageReport(std::function<void(std::uint32_t passes, std::uint64_t videoMemoryBytes)> report) {
        m_usageReport = std::move(report);
    }

    /// Whether the last frame request of the playback step found every frame ready.
    void SetFramesReady(bool ready) { m_framesReady = ready; }

private:
    CKvPlaybackEngine& m_engine;
    const CKvDisplayBlitter* m_display;
    bool m_framesReady = true;
    std::function<void(std::uint32_t, std::uint64_t)> m_usageReport;
};
