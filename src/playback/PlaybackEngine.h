#pragma once

#include <array>
#include <atomic>
#include <climits>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "composition/CompositionPlayer.h"
#include "composition/ScreenLayout.h"
#include "core/ListenerList.h"
#include "core/Mutex.h"
#include "core/SharedDataHolder.h"
#include "core/SharedObject.h"
#include "playback/PlaybackDisplay.h"
#include "playback/PlaybackSound.h"

class CKvClock;
class CKvCommandMessage;
class CKvDisplayListener;
class CKvComposition;
class CKvFraming;
class CKvImageBuffer;
class CKvCompositionSnapshot;
class CKvRenderQuality;
class CKvUndoManager;
class CKvLogger;
class CKvWindow;
class IKvCompositionSource;
class IKvFrameCache;
class IKvSettings;

/// The transport. The step states last only for one stepping call. The numbers are the remote protocol's.
enum class EPlaybackState : std::int32_t {
    PlayingBackward = 0,
    SteppingBackward = 1,
    Stopped = 2,
    SteppingForward = 3,
    PlayingForward = 4,
};

class CKvPlaybackEngine;

/// The player's one playback listener: the timeline editing controller.
class IKvPlaybackListener {
public:
    virtual ~IKvPlaybackListener() = default;
    virtual void FrameRateChanged() = 0;
    /// The composition was replaced; the listener registers itself again.
    virtual int CompositionReplaced(CKvPlaybackEngine& engine) = 0;
    virtual void PlayheadsChanged() = 0;
    /// `soundAttached` is 1 when sound was just attached to a timeline.
    virtual void PositionChanged(int soundAttached) = 0;
    virtual void CompositionReplacing() = 0;
    virtual void EditEnded(CKvPlaybackEngine& engine) = 0;
};

/// Hears that an edit of the player has ended, or that another playhead became current.
class IKvEditListener {
public:
    virtual ~IKvEditListener() = default;
    virtual void OnEditEnded(CKvPlaybackEngine* engine) = 0;
    virtual void OnCurrentPlayheadChanged(CKvPlayhead* /*playhead*/) {}
};

/// What the engine is built on. The display and the settings are borrowed and outlive the engine; the rest is
/// owned. The display and the sound are required (construction throws `std::invalid_argument` without them);
/// a null clock is the master clock; a null frame cache makes the process-wide RAM cache; a null undo
/// manager is the process-wide one.
struct SKvPlaybackServices {
    IKvPlaybackDisplay* display = nullptr;
    IKvSettings* settings = nullptr;
    std::unique_ptr<IKvPlaybackSound> sound;
    CKvClock* clock = nullptr;
    std::unique_ptr<IKvFrameCache> frameCache;
    CKvUndoManager* undo = nullptr;
    /// Makes the LTC generator when "LTC.OutputLTC" is on; null: no LTC output here.
    std::function<std::unique_ptr<IKvLtcOutput>()> makeLtcOutput;
    /// Opens the LTC capture for slaving; null result: no capture could be opened.
    std::function<std::unique_ptr<IKvLtcInput>()> makeLtcInput;
    /// Runs a task on the main thread soon (the run loop's command queue); null runs it at once.
    std::function<void(std::function<void()>)> postToMainThread;
    /// Shows a report to the user; null logs it.
    std::function<void(const CKvError&)> showReport;
    /// Null: the environment's log.
    CKvLogger* logger = nullptr;
    /// The machine's physical memory in MB; 0 asks the system.
    std::uint64_t physicalMemoryMB = 0;
};

/// The player of the workstation: it owns the open composition, the frame cache and the sound output, moves the
/// position in real time on its clock, fetches the frames of the playheads the viewer shows, keeps sound and LTC
/// in step, and records every change of the composition as an edit with undo.
///
/// Threads: everything runs on the main thread, except that the autosave thread copies the composition
/// (`CopyComposition`) and the set-up thread adopts timelines under the position mutex. Lock order: the
/// position mutex before the edit mutex, everywhere (an edit takes the position mutex first); both are
/// re-entrant.
class CKvPlaybackEngine final : public IKvCompositionPlayer, public IKvSharedDataHolder {
public:
    static constexpr std::int32_t kNoCounter = INT_MAX;
    /// Rates above this would make a frame shorter than the clock can tell apart.
    static constexpr double kMaxRate = 1000.0;

