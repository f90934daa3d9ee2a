#include <cmath>

#include "core/Dictionary.h"
#include "core/Environment.h"
#include "core/Logger.h"
#include "core/settings/ObservableSettings.h"
#include "grading/Grading.h"
#include "grading/MaskTracking.h"
#include "grading/ModelListeners.h"
#include "grading/PanScan.h"
#include "media/assets/Asset.h"
#include "panels/editors/StereoMatchWorker.h"
#include "panels/editors/StereoPages.h"
#include "panels/editors/StereoPanel.h"
#include "panels/editors/ViewerPicture.h"
#include "playback/PlaybackEngine.h"
#include "timeline/clips/ShotClip.h"
#include "ui/core/EventQueue.h"
#include "ui/core/UIHost.h"
#include "ui/core/WindowContainer.h"
#include "ui/dialogs/ProgressDialog.h"
#include "ui/widgets/Button.h"

namespace {

constexpr const char* kPreserveParallaxKey = "Application.StereoAutoAlign.PreserveParallax";
constexpr const char* kRotationKey = "Application.StereoAutoAlign.Rotation";
constexpr const char* kVerticalOffsetKey = "Application.StereoAutoAlign.VOffset";
constexpr const char* kScaleKey = "Application.StereoAutoAlign.Scale";
constexpr const char* kMatchColoursKey = "Application.StereoAutoAlign.MatchColors";
constexpr const char* kEqualiseKey = "Application.StereoAutoAlign.EqualizeHistograms";

struct SToggle {
    const char* icon;
    const char* tooltip;
};
constexpr SToggle kToggles[CKvStereoGeometryPage::kToggleCount] = {
    {"AutoMatchParallax", "$$$/StereoPanel/GeometryTab/Buttons/0Parallax/Tooltip=0 Parallax"},
    {"AutoMatchRotation", "$$$/StereoPanel/GeometryTab/Buttons/Rotation/Tooltip=Rotation"},
    {"AutoMatchVOffset", "$$$/StereoPanel/GeometryTab/Buttons/VerOffset/Tooltip=Vertical offset"},
    {"AutoMatchScale", "$$$/StereoPanel/GeometryTab/Buttons/Scale/Tooltip=Relative scale"},
    {"AutoMatchColors1",
     "$$$/StereoPanel/GeometryTab/Buttons/MinColorMatch/Tooltip=Minimal color matching\n(changes colors the least)"},
    {"AutoMatchColors2",
     "$$$/StereoPanel/GeometryTab/Buttons/NonLinearMatch/Tooltip=Non-linear color matching\n(changes colors "
     "moderately)"},
    {"AutoMatchColors3",
     "$$$/StereoPanel/GeometryTab/Buttons/AdvancedMatch/Tooltip=Advanced color matching\n(can significantly change "
     "colors)"},
};

struct SSliderSpec {
    const char* label;
    double start;
    double end;
    const char* unit;
    const char* undo;
    bool width;  // the pixel read-out measures the width (else the height); the plain sliders have none
    bool stereo;
};
constexpr SSliderSpec kSliders[CKvStereoGeometryPage::kSliderCount] = {
    {"$$$/StereoPanel/GeometryTab/Sliders/0Parallax=0 Parallax", -100, 100, "%",
     "$$$/StereoPanel/GeometryTab/UndoEntries/ZeroParallaxEdit=Zero parallax editing", true, true},
    {"$$$/StereoPanel/GeometryTab/Sliders/Rotation=Rotation", -15, 15, "\xC2\xB0",
     "$$$/StereoPanel/GeometryTab/UndoEntries/RotationEdit=Stereo rotation editing", false, false},
    {"$$$/StereoPanel/GeometryTab/Sliders/VerOffset=Vertical Offset", -100, 100, "%",
     "$$$/StereoPanel/GeometryTab/UndoEntries/VerOffsetEdit=Stereo vertical offset editing", false, true},
    {"$$$/StereoPanel/GeometryTab/Sliders/Scale=Relative Scale", 1, -1, "",
     "$$$/StereoPanel/GeometryTab/UndoEntries/ScaleEdit=Stereo relative scale editing", false, false},
};

constexpr CKvPanScan::ECurve kSliderCurves[CKvStereoGeometryPage::kSliderCount] = {
    CKvPanScan::PanX, CKvPanScan::Rotation, CKvPanScan::PanY, CKvPanScan::ScaleX};

CKvObservableSettings& UserSettings() {
    return CKvEnvironment::Instance().GetUserSettings();
}

}  // namespace

