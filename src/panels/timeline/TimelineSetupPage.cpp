#include "panels/timeline/TimelineSetupPage.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "composition/Composition.h"
#include "core/Dictionary.h"
#include "core/TimeCode.h"
#include "media/assets/Asset.h"
#include "panels/browsers/reels/ConsolidateDialog.h"
#include "panels/browsers/scenes/SceneChangeWindow.h"
#include "panels/timeline/ClipView.h"
#include "panels/timeline/ElementIcons.h"
#include "panels/timeline/ScreenLayoutPanel.h"
#include "panels/timeline/TimecodeEdit.h"
#include "panels/timeline/TimelineEditor.h"
#include "panels/timeline/TimelineEditorHost.h"
#include "panels/timeline/TimelineView.h"
#include "panels/timeline/TrackView.h"
#include "playback/PlaybackEngine.h"
#include "raster/Font.h"
#include "timeline/GradingExtraction.h"
#include "timeline/Timeline.h"
#include "timeline/TimelinePlayhead.h"
#include "timeline/clips/ShotClip.h"
#include "timeline/clips/Track.h"
#include "timeline/edl/EdlExport.h"
#include "ui/core/EventQueue.h"
#include "ui/core/UIHost.h"
#include "ui/core/WindowContainer.h"
#include "ui/dialogs/DialogButtons.h"
#include "ui/dialogs/FileDialogRequest.h"
#include "ui/paint/PaintScope.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/CheckButton.h"
#include "ui/widgets/EditBox.h"
#include "ui/widgets/WidgetCommon.h"

namespace {

constexpr std::uint32_t kDarkLine = 0xFF191919u;
constexpr std::uint32_t kLightLine = 0xFF373737u;
constexpr std::uint32_t kBackground = 0xFF1C1C1Cu;
constexpr std::int32_t kRowHeight = 21;
constexpr float kLabelSize = 10.0f;

constexpr const char* kEdlTitle = "$$$/TimelineProperties/DialogWindow/ExportEDL/Title=Export EDL";

/// Row n of a group: its top and bottom.
constexpr std::int32_t RowTop(const CKvRect& group, std::int32_t row) {
    return group.top + 20 + 29 * row;
}

/// The base rate as the page shows it: three decimals, trailing zeros and point dropped (25, 23.976).
CKvString RateText(double rate) {
    CKvString text;
    text.Format("%.3f", rate);
    std::string digits = text.GetText();
    while (!digits.empty() && digits.back() == '0') digits.pop_back();
    if (!digits.empty() && digits.back() == '.') digits.pop_back();
    return CKvString(digits.c_str());
}

struct SLabel {
    std::int32_t group;
    std::int32_t row;
    const char* text;
};

constexpr SLabel kSetupLabels[] = {
    {0, 1, "$$$/TimelineProperties/Setup/Options/Labels/FPS=FPS:"},
    {0, 2, "$$$/TimelineProperties/Setup/Options/Labels/Origin=Origin:"},
    {0, 3, "$$$/TimelineProperties/Setup/Options/Labels/Calibration=Calibration:"},
    {1, 0, "$$$/TimelineProperties/Setup/Options/Labels/Grading=Grading:"},
    {1, 1, "$$$/TimelineProperties/Setup/Options/Labels/Dissolves=Dissolves:"},
    {1, 2, "$$$/TimelineProperties/Setup/Options/Labels/SolidClips=Solid Clips:"},
    {1, 3, "$$$/TimelineProperties/Setup/Options/Labels/PanAndScan=Pan & Scan:"},
    {1, 4, "$$$/TimelineProperties/Setup/Options/Labels/Grouping=Grouping:"},
};

constexpr SLabel kViewLabels[] = {
    {1, 0, "$$$/TimelineProperties/Setup/Options/Labels/PaybackSpeed=Playback Speed:"},
    {1, 1, "$$$/TimelineProperties/Setup/Options/Labels/LoopMode=Loop Mode:"},
    {2, 0, "$$$/TimelineProperties/Setup/Options/Labels/Crop=Crop:"},
    {2, 1, "$$$/TimelineProperties/Setup/Options/Labels/AspectRatio=Aspect Ratio:"},
    {2, 2, "$$$/TimelineProperties/Setup/Options/Labels/Overlay=Overlay:"},
    {2, 3, "$$$/TimelineProperties/Setup/Options/Labels/BurnIn=Burn In:"},
    {2, 4, "$$$/TimelineProperties/Setup/Options/Labels/ChannelView=Channel View:"},
};

constexpr std::array<const char*, 3> kSetupTitles{
    "$$$/TimelineProperties/Setup/Options/Labels/Options=Timeline Options",
    "$$$/TimelineProperties/Setup/Options/Labels/Elements=Timeline Elements",
    "$$$/TimelineProperties/Setup/Options/Labels/Tools=Tools",
};
constexpr std::array<const char*, 3> kViewTitles{
    "$$$/TimelineProperties/Setup/Options/Labels/ScreenLayout=Screen Layout",
    "$$$/TimelineProperties/Setup/Options/Labels/Playback=Playback",
    "$$$/TimelineProperties/Setup/Options/Labels/DisplayOptions=Display Options",
};

// The element icons in the order of their rows: grading; dissolve up, down, bottom to top, top to bottom; solid
// black, white; pan and scan; group start, end.
enum EIcon : std::size_t {
    GradingIcon,
    DissolveUp,
    DissolveDown,
    DissolveBottomToTop,
    DissolveTopToBottom,
    SolidBlack,
    SolidWhite,
    PanScanIcon,
    GroupStart,
    GroupEnd
};
struct SIconPlace {
    std::int32_t row;
    std::int32_t column;
};
constexpr std::array<SIconPlace, 10> kIconPlaces{
    {{0, 0}, {1, 0}, {1, 1}, {1, 2}, {1, 3}, {2, 0}, {2, 1}, {3, 0}, {4, 0}, {4, 1}}};

/// The shot of a clip view, or null.
CKvShotClip* ShotOf(const CKvClipView* view) {
    return view != nullptr ? dynamic_cast<CKvShotClip*>(view->GetClip()) : nullptr;
}

/// Only pictures that change from frame to frame can have scene changes: sequences and movies.
bool HasScenes(const CKvShotClip& shot) {
    const CKvAsset* asset = shot.GetReelAsset(false);
    if (asset == nullptr) return false;
    const EAssetKind kind = asset->GetKind();
    return kind == EAssetKind::Sequence || kind == EAssetKind::VideoFile || kind == EAssetKind::VideoSequence;
}

}  // namespace

