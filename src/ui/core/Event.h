#pragma once

#include <cstdint>
#include <memory>

#include "core/CommandMessage.h"
#include "core/RunTimeTypeInfo.h"
#include "core/String.h"

class CKvEventTarget;

/// Type codes of events. Each is one bit, so that a set of types is one mask (`kInputEventMask`). Panels outside
/// the toolkit use 256, 512, 0x2000, 0x4000, 0x10000, 0x20000 and 0x40000 for events of their own.
namespace EEventType {
inline constexpr std::uint32_t Message = 1;
inline constexpr std::uint32_t Key = 2;
inline constexpr std::uint32_t Mouse = 4;
inline constexpr std::uint32_t Button = 8;
inline constexpr std::uint32_t CheckButton = 16;
inline constexpr std::uint32_t ValueChanged = 32;
inline constexpr std::uint32_t DropDown = 64;
inline constexpr std::uint32_t Slider = 128;
inline constexpr std::uint32_t Command = 0x400;
inline constexpr std::uint32_t DialogResult = 0x800;
inline constexpr std::uint32_t ListBox = 0x1000;
inline constexpr std::uint32_t TabChanged = 0x8000;
inline constexpr std::uint32_t FileFilter = 0x80000;
inline constexpr std::uint32_t MenuSelect = 0x100000;
inline constexpr std::uint32_t Breadcrumb = 0x200000;
inline constexpr std::uint32_t QualityChanged = 0x400000;
}  // namespace EEventType

/// Key and mouse events: the queue and the child containers route these by focus, capture and position.
inline constexpr std::uint32_t kInputEventMask = EEventType::Key | EEventType::Mouse;

/// What a mouse event reports. The numbers are those of event recordings.
enum class EMouseKind : std::int32_t {
    Move = 0,
    Enter = 1,          ///< the pointer entered the innermost window under it
    Leave = 2,          ///< the pointer left the innermost window it was over
    EnterAncestor = 3,  ///< entered a window between the new innermost window and the common ancestor
    LeaveAncestor = 4,  ///< left a window between the old innermost window and the common ancestor
    LeftPress = 5,
    LeftRelease = 6,
    LeftDoubleClick = 7,
    RightPress = 8,
    RightRelease = 9,
    RightDoubleClick = 10,
    MiddlePress = 11,
    MiddleRelease = 12,
    MiddleDoubleClick = 13,
    Wheel = 14,
    Reevaluate = 15,        ///< windows moved under a resting pointer; posted without target
    ModifiersChanged = 16,  ///< modifier keys changed while the pointer rests
    ProximityLeave = 17,    ///< the tablet pen left the tablet
    FlickUp = 18,
    FlickRight = 19,
    FlickDown = 20,
    FlickLeft = 21,
};

/// Key codes of the host toolkit that the toolkit itself looks at (Qt's numbers).
namespace EKeyCode {
inline constexpr std::uint32_t Escape = 0x01000000;
inline constexpr std::uint32_t Tab = 0x01000001;
inline constexpr std::uint32_t Backtab = 0x01000002;
inline constexpr std::uint32_t Backspace = 0x01000003;
inline constexpr std::uint32_t Return = 0x01000004;
inline constexpr std::uint32_t Enter = 0x01000005;
inline constexpr std::uint32_t Insert = 0x01000006;
inline constexpr std::uint32_t Delete = 0x01000007;
inline constexpr std::uint32_t Home = 0x01000010;
inline constexpr std::uint32_t End = 0x01000011;
inline constexpr std::uint32_t Left = 0x01000012;
inline constexpr std::uint32_t Up = 0x01000013;
inline constexpr std::uint32_t Right = 0x01000014;
inline constexpr std::uint32_t Down = 0x01000015;
inline constexpr std::uint32_t F1 = 0x01000030;
inline constexpr std::uint32_t Space = 0x20;
/// Keys of the numeric keypad carry this bit besides their code.
inline constexpr std::uint32_t KeypadBit = 0x20000000;
}  // namespace EKeyCode

/// Every input and notification that reaches a window. An event is owned by whoever holds it: its maker until
/// `CKvEventQueue::PostEvent` takes it, the queue until it has been dispatched.
class CKvEvent : public CKvRunTimeTypeInfo {
public:
    explicit CKvEvent(CKvEventTarget* target = nullptr) : target(target) { AddTypeId<CKvEvent>(); }
    CKvEvent(const CKvEvent&) = delete;
    CKvEvent& operator=(const CKvEvent&) = delete;
    ~CKvEvent() override = default;

    /// The one-line text form of event recordings; empty for events that are not recorded.
    virtual void ToText(CKvString& text) const { text = CKvString(); }
    [[nodiscard]] CKvString ToText() const {
        CKvString text;
        ToText(text);
        return text;
    }
    [[nodiscard]] virtual std::uint32_t GetType() const = 0;
    /// Whether the event names `object` besides its target (as its sender): such an event goes when it does.
    [[nodiscard]] virtual bool Mentions(const CKvEventTarget* object) const {
        (void)object;
        return false;
    }

