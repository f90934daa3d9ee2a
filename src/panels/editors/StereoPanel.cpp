#include "panels/editors/StereoPanel.h"

#include <algorithm>
#include <cmath>

#include "core/Clock.h"
#include "core/Dictionary.h"
#include "grading/FloatingWindow.h"
#include "grading/Grading.h"
#include "grading/Keyframed.h"
#include "grading/ModelListeners.h"
#include "grading/PanScan.h"
#include "media/assets/Asset.h"
#include "panels/editors/StereoPages.h"
#include "panels/editors/StereoReelAssignment.h"
#include "panels/editors/ViewerPicture.h"
#include "panels/timeline/TimelineEditor.h"
#include "playback/PlaybackEngine.h"
#include "timeline/clips/ShotClip.h"
#include "ui/widgets/TabBar.h"
#include "ui/widgets/TabbedDialog.h"

namespace {

constexpr const char* kTabTitles[CKvStereoPanel::kTabCount] = {
    "$$$/StereoPanel/Tabbar/ReelAssignment=Reel Assignment", "$$$/StereoPanel/Tabbar/ReelSetup=Reel Setup",
    "$$$/StereoPanel/Tabbar/Geometry=Geometry", "$$$/StereoPanel/Tabbar/Adjust=Adjust",
    "$$$/StereoPanel/Tabbar/FloatingWindow=Floating Window"};

/// The descriptions of the keyframe operations: geometry, adjustment, floating window.
struct SKeyframeTexts {
    const char* record;
    const char* remove;
    const char* animation;
};
constexpr SKeyframeTexts kKeyframeTexts[3] = {
    {"$$$/StereoPanel/UndoEntries/RecordGeometryKeyframe=Record stereo reel geometry keyframe",
     "$$$/StereoPanel/UndoEntries/DeleteGeometryKeyframe=Delete stereo reel geometry keyframe",
     "$$$/StereoPanel/UndoEntries/DeleteGeometryAnimation=Delete stereo reel geometry animation"},
    {"$$$/StereoPanel/UndoEntries/RecordAdjustmentKeyframe=Record stereo adjustment keyframe",
     "$$$/StereoPanel/UndoEntries/DeleteAdjustmentKeyframe=Delete stereo adjustment keyframe",
     "$$$/StereoPanel/UndoEntries/DeleteAdjustmentAnimation=Delete stereo adjustment animation"},
    {"$$$/StereoPanel/UndoEntries/RecordFloatingWindowKeyframe=Record floating window keyframe",
     "$$$/StereoPanel/UndoEntries/DeleteFloatingWindowKeyframe=Delete floating window keyframe",
     "$$$/StereoPanel/UndoEntries/DeleteFloatingWindowAnimation=Delete floating window animation"}};

void RecordSteps(std::initializer_list<IKvSharedDataHolder*> objects, const CKvString& description) {
    const std::vector<IKvSharedDataHolder*> list(objects);
    CKvUndoManager::Instance().RecordStep(list, description);
}

void EmptyGrading(CKvGrading& grading) {
    (void)grading.MakeLayersUnique();
    grading.ClearLayers();
}

}  // namespace