CKvTimelineSetupPage::CKvTimelineSetupPage(CKvWindowContainer* parent, CKvPlaybackEngine* engine,
                                           const KvCalibrationChooserMaker& calibration)
    : CKvWindow(parent, {0, 0, 1240, 300}, {.visible = true}, CKvString("TimelineSetup")), m_engine(engine) {
    SetBackground(kBackground);
    CreateSetupControls();
    if (calibration) {
        m_calibration = calibration(&GetChildren(), this,
                                    Tr("$$$/TimelineProperties/Dropdowns/LUTSelector/CalibrationOff=Calibration Off"));
        if (m_calibration)
            m_calibration->GetWindow().SetToolTip(
                Tr("$$$/TimelineProperties/Dropdowns/LUTSelector/Tooltip=Calibration or gamma correction curve"));
    }
    CreateViewControls();
    ShowLoopMode();
    UpdatePlaybackState();
    ApplyModeVisibility();
}

CKvTimelineSetupPage::~CKvTimelineSetupPage() = default;

void CKvTimelineSetupPage::CreateSetupControls() {
    CKvWindowContainer* children = &GetChildren();
    const auto button = [&](const char* text, const char* icon, const char* tip, std::int32_t width) {
        CKvButtonOptions options;
        if (text != nullptr) options.text = Tr(text);
        if (icon != nullptr) options.iconName = CKvString(icon);
        options.commandTarget = this;
        auto* made = new CKvButton(children, {0, 0, width, kRowHeight}, options);
        made->SetToolTip(Tr(tip));
        return made;
    };
    m_extract = button(nullptr, "GradingExtract",
                       "$$$/TimelineProperties/Buttons/ExtractGrading/Tooltip=Extract grading from the current "
                       "(video) track into a separate grading track",
                       42);
    m_consolidate = button("$$$/TimelineProperties/Buttons/ConsolidateReels=Consolidate Reels", nullptr,
                           "$$$/TimelineProperties/Buttons/ConsolidateReels/Tooltip=Consolidate reels", 120);
    m_sceneChange = button("$$$/TimelineProperties/Buttons/SceneChangeDetect=Scene Change Detect", nullptr,
                           "$$$/TimelineProperties/Buttons/SceneChangeDetect/Tooltip=Run Scene Change Detection on "
                           "the currently selected clip",
                           120);
    m_saveKvcp = button("$$$/TimelineProperties/Buttons/SaveKVCP=Save KVCP", nullptr,
                        "$$$/TimelineProperties/Buttons/SaveKVCP/Tooltip=Save current timeline setup", 120);
    m_saveEdl = button("$$$/TimelineProperties/Buttons/EDL=Save EDL", nullptr,
                       "$$$/TimelineProperties/Buttons/EDL/Tooltip=Save EDL", 120);
    // The scene-change tool waits for its window (`SetSceneChangeWindow`).
    m_sceneChange->SetEnabled(false);

    const auto check = [&](const char* text, const char* tip, const char* name, std::int32_t width) {
        auto* made =
            new CKvCheckButton(children, {0, 0, width, kRowHeight}, true, Tr(text), false, 0, CKvString(name), this);
        made->SetToolTip(Tr(tip));
        return made;
    };
    m_stereo = check("$$$/TimelineProperties/Checkboxes/Stereo=Stereo",
                     "$$$/TimelineProperties/Checkboxes/Stereo/Tooltip=Enable 3D Stereo support", "Stereo", 80);
    m_grading = check("$$$/TimelineProperties/Checkboxes/EnableGrading=Enable Grading",
                      "$$$/TimelineProperties/Checkboxes/EnableGrading/Tooltip=Toggle color correction on/off for "
                      "the entire timeline",
                      "EnableGrading", 150);
    m_compositing = check("$$$/TimelineProperties/Checkboxes/EnableCompositing=Enable Layer Compositing",
                          "$$$/TimelineProperties/Checkboxes/EnableCompositing/Tooltip=Toggle support for alpha "
                          "channel layer compositing on/off for the entire timeline",
                          "EnableCompositing", 150);
    m_origin = new CKvTimecodeEdit(children, {0, 0, 80, kRowHeight}, false, CKvString("Origin"), false, this);
    m_origin->SetToolTip(Tr("$$$/TimelineProperties/Editboxes/Origin/Tooltip=Timeline origin"));

    const CKvRect icon{0, 0, 21, 21};
    m_icons[GradingIcon] = new CKvGradingIcon(children, icon);
    m_icons[DissolveUp] = new CKvDissolveIcon(children, 0, 1, icon);
    m_icons[DissolveDown] = new CKvDissolveIcon(children, 1, 0, icon);
    m_icons[DissolveBottomToTop] = new CKvDissolveIcon(children, 2, 0, icon);
    m_icons[DissolveTopToBottom] = new CKvDissolveIcon(children, 3, 1, icon);
    m_icons[SolidBlack] = new CKvSolidClipIcon(children, false, icon);
    m_icons[SolidWhite] = new CKvSolidClipIcon(children, true, icon);
    m_icons[PanScanIcon] = new CKvPanScanIcon(children, icon);
    m_icons[GroupStart] = new CKvTrackGroupIcon(children, false, icon);
    m_icons[GroupEnd] = new CKvTrackGroupIcon(children, true, icon);
    constexpr std::array<const char*, 10> tips{
        "$$$/TimelineProperties/DragAndDrops/Grading/Tooltip=Drag onto timeline to create a grading clip",
        "$$$/TimelineProperties/DragAndDrops/DissolveUp/Tooltip=Drag onto timeline to create a constant dissolve up",
        "$$$/TimelineProperties/DragAndDrops/DissolveDown/Tooltip=Drag onto timeline to create a constant dissolve "
        "down",
        "$$$/TimelineProperties/DragAndDrops/DissolveBottomToTop/Tooltip=Drag onto timeline to create a linear "
        "dissolve from bottom to top",
        "$$$/TimelineProperties/DragAndDrops/DissolveTopToBottom/Tooltip=Drag onto timeline to create a linear "
        "dissolve from top to bottom",
        "$$$/TimelineProperties/DragAndDrops/SolidBlack/Tooltip=Drag onto timeline to create a solid black clip",
        "$$$/TimelineProperties/DragAndDrops/SolidWhite/Tooltip=Drag onto timeline to create a solid white clip",
        "$$$/TimelineProperties/DragAndDrops/PanAndScan/Tooltip=Drag onto timeline to create a pan & scan track",
        "$$$/TimelineProperties/DragAndDrops/StartGroup/Tooltip=Drag onto timeline to specify the start of a track "
        "group",
        "$$$/TimelineProperties/DragAndDrops/EndGroup/Tooltip=Drag onto timeline to specify the end of a track group",
    };
    for (std::size_t i = 0; i < m_icons.size(); ++i) m_icons[i]->SetToolTip(Tr(tips[i]));
}

