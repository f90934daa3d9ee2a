#include "panels/grading/LookPanel.h"

#include <algorithm>
#include <array>
#include <memory>
#include <utility>

#include "core/CommandMessage.h"
#include "core/Dictionary.h"
#include "core/undo/UndoManager.h"
#include "grading/Grading.h"
#include "grading/GradingLayer.h"
#include "grading/KeyframedGrading.h"
#include "grading/ModelListeners.h"
#include "grading/ShaderLibrary.h"
#include "panels/browsers/presets/LooksBrowser.h"
#include "panels/editors/SunkenFrame.h"
#include "panels/editors/ViewerPicture.h"
#include "panels/grading/LookLayerList.h"
#include "panels/grading/ShaderParameterPanel.h"
#include "panels/timeline/TimelineEditor.h"
#include "panels/timeline/TimelineView.h"
#include "playback/PlaybackEngine.h"
#include "raster/RasterImage.h"
#include "timeline/clips/Clip.h"
#include "timeline/clips/ShotClip.h"
#include "ui/core/UIHost.h"
#include "ui/menus/PopupMenu.h"
#include "ui/paint/PaintScope.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/DropDown.h"
#include "ui/widgets/EditBox.h"
#include "ui/widgets/Label.h"
#include "ui/widgets/Slider.h"
#include "ui/widgets/WidgetCommon.h"

namespace {

struct LayerButtonRow {
    const char* name;
    const char* icon;
    const char* tooltip;
    bool toggle;
};

// The stack's buttons under the rows, left to right as laid out; the delete button stands apart at the right.
constexpr std::array<LayerButtonRow, 7> kLayerButtons{{
    {"AddPrimary", "LayerAddPrimary", "$$$/GradingPanel/Layers/Buttons/Primary/Tooltip=Add a new primary look layer",
     false},
    {"AddSecondary", "LayerAddSecondary",
     "$$$/GradingPanel/Layers/Buttons/Secondary/Tooltip=Add a new secondary look layer", false},
    {"AddCustom", "LayerAdd", "$$$/GradingPanel/Layers/Buttons/Add/Tooltip=Add a new custom look layer", false},
    {"Duplicate", "LayerCopy", "$$$/GradingPanel/Layers/Buttons/Duplicate/Tooltip=Duplicate current layer", false},
    {"Solo", "LayerSolo", "$$$/GradingPanel/Layers/Buttons/HideAll/Tooltip=Hide all layers except current", true},
    {"UpToCurrent", "LayerUpToCurrent",
     "$$$/GradingPanel/Layers/Buttons/HideAllAbove/Tooltip=Hide all layers above current", true},
    {"Delete", "Trashcan", "$$$/GradingPanel/Layers/Buttons/Delete/Tooltip=Delete current layer", false},
}};
constexpr std::array<std::int32_t, 7> kLayerButtonLeft{16, 48, 80, 112, 148, 180, 281};
constexpr LayerButtonRow kSaveButton{"SaveLook", "Save", "$$$/GradingPanel/Buttons/SaveLook/Tooltip=Save .Look", false};
constexpr std::int32_t kSaveButtonLeft = 249;

// The vector mask's three modes, then the alpha channel's; the last character of the name is the mode's index.
constexpr std::array<LayerButtonRow, 6> kMaskButtons{{
    {"Mask0", "LayerMaskIgnoreVector",
     "$$$/GradingPanel/Layers/Buttons/IgnoreMask/Tooltip=Apply grading layer to the whole image (ignoring mask)", true},
    {"Mask1", "LayerMaskVector",
     "$$$/GradingPanel/Layers/Buttons/InsideOfMask/Tooltip=Apply grading layer to the inside of a mask", true},
    {"Mask2", "LayerMaskInvVector",
     "$$$/GradingPanel/Layers/Buttons/OutsideOfMask/Tooltip=Apply grading layer to the outside of a mask", true},
    {"Mask3", "LayerMaskIgnoreAlpha",
     "$$$/GradingPanel/Layers/Buttons/IgnoringAlpha/Tooltip=Apply grading layer to the whole image (ignoring Alpha)",
     true},
    {"Mask4", "LayerMaskAlpha",
     "$$$/GradingPanel/Layers/Buttons/AlphaChannel/Tooltip=Apply grading layer based on the Alpha channel", true},
    {"Mask5", "LayerMaskInvAlpha",
     "$$$/GradingPanel/Layers/Buttons/IvertedAlphaChannel/Tooltip=Apply grading layer based on the inverted Alpha "
     "channel",
     true},
}};
constexpr std::array<std::int32_t, 6> kMaskButtonLeft{157, 182, 207, 238, 263, 288};
constexpr std::int32_t kMaskButtonTop = 90;

CKvButton* MakeButton(CKvLookPanel& panel, const LayerButtonRow& row, EButtonStyle style,
                      CKvEventTarget* commandTarget) {
    CKvButtonOptions options;
    options.iconName = CKvString(row.icon);
    options.name = CKvString(row.name);
    options.toggle = row.toggle;
    options.style = style;
    options.commandTarget = commandTarget;
    auto* button = new CKvButton(&panel.GetChildren(), {0, 0, 21, 21}, options);
    button->SetToolTip(Tr(row.tooltip));
    return button;
}

}  // namespace

