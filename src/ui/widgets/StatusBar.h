#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "ui/core/Window.h"

class CKvRasterImage;

/// How the display shows an A/B split.
enum class EStatusSplit : std::int32_t { None = 0, SideBySide = 1, AboveBelow = 2 };

/// The player's play states as the status bar reads them.
namespace EStatusPlayState {
inline constexpr std::int32_t Backward = 0;
inline constexpr std::int32_t Stopped = 2;
inline constexpr std::int32_t Forward = 4;
}  // namespace EStatusPlayState

/// What the status bar shows, read from the player and its display at paint time.
struct CKvStatusReadings {
    EStatusSplit split = EStatusSplit::None;
    double frameRate = 0;  // the player's frame rate, as set (the timeline's base rate)
    double clockRate = 0;  // frames per second of the playback clock
    std::int32_t playState = EStatusPlayState::Stopped;
    bool skippedFrames = false;  // the player had to skip frames in its last step
    bool sdiInUse = false;
    std::int32_t sdiQueuedFrames = 0;
    bool framesReady = true;  // the last frame request found every frame ready
    /// The picture of the view that shows the current playhead, when there is one that is not a placeholder.
    bool hasPicture = false;
    std::int32_t pictureWidth = 0;
    std::int32_t pictureHeight = 0;

    [[nodiscard]] bool operator==(const CKvStatusReadings&) const = default;
};

/// The player and the application as the status bar needs them; the timeline editor implements it over its
/// playback engine.
class IKvStatusSource {
public:
    virtual ~IKvStatusSource() = default;
    [[nodiscard]] virtual CKvStatusReadings ReadStatus() = 0;
    /// While stopped: hands the display's video memory and pass count to the usage reporting.
    virtual void ReportDisplayUsage() = 0;
};

/// The status line of the timeline editor's toolbar: the player's and the clock's frame rates, two lamps (display
/// and disk) that light up when playback cannot keep up and fade out, and the picture size. Main thread only.
class CKvStatusBar final : public CKvWindow {
public:
    /// `source` is not owned and outlives the bar.
    CKvStatusBar(CKvWindowContainer* parent, IKvStatusSource& source, const CKvRect& rect);
    ~CKvStatusBar() override;

    void Paint(CKvPaintScope& scope, const CKvRect& paintRect) override;
    /// Before each pass of the display: the bar paints again when the readings differ from those of its last
    /// paint or a lamp is still fading (a step each paint, until it has been drawn out); else it keeps its pixels, and
    /// the display has nothing of it to draw again.
    void Refresh();

    /// The lamp colour of a level 0 to 256: grey, through orange at 128, to red.
    [[nodiscard]] static std::uint32_t LampColour(std::int32_t level);
    [[nodiscard]] std::int32_t GetDisplayLevel() const { return m_displayLevel; }
    [[nodiscard]] std::int32_t GetDiskLevel() const { return m_diskLevel; }

private:
    /// Remakes the tinted lamp when its colour changed.
    static void Tint(const CKvRasterImage* icon, std::unique_ptr<CKvRasterImage>& tinted, std::uint32_t& madeWith,
                     std::uint32_t colour);

    IKvStatusSource& m_source;
    const CKvRasterImage* m_splitVertical = nullptr;  // the UI resources'
    const CKvRasterImage* m_splitHorizontal = nullptr;
    const CKvRasterImage* m_displayLamp = nullptr;
    const CKvRasterImage* m_diskLamp = nullptr;
    std::unique_ptr<CKvRasterImage> m_tintedDisplay;
    std::unique_ptr<CKvRasterImage> m_tintedDisk;
    std::uint32_t m_displayColour = 0;
    std::uint32_t m_diskColour = 0;
    std::int32_t m_displayLevel = 0;  // 0 to 256
    std::int32_t m_diskLevel = 0;
    std::optional<CKvStatusReadings> m_painted;  // what the last paint read
    bool m_lampsShownLit = false;                // the last paint drew a lamp that was not yet out
};