void CKvTimelineSetupPage::CreateViewControls() {
    CKvWindowContainer* children = &GetChildren();
    m_layoutPanel = new CKvScreenLayoutPanel(
        children, {0, 0, CKvScreenLayoutPanel::kWidth, CKvScreenLayoutPanel::kHeight}, m_engine);
    m_layoutPanel->SetVisible(false);
    CKvEditBoxOptions rate;
    rate.visible = false;
    rate.type = EEditValueType::Text;
    rate.name = CKvString("PlaybackRate");
    rate.listener = this;
    m_rate = new CKvEditBox(children, {0, 0, 21, kRowHeight}, rate);
    m_rate->SetToolTip(Tr("$$$/TimelineProperties/Editboxes/PlaybackFPS/Tooltip=Current playback speed"));
    constexpr std::array<const char*, 3> icons{"LoopModeLoop", "LoopModePingPong", "LoopModeSingleRun"};
    constexpr std::array<const char*, 3> tips{
        "$$$/TimelineProperties/Buttons/PlaybackLoop/Tooltip=Switch to loop playback mode",
        "$$$/TimelineProperties/Buttons/PlaybackPingPong/Tooltip=Switch to ping-pong playback mode",
        "$$$/TimelineProperties/Buttons/PlaybackSingleRun/Tooltip=Switch to single run playback mode",
    };
    for (std::size_t i = 0; i < m_loopButtons.size(); ++i) {
        CKvButtonOptions options;
        options.visible = false;
        options.iconName = CKvString(icons[i]);
        options.toggle = true;
        options.commandTarget = this;
        m_loopButtons[i] = new CKvButton(children, {0, 0, 21, 21}, options);
        m_loopButtons[i]->SetToolTip(Tr(tips[i]));
    }
}

void CKvTimelineSetupPage::SetTimelineEditor(CKvTimelineEditor* editor) {
    m_editor = editor;
    Refresh();
}

void CKvTimelineSetupPage::SetPlaybackEngine(CKvPlaybackEngine* engine) {
    m_engine = engine;
    m_layoutPanel->SetPlaybackEngine(engine);
    m_shownBaseRate.reset();
    m_shownPlaybackRate.reset();
    UpdatePlaybackState();
    Refresh();
}

void CKvTimelineSetupPage::SetFramingPanel(CKvWindow* panel) {
    m_framing = panel;
    OnGeometryChanged(GetRect(), GetRect());
    ApplyModeVisibility();
}