CKvStereoPanel::CKvStereoPanel(CKvWindowContainer* parent, IKvClipEditorHost& host, IKvValueHud* hud)
    : CKvClipEditorPanel(parent, host, {0, 0, 1, 1}, {.visible = false, .noSurface = false}, CKvString()), m_hud(hud) {
    SetBackground(kStereoPanelColour);
    if (CKvDisplayBlitter* display = FindDisplay())
        m_displayHook = std::make_unique<CKvEditorDisplayHook>(*display, [this] { OnDisplayUpdated(); });
    // A row of 140-pixel page buttons, centred while the panel is wider than they need.
    m_tabs = new CKvTabbedDialog(&GetChildren(), {0, 0, 1, 1}, true, true, this, 140);
    CKvWindowContainer* pages = &m_tabs->GetChildren();
    auto* assignment = new CKvStereoReelAssignmentTab(pages, *this);
    m_assignment = &assignment->GetPage();
    m_reelSetup = new CKvStereoReelSetupPage(pages, *this);
    m_adjust = new CKvStereoAdjustPage(pages, *this);
    m_geometry = new CKvStereoGeometryPage(pages, *this);
    m_floatingWindow = new CKvStereoFloatingWindowPage(pages, *this);
    m_tabs->AddPage(Tr(kTabTitles[ReelAssignmentTab]), assignment);
    m_tabs->AddPage(Tr(kTabTitles[ReelSetupTab]), m_reelSetup);
    m_tabs->AddPage(Tr(kTabTitles[GeometryTab]), m_geometry);
    m_tabs->AddPage(Tr(kTabTitles[AdjustTab]), m_adjust);
    m_tabs->AddPage(Tr(kTabTitles[FloatingWindowTab]), m_floatingWindow);
    m_tabs->SelectPage(ReelAssignmentTab, 0);
}

CKvStereoPanel::~CKvStereoPanel() {
    m_tabListeners.clear();
}

// ---- The shot ----------------------------------------------------------------------------------------------------

bool CKvStereoPanel::IsAvailableFor(const CKvClip& clip) const {
    return dynamic_cast<const CKvShotClip*>(&clip) != nullptr;
}

bool CKvStereoPanel::IsEdited() const {
    if (m_shot == nullptr) return false;
    return !m_shot->GetCorrection().IsIdentity() || !m_shot->GetAdjustment().IsIdentity() ||
           m_shot->GetFloatingWindow().IsActive() || !m_shot->GetEyeGrading(false).IsNeutral(true) ||
           !m_shot->GetEyeGrading(true).IsNeutral(true);
}

void CKvStereoPanel::SetClip(CKvClip* clip) {
    auto* shot = dynamic_cast<CKvShotClip*>(clip);
    // A drag of the old shot's values must not go on writing into the new one.
    if (shot != m_shot) CancelDrags();
    m_shot = shot;
    m_lastEditTime = kRefreshTime;
    if (IsVisible()) {
        if (CKvPlaybackEngine* engine = m_host.GetPlaybackEngine()) engine->SetDirty();
    }
    m_assignment->Refresh();
    UpdatePages(false);
}

void CKvStereoPanel::CancelDrags() {
    m_reelSetup->EndSplitDrag();
    for (CKvSlider* slider : {&m_adjust->GetParallaxSlider(), &m_reelSetup->GetSplitSlider(),
                              &m_geometry->GetSlider(CKvStereoGeometryPage::ZeroParallaxSlider),
                              &m_geometry->GetSlider(CKvStereoGeometryPage::RotationSlider),
                              &m_geometry->GetSlider(CKvStereoGeometryPage::VerticalOffsetSlider),
                              &m_geometry->GetSlider(CKvStereoGeometryPage::ScaleSlider)})
        if (slider->IsDragging()) slider->CancelDrag();
    for (std::uint32_t i = 0; i < CKvStereoFloatingWindowPage::kSliderCount; ++i)
        if (m_floatingWindow->GetSlider(i).IsDragging()) m_floatingWindow->GetSlider(i).CancelDrag();
}

void CKvStereoPanel::RefreshReelAssignment() {
    m_assignment->Refresh();
}

double CKvStereoPanel::CurrentEditTime() const {
    const CKvPlaybackEngine* engine = m_host.GetPlaybackEngine();
    const std::int32_t frame = engine != nullptr ? engine->GetCurrentFrame() : 0;
    return static_cast<double>(frame) - (m_shot != nullptr ? m_shot->GetPosition() : 0);
}

void CKvStereoPanel::NotifyChanged() {
    if (m_shot == nullptr) return;
    FinishClipEditorEdit(m_shot, m_host.GetTimelineEditor());
    if (CKvPlaybackEngine* engine = m_host.GetPlaybackEngine()) {
        engine->NotifyPositionChanged(false);
        engine->SetDirty();
    }
    if (CKvDisplayBlitter* display = FindDisplay()) display->OnSourceChanged(nullptr);
    m_host.UpdateEditorTabs();
}