CKvLookPanel::CKvLookPanel(CKvWindowContainer* parent, const CKvRect& rect)
    : CKvWindow(parent, rect, {.visible = true, .noSurface = false}, CKvString("LookPanel")),
      m_offered(MakeRef<CKvGrading>()) {
    SetBackground(0xFF1C1C1Cu);
    (void)m_offered->AddLayer(MakePrimaryLayer());
    std::array<CKvButton*, kLayerButtons.size()> buttons{};
    for (std::size_t i = 0; i < kLayerButtons.size(); ++i)
        buttons[i] = MakeButton(*this, kLayerButtons[i], EButtonStyle::TintedIcon, this);
    m_addPrimary = buttons[0];
    m_addSecondary = buttons[1];
    m_addCustom = buttons[2];
    m_duplicate = buttons[3];
    m_solo = buttons[4];
    m_upToCurrent = buttons[5];
    m_delete = buttons[6];
    m_save = MakeButton(*this, kSaveButton, EButtonStyle::TintedIcon, this);
    m_save->SetVisible(false);
    // The mask buttons tell the panel as their parent: their names say which mode they stand for.
    for (std::size_t i = 0; i < kMaskButtons.size(); ++i)
        m_maskButtons[i] = MakeButton(*this, kMaskButtons[i], EButtonStyle::Normal, nullptr);
    CKvSliderOptions opacity;
    opacity.value = 1.0;
    opacity.defaultValue = 1.0;
    opacity.keyStep = 0.1;
    opacity.name = CKvString("Opacity");
    opacity.commandTarget = this;
    m_opacity = new CKvSlider(&GetChildren(), {0, 0, 200, 51}, opacity);
    m_opacity->SetEditLimits(true, true);
    m_opacity->SetLabel(Tr("$$$/GradingPanel/Sliders/Opacity=Opacity"), true);
    m_shaderMenu = new CKvPopupMenu(&GetChildren(), false, this);
    m_list = new CKvLookLayerList(&GetChildren(), {}, *this);
    m_params = new CKvShaderParameterPanel(&GetChildren(), {}, *this);
    // The program's preset host (previews, thumbnails, export) is given with the timeline editor.
    m_looks = new CKvLooksBrowser(&GetChildren(), {0, 0, 1, 1}, nullptr);
    m_looks->SetVisible(true);
    m_grayOutLabel = new CKvLabel(&GetChildren(), {}, 1, 2, false, Tr("$$$/GradingPanel/Labels/GrayOut=Gray-out"));
    m_grayOutMode = new CKvDropDown(&GetChildren(), {0, 0, 120, 21}, false, false, CKvString("GrayOutMode"), 1, this);
    for (const char* literal :
         {"$$$/GradingPanel/Editboxes/GreyOut/None=None", "$$$/GradingPanel/Editboxes/GreyOut/ColorGrey=Color/Gray",
          "$$$/GradingPanel/Editboxes/GreyOut/ColorBlack=Color/Black",
          "$$$/GradingPanel/Editboxes/GreyOut/WhiteBlack=White/Black"})
        (void)m_grayOutMode->AddItem(Tr(literal));
    m_grayOutMode->SetCurrentIndex(0, false);
    CKvEditBoxOptions brightness;
    brightness.visible = false;
    brightness.text = CKvString("30");
    brightness.type = EEditValueType::Unsigned;
    brightness.name = CKvString("GrayOutBrightness");
    brightness.listener = this;
    m_grayOutBrightness = new CKvEditBox(&GetChildren(), {0, 0, 40, 21}, brightness);
    m_grayOutBrightness->SetMaximum(CKvString("100"));
    m_grayOutPercent =
        new CKvLabel(&GetChildren(), {}, 0, 2, false, Tr("$$$/GradingPanel/Labels/GrayPercentage=% gray"));
    (void)GradingListeners().Add(this);
    if (CKvDisplayBlitter* display = FindDisplay()) {
        m_displayHook = std::make_unique<CKvEditorDisplayHook>(*display, [this] {
            if (m_timelineEditor != nullptr && m_timelineEditor->GetPlaybackEngine() != nullptr)
                FollowPlayhead(m_timelineEditor->GetPlaybackEngine()->GetCurrentFrame());
        });
    }
    Layout();
    UpdateControls();
}

CKvLookPanel::~CKvLookPanel() {
    (void)GradingListeners().Remove(this);
    // The parameter panel's page bar is a child of this panel too: the parameter panel goes first, with it.
    delete std::exchange(m_params, nullptr);
}

void CKvLookPanel::ReleaseGrading(CKvGrading* left, const CKvGrading* shown) {
    // Solo, up-to-current and the bypass are ways of looking at the look being edited: a look that is no longer
    // shown renders, plays and exports with all its layers.
    if (left == nullptr || left == shown) return;
    bool changed = false;
    for (std::uint32_t i = 0; i < left->GetLayerCount(); ++i) {
        if (left->FindLayer(i)->GetData().enabled) continue;
        left->SetLayerEnabled(i, true);
        changed = true;
    }
    if (changed) NotifyGradingListeners(left);
}