void CKvTimelineSetupPage::SetSetupMode(bool setup) {
    m_setupMode = setup;
    Refresh();
}

void CKvTimelineSetupPage::ApplyModeVisibility() {
    const bool setup = m_setupMode;
    for (CKvWindow* window : std::initializer_list<CKvWindow*>{m_stereo, m_grading, m_compositing, m_origin, m_extract,
                                                               m_consolidate, m_sceneChange, m_saveKvcp, m_saveEdl})
        window->SetVisible(setup);
    if (m_calibration) m_calibration->GetWindow().SetVisible(setup);
    for (CKvDragDropWidget* icon : m_icons) icon->SetVisible(setup);
    m_layoutPanel->SetVisible(!setup);
    m_rate->SetVisible(!setup);
    for (CKvButton* button : m_loopButtons) button->SetVisible(!setup);
    if (m_framing != nullptr) m_framing->SetVisible(!setup);
}

void CKvTimelineSetupPage::ShowLoopMode() {
    const std::uint32_t mode = m_engine != nullptr ? m_engine->GetRawLoopMode() : 0;
    m_loopButtons[0]->SetChecked(mode == 0, false);
    m_loopButtons[1]->SetChecked(mode == 2, false);
    m_loopButtons[2]->SetChecked(mode == 1, false);
}

CKvTimelineView* CKvTimelineSetupPage::CurrentView() const {
    // The view that holds the selection, whichever timeline the player shows.
    return m_editor != nullptr ? m_editor->GetSelectedTimelineView() : nullptr;
}

CKvTimeline* CKvTimelineSetupPage::CurrentTimeline() const {
    CKvTimelineView* view = CurrentView();
    return view != nullptr ? &view->GetTimeline() : nullptr;
}

CKvString CKvTimelineSetupPage::OriginText(const CKvTimeline& timeline) const {
    if (m_editor == nullptr || m_editor->IsShowTimeInFrames()) return CKvString::FromInt64(timeline.GetOrigin());
    return CKvTimeCode::FromFrames(timeline.GetOrigin(), m_editor->GetFrameRate(), false).Format(0);
}

void CKvTimelineSetupPage::Refresh() {
    ApplyModeVisibility();
    ShowLoopMode();
    Invalidate();
    if (CurrentView() == nullptr) return;
    ShowSceneChangeState();
    CKvTimeline* timeline = CurrentTimeline();
    if (timeline == nullptr) return;
    m_grading->SetChecked(timeline->IsGrading(), false);
    m_compositing->SetChecked(timeline->IsCompositing(), false);
    // Only shown: a refresh is no edit, and one that recorded a step would wipe the redo history.
    ShowStereo(timeline->IsStereo());
    m_origin->SetFps(m_editor->GetFrameRate(), false);
    m_origin->SetText(OriginText(*timeline), false);
    if (m_calibration) {
        const std::vector<CKvString>& luts = timeline->GetCalibration();
        m_calibration->SelectLut(luts.empty() ? CKvString() : luts.front());
    }
    m_saveEdl->SetEnabled(CanExportEdl(*timeline));
}

void CKvTimelineSetupPage::UpdatePlaybackState() {
    if (m_engine == nullptr) return;
    bool changed = false;
    if (m_shownBaseRate != m_engine->GetBaseFrameRate()) {
        m_shownBaseRate = m_engine->GetBaseFrameRate();
        changed = true;
    }
    if (m_shownPlaybackRate != m_engine->GetPlaybackRate()) {
        m_shownPlaybackRate = m_engine->GetPlaybackRate();
        m_rate->SetText(RateText(*m_shownPlaybackRate), false);
        changed = true;
    }
    ShowLoopMode();
    if (changed) Invalidate();
}

void CKvTimelineSetupPage::SetVisible(bool visible) {
    if (visible) Refresh();
    CKvWindow::SetVisible(visible);
}

bool CKvTimelineSetupPage::OnEvent(CKvEvent& event) {
    if (const auto* button = dynamic_cast<const CKvButtonEvent*>(&event)) {
        if (button->kind != EButtonEventKind::Click) return true;
        return OnButton(button->source);
    }
    if (const auto* check = dynamic_cast<const CKvCheckButtonEvent*>(&event))
        return OnCheckBox(check->source, check->checked);
    if (const auto* value = dynamic_cast<const CKvValueChangedEvent*>(&event)) {
        if (value->source == m_origin) {
            if (value->committed && !value->escaped) OnOriginCommitted();
            return true;
        }
        if (value->source == m_rate) {
            if (value->committed) OnRateCommitted();
            return true;
        }
        return false;
    }
    if (const auto* result = dynamic_cast<const CKvDialogResultEvent*>(&event)) {
        OnDialogResult(result->code, result->text, result->secondText);
        return true;
    }
    if (m_calibration && m_calibration->IsChoiceEvent(event)) {
        OnCalibrationChosen();
        return false;
    }
    return CKvWindow::OnEvent(event);
}