double StereoScaleToSlider(double scale) {
    if (scale < 0.5) return -1;
    if (scale > 2) return 1;
    return scale >= 1 ? scale - 1 : 1 - 1 / scale;
}

double StereoSliderToScale(double value) {
    return value > 0 ? value + 1 : 1 / (1 - value);
}

CKvStereoGeometryPage::CKvStereoGeometryPage(CKvWindowContainer* parent, CKvStereoPanel& panel)
    : CKvWindow(parent, {0, 0, 1, 1}, {.visible = false, .noSurface = false}, CKvString()), m_panel(panel) {
    SetBackground(kStereoPanelColour);
    CreateControls();
}

CKvStereoGeometryPage::~CKvStereoGeometryPage() {
    // The worker goes first: it reports through the progress window.
    m_worker.reset();
    if (m_matching) {
        if (CKvPlaybackEngine* engine = m_panel.GetHost().GetPlaybackEngine()) engine->RemoveStatusFlag(false);
    }
    SaveSettings();
}

void CKvStereoGeometryPage::CreateControls() {
    CKvWindowContainer* children = &GetChildren();
    const std::uint32_t colours = UserSettings().GetUInt(CKvString(kMatchColoursKey), 1);
    const bool initial[kToggleCount] = {!UserSettings().GetBool(CKvString(kPreserveParallaxKey), true),
                                        UserSettings().GetBool(CKvString(kRotationKey), true),
                                        UserSettings().GetBool(CKvString(kVerticalOffsetKey), true),
                                        UserSettings().GetBool(CKvString(kScaleKey), true),
                                        colours == 1,
                                        colours == 2,
                                        colours == 3};
    for (std::uint32_t i = 0; i < kToggleCount; ++i) {
        CKvButtonOptions options;
        options.iconName = CKvString(kToggles[i].icon);
        options.toggle = true;
        options.commandTarget = this;
        m_toggles[i] = new CKvButton(children, {}, options);
        m_toggles[i]->SetToolTip(Tr(kToggles[i].tooltip));
        m_toggles[i]->SetChecked(initial[i], false);
    }
    CKvButtonOptions match;
    match.text = Tr("$$$/StereoPanel/GeometryTab/Buttons/Match=Match");
    match.commandTarget = this;
    m_match = new CKvButton(children, {}, match);
    CKvButtonOptions enhance;
    enhance.text = Tr("$$$/StereoPanel/GeometryTab/Buttons/E=E");
    enhance.toggle = true;
    enhance.commandTarget = this;
    m_enhance = new CKvButton(children, {}, enhance);
    m_enhance->SetToolTip(
        Tr("$$$/StereoPanel/GeometryTab/Buttons/E/Tooltip=Enhance geometry matching sensitivity.\nNot "
           "recommended for noisy or heavily compressed footage."));
    m_enhance->SetChecked(UserSettings().GetBool(CKvString(kEqualiseKey), true), false);
    CKvButtonOptions reset;
    reset.text = Tr("$$$/StereoPanel/GeometryTab/Buttons/Reset=Reset");
    reset.commandTarget = this;
    m_resetColour = new CKvButton(children, {}, reset);
    m_resetColour->SetToolTip(Tr("$$$/StereoPanel/GeometryTab/Buttons/Reset/Tooltip=Reset color matching"));

    for (std::uint32_t i = 0; i < kSliderCount; ++i) {
        const SSliderSpec& spec = kSliders[i];
        CKvSliderOptions options;
        options.rangeStart = spec.start;
        options.rangeEnd = spec.end;
        options.keyStep = 0.1;
        options.commandTarget = this;
        options.hud = m_panel.GetHud();
        if (spec.stereo) {
            m_sliders[i] = new CKvStereoSlider(children, {}, options,
                                               spec.width ? m_panel.GetImageWidth() : m_panel.GetImageHeight());
        } else {
            m_sliders[i] = new CKvSlider(children, {}, options);
        }
        m_sliders[i]->SetLabel(Tr(spec.label), true);
        m_sliders[i]->SetUnitSuffix(CKvString(spec.unit));
        m_sliders[i]->SetFineDrag(true);
    }
    m_sliders[ScaleSlider]->SetEditLimits(true, true);
    UpdateMatchButton();
    m_resetColour->SetEnabled(false);
}