    explicit CKvPlaybackEngine(SKvPlaybackServices services);
    ~CKvPlaybackEngine() override;
    CKvPlaybackEngine(const CKvPlaybackEngine&) = delete;
    CKvPlaybackEngine& operator=(const CKvPlaybackEngine&) = delete;

    // Transport.
    void PlayForward();
    void PlayBackward();
    void Stop();
    /// Shuttle: 0 stops at the base rate; otherwise |speed| times the base rate, backward when negative. While a
    /// shuttle speed is in force only `SetSpeed` changes the transport.
    void SetSpeed(double speed);
    void StepForward();
    void StepBackward();
    /// A silent move, backward when negative.
    void MoveByFrames(std::int32_t frames);
    void SetPlaybackRate(double fps);
    void SetLoopMode(std::uint32_t mode) { m_loopMode = mode; }
    /// Adopts the rate, position and loop mode of a delayed command message for the next run of frames; the loop
    /// mode, or 0 for a message posted without delay.
    std::uint32_t ApplyRemoteState(const CKvCommandMessage& message);
    void SetSlaveToLtc(bool on);

    [[nodiscard]] EPlaybackState GetState() const { return m_state; }
    [[nodiscard]] bool IsPlaying() const;
    [[nodiscard]] std::uint32_t GetRawLoopMode() const { return m_loopMode; }
    [[nodiscard]] bool IsDirty() const { return m_dirty; }
    void SetDirty() { m_dirty = true; }
    /// A grade changed: every playhead builds its set-up again, with the grade's new op names. While the picture
    /// stands the next step draws; while playing the next frame, due within a frame, shows the change, and the
    /// frame on screen is not drawn again (a control dragged at the pointer's rate would redraw it at that rate).
    /// Takes no lock: the set-ups are forgotten under the position lock at the next frame request, before any
    /// picture is made from them (callers hold the grading listeners' lock, which edits take under the position's).
    void RefreshPicture();
    [[nodiscard]] double GetShuttleSpeed() const { return m_shuttleSpeed; }
    [[nodiscard]] double GetPlaybackRate() const { return m_playbackRate; }
    [[nodiscard]] std::uint64_t GetFramePeriod() const { return m_framePeriod; }
    [[nodiscard]] std::uint32_t GetFrameStep() const { return m_frameStep; }
    /// 0 is refused: the step stays as it was.
    void SetFrameStep(std::uint32_t step);
    void SetMaxFrameDrop(std::uint32_t frames) { m_maxFrameDrop = frames; }
    [[nodiscard]] std::uint32_t GetMaxFrameDrop() const { return m_maxFrameDrop; }
    /// The factor between the LTC's time and the timeline's.
    void SetLtcMultiplier(double factor) { m_ltcMultiplier = factor; }
    [[nodiscard]] double GetLtcMultiplier() const { return m_ltcMultiplier; }
    /// What the LTC status display shows: the multiplier, and the reader and capture while slaving. Main thread.
    [[nodiscard]] CKvLtcStatus GetLtcStatus() const;
    /// The machine's physical memory in MB that the RAM cache is sized from.
    [[nodiscard]] std::uint64_t GetPhysicalMemoryMB() const;
    void SetLimitFrameDrop(bool on) { m_limitFrameDrop = on; }
    [[nodiscard]] bool IsSlavedToLtc() const { return m_slaveToLtc; }
    [[nodiscard]] std::int32_t GetPosition() const { return m_position; }
    [[nodiscard]] std::int32_t GetFrameCounter() const { return m_frameCounter; }
    [[nodiscard]] bool FramesDropped() const { return m_framesDropped; }
    [[nodiscard]] std::int32_t GetFramesSkipped() const { return m_framesSkipped; }
    [[nodiscard]] bool FramesInTime() const { return m_framesInTime; }
    [[nodiscard]] IKvPlaybackSound& GetSound() { return *m_sound; }
    [[nodiscard]] IKvFrameCache& GetFrameCache() { return *m_frameCache; }
    [[nodiscard]] IKvPlaybackListener* GetPlaybackListener() const { return m_listener; }
    void SetPlaybackListener(IKvPlaybackListener* listener) { m_listener = listener; }
    [[nodiscard]] CKvListenerList<IKvEditListener>& GetEditListeners() { return m_editListeners; }
    [[nodiscard]] CKvFraming& GetFraming() { return *m_framing; }
    [[nodiscard]] bool HasLtcOutput() const { return m_ltcOutput != nullptr; }
    /// Clears the redraw flag; the advanced frame counts as drawn.
    void ClearDirty();
    /// The window that shows the views; invalidated at once and when the layout changes. Borrowed; null clears
    /// it.
    void SetViewWindow(CKvWindow* window);

