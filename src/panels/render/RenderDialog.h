#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "core/String.h"
#include "imaging/ScaleSpec.h"
#include "output/RenderJob.h"
#include "panels/render/EncoderPages.h"
#include "panels/render/RenderOutputPath.h"
#include "panels/render/RenderStatus.h"
#include "playback/PlaybackEngine.h"
#include "ui/core/Window.h"

class CKvBottleneckIndicator;
class CKvBreadcrumbControl;
class CKvButton;
class CKvCheckButton;
class CKvDropDown;
class CKvEditBox;
class CKvFileNameTemplateControl;
class CKvSettingsSection;
class CKvEncodingProfile;
class CKvLabel;
class CKvListBox;
class CKvOutputPresetDialog;
class CKvParameterSet;
class CKvTimelineSelector;
class IKvSettings;

/// The render dialog: the timelines of the player at its left, the output folder (a path bar), the file-name
/// template, the output preset, the status list with the bottleneck indicator, and Render (Pause, Resume while a
/// job runs) and Stop. A job renders the current timeline of the attached player through the preset into the
/// folder. The job's threads only post their texts;
/// the buttons, the player's status flags and the list change on the main thread. Main thread only.
class CKvRenderDialog final : public CKvWindow, private IKvRenderJobListener, private IKvEditListener {
public:
    static constexpr std::int32_t kWidth = 1280;
    static constexpr std::int32_t kHeight = 640;
    static constexpr std::int32_t kTimelineColumnWidth = 210;

    /// Hidden. `settings` (the dialog's own store) may be null; it is not owned.
    CKvRenderDialog(CKvWindowContainer* parent, const CKvRect& rect, IKvSettings* settings);
    /// Stops a running job and waits for it.
    ~CKvRenderDialog() override;

    /// The player whose current timeline renders; null for none (Render is then disabled). Not owned.
    void SetTimelineEngine(CKvPlaybackEngine* engine);

    bool OnEvent(CKvEvent& event) override;
    void OnTimer(std::int32_t id) override;
    void OnSizeChanged(std::int32_t newHeight) override;
    void OnVisibilityChanged(bool visible, bool firstTime) override;
    void Paint(CKvPaintScope& scope, const CKvRect& paintRect) override;

    /// The folders whose ".kepf" presets the list offers, in order; the environment's output preset folders
    /// until set.
    void SetPresetFolders(std::vector<CKvString> folders) { m_presetFolders = std::move(folders); }
    /// Where "Other..." finds the encoder templates; the installation's "resources/output/" until set.
    void SetTemplateFolder(const CKvString& folder) { m_templateFolder = folder; }
    /// Where the preset dialog's movie pages find their codecs; the movie host until set.
    void SetCodecSource(KvCodecSource codecs) { m_codecs = std::move(codecs); }
    /// "Other...": the output preset dialog, on the selected preset's encoder when there are presets.
    void PressOther();
    /// Null until "Other..." was first pressed.
    [[nodiscard]] CKvOutputPresetDialog* GetPresetDialog() const { return m_presetDialog.get(); }
    /// Refills the output preset list from the preset folders and selects `name` when one is called so.
    void FillPresetList(const CKvString& name);
    /// The full output path template; empty when the name or folder does not make one.
    [[nodiscard]] CKvString GetOutputPath() const;
    [[nodiscard]] bool CanRender() const;
    /// Render while idle starts a job; while a job runs it pauses or resumes it.
    void PressRender();
    void PressStop();

