#include <cmath>

#include "core/Dictionary.h"
#include "core/undo/UndoManager.h"
#include "media/assets/Asset.h"
#include "panels/editors/StereoPages.h"
#include "panels/editors/StereoPanel.h"
#include "playback/PlaybackEngine.h"
#include "timeline/clips/ShotClip.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/DropDown.h"
#include "ui/widgets/EditBox.h"
#include "ui/widgets/Label.h"

namespace {

struct SMirror {
    const char* text;
    const char* undo;
    int eye;
    bool vertical;
};
constexpr SMirror kMirrors[CKvStereoReelSetupPage::kMirrorCount] = {
    {"$$$/StereoPanel/ReelSetup/Buttons/LeftMirrorHor=Mirror Horizontal",
     "$$$/StereoPanel/ReelSetup/UndoEntries/LeftHorMirror=Left eye horizontal mirror", 0, false},
    {"$$$/StereoPanel/ReelSetup/Buttons/LeftMirrorVer=Mirror Vertical",
     "$$$/StereoPanel/ReelSetup/UndoEntries/LeftVerMirror=Left eye vertical mirror", 0, true},
    {"$$$/StereoPanel/ReelSetup/Buttons/RightMirrorHor=Mirror Horizontal",
     "$$$/StereoPanel/ReelSetup/UndoEntries/RightHorMirror=Right eye horizontal mirror", 1, false},
    {"$$$/StereoPanel/ReelSetup/Buttons/RightMirrorVer=Mirror Vertical",
     "$$$/StereoPanel/ReelSetup/UndoEntries/RightVerMirror=Right eye vertical mirror", 1, true},
};

constexpr const char* kModes[] = {"$$$/StereoPanel/ReelSetup/Dropdowns/Off=Off",
                                  "$$$/StereoPanel/ReelSetup/Dropdowns/SideBySide=Side-by-Side 50%",
                                  "$$$/StereoPanel/ReelSetup/Dropdowns/FullSideBySide=Side-by-Side Full",
                                  "$$$/StereoPanel/ReelSetup/Dropdowns/OverUnder=Over-Under 50%",
                                  "$$$/StereoPanel/ReelSetup/Dropdowns/FullOverUnder=Over-Under Full"};

/// The main asset, made the shot's own before it changes; it then carries eye settings of its own.
CKvAsset& WritableAsset(CKvShotClip& shot) {
    CKvAsset* asset = shot.GetReel()->MakeAssetUnique();
    asset->SetOwnEyeSettings(true);
    return *asset;
}

}  // namespace

CKvStereoReelSetupPage::CKvStereoReelSetupPage(CKvWindowContainer* parent, CKvStereoPanel& panel)
    : CKvWindow(parent, {0, 0, 1, 1}, {.visible = false, .noSurface = false}, CKvString()), m_panel(panel) {
    SetBackground(kStereoPanelColour);
    CKvWindowContainer* children = &GetChildren();
    for (std::uint32_t i = 0; i < kMirrorCount; ++i) {
        CKvButtonOptions options;
        options.text = Tr(kMirrors[i].text);
        options.toggle = true;
        options.commandTarget = this;
        m_mirrors[i] = new CKvButton(children, {}, options);
    }
    CKvButtonOptions exchange;
    exchange.text = Tr("$$$/StereoPanel/ReelSetup/Buttons/Exchange=< Exchange >");
    exchange.toggle = true;
    exchange.commandTarget = this;
    m_exchange = new CKvButton(children, {}, exchange);
    const auto label = [&](std::int32_t horizontal, const char* text) {
        return new CKvLabel(children, {0, 0}, horizontal, 3, true, Tr(text), 10.0f);
    };
    m_labels = {label(0, "$$$/StereoPanel/ReelSetup/Labels/LeftOffset=Offset"),
                label(0, "$$$/StereoPanel/ReelSetup/Labels/RightOffset=Offset"),
                label(1, "$$$/StereoPanel/ReelSetup/Labels/SingleFrame=Single-Frame Stereo"),
                label(1, "$$$/StereoPanel/ReelSetup/Labels/SplitPoint=Split Point (%)")};
    for (CKvEditBox*& box : m_offsets) {
        CKvEditBoxOptions options;
        options.type = EEditValueType::Integer;
        options.text = CKvString("0");
        options.listener = this;
        box = new CKvEditBox(children, {}, options);
    }
    for (std::size_t i = 0; i < m_arrows.size(); ++i) {
        CKvButtonOptions options;
        options.iconName = CKvString(i % 2 == 0 ? "ArrowLeft" : "ArrowRight");
        options.commandTarget = this;
        m_arrows[i] = new CKvButton(children, {}, options);
    }
    m_singleFrame = new CKvDropDown(children, {}, true, false, CKvString(), 1, this);
    for (const char* mode : kModes) (void)m_singleFrame->AddItem(Tr(mode));
    m_singleFrame->SetCurrentIndex(0, false);
    CKvSliderOptions split;
    split.rangeStart = 0;
    split.rangeEnd = 100;
    split.value = split.defaultValue = 50;
    split.keyStep = 0.1;
    split.commandTarget = this;
    split.hud = panel.GetHud();
    m_split = new CKvSlider(children, {}, split);
    m_split->SetEditLimits(true, true);
}

