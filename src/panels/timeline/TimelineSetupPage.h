#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "core/String.h"
#include "ui/core/Window.h"

class CKvButton;
class CKvCheckButton;
class CKvDragDropWidget;
class CKvEditBox;
class CKvPlaybackEngine;
class CKvSceneChangeWindow;
class CKvScreenLayoutPanel;
class CKvTimecodeEdit;
class CKvTimeline;
class CKvTimelineEditor;
class CKvTimelineView;

/// The calibration LUT chooser of the Setup page. The grading panels own the LUT selector, so they lend it
/// through this: a window in the page's children that reports a new choice to the page as an event of its own.
class IKvCalibrationChooser {
public:
    virtual ~IKvCalibrationChooser() = default;
    /// The chooser's window; the page's child container owns it.
    [[nodiscard]] virtual CKvWindow& GetWindow() = 0;
    /// Shows a LUT by path, or none for the empty path; tells nobody.
    virtual void SelectLut(const CKvString& path) = 0;
    /// The path chosen; empty for none.
    [[nodiscard]] virtual CKvString GetSelectedLut() const = 0;
    /// Whether `event` is this chooser's report of a new choice.
    [[nodiscard]] virtual bool IsChoiceEvent(const CKvEvent& event) const = 0;
};

/// Makes the chooser in `parent`, reporting to `listener`, with `noneLabel` for its empty entry.
using KvCalibrationChooserMaker = std::function<std::unique_ptr<IKvCalibrationChooser>(
    CKvWindowContainer* parent, CKvEventTarget* listener, const CKvString& noneLabel)>;

/// The timeline properties' Setup page and, in its other mode, their View page: one window whose controls edit the
/// current timeline of the timeline editor (stereo, origin, calibration LUT, the grading and compositing switches),
/// offer the palette of new timeline elements and the tools (grading extraction, saving, the edit list), or show
/// the screen layout, the playback rate, the loop mode and the framing presets. Every edit of the timeline is one
/// undo step of the player. Main thread only.
class CKvTimelineSetupPage final : public CKvWindow {
public:
    /// Where the page's controls sit, for the layout and the tests.
    static constexpr std::int32_t kGroupWidth = 400;
    /// From this width on the three groups are kGroupWidth wide, centred; a narrower page narrows the second and
    /// third groups, down to what their controls need at kNarrowestWidth. The page is never made narrower.
    static constexpr std::int32_t kWideWidth = 1240;
    static constexpr std::int32_t kNarrowestWidth = 1055;
    /// The three groups' rectangles on a page `width` wide whose groups end at `bottom`.
    [[nodiscard]] static std::array<CKvRect, 3> GroupRects(std::int32_t width, std::int32_t bottom);

    /// `calibration` may be empty: the page then has no calibration chooser.
    CKvTimelineSetupPage(CKvWindowContainer* parent, CKvPlaybackEngine* engine,
                         const KvCalibrationChooserMaker& calibration);
    ~CKvTimelineSetupPage() override;
    CKvTimelineSetupPage(const CKvTimelineSetupPage&) = delete;
    CKvTimelineSetupPage& operator=(const CKvTimelineSetupPage&) = delete;

    void SetTimelineEditor(CKvTimelineEditor* editor);
    [[nodiscard]] CKvTimelineEditor* GetTimelineEditor() const { return m_editor; }
    /// The player whose rate, loop mode and screen layout the page shows (null: none).
    void SetPlaybackEngine(CKvPlaybackEngine* engine);
    /// The window that Scene Change Detect opens for the selected clip's reel (null: the tool is off). Borrowed.
    void SetSceneChangeWindow(CKvSceneChangeWindow* window);
    /// Adopts the framing presets panel, a window that was made in this page's child container; shown in View mode.
    void SetFramingPanel(CKvWindow* panel);

    /// Told whether the current timeline is stereo whenever the Stereo box shows it (the toolbar's stereo views).
    void SetStereoHandler(std::function<void(bool stereo)> handler) { m_stereoHandler = std::move(handler); }

    /// Shows the mode's controls and the current timeline's values, telling nobody but the stereo handler.
    void Refresh();
    void SetSetupMode(bool setup);
    [[nodiscard]] bool IsSetupMode() const { return m_setupMode; }
    /// Shows the player's base rate, playback rate and loop mode; redraws only when a rate changed.
    void UpdatePlaybackState();
    /// Writes the current timeline's edit list to `path` (".edl" added when it has no extension); a failure is
    /// reported through the editor.
    void ExportEdl(const CKvString& path);
    /// Moves the gradings and masks of the current video track onto a new grading track above it: one undo step.
    void ExtractGrading();
    /// Opens the Consolidate Reels dialog for the current timeline.
    void ConsolidateReels();

