#include "panels/grading/KeyframeButtons.h"

#include "core/Dictionary.h"
#include "panels/grading/GradingPanelFrame.h"
#include "ui/widgets/Button.h"

namespace {

struct ButtonRow {
    const char* icon;
    const char* text;  // null: icon only
    bool toggle;
    const char* tooltip;
    std::int32_t left, right;  // in the strip
};

constexpr std::array<ButtonRow, CKvKeyframeButtons::kCount> kButtons{{
    {"Keyframe", "$$$/Keyframes/Buttons/Auto=Auto", true,
     "$$$/Keyframes/Buttons/Auto/Tooltip=Automatically record keyframes when editing", 0, 90},
    {"KeyframeRecord", nullptr, false,
     "$$$/Keyframes/Buttons/Record/Tooltip=Record keyframe\nToggle interpolation of existing keyframe", 94, 134},
    {"KeyframeDelete", nullptr, false, "$$$/Keyframes/Buttons/Delete/Tooltip=Delete selected or current keyframe(s)",
     134, 174},
    {"KeyframeDeleteAll", "$$$/Keyframes/Buttons/All=All", false,
     "$$$/Keyframes/Buttons/DeleteAll/Tooltip=Delete all keyframes", 174, 234},
    {"KeyframePrevious", nullptr, false, "$$$/Keyframes/Buttons/Previous/Tooltip=Previous keyframe", 238, 278},
    {"KeyframeNext", nullptr, false, "$$$/Keyframes/Buttons/Next/Tooltip=Next keyframe", 278, 318},
}};

}  // namespace

CKvKeyframeButtons::CKvKeyframeButtons(CKvWindowContainer* parent, CKvGradingPanelFrame& frame)
    : CKvWindow(parent, {0, 0, 1, 1}, {.visible = true, .noSurface = false}, CKvString()), m_frame(&frame) {
    SetBackground(0);
    for (std::size_t i = 0; i < kCount; ++i) {
        const ButtonRow& row = kButtons[i];
        CKvButtonOptions options;
        options.iconName = CKvString(row.icon);
        if (row.text != nullptr) options.text = CKvDictionary::Instance().Translate(CKvString(row.text));
        options.toggle = row.toggle;
        options.commandTarget = this;
        m_buttons[i] = new CKvButton(&GetChildren(), {0, 0, 21, 21}, options);
        m_buttons[i]->SetToolTip(CKvDictionary::Instance().Translate(CKvString(row.tooltip)));
    }
}

CKvKeyframeButtons::~CKvKeyframeButtons() {
    if (m_frame != nullptr) m_frame->ForgetKeyframeButtons(this);
}

void CKvKeyframeButtons::SetButtonsEnabled(bool enabled, bool autoAllowed) {
    m_buttons[Auto]->SetEnabled(enabled && autoAllowed);
    for (std::size_t i = Record; i < kCount; ++i) m_buttons[i]->SetEnabled(enabled);
}

void CKvKeyframeButtons::SetAutoChecked(bool checked) {
    m_buttons[Auto]->SetChecked(checked, false);
}

void CKvKeyframeButtons::OnSizeChanged(std::int32_t newHeight) {
    CKvWindow::OnSizeChanged(newHeight);
    const std::int32_t top = (Height() - 21) / 2;
    for (std::size_t i = 0; i < kCount; ++i)
        m_buttons[i]->SetGeometry({kButtons[i].left, top, kButtons[i].right, top + 21}, true);
}

bool CKvKeyframeButtons::OnEvent(CKvEvent& event) {
    const auto* click = dynamic_cast<const CKvButtonEvent*>(&event);
    if (click == nullptr || click->kind != EButtonEventKind::Click || m_frame == nullptr)
        return CKvWindow::OnEvent(event);
    if (click->source == m_buttons[Auto])
        m_frame->SetAutoKeyframe(m_buttons[Auto]->IsChecked());
    else if (click->source == m_buttons[Record])
        m_frame->RecordKeyframe();
    else if (click->source == m_buttons[Delete])
        m_frame->DeleteKeyframes();
    else if (click->source == m_buttons[DeleteAll])
        m_frame->DeleteAnimation();
    else if (click->source == m_buttons[Previous])
        m_frame->PreviousKeyframe();
    else if (click->source == m_buttons[Next])
        m_frame->NextKeyframe();
    else
        return CKvWindow::OnEvent(event);
    return true;
}