void CKvStereoGeometryPage::SaveSettings() const {
    CKvObservableSettings& settings = UserSettings();
    settings.Set(CKvString(kPreserveParallaxKey), !m_toggles[MatchParallax]->IsChecked());
    settings.Set(CKvString(kVerticalOffsetKey), m_toggles[MatchVerticalOffset]->IsChecked());
    settings.Set(CKvString(kRotationKey), m_toggles[MatchRotation]->IsChecked());
    settings.Set(CKvString(kScaleKey), m_toggles[MatchScale]->IsChecked());
    std::uint64_t colours = 0;
    for (std::uint32_t i = MinimalColour; i <= AdvancedColour && colours == 0; ++i)
        if (m_toggles[i]->IsChecked()) colours = i - MinimalColour + 1;
    settings.Set(CKvString(kMatchColoursKey), colours);
}

void CKvStereoGeometryPage::OnSizeChanged(std::int32_t newHeight) {
    CKvWindow::OnSizeChanged(newHeight);
    const std::int32_t c = Width() / 2;
    m_sliders[ZeroParallaxSlider]->SetGeometry({c - 410, 50, c - 210, 70}, true);
    m_sliders[RotationSlider]->SetGeometry({c - 205, 50, c - 5, 70}, true);
    m_sliders[VerticalOffsetSlider]->SetGeometry({c + 5, 50, c + 205, 70}, true);
    m_sliders[ScaleSlider]->SetGeometry({c + 210, 50, c + 410, 70}, true);
    const std::int32_t lefts[kToggleCount] = {c - 156, c - 116, c - 76, c - 36, c + 12, c + 52, c + 92};
    for (std::uint32_t i = 0; i < kToggleCount; ++i)
        m_toggles[i]->SetGeometry({lefts[i], 130, lefts[i] + 40, 170}, true);
    m_match->SetGeometry({c + 152, 130, c + 252, 170}, true);
    m_enhance->SetGeometry({c + 256, 140, c + 276, 160}, true);
    m_resetColour->SetGeometry({c + 32, 174, c + 112, 194}, true);
}

void CKvStereoGeometryPage::UpdateMatchButton() {
    bool any = false;
    for (const CKvButton* toggle : m_toggles) any = any || toggle->IsChecked();
    m_match->SetEnabled(!m_matching && m_sliders[ZeroParallaxSlider]->IsEnabled() && any);
}

void CKvStereoGeometryPage::UpdateFromShot(const CKvShotClip* shot, bool animate) {
    (void)animate;  // the sliders move at once
    if (shot == nullptr) return;
    const CKvPanScan& correction = shot->GetCorrection();
    const double time = correction.GetCurrentTime();
    for (std::uint32_t i = 0; i < kSliderCount; ++i) {
        const double value = correction.Evaluate(kSliderCurves[i], time);
        m_sliders[i]->SetValue(i == ScaleSlider ? StereoScaleToSlider(value) : value, false, false);
        m_sliders[i]->SetEnabled(correction.IsAtKeyframe());
    }
    UpdateMatchButton();
    m_resetColour->SetEnabled(!shot->GetEyeGrading(false).IsNeutral(true));
}