    // The real-time step (once per tick of the run loop).
    /// True when the position moved and frames must be requested; otherwise the redraw flag, or false when an
    /// SDI output that paces playback has no room.
    [[nodiscard]] bool Advance();
    /// True when the frame of every playhead shown is ready; `readyFraction` is the share that is (1 with none).
    [[nodiscard]] bool RequestFrames(double& readyFraction);
    /// The composition sources to draw, in playhead order, so that a source's index is its playhead number;
    /// a still image follows them under the next number.
    void CollectSources(std::vector<IKvCompositionSource*>& sources);
    /// Shows a still image through the snapshot (number: the playhead count) from the next collection on; null
    /// takes the still away.
    void SetStill(std::unique_ptr<CKvImageBuffer> image);
    void UpdateRangeOverride();
    /// The position whose frame is on the output now.
    [[nodiscard]] std::int32_t GetShownPosition() const;
    /// The first frame and the end (exclusive) that playback runs between now.
    [[nodiscard]] CKvPlayRange GetPlaybackRange() const;
    [[nodiscard]] bool IsSdiLocked() const;
    /// While playing, with the last advanced frame drawn: nanoseconds until the next frame is due, less a refresh
    /// period (the refresh may bring it forward by that much). 0 otherwise, and while an SDI board or incoming
    /// time code paces playback.
    [[nodiscard]] std::uint64_t GetTimeToNextFrame() const;

    /// The run loop's playback step, once per tick while the composition has something to show: advances when
    /// the last advanced frame has been drawn, asks for the frames of the playheads shown, waiting briefly (up to
    /// five times a millisecond) for the cache to load them, and fills `sources` with what to draw. False when
    /// nothing is to be drawn this tick; `late` tells that the frames did not become ready.
    [[nodiscard]] bool PlaybackStep(std::vector<IKvCompositionSource*>& sources, bool* late = nullptr);

    // Display-listener hooks, called by the display at fixed points of every drawn frame.
    void OnViewsDrawn();
    void OnSdiFrameDue();
    [[nodiscard]] bool WantsSdiPriority() const;