void CKvLookPanel::ReleaseRestored(IKvSharedDataHolder* object) {
    // A step keeps a look as it was, with the ways of looking at it that the colourist had on. Put back into a
    // look the panel does not show (the colourist has moved to another clip), they would gray it or leave layers
    // out of a picture that nobody is looking at that way.
    const CKvGrading* shown = GetGrading();
    const auto release = [&](CKvGrading* restored) {
        if (restored == nullptr || restored == shown) return;
        restored->ApplyGrayOut();
        ReleaseGrading(restored, shown);
    };
    release(dynamic_cast<CKvGrading*>(object));
    if (const auto* keyframed = dynamic_cast<const CKvKeyframedGrading*>(object)) {
        const CKvGradingKeyframes& keys = keyframed->GetKeyframes();
        for (std::uint32_t k = 0; k < keys.GetCount(); ++k) release(keys.GetAt(k));
    }
}

void CKvLookPanel::SetGrading(CKvClip* clip, CKvKeyframedGrading* grading) {
    const CKvRef<CKvKeyframedGrading> previous = m_keyframed;
    m_clip = grading != nullptr ? clip : nullptr;
    m_keyframed = CKvRef<CKvKeyframedGrading>::Retain(grading);
    if (previous) ReleaseGrading(previous->GetCurrentGrading(), GetGrading());
    // A grading arrives without gray-out: only the layer being shown may carry it, and only while it shows.
    if (CKvGrading* shown = GetGrading()) shown->ApplyGrayOut();
    m_followed = GetGrading();
    m_neutral = GetGrading() == nullptr || GetGrading()->IsNeutral(false);
    Refresh(true);
}

CKvGrading* CKvLookPanel::GetGrading() const {
    return m_keyframed ? m_keyframed->GetCurrentGrading() : nullptr;
}

CKvGrading* CKvLookPanel::GetShownGrading() const {
    CKvGrading* grading = GetGrading();
    return grading != nullptr && grading->GetLayerCount() == 0 ? m_offered.Get() : grading;
}

std::unique_ptr<CKvGradingLayer> CKvLookPanel::MakePrimaryLayer() {
    auto layer = std::make_unique<CKvGradingLayer>();
    layer->SetShaderId(CKvString("Primary"));
    return layer;
}

CKvGrading* CKvLookPanel::AdoptOfferedPrimary() {
    CKvGrading* grading = GetGrading();
    if (grading == nullptr || grading->GetLayerCount() > 0) return grading;
    // The layer the colourist sees moves into the look as it is, with the values its controls were built on; the
    // controls bound to it go on writing into it there. A fresh Primary waits for the next look without layers.
    grading->SetSelectedLayer(grading->AddLayer(m_offered->RemoveLayer(0)));
    (void)m_offered->AddLayer(MakePrimaryLayer());
    if (IsOffered(m_params->GetGrading())) m_params->MoveToGrading(*grading);
    NotifyGradingListeners(grading);
    if (HasUIHost()) GetUIHost().ReportGradingEdit(grading);
    return grading;
}

std::int32_t CKvLookPanel::GetCurrentLayer() const {
    const CKvGrading* grading = GetShownGrading();
    if (grading == nullptr || grading->GetLayerCount() == 0) return -1;
    const auto last = static_cast<std::int32_t>(grading->GetLayerCount()) - 1;
    return std::clamp(grading->GetSelectedLayer(), 0, last);
}

void CKvLookPanel::Activate() {
    const std::int32_t current = GetCurrentLayer();
    if (current >= 0) SelectLayer(current);
    m_params->Sync(false);
    m_params->ApplyGrayOut();
    UpdateGrayOutControls();
}

void CKvLookPanel::SetTimelineEditor(CKvTimelineEditor* editor) {
    m_timelineEditor = editor;
    m_save->SetVisible(editor != nullptr);
    UpdateControls();
}

void CKvLookPanel::SetPreviewMode(bool on) {
    if (m_preview == on) return;
    m_preview = on;
    Invalidate();
}

void CKvLookPanel::FollowPlayhead(std::int32_t timelineFrame) {
    if (!IsShown() || m_clip == nullptr || !m_keyframed) return;
    CKvGrading* before = GetGrading();
    m_keyframed->SetFrame(static_cast<double>(timelineFrame) - m_clip->GetPosition());
    const CKvGrading* inEffect = GetGrading();
    ReleaseGrading(before, inEffect);
    if (inEffect == m_followed) return;
    m_followed = inEffect;
    Refresh(false);
}

void CKvLookPanel::Refresh(bool force) {
    // The rows read the model as they paint; the parameter panel binds again when the grading changed outside.
    UpdateControls();
    m_params->Sync(force);
    UpdateGrayOutControls();
    m_list->Invalidate();
    Invalidate();
    UpdateNeutralState();
}

