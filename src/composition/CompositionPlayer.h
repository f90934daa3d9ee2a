#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "composition/PlayheadPlayer.h"
#include "core/Error.h"
#include "core/Mutex.h"
#include "core/SharedObject.h"
#include "core/String.h"

class CKvComposition;
class CKvPlayhead;
class CKvScreenLayout;
class CKvTimeline;

/// What the open composition asks of the player that shows it: the position and its mutex, the base rate,
/// edits, the screen layouts, the sound output and the listeners. The playback engine implements it; the
/// composition and its file reach the player only through it, so that a composition without a player (an undo
/// snapshot, a render job's copy, the set-up thread's) changes nothing but itself.
///
/// Lock order: an edit is opened before the position mutex is taken and closed after it is released.
class IKvCompositionPlayer : public IKvPlayheadPlayer {
public:
    // Position. The position mutex is re-entrant for its holder and guards the composition's timeline and
    // playhead lists, the playheads' offsets and the position.
    [[nodiscard]] virtual CKvMutex& GetPositionMutex() = 0;
    /// Moves the position without touching any playhead (making a playhead current adjusts the offsets itself).
    virtual void SetPosition(std::int32_t frame) = 0;
    /// Moves the position; playheads that do not follow the player keep their frame.
    virtual void Seek(std::int32_t frame) = 0;

    // Rates.
    [[nodiscard]] virtual double GetBaseFrameRate() const = 0;
    [[nodiscard]] virtual bool IsDropFrame() const = 0;
    virtual void SetDropFrame(bool dropFrame) = 0;
    /// The composition's rate changes: the player re-times itself and its clips.
    virtual void SetFrameRate(double rate) = 0;

    // Edits. The outermost edit with a description records an undo step of the whole composition.
    virtual void BeginEdit(const CKvString& description, bool hold) = 0;
    virtual void EndEdit() = 0;

    // Screen layouts: two alternating ones, of which one is current, and the side-by-side override.
    [[nodiscard]] virtual CKvScreenLayout& GetCurrentLayout() = 0;
    [[nodiscard]] virtual CKvScreenLayout& GetAlternateLayout() = 0;
    [[nodiscard]] virtual CKvScreenLayout& GetSideBySideLayout() = 0;
    [[nodiscard]] virtual bool IsSideBySideOn() const = 0;
    /// The layout the viewer uses now: the side-by-side one when it is on, else the current one.
    [[nodiscard]] CKvScreenLayout& GetActiveLayout() {
        return IsSideBySideOn() ? GetSideBySideLayout() : GetCurrentLayout();
    }
    /// A still image takes a number of its own in the layouts.
    [[nodiscard]] virtual bool IsStillRequested() const = 0;
    /// Installs layouts read from a composition file; null keeps the one there is.
    virtual void ReplaceLayouts(std::unique_ptr<CKvScreenLayout> current,
                                std::unique_ptr<CKvScreenLayout> alternate) = 0;

    /// Output framing: fit the picture inside width by height (`CreateTimeline`).
    virtual void SetOutputFit(std::int32_t width, std::int32_t height) = 0;

    // Sound.
    [[nodiscard]] virtual bool HasLtcGenerator() const = 0;
    /// The sound output plays the timeline's mix; null detaches it.
    virtual void AttachSound(CKvTimeline* timeline) = 0;

    // Listeners.
    /// The player's listener list hears of the new current playhead.
    virtual void NotifyCurrentPlayheadChanged(CKvPlayhead* playhead) = 0;
    /// The playback listener (the timeline editor) rebuilds its list of playheads.
    virtual void NotifyPlayheadsChanged() = 0;
    /// The playback listener shows the current playhead.
    virtual void NotifyPositionChanged(bool rebuild) = 0;

    // The open composition.
    [[nodiscard]] virtual CKvComposition* GetComposition() = 0;
    /// Before the composition is replaced: the playback listener hears of it and is parked, sound is detached
    /// unless LTC is generated.
    virtual void BeginReplacement() = 0;
    /// Takes over `composition`, which is bound to this player, and releases the old one.
    virtual void InstallComposition(CKvRef<CKvComposition> composition) = 0;
    /// After the replacement: the parked listener hears of the new composition and registers again.
    virtual void EndReplacement() = 0;

    /// Runs `task` on the main thread, in order, soon (the run loop's command queue). Any thread may call it.
    virtual void PostToMainThread(std::function<void()> task) = 0;
    /// Shows a report to the user; called on the main thread.
    virtual void ShowReport(const CKvError& report) = 0;
};

/// An edit of the player for the rest of a block: opened at construction (nothing without a player), closed at
/// destruction.
class CKvCompositionEdit {
public:
    explicit CKvCompositionEdit(IKvCompositionPlayer* player, const CKvString& description = CKvString(),
                                bool hold = false)
        : m_player(player) {
        if (m_player) m_player->BeginEdit(description, hold);
    }
    ~CKvCompositionEdit() {
        if (m_player) m_player->EndEdit();
    }
    CKvCompositionEdit(const CKvCompositionEdit&) = delete;
    CKvCompositionEdit& operator=(const CKvCompositionEdit&) = delete;

private:
    IKvCompositionPlayer* const m_player;
};
