#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include "core/SharedObject.h"
#include "core/String.h"
#include "core/undo/GestureStep.h"
#include "grading/ModelListeners.h"
#include "ui/core/Window.h"

class CKvButton;
class CKvClip;
class CKvEditorDisplayHook;
class CKvDropDown;
class CKvEditBox;
class CKvLabel;
class CKvShaderParameterPanel;
class CKvGrading;
class CKvGradingLayer;
class CKvKeyframedGrading;
class CKvLookLayerList;
class CKvLooksBrowser;
class CKvPopupMenu;
class CKvSlider;
class CKvTimelineEditor;
class IKvSharedDataHolder;

/// Which layers of the stack take part while the look is edited.
enum class EKvLayerDisplayMode : std::int32_t {
    All = 0,
    Solo = 1,         ///< only the current layer
    UpToCurrent = 2,  ///< the current layer and those below it
};

/// The Look tab of the grading panel: in its left column the current layer's opacity and mask use, the stack of
/// the shown grading's layers, newest on top, and the buttons that add Primary, Secondary or any other template's
/// layers, duplicate, delete, and solo the current one; beside it the current layer's controls. Every change of the
/// stack or of one layer is one undo step on the grading; a change of the current layer is none. A look without
/// layers shows a neutral Primary, which the look takes only with the first change (`GetShownGrading`). The panel
/// reads the model whenever it paints, so an undo or another editor's change shows at the next repaint. Main thread
/// only.
class CKvLookPanel final : public CKvWindow, private IKvGradingListener {
public:
    /// The left column, from the panel's left edge; the current layer's controls start beside it.
    static constexpr std::int32_t kColumnRight = 321;
    static constexpr std::int32_t kParameterLeft = 330;
    /// The least size the panel keeps when it is resized on its own.
    static constexpr std::int32_t kMinimumWidth = 540;
    static constexpr std::int32_t kMinimumHeight = 70;
    /// The current layer's controls start under the top row, which holds the frame's colour selector mode
    /// buttons (up to kModeButtonsRight), a template's page bar and the gray-out controls. A page bar that finds
    /// no room there between the others takes a row of its own, and the controls start under it.
    static constexpr std::int32_t kParameterTop = 38;
    static constexpr std::int32_t kParameterTopUnderPages = 62;
    static constexpr std::int32_t kModeButtonsRight = 437;
    /// The rows a row of colour selectors takes with their names, the page's border above them included.
    static constexpr std::int32_t kWheelRowHeight = 147;
    /// The looks browser's height along the panel's bottom: one row of thumbnails with their names.
    static constexpr std::int32_t kLooksBrowserHeight = 133;
    /// Where the current layer's controls go in a panel of `w` x `h`, and the looks browser.
    [[nodiscard]] CKvRect ParameterArea(std::int32_t w, std::int32_t h) const;
    [[nodiscard]] static CKvRect LooksBrowserArea(std::int32_t w, std::int32_t h);
    /// The height that shows the current layer's controls whole above the looks browser; 0 without controls.
    [[nodiscard]] std::int32_t GetWantedHeight();

    CKvLookPanel(CKvWindowContainer* parent, const CKvRect& rect);
    ~CKvLookPanel() override;
    CKvLookPanel(const CKvLookPanel&) = delete;
    CKvLookPanel& operator=(const CKvLookPanel&) = delete;

