// The look panel's keyframes, its gray-out controls and its bypass: the parts of the Look tab that act on the
// shown look beyond its stack of layers.

#include <algorithm>
#include <array>
#include <cstdlib>

#include "core/Dictionary.h"
#include "core/undo/UndoManager.h"
#include "grading/GradingLayer.h"
#include "grading/KeyframedGrading.h"
#include "media/assets/Asset.h"
#include "panels/grading/LookLayerList.h"
#include "panels/grading/LookPanel.h"
#include "panels/grading/ShaderParameterPanel.h"
#include "panels/timeline/TimelineEditor.h"
#include "timeline/clips/ShotClip.h"
#include "ui/widgets/DropDown.h"
#include "ui/widgets/EditBox.h"
#include "ui/widgets/Label.h"

void CKvLookPanel::SetGradingEnabled(bool enabled) {
    m_params->SetGradingEnabled(enabled);
}

void CKvLookPanel::SetVisible(bool visible) {
    const bool was = IsVisible();
    CKvWindow::SetVisible(visible);
    if (m_params == nullptr || was == visible) return;
    ShowGrayOut(visible);
    m_params->PlacePagesTabBar();
}

void CKvLookPanel::ShowGrayOut(bool shown) {
    if (m_params == nullptr) return;
    // Gray-out is a way of looking at the layer being edited: no other moment may find it in the model.
    if (shown && IsVisible())
        m_params->ApplyGrayOut();
    else
        m_params->ClearGrayOut();
}

void CKvLookPanel::SetGrayOutMode(std::int32_t mode) {
    m_params->SetGrayOutMode(std::clamp(mode, 0, 3));
    UpdateGrayOutControls();
}

void CKvLookPanel::ToggleGrayOut() {
    if (m_params->GetGrayOutMode() != 0) {
        m_rememberedGrayOut = m_params->GetGrayOutMode();
        m_params->SetGrayOutMode(0);
    } else {
        m_params->SetGrayOutMode(m_rememberedGrayOut);
    }
    UpdateGrayOutControls();
}

void CKvLookPanel::CycleGrayOutMode() {
    const std::int32_t mode = m_params->GetGrayOutMode();
    m_params->SetGrayOutMode(mode >= 3 ? 1 : mode + 1);
    UpdateGrayOutControls();
}

void CKvLookPanel::UpdateGrayOutControls() {
    const bool shown = m_params->Declares(CKvString("GrayOut"));
    const std::int32_t mode = m_params->GetGrayOutMode();
    const bool moved = shown != m_grayOutLabel->IsVisible();
    m_grayOutLabel->SetVisible(shown);
    m_grayOutMode->SetVisible(shown);
    m_grayOutBrightness->SetVisible(shown);
    m_grayOutPercent->SetVisible(shown);
    if (m_grayOutMode->GetCurrentIndex() != mode) m_grayOutMode->SetCurrentIndex(mode, false);
    m_grayOutBrightness->SetEnabled(mode == 1);
    // The gray-out controls take their part of the top row from a page bar.
    if (moved) PlaceParameters();
}

bool CKvLookPanel::BeginKeyframeEdit(const char* literal) {
    if (!m_keyframed) return false;
    if (m_timelineEditor != nullptr) m_timelineEditor->CommitPreview();
    const std::array<IKvSharedDataHolder*, 1> objects{m_keyframed.Get()};
    CKvUndoManager::Instance().RecordStep(objects, CKvDictionary::Instance().Translate(CKvString(literal)));
    return true;
}

void CKvLookPanel::EndKeyframeEdit() {
    Refresh(false);
    if (m_clip != nullptr) m_clip->NotifyTrack();
    if (m_timelineEditor != nullptr && m_clip != nullptr) m_timelineEditor->RefreshSelectedClip();
    if (m_stackChanged) m_stackChanged();
}

void CKvLookPanel::RecordLookKeyframe() {
    if (!m_keyframed) return;
    const bool atKeyframe = m_keyframed->IsAtKeyframe();
    if (!BeginKeyframeEdit(atKeyframe
                               ? "$$$/GradingPanel/UndoEntries/ToogleLookKeyframe=Toggle look keyframe interpolation"
                               : "$$$/GradingPanel/UndoEntries/RecordLookKeyframe=Record look keyframe"))
        return;
    m_keyframed->ToggleKeyframe();
    EndKeyframeEdit();
}

void CKvLookPanel::DeleteLookKeyframe() {
    if (!BeginKeyframeEdit("$$$/GradingPanel/UndoEntries/DeleteLookKeyframe=Delete look keyframe(s)")) return;
    IKvKeyframeListener* listener = m_keyframed->GetListener();
    if (listener != nullptr && listener->HasSelection())
        listener->DeleteSelected();
    else
        m_keyframed->DeleteCurrentKeyframe();
    EndKeyframeEdit();
}

void CKvLookPanel::DeleteLookAnimation() {
    if (!BeginKeyframeEdit("$$$/GradingPanel/UndoEntries/DeleteLookAnimation=Delete look animation")) return;
    m_keyframed->Reset();
    // The look starts again from a Primary, as a new clip's does.
    if (CKvGrading* grading = GetGrading()) grading->SetSelectedLayer(grading->AddLayer(MakePrimaryLayer()));
    EndKeyframeEdit();
}

void CKvLookPanel::KeyframesFromSceneChanges() {
    auto* shot = dynamic_cast<CKvShotClip*>(m_clip);
    if (shot == nullptr || !m_keyframed) return;
    if (m_timelineEditor != nullptr) m_timelineEditor->CommitPreview();
    CKvAsset* asset = shot->GetReelAsset(false);
    if (asset == nullptr || !asset->LoadSceneChanges()) return;
    const double remembered = m_keyframed->GetKeyframes().GetFrame();
    const std::array<IKvSharedDataHolder*, 1> objects{m_keyframed.Get()};
    CKvUndoManager::Instance().RecordStep(
        objects, CKvDictionary::Instance().Translate(
                     CKvString("$$$/GradingPanel/UndoEntries/GradingKeyframes=Grading keyframes from scene changes")));
    // The source frames the shot shows, in the order it shows them: its out point is not among them, and a
    // reversed shot runs from its in point down to the frame after its out point.
    const std::int32_t in = shot->GetSourceIn();
    const std::int32_t out = shot->GetSourceOut();
    const std::int32_t step = shot->IsReversed() ? -1 : 1;
    const std::int32_t count = std::abs(out - in);
    const std::int32_t base = asset->IndexToFrameNumber(0);
    for (std::int32_t k = 0; k < count; ++k) {
        const std::int32_t f = in + k * step;
        const std::int32_t r = f - base;
        if (r < 0 || r >= asset->GetFrameCount() || !asset->IsCut(r)) continue;
        const std::int32_t clipFrame = shot->ReelIndexToClipFrame(r);
        if (clipFrame < 0 || clipFrame >= shot->GetDuration()) continue;
        m_keyframed->SetFrame(clipFrame);
        if (!m_keyframed->IsAtKeyframe()) m_keyframed->ToggleKeyframe();
    }
    m_keyframed->SetFrame(remembered);
    EndKeyframeEdit();
}