void CKvStereoPanel::EngineEdit(const char* description, const std::function<void()>& change) {
    CKvPlaybackEngine* engine = m_host.GetPlaybackEngine();
    const CKvString text = description != nullptr && *description != 0 ? Tr(description) : CKvString();
    if (engine != nullptr) engine->BeginEdit(text, true);
    change();
    if (engine != nullptr) engine->EndEdit();
}

void CKvStereoPanel::UpdatePages(bool animate) {
    if (m_shot == nullptr) return;
    m_reelSetup->UpdateFromShot(m_shot);
    m_geometry->UpdateFromShot(m_shot, animate);
    m_adjust->UpdateFromShot(m_shot, animate);
    m_floatingWindow->UpdateFromShot(m_shot, animate);
}

// ---- Pages -------------------------------------------------------------------------------------------------------

std::uint32_t CKvStereoPanel::GetCurrentTab() const {
    return m_tabs->GetCurrentIndex();
}

CKvString CKvStereoPanel::GetCurrentTabTitle() const {
    return Tr(kTabTitles[std::min<std::uint32_t>(GetCurrentTab(), kTabCount - 1)]);
}

void CKvStereoPanel::ActivateTab(const CKvString& title) {
    for (std::uint32_t i = 0; i < kTabCount; ++i) {
        if (!Tr(kTabTitles[i]).EqualsNoCase(title.GetText())) continue;
        m_tabs->SelectPage(i, 0);
        m_merge.Break();
        // As a click on the tab does: the timeline's views and the listeners follow the page.
        OnTabChanged();
        return;
    }
}

void CKvStereoPanel::AddTabListener(IKvChangeListener* listener) {
    if (std::find(m_tabListeners.begin(), m_tabListeners.end(), listener) == m_tabListeners.end())
        m_tabListeners.push_back(listener);
}

void CKvStereoPanel::RemoveTabListener(IKvChangeListener* listener) {
    std::erase(m_tabListeners, listener);
}

void CKvStereoPanel::OnTabChanged() {
    m_lastEditTime = kRefreshTime;
    if (CKvTimelineEditor* editor = m_host.GetTimelineEditor()) editor->OnEditorChanged();
    m_host.UpdateEditorTabs();
    const CKvString title = GetCurrentTabTitle();
    const std::vector<IKvChangeListener*> listeners = m_tabListeners;
    for (IKvChangeListener* listener : listeners) listener->OnPanelChanged(*this, title);
}

bool CKvStereoPanel::OnEvent(CKvEvent& event) {
    if (const auto* tab = dynamic_cast<const CKvTabChangedEvent*>(&event);
        tab != nullptr && tab->pageList != nullptr && tab->pageList == m_tabs->GetPageList()) {
        OnTabChanged();
        return false;
    }
    return CKvWindow::OnEvent(event);
}

void CKvStereoPanel::ConstrainGeometry(const CKvRect& oldRect, CKvRect& newRect) {
    CKvWindow::ConstrainGeometry(oldRect, newRect);
}

void CKvStereoPanel::OnSizeChanged(std::int32_t newHeight) {
    CKvWindow::OnSizeChanged(newHeight);
    // The pages always cover the whole panel.
    m_tabs->SetGeometry({0, 0, Width(), Height()}, true);
}

void CKvStereoPanel::OnVisibilityChanged(bool visible, bool firstTime) {
    CKvWindow::OnVisibilityChanged(visible, firstTime);
    if (visible) {
        m_lastEditTime = kRefreshTime;
        UpdatePages(false);
    } else {
        m_reelSetup->EndSplitDrag();
    }
}

void CKvStereoPanel::OnShown(bool shown) {
    if (shown) {
        m_lastEditTime = kRefreshTime;
        m_assignment->Refresh();
        OnDisplayUpdated();
    } else {
        m_reelSetup->EndSplitDrag();
    }
}