bool CKvTimelineSetupPage::OnButton(const CKvButton* source) {
    for (std::size_t i = 0; i < m_loopButtons.size(); ++i) {
        if (source != m_loopButtons[i]) continue;
        for (std::size_t j = 0; j < m_loopButtons.size(); ++j) m_loopButtons[j]->SetChecked(i == j, false);
        constexpr std::array<std::uint32_t, 3> modes{0, 2, 1};
        if (m_engine != nullptr) m_engine->SetLoopMode(modes[i]);
        return true;
    }
    if (source == m_extract) {
        ExtractGrading();
        return true;
    }
    if (source == m_saveEdl) {
        AskForEdlPath();
        return true;
    }
    if (source == m_saveKvcp) {
        if (m_editor != nullptr) m_editor->PostCommand("Timeline.Save");
        return true;
    }
    if (source == m_sceneChange) {
        OpenSceneChanges();
        return true;
    }
    if (source == m_consolidate) {
        ConsolidateReels();
        return true;
    }
    return false;
}

void CKvTimelineSetupPage::SetSceneChangeWindow(CKvSceneChangeWindow* window) {
    m_sceneWindow = window;
    ShowSceneChangeState();
}

void CKvTimelineSetupPage::ShowSceneChangeState() {
    const CKvShotClip* shot = ShotOf(m_editor != nullptr ? m_editor->GetSelectedClipView() : nullptr);
    m_sceneChange->SetEnabled(m_sceneWindow != nullptr && shot != nullptr && HasScenes(*shot));
}

void CKvTimelineSetupPage::OpenSceneChanges() {
    CKvShotClip* shot = ShotOf(m_editor != nullptr ? m_editor->GetSelectedClipView() : nullptr);
    if (m_sceneWindow == nullptr || shot == nullptr) {
        Report(Tr("$$$/TimelineProperties/Errors/SceneChangeNoClip=Select a clip to detect its scene changes."));
        return;
    }
    // A stereo timeline scans the right eye's pictures when the shot has them of its own.
    const CKvTimeline* timeline = CurrentTimeline();
    CKvTimelineReel* right = timeline != nullptr && timeline->IsStereo() ? shot->GetRightReel() : nullptr;
    m_sceneWindow->SetReel(right != nullptr ? right : shot->GetReel());
}

void CKvTimelineSetupPage::ConsolidateReels() {
    CKvTimeline* timeline = CurrentTimeline();
    if (timeline == nullptr || m_editor == nullptr) return;
    // The dialog deletes itself when it closes.
    new CKvConsolidateDialog(&GetUIHost().GetRootContainer(), m_engine, *timeline, &m_editor->GetSettings(), nullptr);
}

bool CKvTimelineSetupPage::OnCheckBox(const CKvCheckButton* source, bool checked) {
    if (source != m_grading && source != m_compositing && source != m_stereo) return false;
    CKvTimelineView* view = CurrentView();
    if (view == nullptr) return true;
    CKvTimeline& timeline = view->GetTimeline();
    if (source == m_stereo) {
        OnStereoChanged(*view, checked);
        return true;
    }
    // Each switch an undo step: the file keeps both, and an undo of an earlier step must not change them.
    const bool grading = source == m_grading;
    if (checked == (grading ? timeline.IsGrading() : timeline.IsCompositing())) return true;
    std::optional<CKvPlaybackEditLock> edit;
    if (m_engine != nullptr)
        edit.emplace(*m_engine,
                     grading ? Tr(checked ? "$$$/TimelineProperties/UndoEntries/EnableGrading=Enable grading"
                                          : "$$$/TimelineProperties/UndoEntries/DisableGrading=Disable grading")
                             : Tr(checked ? "$$$/TimelineProperties/UndoEntries/EnableCompositing=Enable compositing"
                                          : "$$$/TimelineProperties/UndoEntries/DisableCompositing=Disable "
                                            "compositing"));
    if (grading) {
        timeline.SetGradingEnabled(checked);
        view->RefreshClipViews();
    } else {
        timeline.SetCompositing(checked);
    }
    RedrawDisplay();
    return true;
}

void CKvTimelineSetupPage::OnStereoChanged(CKvTimelineView& view, bool checked) {
    CKvTimeline& timeline = view.GetTimeline();
    if (checked == timeline.IsStereo()) return;
    if (!checked && timeline.HasEyeSpecificTracks()) {
        GetChildren().ShowMessageDialog(
            this, Tr("$$$/TimelineProperties/Warning/Title/Discard=Discard Stereo Data"),
            Tr("$$$/TimelineProperties/Warning/Text/StereoscopicData=The timeline contains clips with stereoscopic "
               "data and/or clips assigned to just one eye.\nDo you wish to keep the data and clips for the left eye "
               "or the right eye?"),
            EDialogButton::KeepLeft | EDialogButton::KeepRight | EDialogButton::Cancel, 300);
        return;
    }
    if (m_engine == nullptr) return;
    {
        CKvPlaybackEditLock edit(*m_engine,
                                 Tr("$$$/TimelineProperties/UndoEntries/ToggleStereo=Toggle timeline "
                                    "stereo mode"),
                                 true);
        timeline.SetStereo(checked, false);
        ShowStereo(timeline.IsStereo());
        for (const auto& track : view.GetTrackViews()) track->RebuildClipViews();
        RedrawDisplay();
        if (IKvTimelineEditorHost* host = m_editor->GetHost()) host->UpdateEditorTabs();
    }
}

