#include "panels/grading/LookPanel.h"

#include <algorithm>
#include <array>
#include <memory>
#include <utility>

#include "core/Dictionary.h"
#include "core/undo/UndoManager.h"
#include "grading/Grading.h"
#include "grading/GradingLayer.h"
#include "grading/KeyframedGrading.h"
#include "panels/grading/LookLayerList.h"
#include "panels/grading/ShaderParameterPanel.h"
#include "ui/paint/PaintScope.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/DropDown.h"
#include "ui/widgets/EditBox.h"
#include "ui/widgets/Label.h"

namespace {

CKvButton* MakeButton(CKvLookPanel& panel, const char* name, const char* literal, bool toggle) {
    CKvButtonOptions options;
    options.text = Tr(literal);
    options.name = CKvString(name);
    options.toggle = toggle;
    options.commandTarget = &panel;
    return new CKvButton(&panel.GetChildren(), {}, options);
}

}  // namespace

CKvLookPanel::CKvLookPanel(CKvWindowContainer* parent, const CKvRect& rect)
    : CKvWindow(parent, rect, {.visible = true, .noSurface = false}, CKvString("LookPanel")) {
    SetBackground(0xFF1C1C1Cu);
    m_addPrimary = MakeButton(*this, "AddPrimary", "$$$/GradingPanel/Look/AddPrimary=+ Primary", false);
    m_addSecondary = MakeButton(*this, "AddSecondary", "$$$/GradingPanel/Look/AddSecondary=+ Secondary", false);
    m_duplicate = MakeButton(*this, "Duplicate", "$$$/GradingPanel/Look/Duplicate=Duplicate", false);
    m_delete = MakeButton(*this, "Delete", "$$$/GradingPanel/Look/Delete=Delete", false);
    m_solo = MakeButton(*this, "Solo", "$$$/GradingPanel/Look/Solo=Solo", true);
    m_upToCurrent = MakeButton(*this, "UpToCurrent", "$$$/GradingPanel/Look/UpToCurrent=Up to current", true);
    m_list = new CKvLookLayerList(&GetChildren(), {}, *this);
    m_params = new CKvShaderParameterPanel(&GetChildren(), {}, *this);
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
    Layout();
    UpdateControls();
}

CKvLookPanel::~CKvLookPanel() {
    (void)GradingListeners().Remove(this);
    // The parameter panel's page bar is a child of this panel too: the parameter panel goes first, with it.
    delete std::exchange(m_params, nullptr);
}

void CKvLookPanel::SetGrading(CKvClip* clip, CKvKeyframedGrading* grading) {
    m_clip = grading != nullptr ? clip : nullptr;
    m_keyframed = CKvRef<CKvKeyframedGrading>::Retain(grading);
    // A grading arrives without gray-out: only the layer being shown may carry it, and only while it shows.
    if (CKvGrading* shown = GetGrading()) shown->ApplyGrayOut();
    Refresh(true);
}

CKvGrading* CKvLookPanel::GetGrading() const {
    return m_keyframed ? m_keyframed->GetCurrentGrading() : nullptr;
}