void CKvStereoPanel::OnDisplayUpdated() {
    if (!IsShown()) return;
    if (CKvDisplayBlitter* display = FindDisplay()) {
        SKvViewerPicture picture;
        if (!FindViewerPicture(*display, picture)) return;
        m_imageWidth = static_cast<std::int32_t>(std::lround(picture.displayWidth));
        m_imageHeight = static_cast<std::int32_t>(std::lround(picture.displayHeight));
    }
    if (m_shot == nullptr) return;
    const double time = CurrentEditTime();
    const std::uint32_t tab = GetCurrentTab();
    if (tab == ReelSetupTab) {
        if (std::fabs(m_lastEditTime) > 1e-9) {
            m_reelSetup->UpdateFromShot(m_shot);
            m_lastEditTime = 0;
        }
        return;
    }
    double current = 0;
    if (tab == GeometryTab || tab == AdjustTab) {
        CKvPanScan& object = tab == GeometryTab ? m_shot->GetCorrection() : m_shot->GetAdjustment();
        object.SetCurrentTime(time);
        double hold = 0;
        // Without a key here the edits change the key whose value holds.
        if (!object.IsAtKeyframe() && object.GetHoldStart(hold)) object.SetCurrentTime(hold);
        current = object.GetCurrentTime();
    } else if (tab == FloatingWindowTab) {
        CKvFloatingWindow& window = m_shot->GetFloatingWindow();
        window.SetCurrentTime(time);
        double hold = 0;
        if (!window.IsAtKeyframe() && window.GetHoldStart(hold)) window.SetCurrentTime(hold);
        current = window.GetCurrentTime();
    } else {
        return;
    }
    if (std::fabs(current - m_lastEditTime) <= 1e-9) return;
    if (tab == GeometryTab) m_geometry->UpdateFromShot(m_shot, false);
    if (tab == AdjustTab) m_adjust->UpdateFromShot(m_shot, false);
    if (tab == FloatingWindowTab) m_floatingWindow->UpdateFromShot(m_shot, false);
    m_lastEditTime = current;
}

void CKvStereoPanel::OnStateRestored(IKvSharedDataHolder* object) {
    if (ClipGoneWithRestore(m_shot, object, m_host.GetPlaybackEngine())) {
        // The shot went with the composition an undo replaced: let go of it before anything reads it, drags
        // included, and wait for the host to hand the new one.
        m_shot = nullptr;
        CancelDrags();
        SetClip(nullptr);
        m_host.UpdateEditorTabs();
        return;
    }
    if (m_shot == nullptr || !IsShown()) return;
    if (object == &m_shot->GetCorrection() || object == &m_shot->GetEyeGrading(false) ||
        object == &m_shot->GetEyeGrading(true)) {
        m_geometry->UpdateFromShot(m_shot, false);
    } else if (object == &m_shot->GetAdjustment()) {
        m_adjust->UpdateFromShot(m_shot, false);
    } else if (object == &m_shot->GetFloatingWindow()) {
        m_floatingWindow->UpdateFromShot(m_shot, false);
    } else {
        return;
    }
    NotifyChanged();
}

// ---- Keyframes ---------------------------------------------------------------------------------------------------

IKvSharedDataHolder* CKvStereoPanel::CurrentKeyedObject() const {
    if (m_shot == nullptr) return nullptr;
    switch (GetCurrentTab()) {
        case GeometryTab:
            return &m_shot->GetCorrection();
        case AdjustTab:
            return &m_shot->GetAdjustment();
        case FloatingWindowTab:
            return &m_shot->GetFloatingWindow();
        default:
            return nullptr;
    }
}

