#include "panels/editors/PanScanEditor.h"

#include <cmath>
#include <string>

#include "core/Clock.h"
#include "core/Dictionary.h"
#include "core/Environment.h"
#include "core/settings/ObservableSettings.h"
#include "grading/Keyframed.h"
#include "grading/PanScan.h"
#include "grading/PanScanGizmo.h"
#include "panels/editors/ViewerPicture.h"
#include "platform/FileIo.h"
#include "playback/PlaybackEngine.h"
#include "timeline/Timeline.h"
#include "timeline/clips/PanScanClip.h"
#include "timeline/clips/Track.h"
#include "ui/core/EventQueue.h"
#include "ui/core/UIHost.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/CheckButton.h"
#include "ui/widgets/DropDown.h"
#include "ui/widgets/EditBox.h"
#include "ui/widgets/Label.h"

namespace {

constexpr std::array<CKvPanScan::ECurve, CKvPanScanEditor::kBoxCount> kBoxCurves{
    CKvPanScan::ScaleX, CKvPanScan::ScaleY, CKvPanScan::PanX, CKvPanScan::PanY, CKvPanScan::Rotation};

constexpr const char* kCropPreviewKey = "Timeline.CropPreviewMode";

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace

std::vector<SKvCropPreset> ParseCropPresets(std::string_view text) {
    std::vector<SKvCropPreset> presets;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find_first_of("\r\n", start), text.size());
        std::string_view line = text.substr(start, end - start);
        start = text.find_first_not_of("\r\n", end);
        if (start == std::string_view::npos) start = text.size();
        while (!line.empty() && line.front() == '\t') line.remove_prefix(1);
        const std::size_t tab = line.find('\t');
        std::string_view name = line.substr(0, tab);
        std::string_view cropText = tab == std::string_view::npos ? Trimmed(name) : Trimmed(line.substr(tab + 1));
        if (tab == std::string_view::npos) name = cropText;
        if (Trimmed(line).empty()) continue;
        SKvCropPreset preset;
        preset.name = CKvString(std::string(name).c_str());
        preset.crop = CKvCropSpec::FromText(CKvString(std::string(cropText).c_str()));
        presets.push_back(std::move(preset));
    }
    return presets;
}

CKvPanScanEditor::CKvPanScanEditor(CKvWindowContainer* parent, IKvClipEditorHost& host)
    : CKvClipEditorPanel(parent, host, {0, 0, 21, 21}, {.visible = true, .noSurface = false}, CKvString()) {
    SetBackground(0xFF1C1C1Cu);
    if (CKvDisplayBlitter* display = FindDisplay())
        m_displayHook = std::make_unique<CKvEditorDisplayHook>(*display, [this] { OnDisplayUpdated(); });
    CreateControls();
    LoadCropPresets();
    SetClip(nullptr);
}

CKvPanScanEditor::~CKvPanScanEditor() {
    if (m_dragging) EndDrag();
    ShowGizmo(false);
}