    /// Shows the keyframed grading of `clip` (both null: nothing is shown).
    void SetGrading(CKvClip* clip, CKvKeyframedGrading* grading);
    [[nodiscard]] CKvKeyframedGrading* GetKeyframedGrading() const { return m_keyframed.Get(); }
    /// The look's grading in effect: that of the keyframes' current frame; null without one.
    [[nodiscard]] CKvGrading* GetGrading() const;
    /// The grading the rows and controls show: the look's own, or while it has no layers a neutral Primary that
    /// the panel offers in their place. The offered layer is no part of the look until a change is made to it:
    /// the step that records that change gives the look the layer (`AdoptOfferedPrimary`), so showing, following
    /// the playhead and undoing never write into the model. Null without a look.
    [[nodiscard]] CKvGrading* GetShownGrading() const;
    /// True for the grading that holds the offered Primary.
    [[nodiscard]] bool IsOffered(const CKvGrading* grading) const {
        return grading != nullptr && grading == m_offered.Get();
    }
    /// Right after a step was recorded on the look's grading: while the offered Primary shows, the grading takes
    /// it, so that the change the step records lands in the look. The look's grading; null without one.
    CKvGrading* AdoptOfferedPrimary();
    /// The save button shows only with a timeline editor, whose clip it keeps as a look preset.
    void SetTimelineEditor(CKvTimelineEditor* editor);
    [[nodiscard]] CKvTimelineEditor* GetTimelineEditor() const { return m_timelineEditor; }
    /// Runs after every change of the stack, so that the frame can colour its Look tab.
    void SetStackChangedHandler(std::function<void()> handler) { m_stackChanged = std::move(handler); }

    /// The current layer, kept equal to the grading's selected layer; -1 without layers.
    [[nodiscard]] std::int32_t GetCurrentLayer() const;
    /// Re-selects the current layer (the tab was shown).
    void Activate();
    /// Reads the grading again; with `force` also when it did not change.
    void Refresh(bool force);
    /// An undo or redo put `object` back: a look of it that is not on show takes part whole again, without the
    /// gray-out, solo or bypass the step may have held.
    void ReleaseRestored(IKvSharedDataHolder* object);
    /// The look shows the grading in effect at the timeline's frame: the keyframes are positioned there, and the
    /// rows and controls rebuild when another keyframe's grading takes effect. The display calls it before each
    /// frame it draws, with the player's frame.
    void FollowPlayhead(std::int32_t timelineFrame);
    /// The buttons' enabled and checked states and the layers' enabled flags from the display mode.
    void UpdateControls();

    // Stack changes: one undo step each.
    void AddLookLayer(const CKvString& shaderId);
    void DeleteLookLayer();
    void DuplicateLookLayer();
    void MoveLayer(std::int32_t from, std::int32_t to);
    void ToggleLayerVisible(std::int32_t index);
    void ResetCurrentLayer();

    // The current layer's mask use (0 ignore, 1 inside, 2 outside) and opacity: one undo step each, none when
    // nothing changes. The opacity slider's drag is one step however many values it passes.
    void SetVectorMask(std::int32_t mode);
    void SetAlphaMask(std::int32_t mode);
    void SetLayerOpacity(double opacity);
    /// The templates the add-custom button offers, in the shader menu's order (no legacy templates).
    [[nodiscard]] CKvPopupMenu& GetShaderMenu() const { return *m_shaderMenu; }
    /// Fills the shader menu and opens it under the add-custom button.
    void OpenShaderMenu();
    [[nodiscard]] CKvSlider& GetOpacitySlider() const { return *m_opacity; }
    /// The mask buttons `Mask0` to `Mask5`: vector mask ignore, inside, outside, then alpha the same.
    [[nodiscard]] CKvButton& GetMaskButton(std::size_t index) const { return *m_maskButtons[index]; }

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
    /// The looks under the current layer's controls: a clip dropped there is kept as a look, a look chosen there
    /// previews on the current clip.
    [[nodiscard]] CKvLooksBrowser& GetLooksBrowser() const { return *m_looks; }
    /// After the parameter panel changed the current layer: the stack's rows, the tab's colour and the clip's bar
    /// in the timeline follow.
    void OnLayerChanged();
    /// Places the current layer's controls and their page bar for the template shown.
    void PlaceParameters();
    /// The timeline redraws the clip when its look turns neutral or stops being so.
    void UpdateNeutralState();