    // Edits.
    void Seek(std::int32_t frame) override;
    void SeekToInPoint();
    void SeekToOutPoint();
    void FlushFrames(bool changedOnly, const CKvString& editKey);
    /// While any flag exists playback cannot start; while a flag with `allowMove` false exists the position
    /// cannot move. Each holder removes its own flag, by the value it added: a render's flag that allows moving
    /// and an editor's drag that does not come and go in any order, and neither takes the other's.
    void AddStatusFlag(bool allowMove);
    /// Removes the newest flag of that kind; nothing when there is none.
    void RemoveStatusFlag(bool allowMove);
    [[nodiscard]] bool CanMove() const;
    [[nodiscard]] bool HasStatusFlags() const { return !m_statusFlags.empty(); }
    [[nodiscard]] std::int32_t GetEditNesting() const { return m_editNesting.load(); }
    /// What the outermost open edit was opened as: its undo step's name, empty for an edit that records none.
    /// Meaningful only while `GetEditNesting` is above zero. Any thread.
    [[nodiscard]] CKvString GetOpenEditName() const;
    /// A copy of the composition, bound to no player; the caller owns it. Any thread. With `shareClipData`
    /// false its clips do not share their gradings, masks and corrections with the open composition's.
    [[nodiscard]] CKvRef<CKvComposition> CopyComposition(bool shareClipData = true) const;
    /// Shows a copy of `composition` in place of the open one.
    void SetComposition(const CKvComposition& composition);
    /// Reads a composition text in place of the open one; false (the open one stays) when it does not read.
    [[nodiscard]] bool LoadComposition(const CKvString& text, const CKvString& sourceName,
                                       std::unique_ptr<CKvError>& report);

    // Quality and settings.
    void ApplyDynamicQuality();
    /// Sizes the frame cache's budget from the machine's memory and re-reads the playback settings; the base
    /// rate, which the open composition may have set, stays.
    void SetupRamCache();
    /// A changed setting, as the settings controller hands it over.
    void ApplySetting(const CKvString& key);
    [[nodiscard]] const CKvRenderQuality* GetPausedQuality() const { return m_pausedQuality.get(); }
    [[nodiscard]] const CKvRenderQuality* GetPlayingQuality() const { return m_playingQuality.get(); }

    // Stereo views, layouts and switches.
    void SetStereoModeNormal();
    void SetStereoSideBySide();
    void SetStereoDifferenceMatte();
    void SetStereoBlend();
    void SetStereoLeftEyeOnly();
    void SetStereoRightEyeOnly();
    void SetStereoViewMode(std::int32_t mode);
    void ToggleSideBySide();
    [[nodiscard]] std::int32_t GetStereoViewMode() const { return m_viewMode; }
    /// The display stereo mode chosen in the settings; false when it needs a restart.
    [[nodiscard]] bool SetDisplayStereoMode(std::uint32_t mode);
    [[nodiscard]] CKvScreenLayout& GetScreenLayout() { return GetActiveLayout(); }
    /// Replaces the layout at the current index.
    void SetScreenLayout(std::unique_ptr<CKvScreenLayout> layout);
    /// Switches between the two alternating layouts.
    void CycleScreenLayouts();
    /// Which of the two alternating layouts is in use: 0 or 1.
    [[nodiscard]] std::size_t GetLayoutConfiguration() const { return m_layoutIndex; }
    /// Tells the active layout the playheads (which fills its empty cells) and shows it.
    void ApplyScreenLayout();
    /// Shows the active layout as it stands, after an edit of it: its cells keep what the edit gave them.
    void ShowScreenLayout();
    [[nodiscard]] double GetViewZoom() const { return m_viewZoom; }
    [[nodiscard]] std::int64_t GetViewPan() const { return m_viewPan; }
    void SetViewZoom(double zoom, std::int64_t pan);
    void ToggleMirrorHorizontal();
    void ToggleMirrorVertical();
    [[nodiscard]] bool IsMirroredHorizontally() const { return m_mirrorHorizontal; }
    [[nodiscard]] bool IsMirroredVertically() const { return m_mirrorVertical; }
    void SetMirrorAutomatically(bool on) { m_mirrorAuto = on; }
    void SetGradingEnabled(bool on);
    void SetGradingPanelEnabled(bool on);
    void SetStereoGeometryEnabled(bool on);
    void SetHistogramUpdateMode(std::uint32_t mode);
    [[nodiscard]] std::uint32_t GetHistogramUpdateMode() const { return m_histogramMode; }
    void SetReadoutActive(int client, bool active);
    void SetReadoutRequest(bool on);
    void ReadoutConsumed();
    [[nodiscard]] bool ReadoutDue() const;
    /// Fades the picture out (towards hidden) or in over `durationMs` milliseconds.
    void StartFade(double durationMs, bool out);
    [[nodiscard]] bool ShowsLogoWhenEmpty() const { return m_showLogoWhenEmpty; }
    void SetShowLogoWhenEmpty(bool on) { m_showLogoWhenEmpty = on; }