void CKvPanScanEditor::CreateControls() {
    CKvWindowContainer* children = &GetChildren();
    const auto dropDown = [&](const CKvRect& rect, std::initializer_list<const char*> items) {
        auto* box = new CKvDropDown(children, rect, true, false, CKvString(), 1, this);
        for (const char* item : items) (void)box->AddItem(Tr(item));
        return box;
    };
    const auto valueBox = [&](const CKvRect& rect, const char* text, const char* tooltip) {
        CKvEditBoxOptions options;
        options.type = EEditValueType::Float;
        options.text = CKvString(text);
        options.listener = this;
        auto* box = new CKvEditBox(children, rect, options);
        box->SetToolTip(Tr(tooltip));
        return box;
    };
    const auto label = [&](std::int32_t x, std::int32_t y, const char* text) {
        m_labels.push_back(new CKvLabel(children, {x, y}, 1, 3, true, Tr(text), 10.0f));
    };

    m_preview = dropDown({180, 16, 300, 37}, {"$$$/PanAndScanEditor/Dropdowns/DisplayMode/Normal=Normal (crop)",
                                              "$$$/PanAndScanEditor/Dropdowns/DisplayMode/Transparent=Transparent",
                                              "$$$/PanAndScanEditor/Dropdowns/DisplayMode/Outline=Outline"});
    const std::uint32_t mode = CKvEnvironment::Instance().GetUserSettings().GetUInt(kCropPreviewKey, 0);
    m_preview->SetCurrentIndex(mode > 2 ? 0 : static_cast<std::int32_t>(mode), false);

    CKvButtonOptions widget;
    widget.iconName = CKvString("MaskWidget");
    widget.toggle = true;
    widget.commandTarget = this;
    m_widget = new CKvButton(children, {180, 45, 201, 66}, widget);
    m_widget->SetChecked(true, false);
    m_widget->SetToolTip(Tr("$$$/PanAndScanEditor/Buttons/ShowWidget/Tooltip=Show widget"));

    m_boxes[ScaleXBox] = valueBox({400, 16, 460, 37}, "1",
                                  "$$$/PanAndScanEditor/Editboxes/HorizontalScale/Tooltip=Horizontal scale factor");
    m_boxes[ScaleYBox] =
        valueBox({460, 16, 520, 37}, "1", "$$$/PanAndScanEditor/Editboxes/VerticalScale/Tooltip=Vertical scale factor");
    m_scaleConstraint =
        dropDown({540, 16, 680, 37}, {"$$$/PanAndScanEditor/Dropdowns/ScaleConstraint/Unrestricted=Unrestricted",
                                      "$$$/PanAndScanEditor/Dropdowns/ScaleConstraint/Proportional=Proportional only",
                                      "$$$/PanAndScanEditor/Dropdowns/ScaleConstraint/XAxis=X axis only",
                                      "$$$/PanAndScanEditor/Dropdowns/ScaleConstraint/YAxis=Y axis only",
                                      "$$$/PanAndScanEditor/Dropdowns/ScaleConstraint/Disabled=Disabled"});
    m_boxes[PanXBox] = valueBox({400, 45, 460, 66}, "0",
                                "$$$/PanAndScanEditor/Editboxes/HorizontalOffset/Tooltip=Horizontal offset (pixels)");
    m_boxes[PanYBox] =
        valueBox({460, 45, 520, 66}, "0", "$$$/PanAndScanEditor/Editboxes/VerticalOffset=Vertical offset (pixels)");
    m_panConstraint =
        dropDown({540, 45, 680, 66}, {"$$$/PanAndScanEditor/Dropdowns/PanConstraint/Unrestricted=Unrestricted",
                                      "$$$/PanAndScanEditor/Dropdowns/PanConstraint/XAxis=X axis only",
                                      "$$$/PanAndScanEditor/Dropdowns/PanConstraint/YAxis=Y axis only",
                                      "$$$/PanAndScanEditor/Dropdowns/PanConstraint/Disabled=Disabled"});
    m_boxes[RotationBox] = valueBox({400, 74, 460, 95}, "0",
                                    "$$$/PanAndScanEditor/Editboxes/RotationAngle/Tooltip=Rotation angle (degrees)");

    CKvButtonOptions reset;
    reset.text = Tr("$$$/PanAndScanEditor/Buttons/Reset=R");
    reset.commandTarget = this;
    m_reset = new CKvButton(children, {499, 74, 520, 95}, reset);
    m_reset->SetToolTip(Tr("$$$/PanAndScanEditor/Buttons/Reset/Tooltip=Reset transformation"));
    m_rotationConstraint =
        dropDown({540, 74, 680, 95}, {"$$$/PanAndScanEditor/Dropdowns/RotationConstraint/Unrestricted=Unrestricted",
                                      "$$$/PanAndScanEditor/Dropdowns/RotationConstraint/Disabled=Disabled"});
    // The value boxes are narrower than their spin buttons need: the rotation box ends where the reset starts.
    m_boxes[RotationBox]->SetGeometry({400, 74, 460, 95}, true);

    CKvEditBoxOptions crop;
    crop.listener = this;
    m_crop = new CKvEditBox(children, {800, 16, 1000, 37}, crop);
    m_crop->SetToolTip(
        Tr("$$$/PanAndScanEditor/Editboxes/Crop/Tooltip=Only the crop setting from the topmost "
           "visible pan & scan layer is applied to the image"));
    m_presets = new CKvDropDown(children, {800, 45, 1000, 66}, true, false, CKvString(), 1, this);
    m_presets->SetToolTip(Tr("$$$/PanAndScanEditor/CropPresets/Tooltip=Crop presets"));

    const struct {
        CKvRect rect;
        const char* text;
    } mirrors[kMirrorCount] = {
        {{1053, 16, 1273, 37}, "$$$/PanAndScanEditor/Checkboxes/RightEyePanX=Mirror horizontal pan for right eye"},
        {{1293, 16, 1513, 37}, "$$$/PanAndScanEditor/Checkboxes/RightEyePanY=Mirror vertical pan for right eye"},
        {{1053, 37, 1273, 58}, "$$$/PanAndScanEditor/Checkboxes/RightEyeRotation=Mirror rotation for right eye"},
        {{1293, 37, 1513, 58}, "$$$/PanAndScanEditor/Checkboxes/RightEyeScale=Mirror scale for right eye"},
    };
    for (std::uint32_t i = 0; i < kMirrorCount; ++i)
        m_mirrors[i] =
            new CKvCheckButton(children, mirrors[i].rect, true, Tr(mirrors[i].text), false, 0, CKvString(), this);

    label(156, 20, "$$$/PanAndScanEditor/Labels/Preview=Crop preview");
    label(156, 49, "$$$/PanAndScanEditor/Labels/Widget=Widget");
    label(376, 20, "$$$/PanAndScanEditor/Labels/Scale=Scale");
    label(376, 49, "$$$/PanAndScanEditor/Labels/Offset=Offset");
    label(376, 78, "$$$/PanAndScanEditor/Labels/Rotation=Rotation");
    label(776, 20, "$$$/PanAndScanEditor/Labels/Crop=Crop");
    label(776, 49, "$$$/PanAndScanEditor/Labels/Preset=Preset");
}

