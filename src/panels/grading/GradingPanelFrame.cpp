#include "panels/grading/GradingPanelFrame.h"

#include <algorithm>
#include <array>
#include <utility>

#include "core/Dictionary.h"
#include "core/Environment.h"
#include "core/undo/UndoManager.h"
#include "grading/Grading.h"
#include "grading/GradingLayer.h"
#include "grading/KeyframedGrading.h"
#include "grading/ModelListeners.h"
#include "panels/browsers/desktop/TimelineDragMark.h"
#include "panels/browsers/reels/ReelBrowser.h"
#include "panels/editors/AnnotationEditor.h"
#include "panels/editors/MaskEditor.h"
#include "panels/editors/MaskPage.h"
#include "panels/editors/PanScanEditor.h"
#include "panels/editors/StereoPanel.h"
#include "panels/grading/AnnotationColourControl.h"
#include "panels/grading/AudioClipEditor.h"
#include "panels/grading/ClipPropertiesTabs.h"
#include "panels/grading/ColourSpaceDialog.h"
#include "panels/grading/InputFormatPanel.h"
#include "panels/grading/KeyframeButtons.h"
#include "panels/grading/LookPanel.h"
#include "panels/grading/LutSelector.h"
#include "panels/grading/ShaderParameterPanel.h"
#include "panels/timeline/TimelineEditor.h"
#include "panels/timeline/TimelinePropertiesPanel.h"
#include "playback/PlaybackEngine.h"
#include "raster/UIPreferences.h"
#include "timeline/Timeline.h"
#include "timeline/clips/GradingClip.h"
#include "timeline/clips/ShotClip.h"
#include "ui/core/DragPayload.h"
#include "ui/core/UIHost.h"
#include "ui/paint/PaintScope.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/Label.h"
#include "ui/widgets/TabBar.h"

namespace {

constexpr std::array<const char*, CKvGradingPanelFrame::kEditorCount> kLabels{
    "$$$/GradingPanel/EditorLabels/Timeline=Timeline",
    "$$$/GradingPanel/EditorLabels/Clip=Clip",
    "$$$/GradingPanel/EditorLabels/Look=Look",
    "$$$/GradingPanel/EditorLabels/Mask=Mask",
    "$$$/GradingPanel/EditorLabels/Annotations=Annotations",
    "$$$/GradingPanel/EditorLabels/Stereo3D=Stereo 3D",
    "$$$/GradingPanel/EditorLabels/Audio=Audio",
    "$$$/GradingPanel/EditorLabels/PanAndScan=Pan & Scan",
};

/// The Setup page's calibration chooser: a LUT selector.
class CCalibrationChooser final : public IKvCalibrationChooser {
public:
    CCalibrationChooser(CKvWindowContainer* parent, CKvEventTarget* listener, const CKvString& noneLabel)
        : m_selector(new CKvLutSelector(parent, {0, 0, 275, 21}, noneLabel, CKvString("Calibration"), listener)) {}
    [[nodiscard]] CKvWindow& GetWindow() override { return *m_selector; }
    void SelectLut(const CKvString& path) override { m_selector->SelectLut(path, false); }
    [[nodiscard]] CKvString GetSelectedLut() const override { return m_selector->GetSelectedLut(); }
    [[nodiscard]] bool IsChoiceEvent(const CKvEvent& event) const override {
        const auto* change = dynamic_cast<const CKvLutChangedEvent*>(&event);
        return change != nullptr && change->source == m_selector;
    }

private:
    CKvLutSelector* m_selector;  // the parent container's
};

constexpr std::array<const char*, 3> kModeIcons{"CSModeWheel", "CSModeSlider", "CSModeEdit"};
constexpr std::array<const char*, 3> kModeTooltips{
    "$$$/GradingPanel/Buttons/ModeColorWheel/Tooltip=Switch to colorwheels mode",
    "$$$/GradingPanel/Buttons/ModeSliderWheel/Tooltip=Switch to sliders mode",
    "$$$/GradingPanel/Buttons/ModeEditboxWheel/Tooltip=Switch to editboxes mode",
};
constexpr std::int32_t kLook = static_cast<std::int32_t>(EKvGradingTab::Look);

/// The keyframed grading that a shot or a grading clip carries; null for other clips.
CKvKeyframedGrading* LookOf(CKvClip& clip) {
    if (auto* shot = dynamic_cast<CKvShotClip*>(&clip)) return &shot->GetKeyframedGrading();
    if (auto* grading = dynamic_cast<CKvGradingClip*>(&clip)) return &grading->GetKeyframedGrading();
    return nullptr;
}

}  // namespace

