#include "ui/core/TitleButton.h"

CKvTitleButton::CKvTitleButton(CKvWindowContainer* parent, const CKvPoint& topLeft, const char* imageName, bool toggle,
                               const CKvString& toolTip, std::function<void(bool checked)> onClick)
    : CKvButton(parent, {topLeft.x, topLeft.y, topLeft.x + kSize, topLeft.y + kSize},
                {.visible = false,
                 .iconName = CKvString(imageName),
                 .toggle = toggle,
                 .name = CKvString(imageName),
                 .style = EButtonStyle::TintedIcon}),
      m_imageName(imageName),
      m_onClick(std::move(onClick)) {
    AddTypeId<CKvTitleButton>();
    SetHeldByOwner();
    // The panel's own controls may touch the corner; the title buttons never join their frames.
    SetJoinEnabled(false);
    SetToolTip(toolTip);
}

void CKvTitleButton::OnClick() {
    if (m_onClick) m_onClick(IsChecked());
}