void CKvStereoGeometryPage::OnSlider(const CKvSliderEvent& slider) {
    CKvShotClip* shot = m_panel.GetShot();
    if (shot == nullptr) return;
    std::uint32_t index = kSliderCount;
    for (std::uint32_t i = 0; i < kSliderCount; ++i)
        if (slider.source == m_sliders[i]) index = i;
    if (index == kSliderCount) return;
    CKvPanScan& correction = shot->GetCorrection();
    // A change after the history moved (an undo took the drag's step back) records anew.
    const bool change = slider.kind == ESliderEventKind::Change;
    if (slider.kind == ESliderEventKind::Begin || (change && !m_sliderStep.Joins())) {
        RecordClipEditorStep(correction, kSliders[index].undo);
        m_sliderStep.Note();
        if (!correction.IsAtKeyframe()) correction.ToggleKeyframe();
    }
    if (change) {
        if (index == ScaleSlider) {
            const double scale = StereoSliderToScale(slider.value);
            correction.SetValueAtCurrent(CKvPanScan::ScaleX, scale);
            correction.SetValueAtCurrent(CKvPanScan::ScaleY, scale);
        } else {
            correction.SetValueAtCurrent(kSliderCurves[index], slider.value);
        }
        m_panel.NotifyChanged();
    }
}

void CKvStereoGeometryPage::ResetColour() {
    CKvShotClip* shot = m_panel.GetShot();
    if (shot == nullptr) return;
    CKvGrading& left = shot->GetEyeGrading(false);
    CKvGrading& right = shot->GetEyeGrading(true);
    const std::vector<IKvSharedDataHolder*> objects{&left, &right};
    CKvUndoManager::Instance().RecordStep(
        objects, Tr("$$$/StereoPanel/GeometryTab/UndoEntries/ResetColorCorrection=Reset stereo color correction"));
    for (CKvGrading* grading : {&left, &right}) {
        (void)grading->MakeLayersUnique();
        grading->ClearLayers();
        NotifyGradingListeners(grading);
    }
    m_resetColour->SetEnabled(false);
    m_panel.NotifyChanged();
}

bool CKvStereoGeometryPage::OnEvent(CKvEvent& event) {
    if (const auto* slider = dynamic_cast<const CKvSliderEvent*>(&event)) {
        OnSlider(*slider);
        return true;
    }
    if (const auto* button = dynamic_cast<const CKvButtonEvent*>(&event)) {
        if (button->kind != EButtonEventKind::Click) return true;
        if (button->source == m_match) {
            Match();
        } else if (button->source == m_resetColour) {
            ResetColour();
        } else {
            for (std::uint32_t i = MinimalColour; i <= AdvancedColour; ++i) {
                if (button->source != m_toggles[i] || !m_toggles[i]->IsChecked()) continue;
                for (std::uint32_t j = MinimalColour; j <= AdvancedColour; ++j)
                    if (j != i) m_toggles[j]->SetChecked(false, false);
            }
            UpdateMatchButton();
        }
        return true;
    }
    if (const auto* message = dynamic_cast<const CKvMessageEvent*>(&event);
        message != nullptr && message->IsNamed(kFinishedMessage)) {
        FinishMatch();
        return true;
    }
    if (const auto* message = dynamic_cast<const CKvMessageEvent*>(&event);
        message != nullptr && message->IsNamed(kPairsMessage)) {
        ShowPairs();
        return true;
    }
    return CKvWindow::OnEvent(event);
}

// ---- The automatic processing ------------------------------------------------------------------------------------