std::int32_t CKvLookPanel::GetCurrentLayer() const {
    const CKvGrading* grading = GetGrading();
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

void CKvLookPanel::Refresh(bool force) {
    // The rows read the model as they paint; the parameter panel binds again when the grading changed outside.
    UpdateControls();
    m_params->Sync(force);
    UpdateGrayOutControls();
    m_list->Invalidate();
    Invalidate();
}

void CKvLookPanel::OnGradingChanged(const CKvGrading* grading) {
    if (grading != nullptr && grading != GetGrading()) return;
    m_list->Invalidate();
    m_params->Sync(false);
    UpdateGrayOutControls();
}

void CKvLookPanel::OnLayerChanged() {
    m_list->Invalidate();
    if (m_stackChanged) m_stackChanged();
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

void CKvLookPanel::CommitStackChange(CKvGrading& grading, bool neutralState) {
    NotifyGradingListeners(&grading);
    Refresh(true);
    if (neutralState && m_stackChanged) m_stackChanged();
}

void CKvLookPanel::AddLookLayer(const CKvString& shaderId) {
    CKvGrading* grading = GetGrading();
    if (shaderId.IsEmpty() || grading == nullptr) return;
    RecordOnGrading(*grading, "$$$/GradingPanel/UndoEntries/AddLookLayer=Add %s look layer", shaderId);
    auto layer = std::make_unique<CKvGradingLayer>();
    layer->SetShaderId(shaderId);
    const std::int32_t index = grading->AddLayer(std::move(layer));
    grading->SetSelectedLayer(index);
    CommitStackChange(*grading, true);
}

void CKvLookPanel::DeleteLookLayer() {
    CKvGrading* grading = GetGrading();
    if (!AcceptsKeys() || grading == nullptr || grading->GetLayerCount() < 2) return;
    const std::int32_t current = GetCurrentLayer();
    RecordOnGrading(*grading, "$$$/GradingPanel/UndoEntries/DeleteLookLayer=Delete look layer");
    (void)grading->RemoveLayer(static_cast<std::uint32_t>(current));
    grading->SetSelectedLayer(std::min(current, static_cast<std::int32_t>(grading->GetLayerCount()) - 1));
    CommitStackChange(*grading, true);
}

void CKvLookPanel::DuplicateLookLayer() {
    CKvGrading* grading = GetGrading();
    const std::int32_t current = GetCurrentLayer();
    if (grading == nullptr || current < 0) return;
    RecordOnGrading(*grading, "$$$/GradingPanel/UndoEntries/DuplicateLookLayer=Duplicate look layer");
    // The copy shares the source's data until either is changed.
    auto copy = std::make_unique<CKvGradingLayer>(*grading->FindLayer(static_cast<std::uint32_t>(current)));
    (void)grading->InsertLayer(static_cast<std::uint32_t>(current), std::move(copy));
    grading->SetSelectedLayer(current + 1);
    CommitStackChange(*grading, true);
}

void CKvLookPanel::MoveLayer(std::int32_t from, std::int32_t to) {
    CKvGrading* grading = GetGrading();
    if (grading == nullptr) return;
    const auto count = static_cast<std::int32_t>(grading->GetLayerCount());
    if (from < 0 || from >= count || to < 0 || to >= count) return;
    RecordOnGrading(*grading, "$$$/GradingPanel/UndoEntries/ChangeLayerOrder=Change look layer order.");
    if (from == to) return;
    (void)grading->MakeLayersUnique();
    std::unique_ptr<CKvGradingLayer> layer = grading->RemoveLayer(static_cast<std::uint32_t>(from));
    (void)grading->InsertLayer(static_cast<std::uint32_t>(to), std::move(layer));
    grading->SetSelectedLayer(to);
    CommitStackChange(*grading, false);
}

void CKvLookPanel::ToggleLayerVisible(std::int32_t index) {
    CKvGrading* grading = GetGrading();
    if (grading == nullptr || index < 0 || index >= static_cast<std::int32_t>(grading->GetLayerCount())) return;
    RecordOnGrading(*grading, "$$$/GradingPanel/UndoEntries/LayerVisibilityChange=Layer visibility change");
    const bool visible = grading->FindLayer(static_cast<std::uint32_t>(index))->GetData().visible;
    grading->SetLayerVisible(static_cast<std::uint32_t>(index), !visible);
    CommitStackChange(*grading, true);
}

void CKvLookPanel::ResetCurrentLayer() {
    CKvGrading* grading = GetGrading();
    const std::int32_t current = GetCurrentLayer();
    if (grading == nullptr || current < 0) return;
    RecordOnGrading(*grading, "$$$/GradingPanel/UndoEntries/ResetLayer=Reset look layer to defaults");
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
    CKvGrading* grading = GetGrading();
    if (grading == nullptr || index < 0 || index >= static_cast<std::int32_t>(grading->GetLayerCount())) return;
    (void)grading->MakeLayersUnique();
    grading->SetSelectedLayer(index);
    UpdateControls();
    m_params->Sync(false);
    UpdateGrayOutControls();
    m_list->Invalidate();
}

void CKvLookPanel::SelectNextLayer() {
    const CKvGrading* grading = GetGrading();
    if (!AcceptsKeys() || grading == nullptr || grading->GetLayerCount() < 2) return;
    const std::int32_t current = GetCurrentLayer();
    const std::int32_t target = std::min(current + 1, static_cast<std::int32_t>(grading->GetLayerCount()) - 1);
    if (target != current) SelectLayer(target);
}

void CKvLookPanel::SelectPreviousLayer() {
    const CKvGrading* grading = GetGrading();
    if (!AcceptsKeys() || grading == nullptr || grading->GetLayerCount() < 2) return;
    const std::int32_t current = GetCurrentLayer();
    const std::int32_t target = std::max(current - 1, 0);
    if (target != current) SelectLayer(target);
}

void CKvLookPanel::SelectLayerByShader(const CKvString& name) {
    const CKvGrading* grading = GetGrading();
    if (grading == nullptr || grading->GetLayerCount() == 0) return;
    const auto count = static_cast<std::int32_t>(grading->GetLayerCount());
    const std::int32_t current = GetCurrentLayer();
    const auto matches = [&](std::int32_t index) {
        return grading->FindLayer(static_cast<std::uint32_t>(index))->GetShaderId().EqualsNoCase(name.GetText());
    };
    const std::int32_t start = matches(current) ? current + 1 : 0;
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
    CKvGrading* grading = GetGrading();
    m_solo->SetChecked(m_displayMode == EKvLayerDisplayMode::Solo, false);
    m_upToCurrent->SetChecked(m_displayMode == EKvLayerDisplayMode::UpToCurrent, false);
    m_delete->SetEnabled(grading != nullptr && grading->GetLayerCount() >= 2);
    if (grading == nullptr) return;
    const std::int32_t current = GetCurrentLayer();
    for (std::uint32_t i = 0; i < grading->GetLayerCount(); ++i) {
        const auto index = static_cast<std::int32_t>(i);
        bool enabled = true;
        if (m_displayMode == EKvLayerDisplayMode::Solo) enabled = index == current;
        if (m_displayMode == EKvLayerDisplayMode::UpToCurrent) enabled = index <= current;
        // The bypass leaves the current layer out of the picture; its values stay as they are.
        if (!m_params->IsGradingEnabled() && index == current) enabled = false;
        // Only a real change touches the layer: the enabled flags are display state, not an edit.
        if (grading->FindLayer(i)->GetData().enabled != enabled) grading->SetLayerEnabled(i, enabled);
    }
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
    const auto* button = dynamic_cast<const CKvButtonEvent*>(&event);
    if (button == nullptr || button->kind != EButtonEventKind::Click) return CKvWindow::OnEvent(event);
    if (button->source == m_addPrimary) AddLookLayer(CKvString("Primary"));
    if (button->source == m_addSecondary) AddLookLayer(CKvString("Secondary"));
    if (button->source == m_duplicate) DuplicateLookLayer();
    if (button->source == m_delete) DeleteLookLayer();
    if (button->source == m_solo)
        m_displayMode = m_solo->IsChecked() ? EKvLayerDisplayMode::Solo : EKvLayerDisplayMode::All;
    if (button->source == m_upToCurrent)
        m_displayMode = m_upToCurrent->IsChecked() ? EKvLayerDisplayMode::UpToCurrent : EKvLayerDisplayMode::All;
    UpdateControls();
    return true;
}

void CKvLookPanel::OnSizeChanged(std::int32_t newHeight) {
    CKvWindow::OnSizeChanged(newHeight);
    Layout();
}

void CKvLookPanel::Layout() {
    const std::int32_t w = Width();
    const std::int32_t h = Height();
    constexpr std::int32_t kTop = 4;
    constexpr std::int32_t kButtonHeight = 22;
    std::int32_t x = 6;
    for (CKvButton* b : {m_addPrimary, m_addSecondary, m_duplicate, m_delete}) {
        b->SetGeometry({x, kTop, x + 76, kTop + kButtonHeight}, true);
        x += 80;
    }
    // The frame's three colour selector mode buttons sit between the two groups.
    x = 444;
    for (CKvButton* b : {m_solo, m_upToCurrent}) {
        b->SetGeometry({x, kTop, x + 96, kTop + kButtonHeight}, true);
        x += 100;
    }
    // The stack keeps to the left third (at least 240 pixels): the parameters of the current layer go beside it.
    const std::int32_t listWidth = std::max(240, w / 4);
    const std::int32_t listRight = std::min(w - 6, 6 + listWidth);
    m_list->SetGeometry({6, kButtonRowHeight + 2, listRight, std::max(kButtonRowHeight + 2, h - 4)}, true);
    // The parameters beside the stack, below the row that holds a template's page bar and the gray-out controls.
    constexpr std::int32_t kParameterTop = kButtonRowHeight + 32;
    m_params->SetGeometry(
        {listRight + 6, kParameterTop, std::max(listRight + 6, w - 6), std::max(kParameterTop, h - 4)}, true);
    m_params->PlacePagesTabBar();
    const std::int32_t rowTop = kButtonRowHeight + 2;
    m_grayOutPercent->Move({w - 6 - 44, rowTop + 10}, 0, 2);
    m_grayOutBrightness->SetGeometry({w - 6 - 90, rowTop, w - 6 - 50, rowTop + 21}, true);
    m_grayOutMode->SetGeometry({w - 6 - 214, rowTop, w - 6 - 94, rowTop + 21}, true);
    m_grayOutLabel->Move({w - 6 - 220, rowTop + 10}, 1, 2);
}

void CKvLookPanel::Paint(CKvPaintScope& scope, const CKvRect& paintRect) {
    (void)paintRect;
    scope.Clear(GetBackground());
}