    /// An event from its text form: "Key|…", "Mouse|…" or "Command|…" (the word in any case). Null for an empty
    /// text or another first word. Missing fields read as 0; the event has no target.
    [[nodiscard]] static std::unique_ptr<CKvEvent> FromText(CKvString text);

    /// Where the event goes; null: routed by position, or to whoever takes it. Not owned.
    CKvEventTarget* target = nullptr;
};

/// A key press or release, addressed to the focus target.
class CKvKeyEvent : public CKvEvent {
public:
    CKvKeyEvent() { AddTypeId<CKvKeyEvent>(); }
    CKvKeyEvent(CKvEventTarget* target, std::uint32_t keyCode, char16_t character, bool pressed, bool shift,
                bool control, bool alt);
    /// Reads the fields after "Key|": code, character, pressed, shift, control, alt.
    explicit CKvKeyEvent(CKvString fields);

    using CKvEvent::ToText;
    void ToText(CKvString& text) const override;
    [[nodiscard]] std::uint32_t GetType() const override { return EEventType::Key; }

    /// The host's key code; keypad keys keep `EKeyCode::KeypadBit`.
    std::uint32_t keyCode = 0;
    /// The first UTF-16 unit of the key's text when it is 32 or above, else 0.
    char16_t character = 0;
    bool pressed = false;
    bool shift = false;
    bool control = false;
    bool alt = false;
    /// Addressed when handled, to the focus of that moment (a key typed while a click is still queued is meant for
    /// what the click focuses).
    bool toFocus = false;
};

/// A pointer, button, wheel or tablet event. Positions are pixels of the display window that received it.
class CKvMouseEvent : public CKvEvent {
public:
    CKvMouseEvent() { AddTypeId<CKvMouseEvent>(); }
    CKvMouseEvent(CKvEventTarget* target, EMouseKind kind, std::int32_t x, std::int32_t y);
    /// Reads the fields after "Mouse|": kind, "x,y", shift, control, alt, wheel delta.
    explicit CKvMouseEvent(CKvString fields);

    /// The secondary-display flag, the tablet flag and the pressure are not written.
    using CKvEvent::ToText;
    void ToText(CKvString& text) const override;
    [[nodiscard]] std::uint32_t GetType() const override { return EEventType::Mouse; }

    [[nodiscard]] bool Is(EMouseKind k) const { return kind == k; }
    /// Kinds 1 to 4: made by the application for one window and handled only by it.
    [[nodiscard]] bool IsEnterOrLeave() const { return kind >= EMouseKind::Enter && kind <= EMouseKind::LeaveAncestor; }
    [[nodiscard]] bool IsButtonPress() const {
        return kind == EMouseKind::LeftPress || kind == EMouseKind::RightPress || kind == EMouseKind::MiddlePress;
    }

    EMouseKind kind = EMouseKind::Move;
    std::int32_t x = 0;
    std::int32_t y = 0;
    /// The event belongs to the interface on the secondary display; hit tests match only its windows.
    bool onSecondaryDisplay = false;
    bool shift = false;
    bool control = false;
    bool alt = false;
    /// For the wheel: the host delta negated (positive towards the user), 120 a notch; else 0.
    std::int32_t wheelDelta = 0;
    bool fromTablet = false;
    double pressure = 0;
    /// Posted by the host with no target of its own: it goes where the capture is when it is handled, so that
    /// a press that takes the capture gets the moves and the release posted behind it.
    bool toCapture = false;
};

/// A command message on its way to the action registry. Has no target; owns its message.
class CKvCommandEvent : public CKvEvent {
public:
    explicit CKvCommandEvent(std::unique_ptr<CKvCommandMessage> message);

    /// "Command|" and the message's own text form.
    using CKvEvent::ToText;
    void ToText(CKvString& text) const override;
    [[nodiscard]] std::uint32_t GetType() const override { return EEventType::Command; }

    std::unique_ptr<CKvCommandMessage> message;
};

/// A named notification: an animation's end, a cell that was chosen. Receivers compare the name ignoring case.
class CKvMessageEvent : public CKvEvent {
public:
    CKvMessageEvent(CKvEventTarget* target, void* data, const CKvString& name);

    [[nodiscard]] std::uint32_t GetType() const override { return EEventType::Message; }
    [[nodiscard]] CKvString GetName() const { return m_name; }
    [[nodiscard]] bool IsNamed(const char* name) const { return m_name.EqualsNoCase(name); }
    /// What the sender passed along (the cell, the button); not owned, may be null.
    [[nodiscard]] void* GetData() const { return m_data; }

private:
    void* m_data;
    CKvString m_name;
};
