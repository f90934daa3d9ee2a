#pragma once

#include <cstdint>
#include <optional>

class CKvFraming;
class CKvPlayhead;

/// What the player does at the end of its play range. The numbers are stored in the settings.
enum class EKvLoopMode : std::uint32_t {
    Loop = 0,       ///< start again at the first frame
    SingleRun = 1,  ///< stop at the end
    PingPong = 2,   ///< turn round
};

/// The frames a composition plays: from `first` up to, without, `end`.
struct CKvPlayRange {
    std::int32_t first = 0;
    std::int32_t end = 0;
};

/// What a playhead asks of the player that moves it: the player's frame (a playhead's position is that frame
/// plus the playhead's offset), its switches, its output framing and its play range. The playback engine
/// implements it and hands itself to the playheads of the composition it shows; a playhead without a player
/// stands at its offset. Called on the thread that drives the playhead, under the player's position mutex.
class IKvPlayheadPlayer {
public:
    virtual ~IKvPlayheadPlayer() = default;

    /// The player's current frame.
    [[nodiscard]] virtual std::int32_t GetCurrentFrame() const = 0;
    /// The frame the player reports as on screen now.
    [[nodiscard]] virtual std::int32_t GetDisplayedFrame() const = 0;
    /// The player's output framing, or null. Borrowed.
    [[nodiscard]] virtual CKvFraming* GetOutputFraming() = 0;

    /// The Playback actions' switches: grading, the grading panel's per-eye grading, the stereo geometry.
    [[nodiscard]] virtual bool IsGradingEnabled() const = 0;
    [[nodiscard]] virtual bool IsGradingPanelEnabled() const = 0;
    [[nodiscard]] virtual bool IsStereoGeometryEnabled() const = 0;

    /// An image readout is wanted (the analysis windows read it).
    [[nodiscard]] virtual bool IsReadoutActive() const = 0;
    /// The composition's current playhead, or null.
    [[nodiscard]] virtual const CKvPlayhead* GetCurrentPlayhead() const = 0;

    /// The composition's in point, else its range start, up to its out point, else its range end; none
    /// without a composition.
    [[nodiscard]] virtual std::optional<CKvPlayRange> GetPlayRange() const = 0;
    [[nodiscard]] virtual EKvLoopMode GetLoopMode() const = 0;
};
