#include "panels/grading/ClipPropertiesEditor.h"

#include <cmath>
#include <string>

#include "core/Dictionary.h"
#include "core/Environment.h"
#include "core/TimeCode.h"
#include "media/assets/Asset.h"
#include "media/assets/TimelineReel.h"
#include "panels/editors/ClipEditor.h"
#include "panels/grading/ClipPropertiesPaint.h"
#include "panels/timeline/TimecodeEdit.h"
#include "panels/timeline/TimelineEditor.h"
#include "platform/FileIo.h"
#include "playback/PlaybackEngine.h"
#include "raster/UIPreferences.h"
#include "timeline/clips/ShotClip.h"
#include "ui/paint/PaintScope.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/CheckButton.h"
#include "ui/widgets/DropDown.h"
#include "ui/widgets/EditBox.h"

namespace {

/// The speed in percent, one decimal with the redundant zeros trimmed.
CKvString ScaleText(std::int32_t duration, std::uint32_t source) {
    return CKvString::FromDouble(double(duration) * 100.0 / double(source == 0 ? 1 : source), 1, false, true);
}

CKvButton* ArrowButton(CKvWindowContainer* parent, const CKvRect& rect, const char* icon, const char* tooltip) {
    CKvButtonOptions options;
    options.iconName = CKvString(icon);
    auto* button = new CKvButton(parent, rect, options);
    button->SetToolTip(Tr(tooltip));
    return button;
}

CKvEditBox* NumberBox(CKvWindowContainer* parent, const CKvRect& rect, EEditValueType type, const char* text) {
    CKvEditBoxOptions options;
    options.type = type;
    options.text = CKvString(text);
    return new CKvEditBox(parent, rect, options);
}

}  // namespace

std::vector<SKvAspectRatioPreset> ParseAspectRatioPresets(const CKvString& text) {
    std::vector<SKvAspectRatioPreset> presets;
    const std::string all = text.GetText();
    std::size_t start = 0;
    while (start <= all.size()) {
        std::size_t end = all.find_first_of("\r\n", start);
        if (end == std::string::npos) end = all.size();
        const std::string line = all.substr(start, end - start);
        start = end + 1;
        const std::size_t tab = line.find('\t');
        CKvString name(line.substr(0, tab).c_str());
        CKvString ratio(tab == std::string::npos ? "" : line.substr(tab + 1).c_str());
        ratio.Trim(CKvString("\n\t \r"));
        name.Trim(CKvString("\n\t \r"));
        if (ratio.IsEmpty()) ratio = name;
        if (ratio.IsEmpty()) continue;
        presets.push_back({name, ratio});
    }
    return presets;
}

CKvClipPropertiesEditor::CKvClipPropertiesEditor(CKvWindowContainer* parent, IKvClipEditorHost& host)
    : CKvWindow(parent, {0, 0, 21, 21}, {.visible = true, .noSurface = false}, CKvString("ClipProperties")),
      m_host(host),
      m_presetsFile(CKvEnvironment::Instance().GetPresetFile(CKvEnvironment::EPreset::AspectRatio)) {
    SetBackground(0xFF1C1C1Cu);
    CKvWindowContainer* children = &GetChildren();
    m_moveLeft = ArrowButton(children, {190, 16, 230, 37}, "ArrowLeft",
                             "$$$/PropertiesEditor/Buttons/MoveLeft/Tooltip=Move clip 1 frame to the left");
    m_moveRight = ArrowButton(children, {310, 16, 350, 37}, "ArrowRight",
                              "$$$/PropertiesEditor/Buttons/MoveRight/Tooltip=Move clip 1 frame to the right");
    m_position = new CKvTimecodeEdit(children, {230, 16, 310, 37}, false, CKvString("Position"));
    m_reverse =
        new CKvCheckButton(children, {306, 103, 396, 124}, true, Tr("$$$/PropertiesEditor/Checkboxes/Reverse=Reverse"),
                           false, 0, CKvString("Reverse"));
    m_mirrorH = new CKvCheckButton(children, {188, 140, 298, 161}, true,
                                   Tr("$$$/PropertiesEditor/Checkboxes/Mirror/Horizontally=Horizontally"), false, 0,
                                   CKvString("MirrorH"));
    m_mirrorV = new CKvCheckButton(children, {306, 140, 416, 161}, true,
                                   Tr("$$$/PropertiesEditor/Checkboxes/Mirror/Vertically=Vertically"), false, 0,
                                   CKvString("MirrorV"));
    m_aspectRatio = new CKvDropDown(children, {188, 169, 398, 190}, true, false, CKvString("AspectRatio"));
    m_source = NumberBox(children, {190, 74, 260, 95}, EEditValueType::Unsigned, "1");
    m_scale = NumberBox(children, {280, 74, 350, 95}, EEditValueType::Float, "100");
    m_duration = NumberBox(children, {390, 74, 460, 95}, EEditValueType::Integer, "1");
    m_start = new CKvTimecodeEdit(children, {190, 103, 270, 124}, false, CKvString("Start"));
}