    // IKvPlayheadPlayer
    [[nodiscard]] std::int32_t GetCurrentFrame() const override { return m_position; }
    [[nodiscard]] std::int32_t GetDisplayedFrame() const override { return GetShownPosition(); }
    [[nodiscard]] CKvFraming* GetOutputFraming() override { return m_framing.Get(); }
    [[nodiscard]] bool IsGradingEnabled() const override { return m_gradingEnabled; }
    [[nodiscard]] bool IsGradingPanelEnabled() const override { return m_gradingPanelEnabled; }
    [[nodiscard]] bool IsStereoGeometryEnabled() const override { return m_stereoGeometryEnabled; }
    [[nodiscard]] bool IsReadoutActive() const override { return ReadoutDue(); }
    [[nodiscard]] const CKvPlayhead* GetCurrentPlayhead() const override;
    [[nodiscard]] std::optional<CKvPlayRange> GetPlayRange() const override;
    [[nodiscard]] EKvLoopMode GetLoopMode() const override;

    // IKvCompositionPlayer
    [[nodiscard]] CKvMutex& GetPositionMutex() override { return m_positionMutex; }
    void SetPosition(std::int32_t frame) override { m_position = frame; }
    [[nodiscard]] double GetBaseFrameRate() const override { return m_baseRate; }
    [[nodiscard]] bool IsDropFrame() const override { return m_dropFrame; }
    void SetDropFrame(bool dropFrame) override { m_dropFrame = dropFrame; }
    void SetFrameRate(double fps) override;
    void BeginEdit(const CKvString& description, bool hold) override;
    void EndEdit() override;
    [[nodiscard]] CKvScreenLayout& GetCurrentLayout() override { return *m_layouts[m_layoutIndex]; }
    [[nodiscard]] CKvScreenLayout& GetAlternateLayout() override { return *m_layouts[1 - m_layoutIndex]; }
    [[nodiscard]] CKvScreenLayout& GetSideBySideLayout() override { return m_sideBySideLayout; }
    [[nodiscard]] bool IsSideBySideOn() const override { return m_sideBySideInUse; }
    /// A still is asked for, or shown while no other request is waiting.
    [[nodiscard]] bool IsStillRequested() const override {
        return m_stillPending ? m_stillRequested != nullptr : m_stillShown != nullptr;
    }
    void ReplaceLayouts(std::unique_ptr<CKvScreenLayout> current, std::unique_ptr<CKvScreenLayout> alternate) override;
    void SetOutputFit(std::int32_t width, std::int32_t height) override;
    [[nodiscard]] bool HasLtcGenerator() const override { return m_ltcOutput != nullptr; }
    void AttachSound(CKvTimeline* timeline) override;
    void NotifyCurrentPlayheadChanged(CKvPlayhead* playhead) override;
    void NotifyPlayheadsChanged() override;
    void NotifyPositionChanged(bool rebuild) override;
    [[nodiscard]] CKvComposition* GetComposition() override { return m_composition.Get(); }
    void BeginReplacement() override;
    void InstallComposition(CKvRef<CKvComposition> composition) override;
    void EndReplacement() override;
    void PostToMainThread(std::function<void()> task) override;
    void ShowReport(const CKvError& report) override;

    // IKvSharedDataHolder: the undo manager records the whole composition.
    [[nodiscard]] CKvRef<CKvSharedResource> GetSharedData() const override;
    [[nodiscard]] bool SetSharedData(const CKvRef<CKvSharedResource>& payload) override;

private:
    /// The growth of the frames still loading, over the last ten requests.
    class CLoadGrowth {
    public:
        void Add(double value);
        void Clear() { m_count = 0, m_next = 0; }
        [[nodiscard]] double Average() const;

