#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "core/TimeCode.h"
#include "ui/widgets/EditBox.h"

class CKvTimecodeEdit;

/// The popup in which a time-code field's value is typed: a main field, an add field for an offset, the "TC"
/// toggle between time codes and frame numbers, "+" for add mode, "-" to negate, and a row of steppers above and
/// below each digit pair. It answers its owner with a named message whose name is the result text (empty:
/// cancelled). Floats over every window, centred on its owner, which deletes it. Main thread only.
class CKvTimecodeEntryPopup final : public CKvWindow {
public:
    explicit CKvTimecodeEntryPopup(CKvTimecodeEdit& owner);
    ~CKvTimecodeEntryPopup() override;

    bool OnEvent(CKvEvent& event) override;

    /// Places the popup over its owner, by mode, and lays the children out.
    void UpdateGeometry();
    /// The owner's rate changed: both fields keep their frame counts or their time-code fields.
    void SetFps(double fps, bool dropFrame);

    [[nodiscard]] bool IsTimecodeMode() const;
    [[nodiscard]] bool IsAddMode() const;
    [[nodiscard]] CKvEditBox& GetMainField() const { return *m_mainField; }
    [[nodiscard]] CKvEditBox& GetAddField() const { return *m_addField; }
    [[nodiscard]] CKvButton& GetTimecodeButton() const { return *m_tcButton; }
    [[nodiscard]] CKvButton& GetAddButton() const { return *m_addButton; }
    [[nodiscard]] CKvButton& GetApplyButton() const { return *m_applyButton; }
    [[nodiscard]] CKvButton& GetSignButton() const { return *m_signButton; }
    /// The steppers: 0 to 7 raise tens of hours, hours, … frames; 8 to 15 lower them.
    [[nodiscard]] CKvButton& GetDigitButton(std::int32_t index) const { return *m_digitButtons[index]; }
    [[nodiscard]] const CKvTimeCode& GetMainValue() const { return m_mainValue; }

    /// One stepper's rule: position 0 tens of hours to 7 frames, `direction` +1 or -1.
    [[nodiscard]] static CKvTimeCode StepDigit(const CKvTimeCode& value, std::int32_t position, std::int32_t direction,
                                               std::int32_t roundedFps);

private:
    std::unique_ptr<CKvEditBox> MakeField(bool timecode, const CKvString& name, bool visible);
    void ShowValue(CKvEditBox& field, const CKvTimeCode& value) const;
    /// A field's text as a time code, or as a count of frames, at a rate; `limitFrames` keeps the frames below
    /// the rounded rate.
    [[nodiscard]] static CKvTimeCode ReadField(const CKvEditBox& field, double fps, bool dropFrame, bool limitFrames);
    [[nodiscard]] CKvTimeCode ReadMain() const;
    [[nodiscard]] CKvTimeCode ReadAdd() const;
    /// Lays the children out for the modes, rebuilding a field whose kind no longer matches.
    void Layout();
    void FocusField(CKvEditBox& field);
    void SetTimecodeMode(bool on);
    void ToggleAddMode();
    void Apply();
    void StepTarget(std::int32_t position, std::int32_t direction);
    void Negate();
    void OnFieldCommitted(const CKvValueChangedEvent& change);
    void Reply(const CKvString& text);
    [[nodiscard]] CKvString ResultText() const;

    CKvTimecodeEdit& m_owner;
    CKvTimeCode m_mainValue;
    CKvTimeCode m_addValue;
    std::int32_t m_roundedFps = 24;
    bool m_replied = false;
    std::unique_ptr<CKvEditBox> m_mainField;
    std::unique_ptr<CKvEditBox> m_addField;
    std::unique_ptr<CKvButton> m_tcButton;
    std::unique_ptr<CKvButton> m_addButton;
    std::unique_ptr<CKvButton> m_applyButton;
    std::unique_ptr<CKvButton> m_signButton;
    std::array<std::unique_ptr<CKvButton>, 16> m_digitButtons;
};

/// The compact field that holds a time code or a frame number. It takes no typing of its own: the keyboard focus
/// opens a `CKvTimecodeEntryPopup` over it, whose answer becomes the field's text and is reported to the listener
/// as a `CKvValueChangedEvent` (changed when the text changed, returned when confirmed, escaped when cancelled).
/// Main thread only.
class CKvTimecodeEdit final : public CKvEditBox {
public:
    /// `timecodeOnly` keeps the popup in time codes. `notifyAlways` also reports unchanged and cancelled answers.
    CKvTimecodeEdit(CKvWindowContainer* parent, const CKvRect& rect, bool timecodeOnly, const CKvString& name,
                    bool notifyAlways = false, CKvEventTarget* listener = nullptr);
    ~CKvTimecodeEdit() override;

    void OnFocusIn() override;
    void OnFocusOut() override;
    bool OnEvent(CKvEvent& event) override;

    /// A change converts the text: a frame count stays, a time code keeps its fields at the new rate.
    void SetFps(double fps, bool dropFrame);
    [[nodiscard]] double GetFps() const { return m_fps; }
    [[nodiscard]] bool GetDropFrame() const { return m_dropFrame; }
    [[nodiscard]] bool IsTimecodeOnly() const { return m_timecodeOnly; }
    /// The open popup; null when none.
    [[nodiscard]] CKvTimecodeEntryPopup* GetPopup() const { return m_popup.get(); }

private:
    bool OnMouse(CKvMouseEvent& mouse);

    std::unique_ptr<CKvTimecodeEntryPopup> m_popup;
    CKvEventTarget* m_reportTo;  // not owned
    double m_fps;
    bool m_dropFrame = false;
    bool m_timecodeOnly;
    bool m_notifyAlways;
};