CKvClipPropertiesEditor::~CKvClipPropertiesEditor() = default;

void CKvClipPropertiesEditor::SetClip(CKvShotClip* clip) {
    m_clip = clip;
    if (clip == nullptr) return;
    const std::uint32_t source = std::uint32_t(std::abs(std::int64_t{clip->GetSourceOut()} - clip->GetSourceIn()));
    m_source->SetText(CKvString::FromUInt(source), false);
    m_duration->SetText(CKvString::FromInt(clip->GetDuration()), false);
    m_scale->SetText(ScaleText(clip->GetDuration(), source), false);
    m_reverse->SetChecked(clip->IsReversed(), false);
    Refresh();
    m_mirrorH->SetChecked(clip->GetMirrorH(), false);
    m_mirrorV->SetChecked(clip->GetMirrorV(), false);
    SelectReelAspectRatio();
}

CKvString CKvClipPropertiesEditor::FrameText(std::int32_t frame) const {
    const CKvTimelineEditor* editor = m_host.GetTimelineEditor();
    if (editor == nullptr || editor->IsShowTimeInFrames()) return CKvString::FromInt(frame);
    return CKvTimeCode::FromFrames(frame, editor->GetFrameRate(), editor->IsDropFrame()).Format();
}

void CKvClipPropertiesEditor::Refresh() {
    if (m_clip == nullptr) return;
    m_position->SetText(FrameText(m_clip->GetPosition()), false);
    m_start->SetText(FrameText(m_clip->GetSourceIn()), false);
    const CKvTimelineEditor* editor = m_host.GetTimelineEditor();
    const bool unlocked = editor != nullptr && !editor->IsCurrentClipLocked();
    for (CKvWindow* control : std::initializer_list<CKvWindow*>{m_moveLeft, m_moveRight, m_position, m_source, m_scale,
                                                                m_duration, m_start, m_reverse})
        control->SetEnabled(unlocked);
}