void CKvLookPanel::OnGradingChanged(const CKvGrading* grading) {
    if (grading != nullptr && grading != GetGrading() && !IsOffered(grading)) return;
    m_list->Invalidate();
    m_params->Sync(false);
    UpdateGrayOutControls();
}

void CKvLookPanel::OnLayerChanged() {
    m_list->Invalidate();
    UpdateNeutralState();
    if (m_stackChanged) m_stackChanged();
}

void CKvLookPanel::UpdateNeutralState() {
    const CKvGrading* grading = GetGrading();
    if (grading == nullptr || m_clip == nullptr) return;
    // The clip's bar in the timeline carries the grading badge while its look is not neutral.
    const bool neutral = grading->IsNeutral(false);
    bool changed = neutral != m_neutral;
    m_neutral = neutral;
    if (auto* shot = dynamic_cast<CKvShotClip*>(m_clip)) changed = shot->ToggleAlphaOutput() || changed;
    if (!changed) return;
    m_clip->NotifyTrack();
    if (m_timelineEditor == nullptr) return;
    m_timelineEditor->RefreshSelectedClip();
    if (CKvTimelineView* view = m_timelineEditor->GetCurrentTimelineView()) view->Invalidate();
}

bool CKvLookPanel::AcceptsKeys() const {
    return IsVisible() && IsShown();
}

void CKvLookPanel::RecordOnGrading(CKvGrading& grading, const char* literal, const CKvString& argument) {
    CKvString text = Tr(literal);
    if (!argument.IsEmpty()) (void)text.Replace(CKvString("%s"), argument);
    const std::array<IKvSharedDataHolder*, 1> objects{&grading};
    CKvUndoManager::Instance().RecordStep(objects, text);
}

CKvGrading* CKvLookPanel::BeginEdit(const char* literal, const CKvString& argument) {
    CKvGrading* grading = GetGrading();
    if (grading == nullptr) return nullptr;
    RecordOnGrading(*grading, literal, argument);
    return AdoptOfferedPrimary();
}

void CKvLookPanel::CommitStackChange(CKvGrading& grading, bool neutralState) {
    NotifyGradingListeners(&grading);
    Refresh(true);
    if (HasUIHost()) GetUIHost().ReportGradingEdit(&grading);
    if (neutralState && m_stackChanged) m_stackChanged();
}

void CKvLookPanel::AddLookLayer(const CKvString& shaderId) {
    if (shaderId.IsEmpty() || GetGrading() == nullptr) return;
    // On a look without layers the new layer goes above the Primary the panel showed, as the rows promised.
    CKvGrading* grading = BeginEdit("$$$/GradingPanel/UndoEntries/AddLookLayer=Add %s look layer", shaderId);
    auto layer = std::make_unique<CKvGradingLayer>();
    layer->SetShaderId(shaderId);
    const std::int32_t index = grading->AddLayer(std::move(layer));
    grading->SetSelectedLayer(index);
    CommitStackChange(*grading, true);
}

void CKvLookPanel::DeleteLookLayer() {
    CKvGrading* grading = GetShownGrading();
    if (!AcceptsKeys() || grading == nullptr || grading->GetLayerCount() < 2) return;
    const std::int32_t current = GetCurrentLayer();
    RecordOnGrading(*grading, "$$$/GradingPanel/UndoEntries/DeleteLookLayer=Delete look layer");
    (void)grading->RemoveLayer(static_cast<std::uint32_t>(current));
    grading->SetSelectedLayer(std::min(current, static_cast<std::int32_t>(grading->GetLayerCount()) - 1));
    CommitStackChange(*grading, true);
}

void CKvLookPanel::DuplicateLookLayer() {
    const std::int32_t current = GetCurrentLayer();
    if (GetGrading() == nullptr || current < 0) return;
    CKvGrading* grading = BeginEdit("$$$/GradingPanel/UndoEntries/DuplicateLookLayer=Duplicate look layer");
    // The copy shares the source's data until either is changed.
    auto copy = std::make_unique<CKvGradingLayer>(*grading->FindLayer(static_cast<std::uint32_t>(current)));
    (void)grading->InsertLayer(static_cast<std::uint32_t>(current), std::move(copy));
    grading->SetSelectedLayer(current + 1);
    CommitStackChange(*grading, true);
}

void CKvLookPanel::MoveLayer(std::int32_t from, std::int32_t to) {
    const CKvGrading* shown = GetShownGrading();
    if (shown == nullptr) return;
    const auto count = static_cast<std::int32_t>(shown->GetLayerCount());
    if (from < 0 || from >= count || to < 0 || to >= count) return;
    // A row dropped where it was is a step that changes nothing; the offered Primary, a single row, stays offered.
    CKvGrading* grading = GetGrading();
    RecordOnGrading(*grading, "$$$/GradingPanel/UndoEntries/ChangeLayerOrder=Change look layer order.");
    if (from == to) return;
    (void)grading->MakeLayersUnique();
    std::unique_ptr<CKvGradingLayer> layer = grading->RemoveLayer(static_cast<std::uint32_t>(from));
    (void)grading->InsertLayer(static_cast<std::uint32_t>(to), std::move(layer));
    grading->SetSelectedLayer(to);
    CommitStackChange(*grading, false);
}