void CKvTimelineSetupPage::DiscardStereo(bool keepRight) {
    CKvTimelineView* view = CurrentView();
    if (view == nullptr || m_engine == nullptr) return;
    CKvTimeline& timeline = view->GetTimeline();
    if (!timeline.IsStereo()) return;
    {
        CKvPlaybackEditLock edit(
            *m_engine,
            Tr(keepRight ? "$$$/TimelineProperties/UndoEntries/DiscardStereoDataRight=Discard stereo data (keep right "
                           "eye)"
                         : "$$$/TimelineProperties/UndoEntries/DiscardStereoDataLeft=Discard stereo data (keep left "
                           "eye)"),
            true);
        // The views of the tracks of the other eye go before their tracks do, so that no view (nor the selection)
        // is left on a freed track.
        std::vector<CKvTrackView*> doomed;
        for (const auto& track : view->GetTrackViews()) {
            const std::int32_t eye = track->GetTrack().GetStereoEye();
            if (eye != 2 && (eye == 1) != keepRight) doomed.push_back(track.get());
        }
        for (CKvTrackView* track : doomed) view->RemoveTrackView(*track);
        timeline.SetStereo(false, keepRight);
        ShowStereo(false);
        for (const auto& track : view->GetTrackViews()) track->RebuildClipViews();
        RedrawDisplay();
    }
    m_editor->RefitView(*view);
    if (IKvTimelineEditorHost* host = m_editor->GetHost()) host->UpdateEditorTabs();
}

void CKvTimelineSetupPage::OnOriginCommitted() {
    CKvTimelineView* view = CurrentView();
    if (view == nullptr || m_engine == nullptr) return;
    CKvTimeline& timeline = view->GetTimeline();
    const CKvString text = m_origin->GetText();
    std::int32_t origin = 0;
    if (!text.ToInt(origin)) {
        const CKvTimeCode code = CKvTimeCode::FromText(text, m_editor->GetFrameRate(), false);
        if (!code.IsValid()) return;
        const std::int64_t frames = code.ToFrames();
        if (frames < INT32_MIN || frames > INT32_MAX) return;
        origin = static_cast<std::int32_t>(frames);
    }
    // The largest frame number marks an unset value.
    if (origin == INT32_MAX) return;
    const std::int32_t old = timeline.GetOrigin();
    if (origin == old) return;
    if (!timeline.CanSetOrigin(origin)) {
        Report(Tr("$$$/TimelineProperties/Errors/OriginRange=The origin would move clips beyond the last frame "
                  "number: ") +
               text);
        return;
    }
    {
        CKvPlaybackEditLock edit(*m_engine, Tr("$$$/TimelineProperties/UndoEntries/SetOrigin=Set timeline origin"),
                                 true);
        if (timeline.SetOrigin(origin))
            m_editor->ShiftPlayheads(*view, static_cast<std::int32_t>(std::int64_t{origin} - old));
    }
    m_origin->SetText(OriginText(timeline), false);
    m_editor->RefitView(*view);
}

void CKvTimelineSetupPage::OnRateCommitted() {
    double rate = 0;
    if (!m_rate->GetText().ToDouble(rate, 0.01)) {
        if (CKvEventQueue* queue = GetQueue()) queue->SetFocus(m_rate);
        return;
    }
    // A rate typed while playing waits for the next stop; the player runs at one frame per second at least.
    if (m_engine == nullptr || m_engine->IsPlaying()) return;
    m_engine->SetPlaybackRate(std::max(1.0, rate));
    UpdatePlaybackState();
}

void CKvTimelineSetupPage::OnCalibrationChosen() {
    CKvTimelineView* view = CurrentView();
    if (view == nullptr || m_engine == nullptr) return;
    CKvTimeline& timeline = view->GetTimeline();
    const CKvString chosen = m_calibration->GetSelectedLut();
    std::vector<CKvString> luts = timeline.GetCalibration();
    if (chosen.IsEmpty()) {
        if (luts.empty()) return;
        luts.erase(luts.begin());
    } else if (luts.empty()) {
        luts.push_back(chosen);
    } else if (!(luts.front() == chosen)) {
        luts.front() = chosen;
    } else {
        return;
    }
    {
        // A choice of the display's calibration is no edit of the grade: no undo step.
        CKvPlaybackEditLock edit(*m_engine, CKvString(), true);
        timeline.SetCalibration(std::move(luts));
        for (std::int32_t i = 0; i < timeline.GetPlayheadCount(); ++i) timeline.GetPlayhead(i)->Invalidate();
    }
    RedrawDisplay();
}

void CKvTimelineSetupPage::OnDialogResult(std::int32_t code, const CKvString& path, const CKvString& title) {
    if (code == EDialogResult::KeepLeft || code == EDialogResult::KeepRight) {
        DiscardStereo(code == EDialogResult::KeepRight);
    } else if (code == EDialogResult::Cancel) {
        if (!title.EqualsNoCase(Tr(kEdlTitle).GetText())) {
            const CKvTimeline* timeline = CurrentTimeline();
            m_stereo->SetChecked(timeline != nullptr && timeline->IsStereo(), false);
        }
    } else if (code == EDialogResult::Save) {
        ExportEdl(path);
    } else if (code == EDialogResult::Yes) {
        CKvTimelineView* view = CurrentView();
        if (view != nullptr && m_engine != nullptr) {
            CKvPlaybackEditLock edit(*m_engine, Tr("$$$/TimelineProperties/UndoEntries/DeleteTimeline=Delete timeline"),
                                     true);
            m_editor->CloseTimelineView(view);
        }
    }
}