void CKvPanScanEditor::LoadCropPresets() {
    auto original = std::make_unique<CKvCropSpec>();
    original->Set(CKvCropSpec::Width, 100, true);
    original->Set(CKvCropSpec::Height, 100, true);
    (void)m_presets->AddItem(Tr("$$$/PanAndScanEditor/CropPresets/Original=Original Size"),
                             reinterpret_cast<std::uintptr_t>(original.get()));
    m_cropPresets.push_back(std::move(original));
    const CKvString& path = CKvEnvironment::Instance().GetPresetFile(CKvEnvironment::EPreset::Crop);
    std::string bytes;
    if (platform::ReadWholeFile(path.GetText(), bytes).Ok()) {
        for (SKvCropPreset& preset : ParseCropPresets(bytes)) {
            if (preset.crop == nullptr) {
                (void)m_presets->AddItem(Tr("$$$/PanAndScanEditor/CropPresets/Invalid=(Invalid Preset)"));
                continue;
            }
            (void)m_presets->AddItem(preset.name, reinterpret_cast<std::uintptr_t>(preset.crop.get()));
            m_cropPresets.push_back(std::move(preset.crop));
        }
    } else {
        (void)m_presets->AddItem(Tr("$$$/PanAndScanEditor/CropPresets/NoPreset=(No Presets Found)"));
    }
    (void)m_presets->AddItem(Tr("$$$/PanAndScanEditor/CropPresets/Custom=Custom"));
}

// ---- The clip ----------------------------------------------------------------------------------------------------

bool CKvPanScanEditor::IsAvailableFor(const CKvClip& clip) const {
    return dynamic_cast<const CKvPanScanClip*>(&clip) != nullptr;
}

bool CKvPanScanEditor::IsEdited() const {
    return HasPanScan() && !m_panScan->IsIdentity();
}

void CKvPanScanEditor::SetClip(CKvClip* clip) {
    if (m_dragging) EndDrag();
    m_clip = dynamic_cast<CKvPanScanClip*>(clip);
    // The clip's own object, edited in place: the timeline's keyframe strip and the undo history name it.
    m_panScan = m_clip != nullptr ? &m_clip->GetPanScan() : nullptr;
    RefreshCrop();
    UpdateControls();
    UpdateStereoControls();
}

double CKvPanScanEditor::CurrentTime() const {
    const CKvPlaybackEngine* engine = m_host.GetPlaybackEngine();
    const std::int32_t frame = engine != nullptr ? engine->GetCurrentFrame() : 0;
    return static_cast<double>(frame) - (m_clip != nullptr ? m_clip->GetPosition() : 0);
}