void CKvLookPanel::ToggleLayerVisible(std::int32_t index) {
    const CKvGrading* shown = GetShownGrading();
    if (shown == nullptr || index < 0 || index >= static_cast<std::int32_t>(shown->GetLayerCount())) return;
    CKvGrading* grading = BeginEdit("$$$/GradingPanel/UndoEntries/LayerVisibilityChange=Layer visibility change");
    const bool visible = grading->FindLayer(static_cast<std::uint32_t>(index))->GetData().visible;
    grading->SetLayerVisible(static_cast<std::uint32_t>(index), !visible);
    CommitStackChange(*grading, true);
}

void CKvLookPanel::ResetCurrentLayer() {
    CKvGrading* grading = GetGrading();
    const std::int32_t current = GetCurrentLayer();
    if (grading == nullptr || current < 0) return;
    RecordOnGrading(*grading, "$$$/GradingPanel/UndoEntries/ResetLayer=Reset look layer to defaults");
    // The offered Primary has its defaults: the step changes nothing, and the look stays without layers.
    if (grading->GetLayerCount() == 0) return;
    // A layer without parameters has its template's defaults; it keeps its shader and its place.
    const auto index = static_cast<std::uint32_t>(current);
    auto fresh = std::make_unique<CKvGradingLayer>();
    fresh->SetShaderId(grading->FindLayer(index)->GetShaderId());
    (void)grading->MakeLayersUnique();
    (void)grading->RemoveLayer(index);
    (void)grading->InsertLayer(index, std::move(fresh));
    grading->SetSelectedLayer(current);
    CommitStackChange(*grading, true);
}

void CKvLookPanel::SelectLayer(std::int32_t index) {
    CKvGrading* grading = GetShownGrading();
    if (grading == nullptr || index < 0 || index >= static_cast<std::int32_t>(grading->GetLayerCount())) return;
    (void)grading->MakeLayersUnique();
    grading->SetSelectedLayer(index);
    UpdateControls();
    m_params->Sync(false);
    UpdateGrayOutControls();
    m_list->Invalidate();
}

void CKvLookPanel::SelectNextLayer() {
    const CKvGrading* grading = GetShownGrading();
    if (!AcceptsKeys() || grading == nullptr || grading->GetLayerCount() < 2) return;
    const std::int32_t current = GetCurrentLayer();
    const std::int32_t target = std::min(current + 1, static_cast<std::int32_t>(grading->GetLayerCount()) - 1);
    if (target != current) SelectLayer(target);
}

void CKvLookPanel::SelectPreviousLayer() {
    const CKvGrading* grading = GetShownGrading();
    if (!AcceptsKeys() || grading == nullptr || grading->GetLayerCount() < 2) return;
    const std::int32_t current = GetCurrentLayer();
    const std::int32_t target = std::max(current - 1, 0);
    if (target != current) SelectLayer(target);
}

void CKvLookPanel::SelectLayerByShader(const CKvString& name) {
    const CKvGrading* grading = GetShownGrading();
    if (grading == nullptr || grading->GetLayerCount() == 0) return;
    const auto count = static_cast<std::int32_t>(grading->GetLayerCount());
    const std::int32_t current = GetCurrentLayer();
    const auto matches = [&](std::int32_t index) {
        return grading->FindLayer(static_cast<std::uint32_t>(index))->GetShaderId().EqualsNoCase(name.GetText());
    };
    // The next after the current layer, whatever the current one is; round to the first after the last.
    const std::int32_t start = std::max(current + 1, 0);
    for (std::int32_t step = 0; step < count; ++step) {
        const std::int32_t index = (start + step) % count;
        if (matches(index)) {
            SelectLayer(index);
            return;
        }
    }
}

void CKvLookPanel::SetLayerDisplayMode(EKvLayerDisplayMode mode) {
    m_displayMode = mode;
    UpdateControls();
}