std::optional<std::int32_t> CKvClipPropertiesEditor::ReadFrame(const CKvString& text) const {
    std::int32_t frame = 0;
    if (text.ToInt(frame)) return frame;
    const CKvTimelineEditor* editor = m_host.GetTimelineEditor();
    const double rate = editor != nullptr ? editor->GetFrameRate() : 24.0;
    const CKvTimeCode code = CKvTimeCode::FromText(text, rate, false);
    if (!code.IsValid()) return std::nullopt;
    const std::int64_t frames = code.ToFrames();
    if (frames < INT32_MIN || frames > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(frames);
}

std::uint32_t CKvClipPropertiesEditor::SourceValue() const {
    std::uint32_t source = 1;
    if (!m_source->GetText().ToUInt(source)) source = 1;
    return source;
}

double CKvClipPropertiesEditor::ScaleValue() const {
    double scale = 100.0;
    if (!m_scale->GetText().ToDouble(scale)) scale = 100.0;
    return scale;
}

bool CKvClipPropertiesEditor::OnEvent(CKvEvent& event) {
    CKvTimelineEditor* editor = m_host.GetTimelineEditor();
    if (const auto* button = dynamic_cast<const CKvButtonEvent*>(&event)) {
        if (button->kind != EButtonEventKind::Click) return true;
        const std::int32_t step = button->source == m_moveLeft ? -1 : button->source == m_moveRight ? 1 : 0;
        if (step != 0 && editor != nullptr) editor->OffsetCurrentClip(step);
        Refresh();
        return true;
    }
    if (const auto* check = dynamic_cast<const CKvCheckButtonEvent*>(&event)) {
        if (editor == nullptr) return true;
        if (check->source == m_mirrorV) editor->MirrorCurrentClip(true);
        if (check->source == m_mirrorH) editor->MirrorCurrentClip(false);
        if (check->source == m_reverse) editor->ReverseCurrentClip();
        // A refused edit (a locked clip) shows the clip's flags as they still are.
        SetClip(m_clip);
        m_host.UpdateEditorTabs();
        return true;
    }
    if (const auto* list = dynamic_cast<const CKvDropDownEvent*>(&event); list && list->source == m_aspectRatio) {
        if (m_clip != nullptr && m_aspectRatio->GetCurrentIndex() >= 0)
            ApplyAspectRatio(GetAspectRatioValue(m_aspectRatio->GetCurrentIndex()));
        return true;
    }
    if (const auto* change = dynamic_cast<const CKvValueChangedEvent*>(&event)) {
        if (m_clip == nullptr || !change->committed) return true;
        if (change->source == m_position) {
            if (const auto frame = ReadFrame(change->value.GetString()); frame && editor != nullptr)
                editor->OffsetCurrentClip(static_cast<std::int32_t>(
                    std::clamp<std::int64_t>(std::int64_t{*frame} - m_clip->GetPosition(), INT32_MIN, INT32_MAX)));
            Refresh();
        } else if (change->source == m_source || change->source == m_scale) {
            const double duration = std::floor(ScaleValue() * double(SourceValue()) / 100.0 + 0.5);
            const auto frames = static_cast<std::int32_t>(std::clamp(duration, 0.0, double(INT32_MAX)));
            m_duration->SetText(CKvString::FromInt(frames), false);
            ApplyTimeWarp(SourceValue(), frames);
        } else if (change->source == m_duration) {
            std::int32_t duration = 0;
            if (!m_duration->GetText().ToInt(duration)) return true;
            m_scale->SetText(ScaleText(duration, SourceValue()), false);
            ApplyTimeWarp(SourceValue(), duration);
        } else if (change->source == m_start) {
            if (const auto frame = ReadFrame(change->value.GetString())) ApplyStart(*frame);
        }
        return true;
    }
    return CKvWindow::OnEvent(event);
}

void CKvClipPropertiesEditor::ApplyTimeWarp(std::uint32_t source, std::int32_t duration) {
    CKvTimelineEditor* editor = m_host.GetTimelineEditor();
    // A warp to no source frames or no duration is refused; the fields show the clip as it stays.
    if (editor != nullptr && source >= 1 && source <= INT32_MAX && duration >= 1)
        editor->EditTimeWarp(static_cast<std::int32_t>(source), duration);
    SetClip(m_clip);
    m_host.UpdateEditorTabs();
}

void CKvClipPropertiesEditor::ApplyStart(std::int32_t frame) {
    CKvPlaybackEngine* engine = m_host.GetPlaybackEngine();
    CKvTimelineEditor* editor = m_host.GetTimelineEditor();
    if (engine == nullptr || editor == nullptr || editor->IsCurrentClipLocked()) return;
    // The out point follows the in point; a start that would carry it past the frame numbers is refused.
    const std::int64_t out = std::int64_t{m_clip->GetSourceOut()} + frame - m_clip->GetSourceIn();
    if (out < INT32_MIN || out > INT32_MAX) {
        Refresh();
        return;
    }
    engine->BeginEdit(Tr("$$$/PropertiesEditor/UndoEntries/ChangeStart=Change start frame of clip in reel"), true);
    m_clip->SetSourceStart(frame);
    m_clip->Refresh();
    editor->RefreshSelectedClip();
    engine->EndEdit();
    Refresh();
}

void CKvClipPropertiesEditor::ApplyAspectRatio(const CKvString& ratio) {
    CKvPlaybackEngine* engine = m_host.GetPlaybackEngine();
    if (engine == nullptr) return;
    engine->BeginEdit(Tr("$$$/PropertiesEditor/UndoEntries/ChangeAspectRatio=Reel aspect ratio correction change"),
                      true);
    // The reel's asset may be shared with other clips and with the undo history: change a private copy.
    m_clip->GetReel()->MakeAssetUnique()->SetAspectRatioCorrection(ratio);
    if (CKvTimelineReel* right = m_clip->GetRightReel()) right->MakeAssetUnique()->SetAspectRatioCorrection(ratio);
    m_clip->Refresh();
    m_clip->NotifyTrack();
    engine->SetDirty();
    engine->EndEdit();
}

CKvString CKvClipPropertiesEditor::GetAspectRatioValue(std::int32_t index) const {
    if (index < 0 || index >= m_aspectRatio->GetCount()) return {};
    const std::uintptr_t data = m_aspectRatio->GetItem(index).data;
    return data < m_ratios.size() ? m_ratios[data] : CKvString();
}

void CKvClipPropertiesEditor::OnVisibilityChanged(bool visible, bool firstTime) {
    CKvWindow::OnVisibilityChanged(visible, firstTime);
    if (!m_filled) FillAspectRatios();
}

void CKvClipPropertiesEditor::FillAspectRatios() {
    m_filled = true;
    m_ratios.clear();
    m_ratios.emplace_back("1:1");
    (void)m_aspectRatio->AddItem(Tr("$$$/PropertiesEditor/Dropdown/AspectRatio/Square=Square (1:1)"), 0);
    std::string bytes;
    if (platform::ReadWholeFile(m_presetsFile.GetText(), bytes)) {
        for (const SKvAspectRatioPreset& preset : ParseAspectRatioPresets(CKvString(bytes.c_str()))) {
            (void)m_aspectRatio->AddItem(preset.name, m_ratios.size());
            m_ratios.push_back(preset.ratio);
        }
    } else {
        (void)m_aspectRatio->AddItem(Tr("$$$/PropertiesEditor/Dropdown/AspectRatio/NoPresets=(No Presets Found)"),
                                     m_ratios.size());
        m_ratios.emplace_back();
    }
    SelectReelAspectRatio();
}

void CKvClipPropertiesEditor::SelectReelAspectRatio() {
    if (m_clip == nullptr) return;
    const CKvAsset* asset = m_clip->GetReelAsset(false);
    CKvString current = asset != nullptr ? asset->GetAspectRatioCorrection() : CKvString();
    // A reel without a correction shows square pixels.
    if (current.IsEmpty()) current = CKvString("1:1");
    for (std::int32_t i = 0; i < m_aspectRatio->GetCount(); ++i) {
        if (GetAspectRatioValue(i).EqualsNoCase(current.GetText())) {
            m_aspectRatio->SetCurrentIndex(i, false);
            return;
        }
    }
    m_aspectRatio->SetCurrentIndex(-1, false);
    m_aspectRatio->SetPlaceholder(current, 0);
}

void CKvClipPropertiesEditor::Paint(CKvPaintScope& scope, const CKvRect& paintRect) {
    (void)paintRect;
    using namespace ClipPageDrawing;
    PaintBackground(scope, Width(), Height(), GetBackground());
    PaintLabel(scope, "$$$/PropertiesEditor/Labels/Position=Clip position", {166, 20}, EAnchor::TopRight);
    PaintLabel(scope, "$$$/PropertiesEditor/Labels/TimeWarp=Time warp", {166, 78}, EAnchor::TopRight);
    PaintLabel(scope, "$$$/PropertiesEditor/Labels/FromReel=From reel frame", {166, 107}, EAnchor::TopRight);
    PaintLabel(scope, "$$$/PropertiesEditor/Labels/Mirror=Mirror", {166, 144}, EAnchor::TopRight);
    PaintLabel(scope, "$$$/PropertiesEditor/Labels/AspectRatio=Aspect ratio", {166, 173}, EAnchor::TopRight);
    PaintLabel(scope, "$$$/PropertiesEditor/Labels/Source=Source", {190, 53}, EAnchor::TopLeft);
    PaintLabel(scope, "$$$/PropertiesEditor/Labels/Scale=Scale", {280, 53}, EAnchor::TopLeft);
    PaintLabel(scope, "$$$/PropertiesEditor/Labels/Duration=Duration", {390, 53}, EAnchor::TopLeft);
    PaintLabel(scope, "x", {272, 78}, EAnchor::TopRight);
    PaintLabel(scope, "%  =", {382, 78}, EAnchor::TopRight);
}