bool CKvPanScanEditor::IsEditable() const {
    return HasPanScan() && (m_panScan->IsAtKeyframe() || m_autoKeyframe);
}

void CKvPanScanEditor::BeginValueEdit(const char* description, bool keyFirst) {
    RecordClipEditorStep(*m_panScan, description);
    if (keyFirst && m_autoKeyframe && !m_panScan->IsAtKeyframe()) m_panScan->ToggleKeyframe();
}

void CKvPanScanEditor::NotifyChanged() {
    if (m_clip == nullptr) return;
    FinishClipEditorEdit(m_clip, m_host.GetTimelineEditor());
    if (CKvPlaybackEngine* engine = m_host.GetPlaybackEngine()) {
        engine->NotifyPositionChanged(false);
        engine->SetDirty();
    }
    if (CKvDisplayBlitter* display = FindDisplay()) display->OnSourceChanged(nullptr);
    m_host.UpdateEditorTabs();
}

void CKvPanScanEditor::ShowGizmo(bool shown) {
    CKvDisplayBlitter* display = FindDisplay();
    if (display == nullptr) return;
    const CKvTransformGizmo* gizmo = shown && m_panScan != nullptr ? &m_panScan->GetGizmo() : nullptr;
    if (display->GetGizmo() != gizmo) display->SetGizmo(gizmo);
}

// ---- Showing the values ------------------------------------------------------------------------------------------

void CKvPanScanEditor::UpdateControls() {
    if (!IsPanelShown()) return;
    if (!HasPanScan()) {
        for (std::uint32_t i = 0; i < kBoxCount; ++i) {
            m_boxes[i]->SetText(CKvString(i <= ScaleYBox ? "1" : "0"), false);
            m_boxes[i]->SetEnabled(false);
        }
        m_reset->SetEnabled(false);
        for (CKvCheckButton* mirror : m_mirrors) mirror->SetChecked(false, false);
        ShowGizmo(false);
        return;
    }
    const bool editable = IsEditable();
    const CKvEventTarget* focus = HasUIHost() ? GetUIHost().GetEventQueue().GetFocus() : nullptr;
    for (std::uint32_t i = 0; i < kBoxCount; ++i) {
        // The colourist may be typing in it.
        if (editable && focus == m_boxes[i]) continue;
        m_boxes[i]->SetDouble(m_panScan->Evaluate(kBoxCurves[i], m_panScan->GetCurrentTime()), false);
    }
    const CKvPanScan::Constraints& constraints = m_panScan->GetConstraints();
    m_scaleConstraint->SetCurrentIndex(static_cast<std::int32_t>(constraints.scale), false);
    m_panConstraint->SetCurrentIndex(static_cast<std::int32_t>(constraints.pan), false);
    m_rotationConstraint->SetCurrentIndex(static_cast<std::int32_t>(constraints.rotation), false);
    const std::uint32_t pan = constraints.pan, scale = constraints.scale;
    m_boxes[PanXBox]->SetEnabled(editable && (pan == 0 || pan == 1));
    m_boxes[PanYBox]->SetEnabled(editable && (pan == 0 || pan == 2));
    m_boxes[ScaleXBox]->SetEnabled(editable && scale <= 2);
    m_boxes[ScaleYBox]->SetEnabled(editable && (scale <= 1 || scale == 3));
    m_boxes[RotationBox]->SetEnabled(editable && m_rotationConstraint->GetCurrentIndex() == 0);
    m_reset->SetEnabled(editable);
    ShowGizmo(m_widget->IsChecked());
    const CKvPanScan::Flags& flags = m_panScan->GetFlags();
    m_mirrors[MirrorPanX]->SetChecked(flags.mirrorPanX, false);
    m_mirrors[MirrorPanY]->SetChecked(flags.mirrorPanY, false);
    m_mirrors[MirrorRotation]->SetChecked(flags.mirrorRotation, false);
    m_mirrors[MirrorScale]->SetChecked(flags.mirrorScale, false);
}