void CKvLookPanel::UpdateControls() {
    CKvGrading* grading = GetShownGrading();
    m_solo->SetChecked(m_displayMode == EKvLayerDisplayMode::Solo, false);
    m_upToCurrent->SetChecked(m_displayMode == EKvLayerDisplayMode::UpToCurrent, false);
    m_delete->SetEnabled(grading != nullptr && grading->GetLayerCount() >= 2);
    if (grading == nullptr) return;
    const std::int32_t current = GetCurrentLayer();
    m_addCustom->SetEnabled(true);
    m_duplicate->SetEnabled(true);
    bool named = false;
    for (std::uint32_t i = 0; i < grading->GetLayerCount(); ++i)
        named = named || !grading->FindLayer(i)->GetShaderId().IsEmpty();
    m_save->SetEnabled(named);
    if (const CKvGradingLayer* shown =
            current >= 0 ? grading->FindLayer(static_cast<std::uint32_t>(current)) : nullptr) {
        const CKvGradingLayerData& data = shown->GetData();
        m_opacity->SetValue(data.opacity, false, false);
        for (std::size_t i = 0; i < m_maskButtons.size(); ++i) {
            const std::int32_t mode = i < 3 ? data.vectorMask : data.mask;
            m_maskButtons[i]->SetChecked(mode == static_cast<std::int32_t>(i % 3), false);
        }
    }
    bool changed = false;
    for (std::uint32_t i = 0; i < grading->GetLayerCount(); ++i) {
        const auto index = static_cast<std::int32_t>(i);
        bool enabled = true;
        if (m_displayMode == EKvLayerDisplayMode::Solo) enabled = index == current;
        if (m_displayMode == EKvLayerDisplayMode::UpToCurrent) enabled = index <= current;
        // The bypass leaves the current layer out of the picture; its values stay as they are.
        if (!m_params->IsGradingEnabled() && index == current) enabled = false;
        // Only a real change touches the layer: the enabled flags are display state, not an edit.
        if (grading->FindLayer(i)->GetData().enabled == enabled) continue;
        grading->SetLayerEnabled(i, enabled);
        changed = true;
    }
    // The looks of the other keyframes are not shown: they render with all their layers, whatever a keyframe that
    // copied the shown look, or an undo, put into them.
    if (m_keyframed) {
        const CKvGradingKeyframes& keys = m_keyframed->GetKeyframes();
        for (std::uint32_t k = 0; k < keys.GetCount(); ++k) ReleaseGrading(keys.GetAt(k), grading);
    }
    // The picture follows the solo and up-to-current modes as they change.
    if (changed) NotifyGradingListeners(grading);
    m_list->UpdateScrollRange();
    m_list->Invalidate();
}

bool CKvLookPanel::OnEvent(CKvEvent& event) {
    if (const auto* list = dynamic_cast<const CKvDropDownEvent*>(&event); list && list->source == m_grayOutMode) {
        if (list->kind == EDropDownEventKind::SelectionChanged) SetGrayOutMode(list->index);
        return true;
    }
    if (const auto* value = dynamic_cast<const CKvValueChangedEvent*>(&event);
        value && value->source == m_grayOutBrightness) {
        if (value->kind == 1) {
            std::uint32_t percent = 30;
            if (!value->value.GetString().ToUInt(percent)) percent = 30;
            m_params->SetGrayOutBrightness(static_cast<std::int32_t>(percent));
        }
        return true;
    }
    if (const auto* slider = dynamic_cast<const CKvSliderEvent*>(&event); slider && slider->source == m_opacity) {
        // One drag is one step; the picture follows every value of it.
        // A value that comes after the history moved (an undo took the drag's step back) records anew.
        if (GetGrading() != nullptr && GetCurrentLayer() >= 0) {
            const bool change = slider->kind == ESliderEventKind::Change;
            // So does one that lands on another look (the playhead moved on to another clip or keyframe).
            if (slider->kind == ESliderEventKind::Begin || (change && !m_opacityStep.Joins(GetGrading()))) {
                m_opacityStep.Note(BeginEdit("$$$/GradingPanel/UndoEntries/LayerOpacityChange=Layer opacity change"));
            }
            if (change) SetLayerOpacity(slider->value);
        }
        return true;
    }
    if (const auto* menu = dynamic_cast<const CKvMenuSelectEvent*>(&event); menu && menu->menu == m_shaderMenu) {
        if (menu->kind == EMenuSelectKind::ItemChosen && !menu->label.IsEmpty()) AddLookLayer(menu->label);
        return true;
    }
    const auto* button = dynamic_cast<const CKvButtonEvent*>(&event);
    if (button == nullptr || button->kind != EButtonEventKind::Click) return CKvWindow::OnEvent(event);
    OnButtonClick(button->source);
    return true;
}

void CKvLookPanel::OnButtonClick(const CKvButton* source) {
    if (source == nullptr) return;
    if (source == m_addPrimary) AddLookLayer(CKvString("Primary"));
    if (source == m_addSecondary) AddLookLayer(CKvString("Secondary"));
    if (source == m_addCustom) OpenShaderMenu();
    if (source == m_duplicate) DuplicateLookLayer();
    // The clip's look goes to the looks browser as a preset, as Ctrl+P keeps it.
    if (source == m_save && HasUIHost())
        GetUIHost().PostCommand(std::make_unique<CKvCommandMessage>(CKvString("Timeline.SavePreset")), 0);
    if (source == m_delete) DeleteLookLayer();
    if (source == m_solo) m_displayMode = m_solo->IsChecked() ? EKvLayerDisplayMode::Solo : EKvLayerDisplayMode::All;
    if (source == m_upToCurrent)
        m_displayMode = m_upToCurrent->IsChecked() ? EKvLayerDisplayMode::UpToCurrent : EKvLayerDisplayMode::All;
    // "Mask0" to "Mask2" set the vector mask's mode, "Mask3" to "Mask5" the alpha channel's.
    const CKvString& name = source->GetName();
    if (name.GetLength() == 5 && name.StartsWith(CKvString("Mask"), false)) {
        const char last = name.GetText()[4];
        if (last >= '0' && last <= '2') SetVectorMask(last - '0');
        if (last >= '3' && last <= '5') SetAlphaMask(last - '3');
    }
    UpdateControls();
}