void CKvStereoPanel::RecordKeyframe() {
    IKvSharedDataHolder* object = CurrentKeyedObject();
    if (object == nullptr) return;
    const SKeyframeTexts& texts = kKeyframeTexts[GetCurrentTab() - GeometryTab];
    RecordClipEditorStep(*object, texts.record);
    const double time = CurrentEditTime();
    if (auto* panScan = dynamic_cast<CKvPanScan*>(object)) {
        panScan->SetCurrentTime(time);
        panScan->ToggleKeyframe();
    } else if (auto* window = dynamic_cast<CKvFloatingWindow*>(object)) {
        window->SetCurrentTime(time);
        window->ToggleKeyframe();
    }
    UpdatePages(false);
    NotifyChanged();
}

void CKvStereoPanel::DeleteKeyframes() {
    IKvSharedDataHolder* object = CurrentKeyedObject();
    if (object == nullptr) return;
    RecordClipEditorStep(*object, kKeyframeTexts[GetCurrentTab() - GeometryTab].remove);
    auto* keyed = dynamic_cast<IKvKeyframed*>(object);
    IKvKeyframeListener* listener = keyed != nullptr ? keyed->GetListener() : nullptr;
    if (listener != nullptr && listener->HasSelection()) {
        listener->DeleteSelected();
    } else if (auto* panScan = dynamic_cast<CKvPanScan*>(object)) {
        panScan->DeleteCurrentKeyframe();
    } else if (auto* window = dynamic_cast<CKvFloatingWindow*>(object)) {
        window->DeleteCurrentKeyframe();
    }
    m_lastEditTime = kRefreshTime;
    UpdatePages(false);
    NotifyChanged();
}

void CKvStereoPanel::DeleteAnimation() {
    IKvSharedDataHolder* object = CurrentKeyedObject();
    if (object == nullptr) return;
    RecordClipEditorStep(*object, kKeyframeTexts[GetCurrentTab() - GeometryTab].animation);
    if (auto* panScan = dynamic_cast<CKvPanScan*>(object)) panScan->SetFirstKeyFromCurrent();
    if (auto* window = dynamic_cast<CKvFloatingWindow*>(object)) window->SetFirstKeyFromCurrent();
    if (CKvTimelineEditor* editor = m_host.GetTimelineEditor()) editor->OnEditorChanged();
    m_lastEditTime = kRefreshTime;
    UpdatePages(false);
    NotifyChanged();
}

// ---- Resets ------------------------------------------------------------------------------------------------------

void CKvStereoPanel::ResetAllReelSetupValues() {
    CKvAsset* asset = m_shot->GetReel()->MakeAssetUnique();
    for (int eye = 0; eye < 2; ++eye) {
        asset->SetFlip(eye, false);
        asset->SetFlop(eye, false);
    }
    asset->SetSwapEyes(false);
    asset->SetOffset(0);
    if (CKvTimelineReel* right = m_shot->GetRightReel()) right->MakeAssetUnique()->SetOffset(0);
    asset->SetRightOffset(0);
    asset->SetSingleFrameStereoMode(0);
    asset->SetSingleFrameStereoSplit(0.5);
    asset->SetOwnEyeSettings(true);
}

void CKvStereoPanel::ResetReelSetup() {
    EngineEdit("$$$/StereoPanel/UndoEntries/ReelSetupReset=Stereo reel setup reset", [this] {
        ResetAllReelSetupValues();
        m_reelSetup->UpdateFromShot(m_shot);
        NotifyChanged();
    });
}