void CKvPanScanEditor::RefreshCrop() {
    if (!HasPanScan()) {
        m_crop->SetText(CKvString(), false);
        m_presets->SetCurrentIndex(-1, false);
        m_crop->SetEnabled(false);
        m_presets->SetEnabled(false);
        return;
    }
    const CKvCropSpec& crop = m_clip->GetCrop();
    m_crop->SetText(crop.ToText(), false);
    m_presets->SetCurrentIndex(m_presets->GetCount() - 1, false);
    for (std::int32_t i = 0; i < m_presets->GetCount(); ++i) {
        const auto* preset = reinterpret_cast<const CKvCropSpec*>(m_presets->GetItem(i).data);
        if (preset != nullptr && preset->Equals(crop)) {
            m_presets->SetCurrentIndex(i, false);
            break;
        }
    }
    m_crop->SetEnabled(true);
    m_presets->SetEnabled(true);
}

void CKvPanScanEditor::UpdateStereoControls() {
    const auto* timeline = m_clip != nullptr && m_clip->GetTrack() != nullptr
                               ? dynamic_cast<const CKvTimeline*>(m_clip->GetTrack()->GetTimeline())
                               : nullptr;
    const bool stereo = timeline != nullptr && timeline->IsStereo();
    for (CKvCheckButton* mirror : m_mirrors) mirror->SetEnabled(stereo);
}

void CKvPanScanEditor::OnSizeChanged(std::int32_t newHeight) {
    CKvWindow::OnSizeChanged(newHeight);
    // The mirrors take two columns right of the crop, one when the panel is narrower, and on a panel that has no
    // room for that one (beside docked scopes) a block of two under the values; the crop goes under them once the
    // panel ends before it.
    constexpr std::int32_t kTwoColumns = 1513;  // the right edge of the second column
    constexpr std::int32_t kOneColumn = 1273;   // the right edge of the first
    constexpr std::int32_t kCropRight = 1000;
    const std::int32_t width = Width();
    const std::array<CKvRect, kMirrorCount> wide{
        {{1053, 16, 1273, 37}, {1293, 16, 1513, 37}, {1053, 37, 1273, 58}, {1293, 37, 1513, 58}}};
    for (std::uint32_t i = 0; i < kMirrorCount; ++i) {
        const auto row = static_cast<std::int32_t>(i);
        const std::int32_t left = 180 + 220 * (row % 2), top = 110 + 21 * (row / 2);
        m_mirrors[i]->SetGeometry(width >= kTwoColumns  ? wide[i]
                                  : width >= kOneColumn ? CKvRect{1053, 16 + 21 * row, 1273, 37 + 21 * row}
                                                        : CKvRect{left, top, left + 220, top + 21},
                                  true);
    }
    const bool cropBelow = width < kCropRight;
    m_crop->SetGeometry(cropBelow ? CKvRect{180, 160, 380, 181} : CKvRect{800, 16, 1000, 37}, true);
    m_presets->SetGeometry(cropBelow ? CKvRect{180, 189, 380, 210} : CKvRect{800, 45, 1000, 66}, true);
    // The last two labels are the crop's and the preset's, right-aligned four pixels below their control's top.
    m_labels[m_labels.size() - 2]->Move(cropBelow ? CKvPoint{156, 164} : CKvPoint{776, 20}, 1, 3);
    m_labels[m_labels.size() - 1]->Move(cropBelow ? CKvPoint{156, 193} : CKvPoint{776, 49}, 1, 3);
}

void CKvPanScanEditor::OnDisplayUpdated() {
    if (m_clip == nullptr || !IsPanelShown()) return;
    CKvDisplayBlitter* display = FindDisplay();
    SKvViewerPicture picture;
    if (display == nullptr || m_panScan == nullptr || !FindViewerPicture(*display, picture)) return;
    m_referenceX = std::trunc(picture.displayWidth / 2);
    m_referenceY = std::trunc(picture.displayHeight / 2);
    const double time = CurrentTime();
    m_panScan->DragGizmo(time, {m_referenceX, m_referenceY});
    double hold = 0;
    // Without automatic keys the editor shows and edits the key whose value holds here.
    if (!m_panScan->IsAtKeyframe() && !m_autoKeyframe && m_panScan->GetHoldStart(hold))
        m_panScan->DragGizmo(hold, {m_referenceX, m_referenceY});
    m_panScan->UpdateGizmoRotation();
    UpdateControls();
}