    private:
        std::array<double, 10> m_samples{};
        std::size_t m_count = 0;
        std::size_t m_next = 0;
    };

    struct RemoteState {
        double rate = 0;
        std::int32_t position = 0;
        std::uint32_t loopMode = 0;
        std::uint64_t startTime = 0;
    };

    [[nodiscard]] std::uint64_t Now() const;
    [[nodiscard]] bool IsBackward() const;
    void ApplyRate(double fps);
    void RestartTiming();
    /// "Played ... s at ... fps: N frames shown, M skipped" for the run of playing that ends.
    void LogPlayedRun() const;
    void SyncSound();
    void AttachTimelineSound();
    void StartPlaying(EPlaybackState state);
    void Step(EPlaybackState state);
    /// Moves the position by one frame per pass up to `target`; false when it stopped without moving.
    [[nodiscard]] bool MoveTo(std::int32_t target, std::uint32_t loopRule);
    /// Moves the position; playheads that do not follow the player keep their frame.
    void ShiftPosition(std::int32_t next, bool invalidateAll);
    [[nodiscard]] bool AdvanceSlaved();
    void StepFade();
    void FinishMove();
    [[nodiscard]] bool QualitiesDiffer() const;
    [[nodiscard]] bool CurrentTimelineHasAudio() const;
    [[nodiscard]] CKvTimeCode PositionTimeCode() const;
    void SetSideBySideLayout(bool on);
    void SetEyeMode(std::int32_t mode);
    void ReadPlaybackSettings(bool withBaseRate);
    void InvalidateViewWindow();

    // Services.
    IKvPlaybackDisplay& m_display;
    /// Hears the display blitter's frames for the engine; null on a display that is no blitter.
    std::unique_ptr<CKvDisplayListener> m_displayHooks;
    IKvSettings& m_settings;
    CKvClock& m_clock;
    CKvUndoManager& m_undo;
    std::function<std::unique_ptr<IKvLtcInput>()> m_makeLtcInput;
    std::function<void(std::function<void()>)> m_post;
    std::function<void(const CKvError&)> m_showReport;
    CKvLogger& m_log;
    std::uint64_t m_physicalMemoryMB;
    std::unique_ptr<IKvFrameCache> m_frameCache;
    std::unique_ptr<IKvPlaybackSound> m_sound;
    std::unique_ptr<IKvLtcOutput> m_ltcOutput;
    std::unique_ptr<IKvLtcInput> m_ltcInput;

    // Guarded by m_positionMutex: the composition, its playheads' offsets and the position.
    mutable CKvMutex m_positionMutex;
    CKvRef<CKvComposition> m_composition;
    std::int32_t m_position = 0;

    // Changed under m_editMutex: the edit nesting (read without it to decide whether to record undo).
    CKvMutex m_editMutex;
    std::atomic<std::int32_t> m_editNesting{0};
    mutable std::mutex m_openEditMutex;
    CKvString m_openEditName;  // by m_openEditMutex: the outermost edit's, for the log of an undo that waits
    // Set by RefreshPicture; the next frame request forgets every playhead's set-up under m_positionMutex.
    std::atomic<bool> m_forgetSetups{false};

