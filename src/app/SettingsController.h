#pragma once

#include <cstdint>
#include <functional>

#include "app/options/OptionPlaceholders.h"
#include "core/String.h"
#include "core/settings/SettingsListener.h"

class CKvDisplayBlitter;
class CKvHud;
class CKvMainWindowPlacement;
class CKvObservableSettings;
class CKvPlaybackEngine;
class CKvTangentDevices;
class CKvTimelineEditor;
class CKvUndoManager;
class IKvFrameCache;

/// What the settings controller asks of the application's windows.
class IKvSettingsHost {
public:
    virtual ~IKvSettingsHost() = default;
    virtual void RequestPictureRedraw() = 0;
    [[nodiscard]] virtual bool HasSecondaryWindow() const = 0;
    virtual void SetSecondaryWindow(bool on) = 0;
    virtual void ApplySecondaryWindowGeometry() = 0;
    /// Hides the pointer once it rested `intervalNs`.
    virtual void SetAutoHide(bool on, std::uint64_t intervalNs) = 0;
    /// The tooltips of the windows.
    [[nodiscard]] virtual bool AreToolTipsEnabled() const = 0;
    virtual void EnableToolTips(bool on) = 0;
};

/// The one road by which every change of a user setting reaches the running program. Installed as the user
/// settings store's validator, it judges each stored value by the rule of its key: a wrong value is corrected in
/// place and refused with a message, an accepted one is pushed into the component that uses it, and a setting
/// that only a new start reads is answered with the restart message.
///
/// Every reference is borrowed and null until its owner exists; a rule whose component is missing is skipped
/// and its key ends with the restart message, so the answers change over the start-up. Runs in the thread that
/// changes the setting, under the store's lock (the main thread in practice); it has no lock of its own.
class CKvSettingsController final : public IKvSettingsValidator, public IKvPlaceholderExpander {
public:
    /// Clamps "ColorTransforms.YUV.Coefficients" to 3 and installs itself as the store's validator. The store
    /// outlives the controller.
    explicit CKvSettingsController(CKvObservableSettings& store);
    /// Removes itself as the store's validator.
    ~CKvSettingsController() override;
    CKvSettingsController(const CKvSettingsController&) = delete;
    CKvSettingsController& operator=(const CKvSettingsController&) = delete;

    /// The engine and its frame cache; null clears both.
    void SetPlaybackEngine(CKvPlaybackEngine* engine);
    void SetDisplayOutput(CKvDisplayBlitter* display) { m_display = display; }
    void SetHost(IKvSettingsHost* host) { m_host = host; }
    void SetMainWindowPlacement(CKvMainWindowPlacement* placement) { m_placement = placement; }
    void SetHud(CKvHud* hud) { m_hud = hud; }
    /// The timeline window, which shows times in frames or time codes and follows the master playhead's clips.
    void SetTimelineEditor(CKvTimelineEditor* editor) { m_timelineEditor = editor; }
    /// The control panels' manager, told when a sensitivity changes.
    void SetTangentDevices(CKvTangentDevices* tangent) { m_tangent = tangent; }
    /// Where "Timeline.EnableUndo" switches the history; the process's undo manager by default.
    void SetUndoManager(CKvUndoManager* undo) { m_undo = undo; }
    /// What "Lanternlog.Change" runs: the usage programme's opt-in dialog.
    void SetOptInDialog(std::function<void()> show) { m_showOptInDialog = std::move(show); }
    /// What "Timeline.ShowContextUI" runs: shows or hides the panels under the picture (null: nothing).
    void SetPanelsHandler(std::function<void(bool shown)> show) { m_showPanels = std::move(show); }

    /// Judges the value just stored under `key`; false with the reason in `message` when it is refused.
    [[nodiscard]] bool Validate(const CKvString& key, IKvSettings* settings, CKvProperty* property,
                                CKvString& message) override;

    /// Fills the options pages' placeholders from the running program.
    void ExpandPlaceholders(CKvString& text) override;
    [[nodiscard]] std::int32_t GetMaxFrameSize() const override;
    [[nodiscard]] bool IsSdiPresent() const override;

private:
    struct Change;
    // Each group answers true when one of its rules took the key, with the verdict in the change.
    bool PlaybackRules(Change& change);
    bool FrameCacheRules(Change& change);
    bool DisplayRules(Change& change);
    /// Opens or closes the SDI output for its format keys; the time-code keys go straight into it.
    void SdiRule(Change& change);
    bool SecondaryWindowRule(Change& change);
    bool TimelineRules(Change& change);
    bool GeneralRules(Change& change);
    bool PlacementRules(Change& change);
    bool ColourTransformRules(Change& change);
    bool HudRules(Change& change);
    bool FileFormatRules(Change& change);
    void RemainingRules(Change& change);
    /// Drops decoded frames: through the engine, else the frame cache.
    void FlushFrames();
    /// The engine's redraw request, or without an engine the application's.
    void RequestRedraw();

    CKvObservableSettings& m_store;
    CKvDisplayBlitter* m_display = nullptr;
    CKvPlaybackEngine* m_engine = nullptr;
    IKvFrameCache* m_frameCache = nullptr;
    IKvSettingsHost* m_host = nullptr;
    CKvMainWindowPlacement* m_placement = nullptr;
    CKvHud* m_hud = nullptr;
    CKvTangentDevices* m_tangent = nullptr;
    CKvTimelineEditor* m_timelineEditor = nullptr;
    CKvUndoManager* m_undo;
    std::function<void()> m_showOptInDialog;
    std::function<void(bool)> m_showPanels;
    SKvSdiPlaceholderLists m_sdiLists;  // built at the first SDI page, kept for the run
};