void CKvPanScanEditor::OnVisibilityChanged(bool visible, bool firstTime) {
    CKvWindow::OnVisibilityChanged(visible, firstTime);
    if (visible) {
        UpdateControls();
    } else {
        if (m_dragging) EndDrag();
        ShowGizmo(false);
    }
}

void CKvPanScanEditor::OnShown(bool shown) {
    if (shown) OnDisplayUpdated();
    if (!shown && m_dragging) EndDrag();
}

void CKvPanScanEditor::OnStateRestored(IKvSharedDataHolder* object) {
    if (ClipGoneWithRestore(m_clip, object, m_host.GetPlaybackEngine())) {
        // The clip went with the composition an undo replaced; the host hands the new one.
        m_clip = nullptr;
        m_panScan = nullptr;
        SetClip(nullptr);
        ShowGizmo(false);
        m_host.UpdateEditorTabs();
        return;
    }
    if (!IsPanelShown()) return;
    SetClip(m_clip);
    NotifyChanged();
}

// ---- Edits -------------------------------------------------------------------------------------------------------

void CKvPanScanEditor::SetAutoKeyframe(bool on) {
    m_autoKeyframe = on;
    NotifyChanged();
}

void CKvPanScanEditor::OnValueBox(EBox box, double value) {
    if (!IsEditable()) return;
    BeginValueEdit("$$$/PanAndScanEditor/UndoEntries/EditTransformation=Edit pan & scan transformation", true);
    const CKvPanScan::ECurve curve = kBoxCurves[box];
    const double time = m_panScan->GetCurrentTime();
    if ((box == ScaleXBox || box == ScaleYBox) && m_panScan->GetConstraints().scale == 1) {
        const double old = m_panScan->Evaluate(curve, time);
        if (std::fabs(old) > 1e-9) {
            const double factor = value / old;
            for (const CKvPanScan::ECurve scale : {CKvPanScan::ScaleX, CKvPanScan::ScaleY})
                m_panScan->SetValueAtCurrent(scale, m_panScan->Evaluate(scale, time) * factor);
        }
    } else {
        m_panScan->SetValueAtCurrent(curve, value);
    }
    m_panScan->UpdateGizmoRotation();
    UpdateControls();
    NotifyChanged();
}

void CKvPanScanEditor::ReplaceCrop(const CKvCropSpec& crop) {
    // The crop is the clip's, outside the pan and scan: the composition changes as a whole.
    CKvPlaybackEngine* engine = m_host.GetPlaybackEngine();
    const CKvString description = Tr("$$$/PanAndScanEditor/UndoEntries/SetPreset=Set pan & scan crop from preset");
    if (engine != nullptr) engine->BeginEdit(description, true);
    m_clip->GetCrop().Assign(crop);
    if (engine != nullptr) engine->EndEdit();
    RefreshCrop();
}

void CKvPanScanEditor::ToggleMirror(EMirror mirror) {
    CKvCheckButton& box = *m_mirrors[mirror];
    if (!box.IsShown() || !box.IsEnabled()) return;
    box.SetChecked(!box.IsChecked(), true);
}

void CKvPanScanEditor::ToggleMirrorPanX() {
    ToggleMirror(MirrorPanX);
}
void CKvPanScanEditor::ToggleMirrorPanY() {
    ToggleMirror(MirrorPanY);
}
void CKvPanScanEditor::ToggleMirrorRotation() {
    ToggleMirror(MirrorRotation);
}
void CKvPanScanEditor::ToggleMirrorScale() {
    ToggleMirror(MirrorScale);
}