void CKvStereoPanel::ResetGeometry() {
    if (m_shot == nullptr) return;
    switch (GetCurrentTab()) {
        case ReelSetupTab:
            ResetReelSetup();
            break;
        case GeometryTab: {
            CKvPanScan& correction = m_shot->GetCorrection();
            CKvGrading& left = m_shot->GetEyeGrading(false);
            CKvGrading& right = m_shot->GetEyeGrading(true);
            RecordSteps({&correction, &left, &right},
                        Tr("$$$/StereoPanel/UndoEntries/ResetGeometryAndColorCorrection=Reset stereo reel "
                           "geometry and color correction"));
            m_merge.Break();
            correction.SetValueAtCurrent(CKvPanScan::PanX, 0);
            correction.SetValueAtCurrent(CKvPanScan::PanY, 0);
            correction.SetValueAtCurrent(CKvPanScan::Rotation, 0);
            correction.SetValueAtCurrent(CKvPanScan::ScaleX, 1);
            correction.SetValueAtCurrent(CKvPanScan::ScaleY, 1);
            EmptyGrading(left);
            EmptyGrading(right);
            NotifyGradingListeners(&left);
            NotifyGradingListeners(&right);
            m_geometry->UpdateFromShot(m_shot, false);
            NotifyChanged();
            break;
        }
        case AdjustTab:
            ResetParallaxFromControlPanel();
            break;
        case FloatingWindowTab: {
            CKvFloatingWindow& window = m_shot->GetFloatingWindow();
            RecordClipEditorStep(window, "$$$/StereoPanel/UndoEntries/FloatingWindowReset=Floating window reset");
            m_merge.Break();
            for (std::uint32_t corner = 0; corner < 8; ++corner) window.SetCornerAtCurrent(corner, 0);
            m_floatingWindow->UpdateFromShot(m_shot, false);
            NotifyChanged();
            break;
        }
        default:
            break;
    }
}

void CKvStereoPanel::ResetReel() {
    if (m_shot == nullptr) return;
    CKvPlaybackEngine* engine = m_host.GetPlaybackEngine();
    CKvGrading& left = m_shot->GetEyeGrading(false);
    CKvGrading& right = m_shot->GetEyeGrading(true);
    CKvPanScan& correction = m_shot->GetCorrection();
    CKvPanScan& adjustment = m_shot->GetAdjustment();
    CKvFloatingWindow& window = m_shot->GetFloatingWindow();
    // The step is recorded before the edit opens: undoing takes the history's lock before the player's, and an
    // open edit holds the player's. The objects changed in place are recorded as well: the player's copy of the
    // composition shares them.
    std::vector<IKvSharedDataHolder*> objects;
    if (engine != nullptr) objects.push_back(engine);
    objects.insert(objects.end(), {&left, &right, &correction, &adjustment, &window});
    CKvUndoManager::Instance().RecordStep(objects, CKvString("Stereo reel reset (all parameters)"));
    m_merge.Break();
    EngineEdit(nullptr, [&] {
        ResetAllReelSetupValues();
        correction.SetValueAtCurrent(CKvPanScan::PanX, 0);
        correction.SetValueAtCurrent(CKvPanScan::PanY, 0);
        correction.SetValueAtCurrent(CKvPanScan::Rotation, 0);
        correction.SetValueAtCurrent(CKvPanScan::ScaleX, 1);
        correction.SetValueAtCurrent(CKvPanScan::ScaleY, 1);
        adjustment.SetValueAtCurrent(CKvPanScan::PanX, 0);
        for (std::uint32_t corner = 0; corner < 8; ++corner) window.SetCornerAtCurrent(corner, 0);
        EmptyGrading(left);
        EmptyGrading(right);
        NotifyGradingListeners(&left);
        NotifyGradingListeners(&right);
        UpdatePages(false);
        NotifyChanged();
    });
}

// ---- Control panels ----------------------------------------------------------------------------------------------

void CKvStereoPanel::MirrorReel(bool rightEye, bool vertical) {
    if (m_shot == nullptr || !m_reelSetup->IsShown()) return;
    m_merge.Break();
    m_reelSetup->ToggleMirror(rightEye, vertical);
}

void CKvStereoPanel::ExchangeReels() {
    if (m_shot == nullptr || !m_reelSetup->IsShown()) return;
    m_merge.Break();
    m_reelSetup->ToggleExchange();
}

void CKvStereoPanel::OffsetReel(bool rightEye, std::int32_t frames) {
    if (m_shot == nullptr || !m_reelSetup->IsShown()) return;
    m_merge.Break();
    m_reelSetup->StepOffset(rightEye, frames);
}