CKvString GradingEditorLabel(std::int32_t index) {
    static const std::array<CKvString, CKvGradingPanelFrame::kEditorCount> labels = [] {
        std::array<CKvString, CKvGradingPanelFrame::kEditorCount> translated;
        for (std::size_t i = 0; i < kLabels.size(); ++i)
            translated[i] = CKvDictionary::Instance().Translate(CKvString(kLabels[i]));
        return translated;
    }();
    if (index < 0 || index >= static_cast<std::int32_t>(labels.size())) return {};
    return labels[static_cast<std::size_t>(index)];
}

CKvGradingPanelFrame::CKvGradingPanelFrame(CKvWindowContainer* parent, const CKvRect& rect, IKvValueHud* hud)
    : CKvWindow(parent, rect, {.visible = true, .noSurface = false}, CKvString()) {
    SetBackground(0xFF1C1C1Cu);
    CKvTabBarOptions options;
    options.name = CKvString("GradingTabs");
    // A click on a tab tells the frame, which shows that tab's editor.
    m_tabs = new CKvNotifyingTabBar(&GetChildren(), {}, options, this);
    for (std::uint32_t i = 0; i < kEditorCount; ++i)
        (void)m_tabs->InsertTab(GradingEditorLabel(static_cast<std::int32_t>(i)), nullptr, CKvTabBar::kAppend);
    m_properties = new CKvTimelinePropertiesPanel(
        &GetChildren(), nullptr, [](CKvWindowContainer* parent, CKvEventTarget* listener, const CKvString& none) {
            return std::make_unique<CCalibrationChooser>(parent, listener, none);
        });
    m_look = new CKvLookPanel(&GetChildren(), {});
    m_look->SetVisible(false);
    // The colour selector's mode buttons lie over the panel's top row: a press on the panel leaves them on top.
    m_look->SetNoRaise(true);
    m_look->SetStackChangedHandler([this] {
        UpdateEditorTabs();
        NotifyChangeListeners();
    });
    m_grip = new CKvLabel(&GetChildren(), {Width() / 2, 2}, 2, 3, true, CKvString(), 10.0f, CKvString("DragDividerV"));
    for (std::size_t i = 0; i < m_modeButtons.size(); ++i) {
        CKvButtonOptions button;
        button.iconName = CKvString(kModeIcons[i]);
        button.toggle = true;
        button.visible = false;
        button.commandTarget = this;
        m_modeButtons[i] = new CKvButton(&GetChildren(), {}, button);
        m_modeButtons[i]->SetToolTip(CKvDictionary::Instance().Translate(CKvString(kModeTooltips[i])));
    }
    CreateEditors(hud);
    // The colourist gives the panel more room by dragging its top border (the grip marks it) towards the picture.
    SetResizable(true);
    SetBorderWidth(kResizeBorder);
    m_tabs->SetCurrentTab(0, false);
    UpdateModeButtons();
    UpdateEditorTabs();
    CKvUndoManager::Instance().AddRestoreListener(this);
}

void CKvGradingPanelFrame::CreateEditors(IKvValueHud* hud) {
    // Each editor is a child window of the frame, made here once and kept for the frame's life.
    const CKvString inputTemplates = CKvEnvironment::Instance().GetResourcePath() + CKvString("/input");
    AddEditor(EKvGradingTab::Clip, new CKvClipPropertiesTabs(&GetChildren(), *this, *m_look, inputTemplates));
    m_properties->SetPage(CKvTimelinePropertiesPanel::FormatDefaults,
                          new CKvInputFormatPanel(&m_properties->GetChildren(), *this, inputTemplates));
    m_properties->SetPage(CKvTimelinePropertiesPanel::ColorSpaceDefaults,
                          new CKvColourSpaceDialog(&m_properties->GetChildren(), *this, nullptr, true));
    AddEditor(EKvGradingTab::Audio, new CKvAudioEditor(&GetChildren(), *this));
    AddEditor(EKvGradingTab::Mask, new CKvMaskPage(&GetChildren(), *this));
    AddEditor(EKvGradingTab::PanScan, new CKvPanScanEditor(&GetChildren(), *this));
    auto* stereo = new CKvStereoPanel(&GetChildren(), *this, hud);
    stereo->AddTabListener(this);
    AddEditor(EKvGradingTab::Stereo, stereo);
    AddEditor(EKvGradingTab::Annotations, new CKvAnnotationPanel(&GetChildren(), *this, MakeAnnotationColourControl));
}