bool CKvPanScanEditor::OnEvent(CKvEvent& event) {
    if (const auto* button = dynamic_cast<const CKvButtonEvent*>(&event)) {
        if (button->kind != EButtonEventKind::Click) return true;
        if (button->source == m_widget) {
            ShowGizmo(m_widget->IsChecked() && m_panScan != nullptr);
        } else if (button->source == m_reset && IsEditable()) {
            BeginValueEdit("$$$/PanAndScanEditor/UndoEntries/ResetTransformation=Reset pan & scan transformation",
                           true);
            m_panScan->SetValueAtCurrent(CKvPanScan::ScaleX, 1);
            m_panScan->SetValueAtCurrent(CKvPanScan::ScaleY, 1);
            m_panScan->SetValueAtCurrent(CKvPanScan::Rotation, 0);
            m_panScan->SetValueAtCurrent(CKvPanScan::PanX, 0);
            m_panScan->SetValueAtCurrent(CKvPanScan::PanY, 0);
            m_panScan->UpdateGizmoRotation();
            UpdateControls();
            NotifyChanged();
        }
        return true;
    }
    if (const auto* drop = dynamic_cast<const CKvDropDownEvent*>(&event)) {
        if (drop->kind != EDropDownEventKind::SelectionChanged) return true;
        const std::int32_t index = drop->index;
        if (drop->source == m_preview) {
            CKvEnvironment::Instance().GetUserSettings().Set(CKvString(kCropPreviewKey),
                                                             static_cast<std::uint64_t>(std::max(index, 0)));
            if (CKvDisplayBlitter* display = FindDisplay()) display->SetCropPreviewMode(index);
            FinishClipEditorEdit(nullptr, m_host.GetTimelineEditor());
        } else if (drop->source == m_presets) {
            const auto* preset = reinterpret_cast<const CKvCropSpec*>(drop->data);
            if (preset != nullptr && m_clip != nullptr) ReplaceCrop(*preset);
            NotifyChanged();
        } else if (drop->source == m_scaleConstraint || drop->source == m_panConstraint ||
                   drop->source == m_rotationConstraint) {
            if (m_panScan != nullptr && index >= 0) {
                CKvPanScan::Constraints constraints = m_panScan->GetConstraints();
                const auto value = static_cast<std::uint32_t>(index);
                if (drop->source == m_scaleConstraint) constraints.scale = value;
                if (drop->source == m_panConstraint) constraints.pan = value;
                if (drop->source == m_rotationConstraint) constraints.rotation = value;
                m_panScan->SetConstraints(constraints);
                UpdateControls();
            }
        } else {
            NotifyChanged();
        }
        return true;
    }
    if (const auto* check = dynamic_cast<const CKvCheckButtonEvent*>(&event)) {
        if (m_panScan == nullptr) return false;
        CKvPanScan::Flags flags = m_panScan->GetFlags();
        if (check->source == m_mirrors[MirrorPanX]) flags.mirrorPanX = check->checked;
        if (check->source == m_mirrors[MirrorPanY]) flags.mirrorPanY = check->checked;
        if (check->source == m_mirrors[MirrorRotation]) flags.mirrorRotation = check->checked;
        if (check->source == m_mirrors[MirrorScale]) flags.mirrorScale = check->checked;
        m_panScan->SetFlags(flags);
        NotifyChanged();
        return true;
    }
    if (const auto* value = dynamic_cast<const CKvValueChangedEvent*>(&event)) {
        if (value->source == m_crop) {
            CKvCropSpec parsed;
            if (m_clip != nullptr && parsed.Parse(m_crop->GetText())) ReplaceCrop(parsed);
            RefreshCrop();
            return true;
        }
        for (std::uint32_t i = 0; i < kBoxCount; ++i) {
            if (value->source != m_boxes[i]) continue;
            if (HasPanScan()) {
                const double current = m_panScan->Evaluate(kBoxCurves[i], m_panScan->GetCurrentTime());
                OnValueBox(static_cast<EBox>(i), value->value.GetDouble(current));
            }
            return true;
        }
        return false;
    }
    if (const auto* mouse = dynamic_cast<const CKvMouseEvent*>(&event); mouse && mouse->target == this)
        return HandleViewerMouse(*mouse);
    return CKvWindow::OnEvent(event);
}

// ---- The widget in the viewer ------------------------------------------------------------------------------------

void CKvPanScanEditor::EndDrag() {
    m_dragging = false;
    NotifyChanged();
    if (CKvPlaybackEngine* engine = m_host.GetPlaybackEngine()) engine->RemoveStatusFlag(false);
}