void CKvStereoPanel::ResetReelOffset(bool rightEye) {
    if (m_shot == nullptr || !m_reelSetup->IsShown()) return;
    m_merge.Break();
    m_reelSetup->ResetOffset(rightEye);
}

void CKvStereoPanel::CycleSingleFrameStereo() {
    if (m_shot == nullptr || !m_reelSetup->IsShown()) return;
    m_merge.Break();
    m_reelSetup->CycleSingleFrameMode();
}

void CKvStereoPanel::AdjustReelFromControlPanel(std::int32_t kind, double delta) {
    if (m_shot == nullptr || !m_geometry->IsShown() || kind == 0 || std::fabs(delta) < 1e-9) return;
    m_geometry->AdjustFromControlPanel(kind, delta);
}

void CKvStereoPanel::ResetReelParameter(std::int32_t kind) {
    if (m_shot == nullptr || !m_geometry->IsShown() || kind == 0) return;
    m_merge.Break();
    m_geometry->ResetFromControlPanel(kind);
}

void CKvStereoPanel::EditParallaxFromControlPanel(double delta) {
    if (m_shot == nullptr || !m_adjust->IsShown() || std::fabs(delta) < 1e-9) return;
    CKvPanScan& adjustment = m_shot->GetAdjustment();
    if (m_merge.NeedsStep(&adjustment)) {
        RecordClipEditorStep(adjustment,
                             "$$$/StereoPanel/UndoEntries/ExternalHW/ParallaxEditing=Parallax editing (external "
                             "hardware)");
        m_merge.Noted();
    }
    adjustment.SetValueAtCurrent(CKvPanScan::PanX,
                                 adjustment.Evaluate(CKvPanScan::PanX, adjustment.GetCurrentTime()) + delta);
    NotifyChanged();
    m_adjust->UpdateFromShot(m_shot, true);
}

void CKvStereoPanel::ResetParallaxFromControlPanel() {
    if (m_shot == nullptr || !m_adjust->IsShown()) return;
    CKvPanScan& adjustment = m_shot->GetAdjustment();
    RecordClipEditorStep(adjustment,
                         "$$$/StereoPanel/UndoEntries/ExternalHW/ParallaxReset=Parallax reset (external hardware)");
    m_merge.Break();
    adjustment.SetValueAtCurrent(CKvPanScan::PanX, 0);
    NotifyChanged();
    m_adjust->UpdateFromShot(m_shot, false);
}

void CKvStereoPanel::EditFloatingWindowFromControlPanel(std::uint32_t corner, double delta) {
    if (m_shot == nullptr || !m_floatingWindow->IsShown() || corner > 7) return;
    CKvFloatingWindow& window = m_shot->GetFloatingWindow();
    if (m_merge.NeedsStep(&window, 0, static_cast<std::int32_t>(corner))) {
        RecordClipEditorStep(window,
                             "$$$/StereoPanel/UndoEntries/ExternalHW/FloatingWindowEdit=Floating window editing "
                             "(external hardware)");
        m_merge.Noted();
    }
    const double value = window.GetCurves().Evaluate(corner, window.GetCurrentTime()) + delta;
    window.SetCornerAtCurrent(corner, std::max(value, 0.0));
    NotifyChanged();
    m_floatingWindow->UpdateFromShot(m_shot, true);
}

void CKvStereoPanel::ResetFloatingWindowFromControlPanel(std::uint32_t corner) {
    if (m_shot == nullptr || !m_floatingWindow->IsShown() || corner > 7) return;
    CKvFloatingWindow& window = m_shot->GetFloatingWindow();
    RecordClipEditorStep(window,
                         "$$$/StereoPanel/UndoEntries/ExternalHW/FloatingWindowReset=Floating window reset (external "
                         "hardware)");
    m_merge.Break();
    window.SetCornerAtCurrent(corner, 0);
    NotifyChanged();
    m_floatingWindow->UpdateFromShot(m_shot, false);
}
