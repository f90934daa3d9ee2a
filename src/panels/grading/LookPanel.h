#pragma once

#include <cstdint>
#include <functional>
#include <utility>

#include "core/SharedObject.h"
#include "core/String.h"
#include "grading/ModelListeners.h"
#include "ui/core/Window.h"

class CKvButton;
class CKvClip;
class CKvDropDown;
class CKvEditBox;
class CKvLabel;
class CKvShaderParameterPanel;
class CKvGrading;
class CKvKeyframedGrading;
class CKvLookLayerList;
class CKvTimelineEditor;

/// Which layers of the stack take part while the look is edited.
enum class EKvLayerDisplayMode : std::int32_t {
    All = 0,
    Solo = 1,         ///< only the current layer
    UpToCurrent = 2,  ///< the current layer and those below it
};

/// The Look tab of the grading panel: the stack of the shown grading's layers, newest on top, and the buttons that
/// add Primary and Secondary layers, duplicate, delete, and solo the current one. Every change of the stack or of
/// one layer is one undo step on the grading; a change of the current layer is none. The panel reads the model
/// whenever it paints, so an undo or another editor's change shows at the next repaint. Main thread only.
class CKvLookPanel final : public CKvWindow, private IKvGradingListener {
public:
    static constexpr std::int32_t kButtonRowHeight = 30;

    CKvLookPanel(CKvWindowContainer* parent, const CKvRect& rect);
    ~CKvLookPanel() override;
    CKvLookPanel(const CKvLookPanel&) = delete;
    CKvLookPanel& operator=(const CKvLookPanel&) = delete;

    /// Shows the keyframed grading of `clip` (both null: nothing is shown).
    void SetGrading(CKvClip* clip, CKvKeyframedGrading* grading);
    [[nodiscard]] CKvKeyframedGrading* GetKeyframedGrading() const { return m_keyframed.Get(); }
    /// The grading being edited: that of the keyframes' current frame; null without one.
    [[nodiscard]] CKvGrading* GetGrading() const;
    void SetTimelineEditor(CKvTimelineEditor* editor) { m_timelineEditor = editor; }
    /// Runs after every change of the stack, so that the frame can colour its Look tab.
    void SetStackChangedHandler(std::function<void()> handler) { m_stackChanged = std::move(handler); }

    /// The current layer, kept equal to the grading's selected layer; -1 without layers.
    [[nodiscard]] std::int32_t GetCurrentLayer() const;
    /// Re-selects the current layer (the tab was shown).
    void Activate();
    /// Reads the grading again; with `force` also when it did not change.
    void Refresh(bool force);
    /// The buttons' enabled and checked states and the layers' enabled flags from the display mode.
    void UpdateControls();

    // Stack changes: one undo step each.
    void AddLookLayer(const CKvString& shaderId);
    void DeleteLookLayer();
    void DuplicateLookLayer();
    void MoveLayer(std::int32_t from, std::int32_t to);
    void ToggleLayerVisible(std::int32_t index);
    void ResetCurrentLayer();

    // Selection: no undo step.
    void SelectLayer(std::int32_t index);
    void SelectNextLayer();
    void SelectPreviousLayer();
    void SelectLayerByShader(const CKvString& name);
    void SetLayerDisplayMode(EKvLayerDisplayMode mode);
    [[nodiscard]] EKvLayerDisplayMode GetLayerDisplayMode() const { return m_displayMode; }

    [[nodiscard]] CKvLookLayerList& GetLayerList() const { return *m_list; }
    /// The controls of the current layer.
    [[nodiscard]] CKvShaderParameterPanel& GetParameterPanel() const { return *m_params; }
    /// After the parameter panel changed the current layer: the stack's rows and the tab's colour follow.
    void OnLayerChanged();
    /// The page of the current layer's "pages" bar changed: the control surfaces follow the range shown.
    void OnPrimaryRangeChanged() {
        if (m_rangeChanged) m_rangeChanged();
    }
    void SetRangeChangedHandler(std::function<void()> handler) { m_rangeChanged = std::move(handler); }

    /// Off shows the picture without the current layer while held (keypad "."); the model keeps its values.
    void SetGradingEnabled(bool enabled);

    // Gray-out of the current layer while the tab shows: 0 none, 1 colour/grey, 2 colour/black, 3 white/black.
    void SetGrayOutMode(std::int32_t mode);
    void ToggleGrayOut();
    void CycleGrayOutMode();

    // Keyframes of the shown look, each one undo step on the keyframed grading.
    void RecordLookKeyframe();
    void DeleteLookKeyframe();
    void DeleteLookAnimation();
    /// A keyframe at every scene cut inside the shown shot's source.
    void KeyframesFromSceneChanges();

    bool OnEvent(CKvEvent& event) override;
    void OnSizeChanged(std::int32_t newHeight) override;
    void Paint(CKvPaintScope& scope, const CKvRect& paintRect) override;
    /// Hiding the tab takes the gray-out out of the layer; showing it puts it back.
    void SetVisible(bool visible) override;

private:
    /// The gray-out drop-down and brightness box follow the parameter panel.
    void UpdateGrayOutControls();
    /// The steps every keyframe operation shares around its change.
    bool BeginKeyframeEdit(const char* literal);
    void EndKeyframeEdit();
    void OnGradingChanged(const CKvGrading* grading) override;
    /// True while keyboard-driven edits may act: the panel and its owner are shown.
    [[nodiscard]] bool AcceptsKeys() const;
    void RecordOnGrading(CKvGrading& grading, const char* literal, const CKvString& argument = CKvString());
    void CommitStackChange(CKvGrading& grading, bool neutralState);
    void Layout();

    CKvClip* m_clip = nullptr;  // borrowed; the timeline editor hands a new one over after every change of it
    CKvRef<CKvKeyframedGrading> m_keyframed;
    CKvTimelineEditor* m_timelineEditor = nullptr;
    std::function<void()> m_stackChanged;
    std::function<void()> m_rangeChanged;
    EKvLayerDisplayMode m_displayMode = EKvLayerDisplayMode::All;
    CKvLookLayerList* m_list = nullptr;
    CKvButton* m_addPrimary = nullptr;
    CKvButton* m_addSecondary = nullptr;
    CKvButton* m_duplicate = nullptr;
    CKvButton* m_delete = nullptr;
    CKvButton* m_solo = nullptr;
    CKvButton* m_upToCurrent = nullptr;
    CKvShaderParameterPanel* m_params = nullptr;
    CKvLabel* m_grayOutLabel = nullptr;
    CKvDropDown* m_grayOutMode = nullptr;
    CKvEditBox* m_grayOutBrightness = nullptr;
    CKvLabel* m_grayOutPercent = nullptr;
    std::int32_t m_rememberedGrayOut = 1;  // the mode that ToggleGrayOut brings back
};
