#pragma once

#include <functional>

#include "ui/core/Window.h"

/// One of the two small buttons at the top right of a floating panel: the close button (a push button) and the
/// padlock (a toggle). It shows a picture of the UI resources and calls its action on a left click: a left press
/// and a left release inside it, or a double click. Main thread only.
class CKvTitleButton final : public CKvWindow {
public:
    static constexpr std::int32_t kSize = 15;

    /// A hidden 15 × 15 button at `topLeft` in `parent`; `onClick` gets the checked state after a toggle flips it.
    CKvTitleButton(CKvWindowContainer* parent, const CKvPoint& topLeft, const char* imageName, bool toggle,
                   const CKvString& toolTip, std::function<void(bool checked)> onClick);

    bool OnEvent(CKvEvent& event) override;
    void Paint(CKvPaintScope& scope, const CKvRect& paintRect) override;

    [[nodiscard]] bool IsChecked() const { return m_checked; }
    /// Sets the state without calling the action.
    void SetChecked(bool checked);
    [[nodiscard]] bool IsToggle() const { return m_toggle; }
    [[nodiscard]] const char* GetImageName() const { return m_imageName; }

private:
    void Click();

    const char* m_imageName;  // a literal
    bool m_toggle;
    bool m_checked = false;
    bool m_pressed = false;
    std::function<void(bool)> m_onClick;
};