void CKvGradingPanelFrame::AddEditor(EKvGradingTab tab, IKvClipEditor* editor) {
    const auto index = static_cast<std::size_t>(tab);
    if (index >= kEditorCount || tab == EKvGradingTab::Timeline || tab == EKvGradingTab::Look) return;
    m_editors[index] = editor;
    editor->GetEditorWindow().SetVisible(false);
}

IKvClipEditor* CKvGradingPanelFrame::GetEditor(EKvGradingTab tab) const {
    const auto index = static_cast<std::size_t>(tab);
    return index < kEditorCount ? m_editors[index] : nullptr;
}

IKvClipEditor* CKvGradingPanelFrame::GetShownEditor() const {
    IKvClipEditor* editor = m_editors[static_cast<std::size_t>(m_current)];
    return editor != nullptr && editor->GetEditorWindow().IsVisible() ? editor : nullptr;
}

bool CKvGradingPanelFrame::HandleViewerMouse(const CKvMouseEvent& event) {
    if (!IsShown()) return false;
    IKvClipEditor* editor = GetShownEditor();
    return editor != nullptr && editor->HandleViewerMouse(event);
}

bool CKvGradingPanelFrame::IsAutoKeyframe() const {
    return GetShownEditor() != nullptr && m_autoKeyframe[static_cast<std::size_t>(m_current)];
}

void CKvGradingPanelFrame::SetAutoKeyframe(bool on) {
    // Each editor keeps its own switch: automatic keyframing of a mask does not key the pan and scan.
    IKvClipEditor* editor = GetShownEditor();
    if (editor == nullptr || !AllowsAutoKeyframe()) return;
    m_autoKeyframe[static_cast<std::size_t>(m_current)] = on;
    editor->SetAutoKeyframe(on);
    UpdateKeyframeButtons();
}

bool CKvGradingPanelFrame::AllowsAutoKeyframe() const {
    // The keyframes of a mask, of a shot's stereo geometry past its reel set-up, and of a pan and scan being edited
    // can be recorded as the colourist edits; the look's cannot.
    switch (GetShownEditor() != nullptr ? static_cast<EKvGradingTab>(m_current) : EKvGradingTab::Timeline) {
        case EKvGradingTab::Mask:
            return true;
        case EKvGradingTab::Stereo:
            return GetStereoEditMode() != static_cast<std::int32_t>(CKvStereoPanel::ReelSetupTab);
        case EKvGradingTab::PanScan: {
            const auto* panScan = dynamic_cast<const CKvPanScanEditor*>(GetShownEditor());
            return panScan != nullptr && panScan->HasPanScan();
        }
        default:
            return false;
    }
}

void CKvGradingPanelFrame::SetKeyframeButtons(CKvKeyframeButtons* buttons) {
    m_keyframeButtons = buttons;
    UpdateKeyframeButtons();
}

void CKvGradingPanelFrame::UpdateKeyframeButtons() {
    if (m_keyframeButtons == nullptr) return;
    // The look has keyframes but no automatic mode; the clip editors that keyframe have both. The Clip, Audio and
    // Annotations tabs key nothing.
    const bool autoAllowed = AllowsAutoKeyframe();
    const bool editable = (m_look->IsVisible() || autoAllowed) && m_clip != nullptr;
    m_keyframeButtons->SetAutoChecked(IsAutoKeyframe());
    m_keyframeButtons->SetButtonsEnabled(editable, autoAllowed);
}

void CKvGradingPanelFrame::RecordKeyframe() {
    if (m_look->IsVisible())
        m_look->RecordLookKeyframe();
    else if (IKvClipEditor* editor = GetShownEditor())
        editor->RecordKeyframe();
}

void CKvGradingPanelFrame::DeleteKeyframes() {
    if (m_look->IsVisible())
        m_look->DeleteLookKeyframe();
    else if (IKvClipEditor* editor = GetShownEditor())
        editor->DeleteKeyframes();
}

void CKvGradingPanelFrame::DeleteAnimation() {
    if (m_look->IsVisible())
        m_look->DeleteLookAnimation();
    else if (IKvClipEditor* editor = GetShownEditor())
        editor->DeleteAnimation();
}

void CKvGradingPanelFrame::PreviousKeyframe() {
    if (m_timelineEditor != nullptr) (void)m_timelineEditor->GotoPreviousKeyframe(false);
}

void CKvGradingPanelFrame::NextKeyframe() {
    if (m_timelineEditor != nullptr) (void)m_timelineEditor->GotoNextKeyframe();
}

