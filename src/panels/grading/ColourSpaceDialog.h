#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/String.h"
#include "core/undo/UndoManager.h"
#include "ui/core/Window.h"

class CKvButton;
class CKvCheckButton;
class CKvDropDown;
class CKvEditBox;
class CKvGrading;
class CKvGradingLayer;
class CKvLookPanel;
class CKvLutSelector;
class CKvMatrixEstimator;
class CKvMatrixEstimationPanel;
class CKvShotClip;
class CKvTimeline;
class IKvClipEditorHost;

/// The Color Space page of the Clip tab: the input colour space of the current shot, that is the parameters of the
/// one "Korvex.ColorSpace" layer of its colour-space grading (input curve, black level, exposure, a 3 × 4 matrix,
/// two legacy LUTs) and its raw white-balance gains. They apply while the shot's override flag is set. Go! estimates
/// the matrix (and, as its toggles ask, the curve, black levels and exposures) from a colour chart in the frame at
/// the playhead, on a worker; the result comes back here and is applied as one undo step. Every change is one undo
/// step. Main thread only.
class CKvColourSpaceDialog final : public CKvWindow, private CKvUndoRestoreListener {
public:
    /// The block of controls runs from kBlockLeft to kBlockRight (the Go! button) with the legacy LUTs hidden, and
    /// the page keeps it centred: from kNarrowestWidth on it fits with its margins, the LUTs need more.
    static constexpr std::int32_t kBlockLeft = 16;
    static constexpr std::int32_t kBlockRight = 1036;
    static constexpr std::int32_t kNarrowestWidth = kBlockLeft + kBlockRight;
    /// Narrower than that, the three toggles and Go! move under the matrix beside Reset, so that the block ends with
    /// the matrix and still fits from kCompactWidth on.
    static constexpr std::int32_t kCompactRight = 810;
    static constexpr std::int32_t kCompactWidth = kBlockLeft + kCompactRight;

    /// Clip mode edits the shot handed in; defaults mode (`defaults`) edits the current timeline's colour space for
    /// one file format, chosen in a drop-down, and offers the presets of that format.
    CKvColourSpaceDialog(CKvWindowContainer* parent, IKvClipEditorHost& host, CKvLookPanel* look,
                         bool defaults = false);
    ~CKvColourSpaceDialog() override;

    void SetClip(CKvShotClip* clip);
    [[nodiscard]] CKvShotClip* GetClip() const { return m_clip; }
    /// Puts every parameter that exists back to its neutral value and the gains to the reel's own: one undo step.
    void Reset();
    /// Loads every control from the grading and the clip.
    void UpdateControls();
    /// Starts the matrix estimation on the frame at the playhead; nothing while one runs or without an input.
    void StartEstimation();
    [[nodiscard]] bool IsEstimating() const { return m_estimator != nullptr; }
    /// What the last estimation said when it failed; empty otherwise.
    [[nodiscard]] const CKvString& GetEstimationMessage() const { return m_estimationMessage; }
    /// Where a message of the estimation is drawn: under Go! and the three toggles, broken into lines as wide as
    /// they are (with Reset when it stands beside them), so that it covers no control whatever its length.
    [[nodiscard]] CKvRect GetEstimationMessageRect(const CKvString& message) const;

    bool OnEvent(CKvEvent& event) override;
    void OnSizeChanged(std::int32_t newHeight) override;
    /// A defaults page shows the current timeline's values whenever it is shown.
    void OnVisibilityChanged(bool visible, bool firstTime) override;
    void OnGeometryChanged(const CKvRect& oldRect, const CKvRect& newRect) override;
    void Paint(CKvPaintScope& scope, const CKvRect& paintRect) override;