    bool OnEvent(CKvEvent& event) override;
    void SetVisible(bool visible) override;
    void Paint(CKvPaintScope& scope, const CKvRect& paintRect) override;
    void OnGeometryChanged(const CKvRect& oldRect, const CKvRect& newRect) override;

    // The controls, for the panel's owner and the tests.
    [[nodiscard]] CKvCheckButton& GetStereoBox() const { return *m_stereo; }
    [[nodiscard]] CKvCheckButton& GetGradingBox() const { return *m_grading; }
    [[nodiscard]] CKvCheckButton& GetCompositingBox() const { return *m_compositing; }
    [[nodiscard]] CKvTimecodeEdit& GetOriginField() const { return *m_origin; }
    [[nodiscard]] CKvEditBox& GetRateBox() const { return *m_rate; }
    [[nodiscard]] CKvButton& GetSaveEdlButton() const { return *m_saveEdl; }
    [[nodiscard]] CKvButton& GetSaveButton() const { return *m_saveKvcp; }
    [[nodiscard]] CKvButton& GetExtractButton() const { return *m_extract; }
    [[nodiscard]] CKvButton& GetSceneChangeButton() const { return *m_sceneChange; }
    [[nodiscard]] CKvButton& GetConsolidateButton() const { return *m_consolidate; }
    [[nodiscard]] CKvButton& GetLoopButton(std::size_t index) const { return *m_loopButtons[index]; }
    [[nodiscard]] CKvScreenLayoutPanel& GetScreenLayoutPanel() const { return *m_layoutPanel; }
    [[nodiscard]] IKvCalibrationChooser* GetCalibrationChooser() const { return m_calibration.get(); }
    [[nodiscard]] const std::array<CKvRect, 3>& GetGroupRects() const { return m_groups; }
    /// The origin as the field shows it: a frame number when the editor shows frames, else a time code.
    [[nodiscard]] CKvString OriginText(const CKvTimeline& timeline) const;

private:
    void CreateSetupControls();
    void CreateViewControls();
    void ApplyModeVisibility();
    void ShowLoopMode();
    [[nodiscard]] CKvTimelineView* CurrentView() const;
    [[nodiscard]] CKvTimeline* CurrentTimeline() const;
    bool OnButton(const CKvButton* source);
    bool OnCheckBox(const CKvCheckButton* source, bool checked);
    void OnStereoChanged(CKvTimelineView& view, bool checked);
    void DiscardStereo(bool keepRight);
    void OnOriginCommitted();
    void OnRateCommitted();
    void OnCalibrationChosen();
    void OnDialogResult(std::int32_t code, const CKvString& path, const CKvString& title);
    void AskForEdlPath();
    void OpenSceneChanges();
    /// Scene Change Detect is on for a selected shot of a sequence or a movie while the window is there.
    void ShowSceneChangeState();
    /// The player's display shows the change on its next pass.
    void RedrawDisplay() const;
    void ShowStereo(bool stereo);
    void Report(const CKvString& message) const;
    void PaintLabels(CKvPaintScope& scope) const;

    CKvTimelineEditor* m_editor = nullptr;          // borrowed; outlives the page or is cleared first
    CKvPlaybackEngine* m_engine;                    // borrowed
    CKvSceneChangeWindow* m_sceneWindow = nullptr;  // borrowed; the application keeps it while the page lives
    bool m_setupMode = true;
    std::array<CKvRect, 3> m_groups{};

    // In the page's child container, which deletes them with it.
    CKvButton* m_extract = nullptr;
    CKvButton* m_consolidate = nullptr;
    CKvButton* m_sceneChange = nullptr;
    CKvButton* m_saveKvcp = nullptr;
    CKvButton* m_saveEdl = nullptr;
    CKvCheckButton* m_grading = nullptr;
    CKvCheckButton* m_compositing = nullptr;
    CKvCheckButton* m_stereo = nullptr;
    CKvTimecodeEdit* m_origin = nullptr;
    std::unique_ptr<IKvCalibrationChooser> m_calibration;  // its window is the container's
    std::array<CKvDragDropWidget*, 10> m_icons{};
    CKvWindow* m_framing = nullptr;
    CKvScreenLayoutPanel* m_layoutPanel = nullptr;
    CKvEditBox* m_rate = nullptr;
    std::array<CKvButton*, 3> m_loopButtons{};  // loop, ping-pong, single run

    std::function<void(bool)> m_stereoHandler;
    std::optional<double> m_shownBaseRate;
    std::optional<double> m_shownPlaybackRate;
};
