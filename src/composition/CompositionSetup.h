#pragma once

#include <cstdint>
#include <memory>

#include "core/Error.h"
#include "core/SharedObject.h"
#include "core/String.h"
#include "core/Thread.h"

class CKvComposition;
class IKvCompositionPlayer;

/// Builds timelines in the background and hands them to a composition in use (`Timeline.AddToSetup` without a
/// timeline editor): a composition, playlist or EDL file is read, or a movie or an image sequence becomes a reel
/// and a timeline of one shot, on a private composition without a player. Only the hand-over touches the
/// requesting composition, and with a player it runs on the main thread (through the player's queue), after an
/// edit is opened and then under the position mutex. A report, warnings included, is shown through the player;
/// timelines read with warnings are still adopted.
///
/// The set-up keeps the requesting composition alive until it has finished. With a player the timelines go to
/// the composition the player shows at hand-over time (an undo may have replaced the requested one).
class CKvCompositionSetup : public CKvSharedObject, private CKvThread {
public:
    /// Starts the set-up thread ("PlaybackEngine TimeLineSetup"); null when no thread could be started. With
    /// `standStill` the built timeline's first playhead stands still rather than moving with the master.
    [[nodiscard]] static CKvRef<CKvCompositionSetup> Start(CKvRef<CKvComposition> requesting, const CKvString& path,
                                                           const CKvString& name, bool standStill = false);

    /// Waits until the timelines are built (not until the main thread adopted them).
    bool WaitUntilBuilt(std::uint32_t timeoutMs = kKvInfinite) { return Wait(timeoutMs); }
    /// The set-up's report once built; null when nothing went wrong.
    [[nodiscard]] const CKvError* GetReport() const { return m_report.get(); }

    ~CKvCompositionSetup() override;

private:
    CKvCompositionSetup(CKvRef<CKvComposition> requesting, const CKvString& path, const CKvString& name,
                        bool standStill);
    void Run() override;
    void BuildReelTimeline();
    void HandOver();

    CKvRef<CKvComposition> m_requesting;
    IKvCompositionPlayer* const m_player;  // borrowed: the player waits for its set-ups before it goes
    const double m_baseRate;
    const CKvString m_path;
    const CKvString m_name;
    const bool m_standStill;
    CKvRef<CKvComposition> m_private;  // without a player
    std::unique_ptr<CKvError> m_report;
    bool m_failed = false;
};

/// `Timeline.AddToSetup`: starts a set-up for `requesting`; false when the thread cannot start.
bool StartCompositionSetup(CKvRef<CKvComposition> requesting, const CKvString& path, const CKvString& name,
                           bool standStill = false);

/// Waits until no set-up started for `player`'s composition is still building: a player calls it before it goes,
/// since the set-ups hand their timelines over through it.
void KvWaitForCompositionSetups(const IKvCompositionPlayer& player);