void CKvStereoReelSetupPage::OnSizeChanged(std::int32_t newHeight) {
    CKvWindow::OnSizeChanged(newHeight);
    const std::int32_t c = Width() / 2;
    m_mirrors[LeftHorizontal]->SetGeometry({c - 120, 80, c, 101}, true);
    m_mirrors[LeftVertical]->SetGeometry({c - 120, 122, c, 143}, true);
    m_mirrors[RightHorizontal]->SetGeometry({c + 120, 80, c + 240, 101}, true);
    m_mirrors[RightVertical]->SetGeometry({c + 120, 122, c + 240, 143}, true);
    m_exchange->SetGeometry({c + 10, 101, c + 110, 122}, true);
    m_labels[0]->Move({c - 120, 150}, 0, 3);
    m_labels[1]->Move({c + 120, 150}, 0, 3);
    m_labels[2]->Move({c - 320, 84}, 1, 3);
    m_labels[3]->Move({c - 320, 126}, 1, 3);
    m_offsets[0]->SetGeometry({c - 120, 171, c, 192}, true);
    m_offsets[1]->SetGeometry({c + 120, 171, c + 240, 192}, true);
    m_arrows[0]->SetGeometry({c - 140, 171, c - 120, 192}, true);
    m_arrows[1]->SetGeometry({c, 171, c + 20, 192}, true);
    m_arrows[2]->SetGeometry({c + 100, 171, c + 120, 192}, true);
    m_arrows[3]->SetGeometry({c + 240, 171, c + 260, 192}, true);
    m_singleFrame->SetGeometry({c - 300, 80, c - 160, 101}, true);
    m_split->SetGeometry({c - 300, 122, c - 160, 143}, true);
}

void CKvStereoReelSetupPage::UpdateFromShot(const CKvShotClip* shot) {
    if (shot == nullptr) return;
    const CKvAsset& asset = *shot->GetReel()->GetAsset();
    for (std::uint32_t i = 0; i < kMirrorCount; ++i) {
        const bool on = kMirrors[i].vertical ? asset.GetFlop(kMirrors[i].eye) : asset.GetFlip(kMirrors[i].eye);
        m_mirrors[i]->SetChecked(on, false);
    }
    m_exchange->SetChecked(asset.GetSwapEyes(), false);
    m_offsets[0]->SetInt(asset.GetOffset(), false);
    const CKvTimelineReel* right = shot->GetRightReel();
    m_offsets[1]->SetInt(right != nullptr ? right->GetAsset()->GetOffset() : asset.GetOffset() + asset.GetRightOffset(),
                         false);
    m_singleFrame->SetCurrentIndex(static_cast<std::int32_t>(asset.GetSingleFrameStereoMode()), false);
    m_split->SetValue(asset.GetSingleFrameStereoSplit() * 100, false, false);
    // Two streams carry the eyes apart: no frame to split.
    const bool singleStream = right == nullptr && !asset.IsStereo();
    m_singleFrame->SetEnabled(singleStream);
    m_split->SetEnabled(singleStream);
}

void CKvStereoReelSetupPage::OnMirror(EMirror mirror) {
    CKvShotClip* shot = m_panel.GetShot();
    if (shot == nullptr) return;
    const SMirror& spec = kMirrors[mirror];
    m_panel.EngineEdit(spec.undo, [&] {
        CKvAsset& asset = WritableAsset(*shot);
        if (spec.vertical)
            asset.SetFlop(spec.eye, !asset.GetFlop(spec.eye));
        else
            asset.SetFlip(spec.eye, !asset.GetFlip(spec.eye));
        m_panel.NotifyChanged();
    });
}

void CKvStereoReelSetupPage::OnOffset(bool rightEye, std::int32_t value) {
    CKvShotClip* shot = m_panel.GetShot();
    if (shot == nullptr) return;
    m_panel.EngineEdit(rightEye ? "$$$/StereoPanel/ReelSetup/UndoEntries/RightEyeOffset=Right eye offset change"
                                : "$$$/StereoPanel/ReelSetup/UndoEntries/LeftEyeOffset=Left eye offset change",
                       [&] {
                           if (CKvTimelineReel* right = shot->GetRightReel()) {
                               (rightEye ? *right : *shot->GetReel()).MakeAssetUnique()->SetOffset(value);
                           } else {
                               // One stream: the right eye's offset counts from the left's.
                               CKvAsset& asset = WritableAsset(*shot);
                               const std::int32_t left = m_offsets[0]->GetValue().GetInt(0);
                               const std::int32_t typed = m_offsets[1]->GetValue().GetInt(0);
                               asset.SetOffset(left);
                               asset.SetRightOffset(typed - left);
                           }
                           m_panel.NotifyChanged();
                       });
}

