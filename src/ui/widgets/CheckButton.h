#pragma once

#include <cstdint>

#include "ui/core/Event.h"
#include "ui/core/Window.h"

class CKvRasterImage;

/// A change of a check box or radio button, posted to its command target.
class CKvCheckButtonEvent : public CKvEvent {
public:
    CKvCheckButtonEvent(CKvEventTarget* target, class CKvCheckButton* source, bool checked)
        : CKvEvent(target), source(source), checked(checked) {
        AddTypeId<CKvCheckButtonEvent>();
    }
    [[nodiscard]] std::uint32_t GetType() const override { return EEventType::CheckButton; }
    [[nodiscard]] bool Mentions(const CKvEventTarget* object) const override;

    CKvCheckButton* source;  // not owned
    bool checked;            // the state after the change
};

/// The check box (radio group 0) and the radio button (any other group): a box with a mark and a text to its
/// right. A click inside toggles it and tells the command target; a checked radio button stays checked, and
/// checking one unchecks the others of its group among its siblings. Main thread only.
class CKvCheckButton : public CKvWindow {
public:
    /// `commandTarget` null: the window that owns the parent container.
    CKvCheckButton(CKvWindowContainer* parent, const CKvRect& rect, bool visible, const CKvString& text, bool checked,
                   std::int32_t radioGroup, const CKvString& name, CKvEventTarget* commandTarget = nullptr);
    ~CKvCheckButton() override;

    bool OnEvent(CKvEvent& event) override;
    /// A window turned modal and took the input: the press is cut, so a release after it toggles nothing.
    void CancelDrag() override;
    /// Hidden or disabled, the button loses the capture: a press on it ends, so a later release toggles nothing.
    void OnVisibilityChanged(bool visible, bool firstTime) override;
    void SetEnabled(bool enabled) override;
    void Paint(CKvPaintScope& scope, const CKvRect& paintRect) override;
    /// At least 15 × 15, with border margins that give the box room in a small rect.
    void ConstrainGeometry(const CKvRect& oldRect, CKvRect& newRect) override;
    /// Posts the state to the command target.
    virtual void OnToggled();

    void SetChecked(bool checked, bool notify);
    void SetText(const CKvString& text);
    void SetCustomTextColour(std::uint32_t colour);
    /// The width that just holds the box and its text: a disabled control is shaded over its whole rect, and a
    /// rect wider than its text shows as a bar.
    [[nodiscard]] std::int32_t GetFittedWidth() const;

    [[nodiscard]] bool IsChecked() const { return m_checked; }
    [[nodiscard]] bool IsHot() const { return m_hot; }
    [[nodiscard]] std::int32_t GetRadioGroup() const { return m_radioGroup; }
    [[nodiscard]] const CKvString& GetText() const { return m_text; }

private:
    CKvEventTarget* m_commandTarget;  // not owned
    CKvString m_text;
    bool m_pressed = false;
    bool m_checked;
    bool m_hot = false;
    std::int32_t m_radioGroup;
    const CKvRasterImage* m_background = nullptr;  // the UI resources'
    const CKvRasterImage* m_checkMark = nullptr;
    std::uint32_t m_customTextColour = 0;
    bool m_hasCustomTextColour = false;
    bool m_settingMargins = false;
};