void CKvLookPanel::OpenShaderMenu() {
    m_shaderMenu->Clear();
    // Legacy templates are kept for the looks that use them; new layers never take one.
    for (const CKvRef<CKvShaderTemplateEntry>& entry : CKvShaderLibrary::Instance().ListTemplates(false))
        (void)m_shaderMenu->InsertItem(entry->GetName(), nullptr, CKvPopupMenu::kAppend, false);
    const CKvRect& at = m_addCustom->GetRect();
    m_shaderMenu->PopupAt({at.right, at.bottom});
}

void CKvLookPanel::FinishLayerChange(CKvGrading& grading) {
    const std::int32_t current = GetCurrentLayer();
    NotifyLayerListeners(current >= 0 ? grading.FindLayer(static_cast<std::uint32_t>(current)) : nullptr);
    m_list->Invalidate();
    if (HasUIHost()) GetUIHost().RequestPictureRender();
}

void CKvLookPanel::SetVectorMask(std::int32_t mode) {
    SetMaskMode(false, mode);
}

void CKvLookPanel::SetAlphaMask(std::int32_t mode) {
    SetMaskMode(true, mode);
}

void CKvLookPanel::SetMaskMode(bool alpha, std::int32_t mode) {
    const CKvGrading* shown = GetShownGrading();
    const std::int32_t current = GetCurrentLayer();
    if (shown == nullptr || current < 0 || mode < 0 || mode > 2) return;
    const CKvGradingLayerData& data = shown->FindLayer(static_cast<std::uint32_t>(current))->GetData();
    if ((alpha ? data.mask : data.vectorMask) == mode) return;
    CKvGrading* grading = BeginEdit(alpha ? "$$$/GradingPanel/UndoEntries/SetAlphaMask=Set alpha mask"
                                          : "$$$/GradingPanel/UndoEntries/SetVectorMask=Set vector mask");
    CKvGradingLayer* layer = grading->GetLayer(static_cast<std::uint32_t>(current));
    if (alpha)
        layer->SetMaskIndex(mode);
    else
        layer->SetVectorMask(mode);
    FinishLayerChange(*grading);
}

void CKvLookPanel::SetLayerOpacity(double opacity) {
    CKvGrading* grading = GetShownGrading();
    const std::int32_t current = GetCurrentLayer();
    if (grading == nullptr || current < 0) return;
    // A value that comes without the drag's start is a step of its own, which the offered Primary needs to become
    // the look's.
    if (IsOffered(grading)) grading = BeginEdit("$$$/GradingPanel/UndoEntries/LayerOpacityChange=Layer opacity change");
    grading->GetLayer(static_cast<std::uint32_t>(current))
        ->SetOpacity(static_cast<float>(std::clamp(opacity, 0.0, 1.0)));
    FinishLayerChange(*grading);
    Invalidate();
}

void CKvLookPanel::ConstrainGeometry(const CKvRect& oldRect, CKvRect& newRect) {
    CKvWindow::ConstrainGeometry(oldRect, newRect);
    if (newRect.Width() < kMinimumWidth) {
        if (newRect.right == oldRect.right)
            newRect.left = newRect.right - kMinimumWidth;
        else
            newRect.right = newRect.left + kMinimumWidth;
    }
    if (newRect.Height() < kMinimumHeight) {
        if (newRect.bottom == oldRect.bottom)
            newRect.top = newRect.bottom - kMinimumHeight;
        else
            newRect.bottom = newRect.top + kMinimumHeight;
    }
}

void CKvLookPanel::OnSizeChanged(std::int32_t newHeight) {
    CKvWindow::OnSizeChanged(newHeight);
    Layout();
}

void CKvLookPanel::Layout() {
    const std::int32_t w = Width();
    const std::int32_t h = Height();
    // The left column: the current layer's opacity and mask use, the rows, and the stack's buttons under them.
    m_opacity->SetGeometry({64, 30, 264, 81}, true);
    for (std::size_t i = 0; i < m_maskButtons.size(); ++i)
        m_maskButtons[i]->SetGeometry(
            {kMaskButtonLeft[i], kMaskButtonTop, kMaskButtonLeft[i] + 25, kMaskButtonTop + 21}, true);
    m_list->SetGeometry({17, 119, 312, std::max(119, h - 39)}, true);
    const std::array<CKvButton*, kLayerButtons.size()> buttons{m_addPrimary, m_addSecondary, m_addCustom, m_duplicate,
                                                               m_solo,       m_upToCurrent,  m_delete};
    for (std::size_t i = 0; i < buttons.size(); ++i)
        buttons[i]->SetGeometry({kLayerButtonLeft[i], h - 34, kLayerButtonLeft[i] + 32, h - 13}, true);
    m_save->SetGeometry({kSaveButtonLeft, h - 34, kSaveButtonLeft + 32, h - 13}, true);
    constexpr std::int32_t rowTop = 8;
    m_grayOutPercent->Move({w - 45, rowTop + 10}, 0, 2);
    m_grayOutBrightness->SetGeometry({w - 89, rowTop, w - 49, rowTop + 21}, true);
    m_grayOutMode->SetGeometry({w - 209, rowTop, w - 89, rowTop + 21}, true);
    m_grayOutLabel->Move({w - 217, rowTop + 10}, 1, 2);
    PlaceParameters();
    m_looks->SetGeometry(LooksBrowserArea(w, h), true);
}