void CKvStereoReelSetupPage::EndSplitDrag() {
    if (m_splitDragging && m_split->IsDragging()) m_split->CancelDrag();
    m_splitDragging = false;
}

void CKvStereoReelSetupPage::OnVisibilityChanged(bool visible, bool firstTime) {
    CKvWindow::OnVisibilityChanged(visible, firstTime);
    if (!visible) EndSplitDrag();
}

bool CKvStereoReelSetupPage::OnEvent(CKvEvent& event) {
    CKvShotClip* shot = m_panel.GetShot();
    if (const auto* button = dynamic_cast<const CKvButtonEvent*>(&event)) {
        if (button->kind != EButtonEventKind::Click || shot == nullptr) return true;
        for (std::uint32_t i = 0; i < kMirrorCount; ++i)
            if (button->source == m_mirrors[i]) OnMirror(static_cast<EMirror>(i));
        if (button->source == m_exchange) {
            m_panel.EngineEdit("$$$/StereoPanel/ReelSetup/UndoEntries/SwapEyes=Swap stereo eyes", [&] {
                CKvAsset& asset = WritableAsset(*shot);
                asset.SetSwapEyes(!asset.GetSwapEyes());
                m_panel.NotifyChanged();
            });
        }
        for (std::size_t i = 0; i < m_arrows.size(); ++i) {
            if (button->source != m_arrows[i]) continue;
            CKvEditBox& box = *m_offsets[i / 2];
            box.SetInt(box.GetValue().GetInt(0) + (i % 2 == 0 ? -1 : 1), true);
        }
        return true;
    }
    if (const auto* value = dynamic_cast<const CKvValueChangedEvent*>(&event)) {
        for (std::size_t i = 0; i < m_offsets.size(); ++i)
            if (value->source == m_offsets[i]) OnOffset(i == 1, value->value.GetInt(0));
        return true;
    }
    if (const auto* drop = dynamic_cast<const CKvDropDownEvent*>(&event)) {
        if (drop->source != m_singleFrame || drop->kind != EDropDownEventKind::SelectionChanged || shot == nullptr ||
            drop->index < 0)
            return true;
        m_panel.EngineEdit("$$$/StereoPanel/ReelSetup/UndoEntries/SingleFrameChange=Single frame stereo mode change",
                           [&] {
                               WritableAsset(*shot).SetSingleFrameStereoMode(static_cast<std::uint32_t>(drop->index));
                               m_panel.NotifyChanged();
                               UpdateFromShot(shot);
                           });
        return true;
    }
    if (const auto* slider = dynamic_cast<const CKvSliderEvent*>(&event)) {
        if (slider->source != m_split || shot == nullptr) return true;
        CKvPlaybackEngine* engine = m_panel.GetHost().GetPlaybackEngine();
        const bool change = slider->kind == ESliderEventKind::Change;
        if (slider->kind == ESliderEventKind::Begin || (change && !m_splitStep.Joins())) {
            // The drag is one undo step of the player's state, recorded at its start (and again when an undo or
            // an opened file moved the history meanwhile); each change is an edit of its own, so that nothing
            // stays open (and holds the player) between the slider's events.
            if (engine != nullptr) {
                IKvSharedDataHolder* objects[] = {engine};
                CKvUndoManager::Instance().RecordStep(
                    objects, Tr("$$$/StereoPanel/ReelSetup/UndoEntries/SinglePointEditing=Single frame stereo "
                                "split point editing"));
            }
            m_splitStep.Note();
            m_splitDragging = true;
        }
        if (change) {
            m_panel.EngineEdit(nullptr, [&] {
                WritableAsset(*shot).SetSingleFrameStereoSplit(slider->value / 100);
                m_panel.NotifyChanged();
            });
        } else if (slider->kind == ESliderEventKind::End) {
            m_splitDragging = false;
        }
        return true;
    }
    return CKvWindow::OnEvent(event);
}

// ---- Control panels ----------------------------------------------------------------------------------------------

void CKvStereoReelSetupPage::ToggleMirror(bool rightEye, bool vertical) {
    CKvButton& button = *m_mirrors[(rightEye ? 2u : 0u) + (vertical ? 1u : 0u)];
    button.SetChecked(!button.IsChecked(), true);
}

void CKvStereoReelSetupPage::ToggleExchange() {
    m_exchange->SetChecked(!m_exchange->IsChecked(), true);
}

void CKvStereoReelSetupPage::StepOffset(bool rightEye, std::int32_t frames) {
    CKvEditBox& box = *m_offsets[rightEye ? 1 : 0];
    box.SetInt(box.GetValue().GetInt(0) + frames, true);
}

void CKvStereoReelSetupPage::ResetOffset(bool rightEye) {
    m_offsets[rightEye ? 1 : 0]->SetInt(0, true);
}

void CKvStereoReelSetupPage::CycleSingleFrameMode() {
    if (!m_singleFrame->IsEnabled()) return;
    const std::int32_t next = (m_singleFrame->GetCurrentIndex() + 1) % m_singleFrame->GetCount();
    m_singleFrame->SetCurrentIndex(next, true);
}