    // The main thread's.
    IKvPlaybackListener* m_listener = nullptr;
    IKvPlaybackListener* m_parkedListener = nullptr;
    CKvListenerList<IKvEditListener> m_editListeners;
    CKvWindow* m_viewWindow = nullptr;  // borrowed
    std::list<bool> m_statusFlags;      // newest first; an entry is whether it allows moving
    EPlaybackState m_state = EPlaybackState::Stopped;
    std::uint32_t m_loopMode = 0;
    bool m_dirty = true;
    double m_shuttleSpeed = 0;
    double m_baseRate = 24.0;
    bool m_dropFrame = false;
    double m_playbackRate = 24.0;
    std::uint32_t m_frameStep = 1;
    bool m_limitFrameDrop = true;
    std::uint32_t m_maxFrameDrop = 0;
    std::int32_t m_framesSkipped = 0;
    bool m_framesDropped = false;
    bool m_framesInTime = false;
    std::int32_t m_previousPending = 0;
    CLoadGrowth m_loadGrowth;
    std::uint64_t m_framePeriod = 41'666'667;  // ns at the playback rate
    std::uint64_t m_startTime = 0;             // clock time at which the current run of frames began
    std::uint64_t m_nextStartTime = 0;
    std::optional<RemoteState> m_remoteState;
    std::int32_t m_frameCounter = 0;  // frames advanced since the start time
    std::uint64_t m_ltcReferenceSample = 0;
    std::vector<std::int32_t> m_sdiPositions;  // newest last
    std::uint64_t m_soundResyncTime = 0;
    std::int32_t m_drawnCounter = kNoCounter;
    std::int32_t m_resyncCounter = kNoCounter;
    bool m_rangeOverride = false;
    CKvPlayRange m_overrideRange;
    bool m_slaveToLtc = false;
    double m_ltcMultiplier = 1.0;
    // What one run of playing handed to the display, logged when it stops: how smooth it was can be read afterwards.
    struct PlayedRun {
        std::uint64_t start = 0;   // clock time at which playing began
        std::int64_t shown = 0;    // frames handed to the display
        std::int64_t skipped = 0;  // positions passed over because their time had gone
    };
    PlayedRun m_playedRun;

    // Views.
    std::uint32_t m_savedDisplayStereoMode = 0;
    std::int32_t m_viewMode = 0;
    std::int32_t m_rememberedViewMode = 0;
    double m_viewZoom = 1.0;
    std::int64_t m_viewPan = 0;
    double m_savedViewZoom = 1.0;
    std::int64_t m_savedViewPan = 0;
    bool m_mirrorVertical = false;
    bool m_mirrorHorizontal = false;
    bool m_mirrorAuto = false;
    bool m_gradingEnabled = true;
    bool m_gradingPanelEnabled = true;
    bool m_stereoGeometryEnabled = true;
    float m_fadeRate = 0;  // change of the fade level per second; positive fades out
    std::uint64_t m_fadeClock = 0;
    std::array<std::unique_ptr<CKvScreenLayout>, 2> m_layouts;
    std::size_t m_layoutIndex = 0;
    CKvScreenLayout m_sideBySideLayout;
    bool m_sideBySideInUse = false;
    std::unique_ptr<CKvImageBuffer> m_stillShown;
    std::unique_ptr<CKvImageBuffer> m_stillRequested;  // the next still (null: none), while m_stillPending
    bool m_stillPending = false;
    std::unique_ptr<CKvImageBuffer> m_stillRetired;
    std::unique_ptr<CKvCompositionSnapshot> m_snapshot;
    std::uint32_t m_histogramMode = 1;
    std::array<bool, 2> m_readoutActive{};
    bool m_readoutRequested = false;
    CKvRef<CKvFraming> m_framing;
    bool m_showLogoWhenEmpty = true;
    std::unique_ptr<CKvRenderQuality> m_pausedQuality;
    std::unique_ptr<CKvRenderQuality> m_playingQuality;
};

/// An edit of the player for the rest of a block.
class CKvPlaybackEditLock {
public:
    explicit CKvPlaybackEditLock(CKvPlaybackEngine& engine, const CKvString& description = CKvString(),
                                 bool hold = false)
        : m_engine(engine) {
        m_engine.BeginEdit(description, hold);
    }
    ~CKvPlaybackEditLock() { m_engine.EndEdit(); }
    CKvPlaybackEditLock(const CKvPlaybackEditLock&) = delete;
    CKvPlaybackEditLock& operator=(const CKvPlaybackEditLock&) = delete;

private:
    CKvPlaybackEngine& m_engine;
};