void CKvStereoGeometryPage::Match() {
    CKvShotClip* shot = m_panel.GetShot();
    CKvPlaybackEngine* engine = m_panel.GetHost().GetPlaybackEngine();
    if (m_matching || shot == nullptr || engine == nullptr || !HasUIHost() || !m_match->IsEnabled()) return;
    const bool geometric = m_toggles[MatchParallax]->IsChecked() || m_toggles[MatchRotation]->IsChecked() ||
                           m_toggles[MatchVerticalOffset]->IsChecked() || m_toggles[MatchScale]->IsChecked();
    const bool colour = m_toggles[MinimalColour]->IsChecked() || m_toggles[NonLinearColour]->IsChecked() ||
                        m_toggles[AdvancedColour]->IsChecked();

    // Everything the worker needs is taken here, on the main thread, as values and references of its own.
    CKvStereoMatchWorker::Job job;
    const std::int32_t frame = engine->GetCurrentFrame();
    shot->BuildCompositionString(job.leftKey, frame, CKvString(), CKvShotClip::EMode::SourceOnly, false, nullptr);
    shot->BuildCompositionString(job.rightKey, frame, CKvString(), CKvShotClip::EMode::SourceOnly, true, nullptr);
    const CKvAsset* asset = shot->GetReel()->GetAsset();
    if (shot->GetRightReel() == nullptr && !asset->IsStereo()) job.singleFrameMode = asset->GetSingleFrameStereoMode();
    if (job.singleFrameMode != 0) {
        // One frame carries both eyes: each half takes its own eye's mirrors.
        bool horizontal = false, vertical = false;
        job.leftKey = job.rightKey = StripTrackingFlips(job.leftKey, horizontal, vertical);
        job.split = asset->GetSingleFrameStereoSplit();
        job.swapEyes = asset->GetSwapEyes();
        for (int eye = 0; eye < 2; ++eye) {
            job.flipHorizontal[eye] = shot->GetMirrorH() != asset->GetFlip(eye);
            job.flipVertical[eye] = shot->GetMirrorV() != asset->GetFlop(eye);
        }
    }
    job.enhance = m_enhance->IsChecked();
    job.options = (m_toggles[MatchParallax]->IsChecked() ? kStereoHorizontal : 0) |
                  (m_toggles[MatchVerticalOffset]->IsChecked() ? kStereoVertical : 0) |
                  (m_toggles[MatchRotation]->IsChecked() ? kStereoRotation : 0) |
                  (m_toggles[MatchScale]->IsChecked() ? kStereoScale : 0) |
                  (m_toggles[MinimalColour]->IsChecked() ? kStereoGlobalColour : 0) |
                  (m_toggles[AdvancedColour]->IsChecked() ? kStereoLogOpponent : 0);
    job.settings = ReadStereoAlignSettings(UserSettings());
    if (geometric) job.correction = MakeRef<CKvPanScan>(0);
    if (colour) {
        job.leftGrading = MakeRef<CKvGrading>();
        job.rightGrading = MakeRef<CKvGrading>();
    }
    // The result lands only on the objects it was measured for: these references keep them apart from any
    // object that an undo or another shot puts at the same address meanwhile.
    m_target.correction = CKvRef<CKvPanScan>::Retain(&shot->GetCorrection());
    m_target.leftGrading = CKvRef<CKvGrading>::Retain(&shot->GetEyeGrading(false));
    m_target.rightGrading = CKvRef<CKvGrading>::Retain(&shot->GetEyeGrading(true));

    m_progress = std::make_unique<CKvProgressDialog>(
        &GetUIHost().GetRootContainer(),
        Tr("$$$/StereoPanel/GeometryTab/ProgressWindow/Title/AutomaticProcessing=Automatic Stereo Processing"),
        Tr("$$$/StereoPanel/GeometryTab/ProgressWindow/Text/Wait=Please wait..."),
        Tr("$$$/StereoPanel/GeometryTab/ProgressWindow/Buttons/Abort=Abort"));
    m_progress->SetVisible(true);
    // Exclusive: nothing else is edited, and the playhead stays, until the result is in.
    m_progress->SetModal(true);
    job.progress = m_progress.get();
    if (!m_worker) {
        CKvEventQueue* queue = &GetUIHost().GetEventQueue();
        m_worker = std::make_unique<CKvStereoMatchWorker>(
            engine->GetFrameCache(),
            [this, queue] {
                queue->PostEvent(std::make_unique<CKvMessageEvent>(this, nullptr, CKvString(kFinishedMessage)));
            },
            [this, queue] {
                queue->PostEvent(std::make_unique<CKvMessageEvent>(this, nullptr, CKvString(kPairsMessage)));
            });
    }
    engine->AddStatusFlag(false);
    m_matching = true;
    UpdateMatchButton();
    if (!m_worker->StartJob(std::move(job))) FinishMatch();
}

