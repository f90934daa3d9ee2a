#include "ui/widgets/OpenSaveToolbar.h"

#include "core/CommandMessage.h"
#include "core/Dictionary.h"
#include "ui/core/UIHost.h"

namespace {

constexpr struct {
    const char* icon;
    const char* toolTip;
    const char* command;
} kButtons[] = {
    {"Open", "$$$/OpenSaveToolbar/Buttons/Tooltips/Open=Open Tintara project", "Timeline.Open"},
    {"Save", "$$$/OpenSaveToolbar/Buttons/Tooltips/Save=Save Tintara project", "Timeline.Save"},
    {"Undo", "$$$/OpenSaveToolbar/Buttons/Tooltips/Undo=Undo", "Undo.Undo"},
    {"Redo", "$$$/OpenSaveToolbar/Buttons/Tooltips/Redo=Redo", "Undo.Redo"},
};
constexpr std::int32_t kButtonSize = 21;
constexpr std::int32_t kFirstLeft = 10;

}  // namespace

CKvOpenSaveToolbar::CKvOpenSaveToolbar(CKvWindowContainer* parent)
    : CKvWindow(parent, {0, 0, 1, 30}, {.visible = true, .noSurface = false}, CKvString()) {
    SetBackground(0);
    for (std::size_t i = 0; i < m_buttons.size(); ++i) {
        m_buttons[i] = new CKvButton(&GetChildren(), {0, 0, kButtonSize, kButtonSize},
                                     {.iconName = CKvString(kButtons[i].icon),
                                      .name = CKvString(kButtons[i].icon),
                                      .style = EButtonStyle::TintedIcon,
                                      .commandTarget = this});
        m_buttons[i]->SetToolTip(CKvDictionary::Instance().Translate(CKvString(kButtons[i].toolTip)));
    }
    OnSizeChanged(Height());
}

void CKvOpenSaveToolbar::OnSizeChanged(std::int32_t newHeight) {
    (void)newHeight;
    for (std::size_t i = 0; i < m_buttons.size(); ++i) {
        if (!m_buttons[i]) continue;
        const std::int32_t left = kFirstLeft + kButtonSize * static_cast<std::int32_t>(i);
        m_buttons[i]->SetGeometry({left, 0, left + kButtonSize, kButtonSize}, true);
    }
}

bool CKvOpenSaveToolbar::OnEvent(CKvEvent& event) {
    if (!event.IsKindOf<CKvButtonEvent>()) return false;
    const auto& button = static_cast<const CKvButtonEvent&>(event);
    if (button.kind != EButtonEventKind::Click) return false;
    for (std::size_t i = 0; i < m_buttons.size(); ++i) {
        if (button.source != m_buttons[i]) continue;
        GetUIHost().PostCommand(std::make_unique<CKvCommandMessage>(CKvString(kButtons[i].command)), 0);
        return true;
    }
    return false;
}