    [[nodiscard]] bool IsBusy() const { return m_job != nullptr; }
    [[nodiscard]] bool IsPaused() const { return m_paused; }
    [[nodiscard]] CKvBreadcrumbControl& GetFolderBar() const { return *m_folder; }
    [[nodiscard]] CKvFileNameTemplateControl& GetFileName() const { return *m_fileName; }
    [[nodiscard]] CKvDropDown& GetPresetList() const { return *m_format; }
    [[nodiscard]] CKvListBox& GetStatusList() const { return *m_status; }
    [[nodiscard]] CKvButton& GetRenderButton() const { return *m_render; }
    [[nodiscard]] CKvButton& GetStopButton() const { return *m_stop; }
    [[nodiscard]] CKvDropDown& GetBurnInList() const { return *m_burnIn; }
    [[nodiscard]] CKvEditBox& GetBurnInFrames() const { return *m_burnInFrames; }
    /// Handles of the box's frames, for a timeline of one track: the other tracks would not follow the shots.
    [[nodiscard]] CKvButton& GetAddHandlesButton() const { return *m_addHandles; }
    [[nodiscard]] CKvEditBox& GetHandleFrames() const { return *m_handleFrames; }
    [[nodiscard]] CKvDropDown& GetTimeCodeSource() const { return *m_timeCode; }
    [[nodiscard]] CKvEditBox& GetFrameNumberOffset() const { return *m_frameOffset; }
    [[nodiscard]] CKvDropDown& GetProxyList() const { return *m_proxy; }
    [[nodiscard]] CKvButton& GetOnlineButton() const { return *m_online; }
    [[nodiscard]] CKvButton& GetOfflineButton() const { return *m_offline; }
    [[nodiscard]] CKvCheckButton& GetAnnotationsCheck() const { return *m_annotations; }
    [[nodiscard]] CKvCheckButton& GetAleCheck() const { return *m_ale; }
    [[nodiscard]] CKvCheckButton& GetCalibrationCheck() const { return *m_calibrate; }
    [[nodiscard]] CKvDropDown& GetCalibrationLutList() const { return *m_calibrationLut; }
    [[nodiscard]] CKvDropDown& GetPixelAspectList() const { return *m_aspect; }
    [[nodiscard]] CKvDropDown& GetOutputSizeList() const { return *m_size; }
    [[nodiscard]] CKvDropDown& GetStereoList() const { return *m_stereo; }
    [[nodiscard]] CKvCheckButton& GetSwapEyesCheck() const { return *m_swapEyes; }
    /// Offers the stereo choices for a stereo timeline chosen in the timeline column: how the eyes combine
    /// (unless the preset's container keeps both eyes) and whether they swap.
    void UpdateStereoControls();
    /// Crop, inside, outside, stretch: how a picture meets an output size.
    [[nodiscard]] CKvButton& GetFitButton(std::int32_t index) const { return *m_fit[std::size_t(index)]; }
    /// The job's settings from the controls, as Render would start it (without the composition).
    [[nodiscard]] CKvRenderJobSettings MakeJobSettings() const;
    /// Refills the burn-in list from the environment's burn-in presets (or `paths` when given).
    void FillBurnInList(std::optional<std::vector<CKvString>> paths = std::nullopt);
    /// Null while no player is attached.
    [[nodiscard]] CKvTimelineSelector* GetTimelineSelector() const { return m_timelines.get(); }

private:
    void OnStatus(const CKvString& text) override;
    void OnEditEnded(CKvPlaybackEngine* engine) override;
    void OnCurrentPlayheadChanged(CKvPlayhead* playhead) override;
    void AddStatus(const CKvString& text);
    [[nodiscard]] CKvRect TimelineColumn() const;
    /// What the page lays out and paints: its height, or more when it is too short and scrolls.
    [[nodiscard]] std::int32_t ContentHeight() const;
    void LoadSelectedPreset();
    void CreateRenderOptions(CKvWindowContainer* children);
    void CreateFramingOptions(CKvWindowContainer* children);
    void SelectFit(std::int32_t index);
    /// "No burn-in" and "Use the same burn-in as playback", the rows before the presets.
    void AddFixedBurnIns();
    void SaveRenderOptions();
    [[nodiscard]] std::vector<CKvString> PresetFolders() const;
    void ValidateOutputPath();
    /// Shows beside the file name what the frame in the viewer would be written as.
    void UpdatePreview();
    void EndJob();
    /// Posts a command to the program at once; nothing without a host.
    void PostCommand(const CKvString& name, const CKvParameterSet* parameters = nullptr);
    /// Points the render result window at the job's folder (as the job starts, and again when it has written).
    void ShowRenderResult();
    [[nodiscard]] bool CanAddHandles() const;
    void UpdateHandleControls();
    void SetPaused(bool paused);

