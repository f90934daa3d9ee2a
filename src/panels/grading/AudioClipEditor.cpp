#include "panels/grading/AudioClipEditor.h"

#include <algorithm>
#include <cmath>

#include "core/Dictionary.h"
#include "core/TimeCode.h"
#include "panels/grading/ClipPropertiesPaint.h"
#include "panels/timeline/TimelineEditor.h"
#include "playback/PlaybackEngine.h"
#include "timeline/clips/SoundClip.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/EditBox.h"

CKvAudioEditor::CKvAudioEditor(CKvWindowContainer* parent, IKvClipEditorHost& host)
    : CKvWindow(parent, {0, 0, 21, 21}, {.visible = true, .noSurface = false}, CKvString("AudioEditor")), m_host(host) {
    SetBackground(0xFF1C1C1Cu);
    CKvWindowContainer* children = &GetChildren();
    const auto box = [&](const CKvRect& rect, EEditValueType type, const char* text, const char* tooltip) {
        CKvEditBoxOptions options;
        options.type = type;
        options.text = CKvString(text);
        auto* edit = new CKvEditBox(children, rect, options);
        if (tooltip != nullptr) edit->SetToolTip(Tr(tooltip));
        return edit;
    };
    const auto arrow = [&](const CKvRect& rect, const char* icon, const char* tooltip) {
        CKvButtonOptions options;
        options.iconName = CKvString(icon);
        auto* button = new CKvButton(children, rect, options);
        button->SetToolTip(Tr(tooltip));
        return button;
    };
    m_volume =
        box({220, 16, 300, 37}, EEditValueType::Float, "0", "$$$/AudioEditor/Editboxes/Volume/Tooltip=Volume (dB)");
    m_offsetLeft = arrow({220, 45, 260, 66}, "ArrowLeft",
                         "$$$/AudioEditor/Buttons/OffsetToLeft/Tooltip=Offset sound 1% of frame duration to the left");
    m_offset = box({260, 45, 340, 66}, EEditValueType::Float, "0",
                   "$$$/AudioEditor/Editboxes/Offset/Tooltip=Offset (% of frame duration)");
    m_offset->SetMinimum(CKvString("0"));
    m_offset->SetMaximum(CKvString("100"));
    m_offsetRight =
        arrow({340, 45, 380, 66}, "ArrowRight",
              "$$$/AudioEditor/Buttons/OffsetToRight/Tooltip=Offset sound 1% of frame duration to the right");
    m_moveLeft = arrow({220, 74, 260, 95}, "ArrowLeft",
                       "$$$/AudioEditor/Buttons/MoveToLeft/Tooltip=Move clip 1 frame to the left");
    m_position = box({260, 74, 340, 95}, EEditValueType::Text, "", nullptr);
    m_moveRight = arrow({340, 74, 380, 95}, "ArrowRight",
                        "$$$/AudioEditor/Buttons/MoveToRight/Tooltip=Move clip 1 frame to the right");
}

CKvAudioEditor::~CKvAudioEditor() = default;

void CKvAudioEditor::SetClip(CKvClip* clip) {
    m_clip = dynamic_cast<CKvSoundClip*>(clip);
    if (m_clip == nullptr) return;
    m_volume->SetDouble(m_clip->GetVolume(), false);
    m_offset->SetDouble(m_clip->GetAudioOffset() * 100.0, false);
    Refresh();
}

bool CKvAudioEditor::IsAvailableFor(const CKvClip& clip) const {
    return dynamic_cast<const CKvSoundClip*>(&clip) != nullptr;
}

bool CKvAudioEditor::IsEdited() const {
    return m_clip != nullptr && (m_clip->GetVolume() != 0.0 || m_clip->GetAudioOffset() != 0.0);
}

void CKvAudioEditor::Refresh() {
    if (m_clip == nullptr) return;
    const CKvTimelineEditor* editor = m_host.GetTimelineEditor();
    if (editor == nullptr || editor->IsShowTimeInFrames())
        m_position->SetText(CKvString::FromInt(m_clip->GetPosition()), false);
    else
        m_position->SetText(CKvTimeCode::FromFrames(m_clip->GetPosition(), editor->GetFrameRate(), false).Format(),
                            false);
    const bool unlocked = editor != nullptr && !editor->IsCurrentClipLocked();
    m_moveLeft->SetEnabled(unlocked);
    m_moveRight->SetEnabled(unlocked);
    m_position->SetEnabled(unlocked);
}

