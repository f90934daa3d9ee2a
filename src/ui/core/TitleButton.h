#pragma once

#include <functional>

#include "ui/widgets/Button.h"

/// One of the two small buttons at the top right of a floating panel: the close button (a push button) and the
/// padlock (a toggle). A button of the widget set that shows its picture without a frame, tinted while the pointer
/// is over it and, for the padlock, while it is locked; a click calls the window's action directly instead of
/// posting. Held by its window, not by the container it sits in. Main thread only.
class CKvTitleButton final : public CKvButton {
public:
    static constexpr std::int32_t kSize = 15;

    /// A hidden 15 × 15 button at `topLeft` in `parent`; `onClick` gets the checked state after a toggle flips it.
    CKvTitleButton(CKvWindowContainer* parent, const CKvPoint& topLeft, const char* imageName, bool toggle,
                   const CKvString& toolTip, std::function<void(bool checked)> onClick);

    void OnClick() override;
    void OnRightClick() override {}

    using CKvButton::SetChecked;
    /// Sets the state without calling the action.
    void SetChecked(bool checked) { SetChecked(checked, false); }
    [[nodiscard]] const char* GetImageName() const { return m_imageName; }

private:
    const char* m_imageName;  // a literal
    std::function<void(bool)> m_onClick;
};