void CKvStereoGeometryPage::FinishMatch() {
    if (!m_matching) return;
    bool succeeded = false;
    CKvStereoMatchWorker::Job job = m_worker->TakeJob(succeeded);
    const bool aborted = m_progress != nullptr && m_progress->IsAborted();
    m_progress.reset();
    m_matching = false;
    if (CKvPlaybackEngine* engine = m_panel.GetHost().GetPlaybackEngine()) engine->RemoveStatusFlag(false);
    const Target target = std::move(m_target);
    m_target = {};
    CKvShotClip* shot = m_panel.GetShot();
    if (succeeded && (shot == nullptr || &shot->GetCorrection() != target.correction.Get() ||
                      &shot->GetEyeGrading(false) != target.leftGrading.Get() ||
                      &shot->GetEyeGrading(true) != target.rightGrading.Get())) {
        CKvEnvironment::Instance().GetLogger().Log("StereoPanel",
                                                   "The automatic stereo processing ended after its shot was left");
        UpdateMatchButton();
        return;
    }
    if (!succeeded) {
        UpdateMatchButton();
        if (!aborted && HasUIHost()) {
            GetUIHost().GetRootContainer().ShowMessageDialog(
                this, Tr("$$$/StereoPanel/GeometryTab/ErrorWindow/Title/AlignmentFailed=Stereo Pair Alignment Failed"),
                Tr("$$$/StereoPanel/GeometryTab/ErrorWindow/Text/AlignmentFailExplanation=The automatic stereo "
                   "pair alignment failed. Please try again with a different set of frames.\nAlso, before "
                   "using this function, make sure that:\n* Both eyes are flipped correctly\n* Single-frame "
                   "stereo (if applicable) is set and split point is adjusted\n* Time offset between the "
                   "reels is set properly\n"),
                1, 300);
        }
        return;
    }
    CKvPanScan& correction = shot->GetCorrection();
    CKvGrading& left = shot->GetEyeGrading(false);
    CKvGrading& right = shot->GetEyeGrading(true);
    std::vector<IKvSharedDataHolder*> objects;
    const char* description = "$$$/StereoPanel/GeometryTab/UndoEntries/AutoColorMatch=Automatic stereo color matching";
    if (job.leftGrading) objects.insert(objects.end(), {&left, &right});
    if (job.correction) {
        objects.push_back(&correction);
        description = job.leftGrading
                          ? "$$$/StereoPanel/GeometryTab/UndoEntries/AutoColorAndAlignment=Automatic stereo color + "
                            "alignment"
                          : "$$$/StereoPanel/GeometryTab/UndoEntries/AutoAlignment=Automatic stereo alignment";
    }
    CKvUndoManager::Instance().RecordStep(objects, Tr(description));
    if (job.leftGrading) {
        left.Assign(*job.leftGrading);
        NotifyGradingListeners(&left);
        right.Assign(*job.rightGrading);
        NotifyGradingListeners(&right);
        m_resetColour->SetEnabled(true);
    }
    if (job.correction) {
        if (!correction.IsAtKeyframe()) correction.ToggleKeyframe();
        const double at = job.correction->GetCurrentTime();
        for (const CKvPanScan::ECurve curve :
             {CKvPanScan::PanX, CKvPanScan::PanY, CKvPanScan::ScaleX, CKvPanScan::ScaleY, CKvPanScan::Rotation})
            correction.SetValueAtCurrent(curve, job.correction->Evaluate(curve, at));
        UpdateFromShot(shot, false);
    }
    UpdateMatchButton();
    m_panel.NotifyChanged();
}

void CKvStereoGeometryPage::ShowPairs() {
    if (!m_worker) return;
    std::uint32_t width = 0, height = 0;
    const std::vector<SKvStereoPair> pairs = m_worker->TakePairs(width, height);
    CKvDisplayBlitter* display = FindDisplay();
    SKvViewerPicture picture;
    if (pairs.empty() || width == 0 || height == 0 || display == nullptr || !FindViewerPicture(*display, picture))
        return;
    // The pairs count y upwards in the measured picture's pixels; the viewer takes the frame's display pixels
    // from the top. They stay on the picture until another editor's marks replace them.
    const double sx = picture.displayWidth / width, sy = picture.displayHeight / height;
    CKvDisplayBlitter::EditorMarks marks = display->GetEditorMarks();
    marks.vectorStarts.clear();
    marks.vectors.clear();
    for (const SKvStereoPair& pair : pairs) {
        marks.vectorStarts.push_back({pair.x * sx, (height - pair.y) * sy});
        marks.vectors.push_back({pair.dx * sx, -pair.dy * sy});
    }
    display->SetEditorMarks(std::move(marks));
}