void CKvGradingPanelFrame::RefreshClipEditors() {
    for (IKvClipEditor* editor : m_editors)
        if (editor != nullptr) editor->SetClip(m_clip);
    // The clip may hold another look now (a kept preview gives it the preview's), and the tab's controls must
    // write into the clip's; a copied grade replaces the keyframes of the look the tab shows, in place.
    CKvKeyframedGrading* look = m_clip != nullptr ? LookOf(*m_clip) : nullptr;
    if (look != m_look->GetKeyframedGrading())
        m_look->SetGrading(m_clip, look);
    else if (look != nullptr)
        m_look->Refresh(false);
    UpdateEditorTabs();
}

CKvGradingPanelFrame::~CKvGradingPanelFrame() {
    if (m_keyframeButtons != nullptr) m_keyframeButtons->DetachFrame();
    // The editors are children, deleted after this body: the stereo panel must not call back into a frame that went.
    if (auto* stereo = dynamic_cast<CKvStereoPanel*>(m_editors[static_cast<std::size_t>(EKvGradingTab::Stereo)]))
        stereo->RemoveTabListener(this);
    CKvUndoManager::Instance().RemoveRestoreListener(this);
}

void CKvGradingPanelFrame::OnStateRestored(IKvSharedDataHolder* object) {
    // The shown grading put back, or the look's keyframes (whose grading in effect may be another one now).
    CKvGrading* grading = m_look->GetGrading();
    CKvKeyframedGrading* look = m_look->GetKeyframedGrading();
    const bool shown = grading != nullptr && object == static_cast<IKvSharedDataHolder*>(grading);
    m_look->ReleaseRestored(object);
    if (!shown && (look == nullptr || object != static_cast<IKvSharedDataHolder*>(look))) return;
    m_look->Refresh(true);
    UpdateEditorTabs();
}

void CKvGradingPanelFrame::SetTimelineEditor(CKvTimelineEditor* editor) {
    m_timelineEditor = editor;
    m_look->SetTimelineEditor(editor);
    m_properties->SetTimelineEditor(editor);
    CreateReelsPage();
}

void CKvGradingPanelFrame::SetPlaybackEngine(CKvPlaybackEngine* engine) {
    m_engine = engine;
    m_properties->SetPlaybackEngine(engine);
    CreateReelsPage();
}

void CKvGradingPanelFrame::CreateReelsPage() {
    // The reels of the timeline the player shows, which the browser follows by itself while its page shows.
    if (m_reels != nullptr || m_engine == nullptr || m_timelineEditor == nullptr) return;
    m_reels = new CKvReelBrowser(&m_properties->GetChildren(), {0, 0, 1, 1}, m_engine);
    m_properties->SetPage(CKvTimelinePropertiesPanel::Reels, m_reels);
}

void CKvGradingPanelFrame::DeleteReelsPage() {
    if (m_reels == nullptr) return;
    m_properties->SetPage(CKvTimelinePropertiesPanel::Reels, nullptr);
    delete std::exchange(m_reels, nullptr);
}

void CKvGradingPanelFrame::ShowTimelineProperties(bool shown) {
    if (!shown) return;
    ShowEditorAt(0);
    m_properties->ShowReelsPage();
    // The reel columns keep their rows under the thumbnails: a lower panel grows, within half the window, as a
    // drag of its top border would.
    if (m_reels != nullptr) GrowTo(kReelsPageHeight + 2 * CKvTimelinePropertiesPanel::kPagesTop + 1);
}

void CKvGradingPanelFrame::GrowTo(std::int32_t height) {
    if (Height() >= height) return;
    const CKvRect old = GetRect();
    CKvRect grown{old.left, old.bottom - height, old.right, old.bottom};
    ConstrainGeometry(old, grown);
    if (grown.Height() > old.Height()) SetGeometry(grown, true);
}

void CKvGradingPanelFrame::FitLookControls() {
    // The least height leaves the controls a strip above the looks browser: the wheels of a Primary show only
    // their tops there. The colourist may lower the panel again; it grows only when the Look tab comes up.
    if (m_current != kLook || !IsShown()) return;
    const std::int32_t wanted = m_look->GetWantedHeight();
    if (wanted > 0) GrowTo(kPagesTop + wanted + 1);
}

void CKvGradingPanelFrame::OnVisibilityChanged(bool visible, bool firstTime) {
    CKvWindow::OnVisibilityChanged(visible, firstTime);
    // Hiding the panels hides the Look tab with them: its gray-out leaves the picture until they come back.
    m_look->ShowGrayOut(visible);
    if (visible) FitLookControls();
}

void CKvGradingPanelFrame::SetPreviewShown(bool shown) {
    m_look->SetPreviewMode(shown);
}

void CKvGradingPanelFrame::SetMaskPreviewShown(bool shown) {
    if (CKvMaskEditor* mask = GetMaskEditor()) mask->SetPreview(shown);
}