    /// While the timeline editor previews a look or a mask on the clip, "PREVIEW" stands over the controls.
    void SetPreviewMode(bool on);
    [[nodiscard]] bool IsPreviewMode() const { return m_preview; }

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
    /// At least 540 by 70, grown at the edge that moved.
    void ConstrainGeometry(const CKvRect& oldRect, CKvRect& newRect) override;
    void Paint(CKvPaintScope& scope, const CKvRect& paintRect) override;
    /// Hiding the tab takes the gray-out out of the layer; showing it puts it back.
    void SetVisible(bool visible) override;
    /// The panel's place came or went with the frame that holds it: gray-out shows only while the panel does.
    void ShowGrayOut(bool shown);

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
    /// Records one step on the look's grading and returns the grading to change, which holds the offered Primary
    /// now when that was shown; null without a look.
    CKvGrading* BeginEdit(const char* literal, const CKvString& argument = CKvString());
    /// A button of the panel: the stack's, the display modes' or a mask button's.
    void OnButtonClick(const CKvButton* source);
    /// The current layer's alpha-channel or vector-mask mode.
    void SetMaskMode(bool alpha, std::int32_t mode);
    /// The engines and the rows follow a change of the current layer's own data.
    void FinishLayerChange(CKvGrading& grading);
    void CommitStackChange(CKvGrading& grading, bool neutralState);
    /// `left` is no longer shown: every layer of it takes part again, unless it is `shown`.
    void ReleaseGrading(CKvGrading* left, const CKvGrading* shown);
    /// A new layer of the Primary template, at its defaults.
    [[nodiscard]] static std::unique_ptr<CKvGradingLayer> MakePrimaryLayer();
    void Layout();
    /// Whether the current layer's page bar, centred over the controls, fits in the top row of a panel `w` wide.
    [[nodiscard]] bool PagesFitTopRow(std::int32_t w) const;

    std::unique_ptr<CKvEditorDisplayHook> m_displayHook;  // null without a display
    const CKvGrading* m_followed = nullptr;  // compared only: the grading in effect when the playhead was last followed
    CKvClip* m_clip = nullptr;  // borrowed; the timeline editor hands a new one over after every change of it
    CKvRef<CKvKeyframedGrading> m_keyframed;
    CKvRef<CKvGrading> m_offered;  // never null; one neutral Primary, shown for a look without layers
    CKvTimelineEditor* m_timelineEditor = nullptr;
    std::function<void()> m_stackChanged;
    EKvLayerDisplayMode m_displayMode = EKvLayerDisplayMode::All;
    CKvLookLayerList* m_list = nullptr;
    CKvButton* m_addPrimary = nullptr;
    CKvButton* m_addSecondary = nullptr;
    CKvButton* m_addCustom = nullptr;
    CKvButton* m_save = nullptr;
    CKvPopupMenu* m_shaderMenu = nullptr;  // a child; filled each time it opens
    CKvSlider* m_opacity = nullptr;
    CKvGestureStep m_opacityStep;  // the step of the opacity slider's drag
    std::array<CKvButton*, 6> m_maskButtons{};
    CKvButton* m_duplicate = nullptr;
    CKvButton* m_delete = nullptr;
    CKvButton* m_solo = nullptr;
    CKvButton* m_upToCurrent = nullptr;
    CKvShaderParameterPanel* m_params = nullptr;
    CKvLooksBrowser* m_looks = nullptr;
    CKvLabel* m_grayOutLabel = nullptr;
    CKvDropDown* m_grayOutMode = nullptr;
    CKvEditBox* m_grayOutBrightness = nullptr;
    CKvLabel* m_grayOutPercent = nullptr;
    std::int32_t m_rememberedGrayOut = 1;  // the mode that ToggleGrayOut brings back
    bool m_preview = false;
    bool m_neutral = true;  // the shown look's neutrality as the timeline last heard it
};