bool CKvAudioEditor::OnEvent(CKvEvent& event) {
    if (const auto* button = dynamic_cast<const CKvButtonEvent*>(&event)) {
        if (button->kind != EButtonEventKind::Click) return true;
        CKvTimelineEditor* editor = m_host.GetTimelineEditor();
        if (button->source == m_moveLeft || button->source == m_moveRight) {
            if (editor != nullptr) editor->OffsetCurrentClip(button->source == m_moveLeft ? -1 : 1);
            Refresh();
        } else if (button->source == m_offsetLeft || button->source == m_offsetRight) {
            const double value = m_offset->GetValue().GetDouble(0.0);
            const double next = button->source == m_offsetLeft ? (value <= 1.0 ? 0.0 : value - 1.0)
                                                               : (value >= 99.0 ? 100.0 : value + 1.0);
            m_offset->SetDouble(next, true);
        }
        return true;
    }
    if (const auto* change = dynamic_cast<const CKvValueChangedEvent*>(&event)) {
        if (!change->committed) return true;
        if (change->source == m_volume) ApplyVolume(change->value.GetDouble(0.0));
        if (change->source == m_offset) ApplyOffset(change->value.GetDouble(0.0));
        if (change->source == m_position) ApplyPosition(change->value.GetString());
        return true;
    }
    return CKvWindow::OnEvent(event);
}

void CKvAudioEditor::ApplyVolume(double decibels) {
    CKvPlaybackEngine* engine = m_host.GetPlaybackEngine();
    if (m_clip == nullptr || m_host.GetTimelineEditor() == nullptr || engine == nullptr || !std::isfinite(decibels))
        return;
    engine->BeginEdit(Tr("$$$/AudioEditor/UndoEntries/VolumeChanged=Audio volume change"), true);
    m_clip->SetVolume(decibels);
    m_clip->NotifyTrack();
    engine->EndEdit();
    m_host.UpdateEditorTabs();
}

void CKvAudioEditor::ApplyOffset(double percent) {
    CKvPlaybackEngine* engine = m_host.GetPlaybackEngine();
    if (m_clip == nullptr || m_host.GetTimelineEditor() == nullptr || engine == nullptr) return;
    engine->BeginEdit(Tr("$$$/AudioEditor/UndoEntries/OffsetChanged=Audio offset change"), true);
    m_clip->SetAudioOffset(percent / 100.0);
    m_clip->NotifyTrack();
    m_offset->SetDouble(m_clip->GetAudioOffset() * 100.0, false);
    engine->EndEdit();
    m_host.UpdateEditorTabs();
}

void CKvAudioEditor::ApplyPosition(const CKvString& text) {
    CKvTimelineEditor* editor = m_host.GetTimelineEditor();
    if (m_clip == nullptr || editor == nullptr) return;
    std::int32_t frame = 0;
    if (!text.ToInt(frame)) {
        const CKvTimeCode code = CKvTimeCode::FromText(text, editor->GetFrameRate(), false);
        if (!code.IsValid()) return;
        const std::int64_t frames = code.ToFrames();
        if (frames < INT32_MIN || frames > INT32_MAX) return;
        frame = static_cast<std::int32_t>(frames);
    }
    editor->OffsetCurrentClip(static_cast<std::int32_t>(
        std::clamp<std::int64_t>(std::int64_t{frame} - m_clip->GetPosition(), INT32_MIN, INT32_MAX)));
    Refresh();
}

void CKvAudioEditor::Paint(CKvPaintScope& scope, const CKvRect& paintRect) {
    (void)paintRect;
    using namespace ClipPageDrawing;
    PaintBackground(scope, Width(), Height(), GetBackground());
    PaintLabel(scope, "$$$/AudioEditor/Labels/Volume=Volume", {196, 20}, EAnchor::TopRight);
    PaintLabel(scope, "$$$/AudioEditor/Labels/Decibels=+/- dB", {308, 20}, EAnchor::TopLeft);
    PaintLabel(scope, "$$$/AudioEditor/Labels/Offset=Offset (% of frame)", {196, 49}, EAnchor::TopRight);
    PaintLabel(scope, "$$$/AudioEditor/Labels/Position=Clip position", {196, 78}, EAnchor::TopRight);
}