void CKvGradingPanelFrame::RefreshSetupPage() {
    // Also while hidden: the toolbar follows the Stereo box.
    m_properties->GetSetupPage().Refresh();
}

static_assert(static_cast<std::int32_t>(CKvClipPropertiesTabs::EPage::Format) == kClipFormatPage);

std::int32_t CKvGradingPanelFrame::GetClipPage() const {
    const auto* clip =
        dynamic_cast<const CKvClipPropertiesTabs*>(m_editors[static_cast<std::size_t>(EKvGradingTab::Clip)]);
    return clip != nullptr ? static_cast<std::int32_t>(clip->GetPage()) : 0;
}

std::int32_t CKvGradingPanelFrame::GetStereoEditMode() const {
    const auto* stereo =
        dynamic_cast<const CKvStereoPanel*>(m_editors[static_cast<std::size_t>(EKvGradingTab::Stereo)]);
    return stereo != nullptr && m_current == static_cast<std::int32_t>(EKvGradingTab::Stereo)
               ? static_cast<std::int32_t>(stereo->GetCurrentTab())
               : 0;
}

void CKvGradingPanelFrame::RefreshStereoPage() {
    if (auto* stereo = dynamic_cast<CKvStereoPanel*>(m_editors[static_cast<std::size_t>(EKvGradingTab::Stereo)]))
        stereo->RefreshReelAssignment();
}

void CKvGradingPanelFrame::SetClip(CKvTimeline& timeline, CKvClip& clip) {
    m_timeline = &timeline;
    m_clip = &clip;
    // The editors take the new clip first: the look panel's rebuild asks them whether they are edited, and the
    // clip they held may be gone (an undo replaces the composition).
    for (IKvClipEditor* editor : m_editors)
        if (editor != nullptr) editor->SetClip(&clip);
    m_look->SetGrading(&clip, LookOf(clip));
    m_hasContent = true;
    UpdateEditorTabs();
    NotifyChangeListeners();
}

void CKvGradingPanelFrame::ClearClip(CKvTimeline* timeline) {
    m_timeline = timeline;
    m_clip = nullptr;
    m_look->SetGrading(nullptr, nullptr);
    for (IKvClipEditor* editor : m_editors)
        if (editor != nullptr) editor->SetClip(nullptr);
    m_hasContent = true;
    UpdateEditorTabs();
    NotifyChangeListeners();
}

void CKvGradingPanelFrame::ReleaseClip() {
    // The editors first, while the frame still names the clip: a drag that one of them ends tells the clip and
    // asks for the tabs again, which must find the clip still there.
    for (IKvClipEditor* editor : m_editors)
        if (editor != nullptr) editor->SetClip(nullptr);
    m_clip = nullptr;
    m_timeline = nullptr;
}

CKvString CKvGradingPanelFrame::GetRangeLabel() const {
    if (m_current != kLook) return GradingEditorLabel(m_current);
    // The Look tab names its template; the Primary the range of its page being edited.
    const CKvShaderParameterPanel& parameters = m_look->GetParameterPanel();
    if (parameters.GetTemplateName().EqualsNoCase("Primary")) return parameters.GetPrimaryRange();
    if (!parameters.GetTemplateName().IsEmpty()) return parameters.GetTemplateName();
    const CKvGrading* grading = m_look->GetShownGrading();
    const std::int32_t layer = m_look->GetCurrentLayer();
    if (grading == nullptr || layer < 0) return GradingEditorLabel(m_current);
    const CKvGradingLayer* shown = grading->FindLayer(static_cast<std::uint32_t>(layer));
    return shown != nullptr ? shown->GetShaderId() : GradingEditorLabel(m_current);
}

void CKvGradingPanelFrame::AddChangeListener(IKvChangeListener* listener) {
    if (std::find(m_changeListeners.begin(), m_changeListeners.end(), listener) == m_changeListeners.end())
        m_changeListeners.push_back(listener);
}

void CKvGradingPanelFrame::RemoveChangeListener(IKvChangeListener* listener) {
    std::erase(m_changeListeners, listener);
}

void CKvGradingPanelFrame::OnPanelChanged(CKvWindow& panel, const CKvString& label) {
    const std::vector<IKvChangeListener*> listeners = m_changeListeners;
    for (IKvChangeListener* listener : listeners) listener->OnPanelChanged(panel, label);
}

void CKvGradingPanelFrame::NotifyChangeListeners() {
    const CKvString label = GetRangeLabel();
    const std::vector<IKvChangeListener*> listeners = m_changeListeners;
    for (IKvChangeListener* listener : listeners) listener->OnPanelChanged(*this, label);
}