void CKvTimelineSetupPage::AskForEdlPath() {
    const CKvTimeline* timeline = CurrentTimeline();
    if (timeline == nullptr) return;
    SKvFileDialogRequest request;
    request.owner = this;
    request.title = Tr(kEdlTitle);
    request.fileName = timeline->GetTitle();
    request.filters = Tr("$$$/TimelineProperties/DialogWindow/ExportEDL/Filter=EDL Files;*.edl");
    request.confirmButton = EDialogButton::Save;
    request.confirmReplace = true;
    request.section = CKvString("Application.ExportEDLDialog");
    GetChildren().ShowFileDialog(request);
}

void CKvTimelineSetupPage::ExportEdl(const CKvString& path) {
    const CKvTimeline* timeline = CurrentTimeline();
    if (timeline == nullptr || !CanExportEdl(*timeline) || m_engine == nullptr) return;
    CKvString written = path;
    CKvString error;
    if (!ExportTimelineEdl(*timeline, m_engine->GetBaseFrameRate(), written, error)) Report(error);
}

void CKvTimelineSetupPage::ExtractGrading() {
    if (m_editor == nullptr || m_engine == nullptr) return;
    CKvTimelineView* view = CurrentView();
    CKvTrackView* video = m_editor->GetCurrentTrackView();
    if (view == nullptr || video == nullptr || &video->GetTimelineView() != view ||
        video->GetTrack().GetKind() != EKvClipKind::Shot)
        return;
    // The selection is taken back by its place on the video track: the clip views are rebuilt by the edit.
    std::int32_t rememberedIndex = -1;
    for (std::size_t i = 0; i < video->GetClipViews().size(); ++i)
        if (video->GetClipViews()[i].get() == m_editor->GetSelectedClipView()) rememberedIndex = std::int32_t(i);
    m_editor->SelectClip(view, nullptr);
    {
        CKvPlaybackEditLock edit(
            *m_engine, Tr("$$$/TimelineProperties/UndoEntries/ExtractGrading=Extract grading from a video track"),
            true);
        if (CKvTrack* created = ExtractGradingTrack(view->GetTimeline(), video->GetTrack())) {
            // The model puts the new track right after the video track, so drawn above it: the view goes there too.
            std::unique_ptr<CKvTrackView> track = CKvTrackView::Create(*view, *created);
            track->RebuildClipViews();
            CKvTrackView& shown = *track;
            view->InsertTrackView(std::move(track), view->IndexOfTrackView(video) + 1);
            shown.Layout();
            for (const auto& clipView : video->GetClipViews()) clipView->Invalidate();
        }
    }
    view->GetElement().Invalidate();
    m_editor->RefitView(*view);
    if (rememberedIndex >= 0 && rememberedIndex < static_cast<std::int32_t>(video->GetClipViews().size()))
        m_editor->SelectClip(view, video->GetClipViews()[static_cast<std::size_t>(rememberedIndex)].get());
}

void CKvTimelineSetupPage::ShowStereo(bool stereo) {
    m_stereo->SetChecked(stereo, false);
    if (m_stereoHandler) m_stereoHandler(stereo);
}

void CKvTimelineSetupPage::RedrawDisplay() const {
    if (m_engine != nullptr) m_engine->SetDirty();
}

void CKvTimelineSetupPage::Report(const CKvString& message) const {
    if (m_editor != nullptr) m_editor->Report(message);
}

std::array<CKvRect, 3> CKvTimelineSetupPage::GroupRects(std::int32_t width, std::int32_t bottom) {
    if (width >= kWideWidth) {
        const std::int32_t c = width / 2;
        return {{{c - 610, 20, c - 210, bottom}, {c - 200, 20, c + 200, bottom}, {c + 210, 20, c + 610, bottom}}};
    }
    // The first group keeps its width (its rows run to left + 385). The second needs room for its labels and the
    // loop buttons on both sides of its centre, the third for the framing panel after its labels: each gives up
    // its share of what is missing, in proportion to what it can spare, so that the right margin stays 10.
    constexpr std::int32_t kSpareSecond = kGroupWidth - 270;
    constexpr std::int32_t kSpare = kWideWidth - kNarrowestWidth;
    const std::int32_t missing = std::min(kSpare, kWideWidth - width);
    const std::int32_t second = kGroupWidth - missing * kSpareSecond / kSpare;
    const std::int32_t third = kGroupWidth - (missing - missing * kSpareSecond / kSpare);
    const std::int32_t secondLeft = 10 + kGroupWidth + 10;
    const std::int32_t thirdLeft = secondLeft + second + 10;
    return {{{10, 20, 10 + kGroupWidth, bottom},
             {secondLeft, 20, secondLeft + second, bottom},
             {thirdLeft, 20, thirdLeft + third, bottom}}};
}