    /// The edit box of a parameter ("matrixR.X", "BlackLevel.Y", "Exposure.Z") or a gain ("wb0" to "wb3"); null for
    /// another name.
    [[nodiscard]] CKvEditBox* FindBox(const char* name) const;
    [[nodiscard]] CKvCheckButton& GetOverrideBox() const { return *m_override; }
    [[nodiscard]] bool IsDefaultsMode() const { return m_defaults; }
    /// Defaults mode: the file format whose colour space shows, and the presets of that format.
    [[nodiscard]] CKvDropDown& GetFormatList() const { return *m_formats; }
    [[nodiscard]] CKvDropDown& GetPresetList() const { return *m_presetList; }
    /// Defaults mode: reads the presets of the chosen format from "<folder>/<format>/*.look".
    void SetPresetFolder(const CKvString& folder);
    [[nodiscard]] CKvDropDown& GetInputCurveList() const { return *m_inputCurve; }
    [[nodiscard]] CKvButton& GetResetButton() const { return *m_reset; }
    [[nodiscard]] CKvButton& GetGoButton() const { return *m_go; }
    /// AutoCurve, AutoBlack, AutoExposure.
    [[nodiscard]] CKvButton& GetAutoButton(std::size_t index) const { return *m_auto[index]; }
    /// The window that shows the running estimation (a progress box, or with
    /// "Application.MatrixEstimation.ShowExtendedInfo" the detailed panel); null when none runs.
    [[nodiscard]] CKvWindow* GetProgressWindow() const { return m_progressWindow.get(); }
    [[nodiscard]] CKvLutSelector& GetLutSelector(bool after) const { return after ? *m_lutAfter : *m_lutBefore; }

private:
    struct SPlacedControl {
        CKvWindow* window;
        CKvRect rect;  // at the left edge; the layout centres the block
    };

    [[nodiscard]] CKvGrading* Grading() const;
    /// An undo or redo of the grading shown: the picture and the boxes follow it as they follow an edit.
    void OnStateRestored(IKvSharedDataHolder* object) override;
    /// Defaults mode: the timeline editor's current timeline; null in clip mode.
    [[nodiscard]] CKvTimeline* Timeline() const;
    [[nodiscard]] CKvString SelectedFormat() const;
    void LoadPresets();
    void SyncPresetSelection();
    [[nodiscard]] const CKvGradingLayer* Layer() const;
    [[nodiscard]] bool IsEditable() const;
    /// The first layer of the grading for changing, after the undo step was recorded.
    [[nodiscard]] CKvGradingLayer* WritableLayer();
    void SetParameter(const CKvString& name, double value, const char* defaultText, const char* undoLiteral);
    void SetParameterText(const CKvString& name, const CKvString& value, const char* undoLiteral);
    void ApplyGain(std::uint32_t index, double gain);
    void ApplyOverride(bool on);
    void PropagateChange();
    /// The estimator's message: its result becomes one undo step over the grading.
    void FinishEstimation();
    void Layout();
    void Place(CKvWindow* window, const CKvRect& rect);
    /// The message with its words broken into lines no wider than the block of Go! and the toggles (and Reset
    /// beside them in the compact arrangement).
    [[nodiscard]] CKvString WrapEstimationMessage(const CKvString& message) const;
    [[nodiscard]] std::int32_t MessageRight() const;

    IKvClipEditorHost& m_host;
    CKvLookPanel* m_look;  // borrowed, refreshed after every change
    const bool m_defaults;
    CKvDropDown* m_formats = nullptr;     // defaults mode only; child windows, deleted with the window
    CKvDropDown* m_presetList = nullptr;  // defaults mode only; items point into m_presets (null: unreadable)
    std::vector<std::unique_ptr<CKvGradingLayer>> m_presets;
    CKvString m_presetFolder;
    CKvCheckButton* m_override = nullptr;  // child windows, deleted with the window
    CKvButton* m_reset = nullptr;
    CKvDropDown* m_inputCurve = nullptr;
    std::array<CKvEditBox*, 4> m_gains{};
    std::array<CKvEditBox*, 3> m_blackLevels{};
    std::array<CKvEditBox*, 3> m_exposures{};
    std::array<CKvEditBox*, 12> m_matrix{};
    CKvLutSelector* m_lutBefore = nullptr;
    CKvLutSelector* m_lutAfter = nullptr;
    std::array<CKvButton*, 3> m_auto{};
    CKvButton* m_go = nullptr;
    std::vector<SPlacedControl> m_placed;
    CKvShotClip* m_clip = nullptr;  // borrowed; replaced on every selection
    // What the controls last showed; only compared with a restored object, never followed: an undo that replaced
    // the composition may have taken it with the clip.
    const CKvGrading* m_shownGrading = nullptr;
    bool m_lutsShown = false;
    bool m_compact = false;                       // the toggles and Go! under the matrix
    std::unique_ptr<CKvWindow> m_progressWindow;  // while an estimation runs; the worker reports to it
    CKvMatrixEstimationPanel* m_panel = nullptr;  // the progress window when it is the detailed panel
    std::unique_ptr<CKvMatrixEstimator> m_estimator;
    const CKvGrading* m_estimated = nullptr;  // the grading the running estimate is for
    CKvString m_estimationMessage;
};