void CKvGradingPanelFrame::UpdateEditorTabs() {
    // A tab without an editor in this program stays disabled.
    const CKvKeyframedGrading* look = m_look->GetKeyframedGrading();
    m_tabs->SetTabEnabled(static_cast<std::uint32_t>(kLook), look != nullptr);
    std::uint32_t colour = 0;
    if (look != nullptr && look->GetKeyframes().GetCount() > 0) {
        const CKvGrading* first = look->GetKeyframes().GetAt(0);
        if (first != nullptr && !first->IsNeutral(true)) colour = kEditedTabColour;
    }
    m_tabs->SetTabTextColour(static_cast<std::uint32_t>(kLook), colour);
    for (std::uint32_t i = 1; i < kEditorCount; ++i) {
        if (static_cast<std::int32_t>(i) == kLook) continue;
        const IKvClipEditor* editor = m_editors[i];
        bool available = editor != nullptr && m_clip != nullptr && editor->IsAvailableFor(*m_clip);
        // A shot's stereo geometry is edited on a stereo timeline only.
        if (i == static_cast<std::uint32_t>(EKvGradingTab::Stereo)) {
            const CKvTimeline* shown =
                m_timelineEditor != nullptr ? m_timelineEditor->GetCurrentTimeline() : m_timeline;
            available = available && shown != nullptr && shown->IsStereo();
        }
        m_tabs->SetTabEnabled(i, available);
        m_tabs->SetTabTextColour(i, available && editor->IsEdited() ? kEditedTabColour : 0);
    }
    if (!IsEditorAvailable(static_cast<std::uint32_t>(m_current))) {
        // The tab that went gives way to what the new clip most likely needs: its look, its mask, its sound or its
        // pan and scan, else the timeline.
        std::uint32_t fallback = 0;
        for (const EKvGradingTab tab :
             {EKvGradingTab::Look, EKvGradingTab::Mask, EKvGradingTab::Audio, EKvGradingTab::PanScan}) {
            if (IsEditorAvailable(static_cast<std::uint32_t>(tab))) {
                fallback = static_cast<std::uint32_t>(tab);
                break;
            }
        }
        ShowEditorAt(fallback);
    }
    UpdateModeButtons();
    UpdateKeyframeButtons();
    // The frame itself paints only its background, and the tab bar, the pages and the buttons repaint what they
    // change: a repaint here would draw the whole panel again at every step of a wheel drag.
    Layout();
}

void CKvGradingPanelFrame::ShowEditorAt(std::uint32_t index) {
    if (index >= kEditorCount || !m_tabs->IsTabEnabled(index) || static_cast<std::int32_t>(index) == m_current) {
        // A tab bar click on a disabled tab must not leave the bar showing it as current.
        m_tabs->SetCurrentTab(static_cast<std::uint32_t>(m_current), false);
        return;
    }
    // The timeline's keyframe strip shows the keyframes of the mask, the notes or the stereo geometry on their tabs,
    // and on the Clip tab those of the grading only beside the format options.
    const auto keysOwnStrip = [](std::int32_t tab) {
        return tab == static_cast<std::int32_t>(EKvGradingTab::Mask) ||
               tab == static_cast<std::int32_t>(EKvGradingTab::Clip) ||
               tab == static_cast<std::int32_t>(EKvGradingTab::Annotations) ||
               tab == static_cast<std::int32_t>(EKvGradingTab::Stereo);
    };
    const bool stripChanges = keysOwnStrip(m_current) || keysOwnStrip(static_cast<std::int32_t>(index));
    if (IKvClipEditor* left = m_editors[static_cast<std::size_t>(m_current)]) {
        left->GetEditorWindow().SetVisible(false);
        left->OnShown(false);
    }
    m_current = static_cast<std::int32_t>(index);
    m_tabs->SetCurrentTab(index, false);
    const bool look = m_current == kLook;
    m_look->SetVisible(look);
    m_properties->SetVisible(m_current == 0);
    if (look) {
        m_look->Activate();
        FitLookControls();
    }
    if (IKvClipEditor* shown = m_editors[index]) {
        shown->GetEditorWindow().SetVisible(true);
        shown->OnShown(true);
    }
    if (stripChanges && m_timelineEditor != nullptr) m_timelineEditor->OnEditorChanged();
    NotifyChangeListeners();
    UpdateModeButtons();
    UpdateKeyframeButtons();
    Invalidate();
}

void CKvGradingPanelFrame::NextEditor() {
    for (std::uint32_t i = static_cast<std::uint32_t>(m_current) + 1; i < kEditorCount; ++i) {
        if (IsEditorAvailable(i)) {
            ShowEditorAt(i);
            return;
        }
    }
}