void CKvTimelineSetupPage::OnGeometryChanged(const CKvRect& oldRect, const CKvRect& newRect) {
    CKvWindow::OnGeometryChanged(oldRect, newRect);
    m_groups = GroupRects(Width(), std::max(60, Height() - 10));
    const CKvRect& options = m_groups[0];
    const auto row = [](const CKvRect& group, std::int32_t n, std::int32_t left, std::int32_t right) {
        return CKvRect{left, RowTop(group, n), right, RowTop(group, n) + kRowHeight};
    };
    m_stereo->SetGeometry(row(options, 0, options.left + 110, options.left + 310), true);
    m_origin->SetGeometry(row(options, 2, options.left + 110, options.left + 210), true);
    if (m_calibration)
        m_calibration->GetWindow().SetGeometry(row(options, 3, options.left + 110, options.left + 385), true);
    m_grading->SetGeometry(row(options, 4, options.left + 110, options.left + 385), true);
    m_compositing->SetGeometry(row(options, 5, options.left + 110, options.left + 385), true);
    const std::int32_t layoutLeft = options.left + (options.Width() - CKvScreenLayoutPanel::kWidth) / 2;
    const std::int32_t layoutBottom = std::max(options.top + 12 + CKvScreenLayoutPanel::kHeight, options.bottom - 4);
    m_layoutPanel->SetGeometry({layoutLeft, options.top + 12, layoutLeft + CKvScreenLayoutPanel::kWidth, layoutBottom},
                               true);

    const CKvRect& elements = m_groups[1];
    const std::int32_t m = (elements.left + elements.right) / 2;
    for (std::size_t i = 0; i < m_icons.size(); ++i) {
        const std::int32_t left = m + 5 + 21 * kIconPlaces[i].column;
        const std::int32_t top = RowTop(elements, kIconPlaces[i].row);
        m_icons[i]->SetGeometry({left, top, left + 21, top + 21}, true);
    }
    m_rate->SetGeometry(row(elements, 0, m + 5, m + 45), true);
    for (std::size_t i = 0; i < m_loopButtons.size(); ++i) {
        const std::int32_t left = m + 5 + 40 * static_cast<std::int32_t>(i);
        m_loopButtons[i]->SetGeometry(row(elements, 1, left, left + 40), true);
    }

    const CKvRect& tools = m_groups[2];
    const std::int32_t toolsLeft = (tools.left + tools.right) / 2 - 100;
    std::int32_t n = 0;
    for (CKvButton* button : {m_consolidate, m_sceneChange, m_extract, m_saveKvcp, m_saveEdl})
        button->SetGeometry(row(tools, n++, toolsLeft, toolsLeft + 200), true);
    if (m_framing != nullptr)
        m_framing->SetGeometry({tools.left + 150, tools.top + 20, tools.right - 20, tools.bottom - 20}, true);
    Invalidate();
}

void CKvTimelineSetupPage::Paint(CKvPaintScope& scope, const CKvRect& paintRect) {
    (void)paintRect;
    scope.Clear(GetBackground());
    scope.DrawHLine({0, 0}, Width(), kDarkLine, false);
    scope.DrawHLine({0, 1}, Width(), kLightLine, false);
    CKvFont& font = WidgetText::Font();
    const auto& titles = m_setupMode ? kSetupTitles : kViewTitles;
    for (std::size_t i = 0; i < m_groups.size(); ++i) {
        const CKvRect& group = m_groups[i];
        if (group.Width() <= 0) continue;
        scope.DrawRect(group, kDarkLine);
        scope.DrawRect({group.left + 1, group.top + 1, group.right + 1, group.bottom + 1}, kLightLine);
        const CKvString title = Tr(titles[i]);
        const std::int32_t width = font.MeasureText(title.GetText(), kLabelSize).width;
        const CKvRect patch{group.left + 20, group.top - 7, group.left + 20 + width + 10, group.top + 8};
        scope.FillRect(patch, GetBackground(), false);
        scope.DrawTextClipped(title.GetText(), {(patch.left + patch.right) / 2, group.top}, patch, font, kLabelSize,
                              WidgetText::kColour, 2, 2, nullptr);
    }
    PaintLabels(scope);
}

void CKvTimelineSetupPage::PaintLabels(CKvPaintScope& scope) const {
    CKvFont& font = WidgetText::Font();
    const auto draw = [&](const SLabel& label) {
        const CKvRect& group = m_groups[static_cast<std::size_t>(label.group)];
        const std::int32_t m = (group.left + group.right) / 2;
        const std::int32_t right = label.group == 0 ? group.left + 100 : label.group == 1 ? m - 5 : group.left + 140;
        const std::int32_t top = RowTop(group, label.row);
        const CKvRect cell{group.left + 10, top, right, top + kRowHeight};
        scope.DrawTextClipped(Tr(label.text).GetText(), {right, top + kRowHeight / 2}, cell, font, kLabelSize,
                              WidgetText::kColour, 1, 2, nullptr);
    };
    if (m_setupMode) {
        for (const SLabel& label : kSetupLabels) draw(label);
        if (m_shownBaseRate) {
            const CKvRect& group = m_groups[0];
            const std::int32_t top = RowTop(group, 1);
            const CKvRect cell{group.left + 110, top, group.right - 10, top + kRowHeight};
            scope.DrawTextClipped(RateText(*m_shownBaseRate).GetText(), {cell.left, top + kRowHeight / 2}, cell, font,
                                  kLabelSize, WidgetText::kColour, 0, 2, nullptr);
        }
    } else if (m_framing != nullptr) {
        for (const SLabel& label : kViewLabels) draw(label);
    } else {
        for (const SLabel& label : kViewLabels)
            if (label.group != 2) draw(label);
    }
}