bool CKvPanScanEditor::HandleViewerMouse(const CKvMouseEvent& event) {
    // A drag ends at its release whatever the viewer shows by then, so that the capture and the engine's hold go.
    if (m_dragging && event.Is(EMouseKind::LeftRelease)) {
        EndDrag();
        return true;
    }
    if (!IsPanelShown() || !HasPanScan()) return false;
    CKvDisplayBlitter* display = FindDisplay();
    SKvViewerPicture picture;
    if (display == nullptr || !FindViewerPicture(*display, picture)) return false;
    const CKvTransformGizmo::Vec point{picture.ToPictureX(event.x), picture.ToPictureY(event.y)};
    CKvPanScanGizmo& gizmo = m_panScan->GetGizmo();
    if (event.Is(EMouseKind::LeftPress)) {
        // A drag whose release went elsewhere (a modal window took it) ends first: its hold on the player goes.
        if (m_dragging) EndDrag();
        const CKvTransformGizmo::Vec scale{picture.ScaleX(), picture.ScaleY()};
        if (!m_widget->IsChecked() || !gizmo.IsOverHandle(point, scale)) return false;
        if (CKvPlaybackEngine* engine = m_host.GetPlaybackEngine()) engine->AddStatusFlag(false);
        BeginValueEdit("$$$/PanAndScanEditor/UndoEntries/WidgetEditing=Pan & scan editing (widget)", true);
        m_panScan->GetGizmo().BeginDrag(point, scale);
        m_dragging = true;
        return true;
    }
    if (m_dragging && event.Is(EMouseKind::Move)) {
        m_panScan->GetGizmo().HandleDrag(point, event.alt, m_autoKeyframe, false);
        UpdateControls();
        NotifyChanged();
        return true;
    }
    return false;
}

void CKvPanScanEditor::EditFromControlPanel(std::int32_t operation, double x, double y, bool flag) {
    if (!HasPanScan()) return;
    CKvDisplayBlitter* display = FindDisplay();
    SKvViewerPicture picture;
    if (display == nullptr || !FindViewerPicture(*display, picture)) return;
    if (m_merge.NeedsStep(m_panScan)) {
        BeginValueEdit("$$$/PanAndScanEditor/UndoEntries/ExternalEditing=Pan & scan editing (external hardware)",
                       false);
        m_merge.Noted();
    }
    if (operation != CKvTransformGizmo::CmdRotate) {
        x /= picture.ScaleX();
        y /= picture.ScaleY();
    }
    m_panScan->GetGizmo().ApplyCommand(operation, x, y, flag, false, m_autoKeyframe);
    UpdateControls();
    NotifyChanged();
}

// ---- Keyframes ---------------------------------------------------------------------------------------------------

void CKvPanScanEditor::RecordKeyframe() {
    if (!HasPanScan()) return;
    m_panScan->DragGizmo(CurrentTime(), {m_referenceX, m_referenceY});
    RecordClipEditorStep(*m_panScan,
                         m_panScan->IsAtKeyframe()
                             ? "$$$/PanAndScanEditor/UndoEntries/KeyframeInterpolation=Toggle pan & scan keyframe "
                               "interpolation"
                             : "$$$/PanAndScanEditor/UndoEntries/RecordKEyframe=Record pan & scan keyframe");
    m_panScan->ToggleKeyframe();
    UpdateControls();
    NotifyChanged();
}

void CKvPanScanEditor::DeleteKeyframes() {
    if (!HasPanScan()) return;
    BeginValueEdit("$$$/PanAndScanEditor/UndoEntries/DeleteKeyframe=Delete pan & scan keyframe(s)", false);
    IKvKeyframeListener* listener = m_panScan->GetListener();
    if (listener != nullptr && listener->HasSelection()) {
        listener->DeleteSelected();
    } else {
        m_panScan->DragGizmo(CurrentTime(), {m_referenceX, m_referenceY});
        m_panScan->DeleteCurrentKeyframe();
        double hold = 0;
        if (m_panScan->GetHoldStart(hold)) m_panScan->DragGizmo(hold, {m_referenceX, m_referenceY});
    }
    UpdateControls();
    NotifyChanged();
}

void CKvPanScanEditor::DeleteAnimation() {
    if (!HasPanScan()) return;
    BeginValueEdit("$$$/PanAndScanEditor/UndoEntries/DeleteAnimation=Delete pan & scan animation", false);
    m_panScan->SetFirstKeyFromCurrent();
    UpdateControls();
    NotifyChanged();
}

void CKvPanScanEditor::SetClock(CKvClock& clock) {
    m_merge.SetClock(clock);
}