void CKvGradingPanelFrame::PreviousEditor() {
    if (m_current == 0) return;
    for (std::int32_t i = m_current - 1; i >= 1; --i) {
        if (IsEditorAvailable(static_cast<std::uint32_t>(i))) {
            ShowEditorAt(static_cast<std::uint32_t>(i));
            return;
        }
    }
    ShowEditorAt(0);
}

bool CKvGradingPanelFrame::IsEditorAvailable(std::uint32_t index) const {
    return index < kEditorCount && m_tabs->IsTabEnabled(index);
}

bool CKvGradingPanelFrame::IsLookEditorShown() const {
    return m_look->IsVisible();
}

CKvStereoPanel* CKvGradingPanelFrame::GetShownStereoPanel() const {
    return dynamic_cast<CKvStereoPanel*>(GetShownEditor());
}

CKvMaskPage* CKvGradingPanelFrame::GetMaskPage() const {
    return dynamic_cast<CKvMaskPage*>(m_editors[static_cast<std::size_t>(EKvGradingTab::Mask)]);
}

CKvMaskEditor* CKvGradingPanelFrame::GetMaskEditor() const {
    CKvMaskPage* page = GetMaskPage();
    return page != nullptr ? &page->GetEditor() : nullptr;
}

CKvLooksBrowser& CKvGradingPanelFrame::GetLooksBrowser() const {
    return m_look->GetLooksBrowser();
}

CKvMasksBrowser& CKvGradingPanelFrame::GetMasksBrowser() const {
    return GetMaskPage()->GetBrowser();
}

bool CKvGradingPanelFrame::IsMaskEditorBusy() const {
    const CKvMaskEditor* mask = GetMaskEditor();
    return mask != nullptr && mask->IsVisible() && mask->GetMask() != nullptr;
}

void CKvGradingPanelFrame::ResetCurrentEditor() {
    if (CKvStereoPanel* stereo = GetShownStereoPanel()) {
        stereo->ResetGeometry();
        return;
    }
    // A preview on show is dropped, not kept: the reset acts on the clip's own look and mask.
    if (m_timelineEditor != nullptr) m_timelineEditor->CancelPreview();
    if (IsMaskEditorBusy()) {
        GetMaskEditor()->ResetMask();
        return;
    }
    // The colour space page resets while it shows on the Clip tab; a page the colourist cannot see keeps its values.
    if (auto* tabs = dynamic_cast<CKvClipPropertiesTabs*>(GetShownEditor());
        tabs != nullptr && tabs->GetColourSpaceDialog().IsVisible() && tabs->GetColourSpaceDialog().GetClip()) {
        tabs->GetColourSpaceDialog().Reset();
        return;
    }
    if (m_look->IsVisible()) m_look->ResetCurrentLayer();
}

void CKvGradingPanelFrame::ResetGrading() {
    // The Stereo 3D tab resets every stereo parameter of its shot instead.
    if (CKvStereoPanel* stereo = GetShownStereoPanel()) {
        stereo->ResetReel();
        return;
    }
    if (m_timelineEditor != nullptr) m_timelineEditor->CancelPreview();
    CKvGrading* grading = m_look->GetGrading();
    if (grading == nullptr && m_look->GetKeyframedGrading() != nullptr)
        grading = m_look->GetKeyframedGrading()->GetCurrentGrading();
    CKvMaskEditor* maskEditor = GetMaskEditor();
    CKvMask* mask = maskEditor != nullptr ? maskEditor->GetMask() : nullptr;
    if (grading == nullptr) {
        if (maskEditor != nullptr) maskEditor->ResetMask();
        return;
    }
    // One step puts back both the layers and the shapes.
    if (mask != nullptr) {
        const std::array<IKvSharedDataHolder*, 2> objects{grading, mask};
        CKvUndoManager::Instance().RecordStep(
            objects,
            CKvDictionary::Instance().Translate(CKvString("$$$/GradingPanel/ResetGrading=Reset grading & mask")));
        // The reference size lies outside the mask's undo state: it stays, as the mask editor's own reset keeps it.
        const double width = mask->GetReferenceWidth(), height = mask->GetReferenceHeight();
        mask->Clear();
        mask->SetReferenceSize(width, height);
    } else {
        const std::array<IKvSharedDataHolder*, 1> objects{grading};
        CKvUndoManager::Instance().RecordStep(
            objects,
            CKvDictionary::Instance().Translate(CKvString("$$$/GradingPanel/ResetWithoutMasks=Reset grading")));
    }
    (void)grading->MakeLayersUnique();
    grading->ClearLayers();
    NotifyGradingListeners(grading);
    m_look->Refresh(true);
    if (mask != nullptr) {
        // The mask editor shows the emptied mask; the picture loses its shapes.
        maskEditor->SetClip(m_clip);
        FinishClipEditorEdit(m_clip, m_timelineEditor);
        if (m_engine != nullptr) m_engine->SetDirty();
    }
    if (m_timelineEditor != nullptr) m_timelineEditor->RefreshSelectedClip();
    UpdateEditorTabs();
}