    IKvSettings* m_settings;
    CKvPlaybackEngine* m_engine = nullptr;
    std::unique_ptr<CKvTimelineSelector> m_timelines;
    std::unique_ptr<CKvBreadcrumbControl> m_folder;
    std::unique_ptr<CKvSettingsSection> m_recentTokens;  // before the control that writes to it
    std::unique_ptr<CKvFileNameTemplateControl> m_fileName;
    std::unique_ptr<CKvDropDown> m_format;
    std::unique_ptr<CKvListBox> m_status;
    std::unique_ptr<CKvBottleneckIndicator> m_bottleneck;
    std::unique_ptr<CKvButton> m_other;
    std::unique_ptr<CKvDropDown> m_burnIn;
    std::vector<CKvString> m_burnInPaths;  // by the burn-in list's item data - 1
    std::unique_ptr<CKvEditBox> m_burnInFrames;
    std::unique_ptr<CKvEditBox> m_handleFrames;
    std::unique_ptr<CKvButton> m_addHandles;
    std::unique_ptr<CKvDropDown> m_timeCode;
    std::unique_ptr<CKvEditBox> m_frameOffset;
    std::unique_ptr<CKvDropDown> m_proxy;
    std::unique_ptr<CKvButton> m_online;
    std::unique_ptr<CKvButton> m_offline;
    std::unique_ptr<CKvCheckButton> m_annotations;
    std::unique_ptr<CKvCheckButton> m_ale;
    std::unique_ptr<CKvCheckButton> m_calibrate;
    std::unique_ptr<CKvDropDown> m_stereo;
    std::unique_ptr<CKvCheckButton> m_swapEyes;
    std::unique_ptr<CKvDropDown> m_calibrationLut;
    std::unique_ptr<CKvDropDown> m_aspect;
    std::unique_ptr<CKvDropDown> m_size;
    std::array<std::unique_ptr<CKvButton>, 4> m_fit;
    struct SizePreset {
        CKvString name;
        std::optional<CKvScaleSpec> size;  // none: the proxy's size
    };
    struct AspectPreset {
        CKvString name;
        double x = 1, y = 1;
    };
    std::vector<SizePreset> m_sizes;      // by the output size list's index
    std::vector<AspectPreset> m_aspects;  // by the pixel aspect list's index
    std::unique_ptr<CKvOutputPresetDialog> m_presetDialog;
    CKvString m_templateFolder;
    KvCodecSource m_codecs;
    std::unique_ptr<CKvButton> m_render;
    std::unique_ptr<CKvButton> m_stop;
    std::vector<std::unique_ptr<CKvLabel>> m_labels;
    CKvLabel* m_timeCodeLabel = nullptr;     // in m_labels; shown with the time-code source
    CKvLabel* m_frameOffsetLabel = nullptr;  // in m_labels; shown with the frame number offset
    std::optional<std::vector<CKvString>> m_presetFolders;
    std::vector<CKvString> m_presetPaths;  // by the preset list's item index
    std::unique_ptr<CKvEncodingProfile> m_profile;
    CKvString m_pathError;
    CKvRenderStatusRows m_rows;

    // The running job and the thread that waits for its end; both only while busy.
    std::unique_ptr<CKvRenderJob> m_job;
    std::thread m_waiter;
    CKvString m_jobFolder;  // the output folder of the running or last job
    bool m_paused = false;
    bool m_blink = false;
    std::int32_t m_heldFlags = 0;  // status flags this dialog holds on the player
    bool m_filled = false;
    // The burn-in list took the stored choice: until then it shows the viewer's burn-in, which is no choice of the
    // colourist's and must not replace the stored one when a session ends without the dialog being shown.
    bool m_burnInChosen = false;
};