void CKvLookPanel::PlaceParameters() {
    if (m_params == nullptr) return;  // the parameter panel builds nothing before it is in place
    // The current layer's controls beside the column, under the top row, above the looks.
    m_params->SetGeometry(ParameterArea(Width(), Height()), true);
    m_params->PlacePagesTabBar();
}

bool CKvLookPanel::PagesFitTopRow(std::int32_t w) const {
    const std::int32_t width = m_params->GetPagesTabBarWidth();
    if (width == 0) return true;
    constexpr std::int32_t gap = 8;
    const std::int32_t centre = (kParameterLeft + std::max(kParameterLeft, w - 9)) / 2;
    const std::int32_t left = centre - width / 2;
    const std::int32_t end = m_grayOutLabel->IsVisible() ? w - 217 - m_grayOutLabel->Width() - gap : w - 9;
    return left >= kModeButtonsRight + gap && left + width <= end;
}

CKvRect CKvLookPanel::ParameterArea(std::int32_t w, std::int32_t h) const {
    std::int32_t top = PagesFitTopRow(w) ? kParameterTop : kParameterTopUnderPages;
    std::int32_t bottom = h - kLooksBrowserHeight - 15;
    // Half of a 720-row window leaves the controls a few rows short of a row of colour wheels with their names
    // under them: the gaps to the top row and to the looks browser give them those rows.
    if (bottom - top < kWheelRowHeight && bottom - top + 7 >= kWheelRowHeight) {
        top -= 4;
        bottom += 3;
    }
    return {kParameterLeft, top, std::max(kParameterLeft, w - 9), std::max(top, bottom)};
}

std::int32_t CKvLookPanel::GetWantedHeight() {
    if (GetGrading() == nullptr || m_params->GetControlCount() == 0) return 0;
    const CKvRect area = ParameterArea(Width(), Height());
    const std::int32_t content = m_params->GetContentSize({0, 0, area.Width(), area.Height()}).height;
    // The controls' area ends where ParameterArea ends it, above the looks browser.
    return content > 0 ? area.top + content + kLooksBrowserHeight + 15 : 0;
}

CKvRect CKvLookPanel::LooksBrowserArea(std::int32_t w, std::int32_t h) {
    return {kParameterLeft - 1, std::max(0, h - kLooksBrowserHeight - 7), std::max(kParameterLeft, w - 7),
            std::max(1, h - 7)};
}

void CKvLookPanel::Paint(CKvPaintScope& scope, const CKvRect& paintRect) {
    (void)paintRect;
    scope.Clear(GetBackground());
    if (GetGrading() == nullptr) return;
    const std::int32_t h = Height();
    DrawSunkenFrame(scope, {8, 8, kColumnRight, h - 8});
    // The current layer's controls sit in a well of their own, as the column does.
    const CKvRect area = ParameterArea(Width(), h);
    DrawSunkenFrame(scope, {area.left - 1, area.top - 2, area.right + 1, area.bottom + 1});
    // The column's title band.
    const CKvRect band{9, 9, kColumnRight - 1, 29};
    // The bundle's button frame, its 19-pixel piece stretched over the band.
    if (CKvRasterImage* header = WidgetImage("Button"))
        scope.DrawImageFrame(*header, {34, 0, 51, 19}, {42, 9}, band, {}, true);
    const CKvString title = Tr("$$$/GradingPanel/Labels/Layers=Layers");
    scope.DrawTextClipped(title.GetText(), {(band.left + band.right) / 2, (band.top + band.bottom) / 2}, band,
                          WidgetText::Font(), WidgetText::kSize, WidgetText::kColour, 2, 2, nullptr);
    if (m_preview) {
        const CKvString preview = Tr("$$$/GradingPanel/Labels/Preview=PREVIEW");
        scope.DrawTextClipped(preview.GetText(), {kParameterLeft + 120, 18}, {kParameterLeft, 8, Width(), 29},
                              WidgetText::Font(), WidgetText::kSize, 0xFF0000FFu, 0, 2, nullptr);
    }
    const CKvString masks = Tr("$$$/GradingPanel/Labels/MaskAndAlpha=Mask & Alpha:");
    scope.DrawTextClipped(masks.GetText(), {21, kMaskButtonTop + 10},
                          {16, kMaskButtonTop, kMaskButtonLeft[0], kMaskButtonTop + 21}, WidgetText::Font(),
                          WidgetText::kSize, WidgetText::kColour, 0, 2, nullptr);
}