bool CKvGradingPanelFrame::OnEvent(CKvEvent& event) {
    if (const auto* button = dynamic_cast<const CKvButtonEvent*>(&event)) {
        for (std::size_t i = 0; i < m_modeButtons.size(); ++i) {
            if (button->source != m_modeButtons[i] || button->kind != EButtonEventKind::Click) continue;
            for (std::size_t j = 0; j < m_modeButtons.size(); ++j) m_modeButtons[j]->SetChecked(i == j, false);
            CKvUIPreferences::Instance().SetColorSelectorMode(static_cast<std::uint32_t>(i));
        }
        return true;
    }
    if (const auto* tab = dynamic_cast<const CKvTabChangedEvent*>(&event); tab && tab->tabBar == m_tabs) {
        ShowEditorAt(m_tabs->GetCurrentTab());
        return true;
    }
    return CKvWindow::OnEvent(event);
}

void CKvGradingPanelFrame::OnSizeChanged(std::int32_t newHeight) {
    CKvWindow::OnSizeChanged(newHeight);
    Layout();
}

void CKvGradingPanelFrame::ConstrainGeometry(const CKvRect& oldRect, CKvRect& newRect) {
    if (newRect.top != oldRect.top) {
        const std::int32_t requested = std::max(kMinimumHeight, newRect.Height());
        const std::int32_t half = HasUIHost() ? GetUIHost().GetViewRect(false).Height() / 2 : 0;
        const std::int32_t height = half > 0 && requested >= half ? half : requested;
        newRect.top = newRect.bottom - height;
    }
    if (m_grip != nullptr) m_grip->Move({newRect.Width() / 2, 2}, 2, 3);
}

void CKvGradingPanelFrame::Layout() {
    const std::int32_t w = Width();
    const std::int32_t h = Height();
    if (w <= 0 || h <= 34) return;
    m_tabs->SetGeometry({0, 8, w, kPagesTop}, true);
    m_look->SetGeometry({0, kPagesTop, w, h - 1}, true);
    m_properties->SetGeometry({0, kPagesTop, w, h - 1}, true);
    for (IKvClipEditor* editor : m_editors)
        if (editor != nullptr) editor->GetEditorWindow().SetGeometry({0, kPagesTop, w, h - 1}, true);
    for (std::size_t i = 0; i < m_modeButtons.size(); ++i) {
        const std::int32_t left = 329 + 36 * static_cast<std::int32_t>(i);
        m_modeButtons[i]->SetGeometry({left, 41, left + 36, 62}, true);
    }
    m_grip->Move({w / 2, 2}, 2, 3);
}

void CKvGradingPanelFrame::UpdateModeButtons() {
    const std::uint32_t mode = CKvUIPreferences::Instance().GetColorSelectorMode();
    const bool shown = m_current == kLook;
    for (std::size_t i = 0; i < m_modeButtons.size(); ++i) {
        m_modeButtons[i]->SetChecked(mode == i, false);
        m_modeButtons[i]->SetVisible(shown);
        if (shown) m_modeButtons[i]->BringToFront();
    }
}

void CKvGradingPanelFrame::OnNotify(std::int32_t change) {
    CKvWindow::OnNotify(change);
    UpdateModeButtons();
}

std::int32_t CKvGradingPanelFrame::QueryDrop(CKvDragPayload* payload, const CKvPoint& point, const CKvPoint& dragOffset,
                                             std::uint32_t modifiers) {
    (void)point;
    (void)dragOffset;
    (void)modifiers;
    return payload != nullptr && payload->IsKindOf<CKvTimelineDragMark>() ? EDropKind::Accept : EDropKind::None;
}

bool CKvGradingPanelFrame::Drop(CKvDragPayload* payload, const CKvPoint& point, const CKvPoint& dragOffset,
                                std::uint32_t modifiers) {
    (void)point;
    (void)dragOffset;
    (void)modifiers;
    return payload != nullptr && payload->IsKindOf<CKvTimelineDragMark>();
}

void CKvGradingPanelFrame::Paint(CKvPaintScope& scope, const CKvRect& paintRect) {
    (void)paintRect;
    scope.Clear(GetBackground());
}