// ---- Control panels ----------------------------------------------------------------------------------------------

void CKvStereoGeometryPage::AdjustFromControlPanel(std::int32_t kind, double delta) {
    CKvShotClip* shot = m_panel.GetShot();
    if (shot == nullptr) return;
    if (kind == 5) {
        CKvControlPanelMerge& merge = m_panel.GetControlPanelMerge();
        const bool fresh = merge.NeedsStep(shot, kind);
        m_panel.EngineEdit(fresh ? "$$$/StereoPanel/UndoEntries/ExternalHW/SingleFrameSplitChange=Single frame split "
                                   "change (external hardware)"
                                 : nullptr,
                           [&] {
                               CKvAsset* asset = shot->GetReel()->MakeAssetUnique();
                               asset->SetSingleFrameStereoSplit(asset->GetSingleFrameStereoSplit() + delta * 0.0001);
                               asset->SetOwnEyeSettings(true);
                               m_panel.GetReelSetupPage().UpdateFromShot(shot);
                           });
        if (fresh) merge.Noted();
        m_panel.NotifyChanged();
        return;
    }
    CKvPanScan& correction = shot->GetCorrection();
    if (m_panel.GetControlPanelMerge().NeedsStep(&correction, kind)) {
        RecordClipEditorStep(correction,
                             "$$$/StereoPanel/UndoEntries/ExternalHW/StereoReelGeometryChange=Stereo reel geometry "
                             "parameter change (external hardware)");
        m_panel.GetControlPanelMerge().Noted();
    }
    const double time = correction.GetCurrentTime();
    const auto add = [&](CKvPanScan::ECurve curve) {
        correction.SetValueAtCurrent(curve, correction.Evaluate(curve, time) + delta);
    };
    if (kind == 1) add(CKvPanScan::PanX);
    if (kind == 2) add(CKvPanScan::Rotation);
    if (kind == 3) add(CKvPanScan::PanY);
    if (kind == 4) {
        // The scale follows the value before the slider's limits: a drive past the end still scales.
        const double value = m_sliders[ScaleSlider]->GetValue() - delta * 0.001;
        m_sliders[ScaleSlider]->SetValue(value, false, true);
        const double scale = StereoSliderToScale(value);
        correction.SetValueAtCurrent(CKvPanScan::ScaleX, scale);
        correction.SetValueAtCurrent(CKvPanScan::ScaleY, scale);
    } else {
        UpdateFromShot(shot, true);
    }
    m_panel.NotifyChanged();
}

void CKvStereoGeometryPage::ResetFromControlPanel(std::int32_t kind) {
    CKvShotClip* shot = m_panel.GetShot();
    if (shot == nullptr) return;
    if (kind == 5) {
        m_panel.EngineEdit("$$$/StereoPanel/UndoEntries/SingleFrameSplitReset=Single frame stereo split point reset",
                           [&] {
                               CKvAsset* asset = shot->GetReel()->MakeAssetUnique();
                               asset->SetSingleFrameStereoSplit(0.5);
                               asset->SetOwnEyeSettings(true);
                               m_panel.GetReelSetupPage().UpdateFromShot(shot);
                           });
        m_panel.NotifyChanged();
        return;
    }
    CKvPanScan& correction = shot->GetCorrection();
    RecordClipEditorStep(correction,
                         "$$$/StereoPanel/UndoEntries/ExternalHW/StereoReelGeometryReset=Stereo reel geometry "
                         "parameter reset (external hardware)");
    if (kind == 1) correction.SetValueAtCurrent(CKvPanScan::PanX, 0);
    if (kind == 2) correction.SetValueAtCurrent(CKvPanScan::Rotation, 0);
    if (kind == 3) correction.SetValueAtCurrent(CKvPanScan::PanY, 0);
    if (kind == 4) {
        correction.SetValueAtCurrent(CKvPanScan::ScaleX, 1);
        correction.SetValueAtCurrent(CKvPanScan::ScaleY, 1);
    }
    UpdateFromShot(shot, false);
    m_panel.NotifyChanged();
}
