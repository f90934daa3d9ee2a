#pragma once

#include <cstdint>
#include <vector>

#include "core/String.h"
#include "ui/core/Event.h"

class CKvEventQueue;
class CKvPaintScope;
class CKvWindow;

/// The buttons a message box can show, one bit each, in the order they appear.
namespace EDialogButton {
inline constexpr std::int32_t OK = 1;
inline constexpr std::int32_t Yes = 2;
inline constexpr std::int32_t Open = 4;
inline constexpr std::int32_t Save = 8;
inline constexpr std::int32_t Reset = 16;
inline constexpr std::int32_t Retry = 32;
inline constexpr std::int32_t Export = 64;
inline constexpr std::int32_t Create = 128;
inline constexpr std::int32_t Rescan = 256;
inline constexpr std::int32_t KeepLeft = 512;
inline constexpr std::int32_t KeepRight = 1024;
inline constexpr std::int32_t Cancel = 2048;
inline constexpr std::int32_t Close = 4096;
inline constexpr std::int32_t No = 8192;
/// Bits up to this one accept; the three above refuse.
inline constexpr std::int32_t LastAccepting = KeepRight;
inline constexpr std::int32_t Last = No;
}  // namespace EDialogButton

/// The result codes the boxes answer with, one for each button; owners compare them. Stored codes: never renumber.
namespace EDialogResult {
inline constexpr std::int32_t None = 0;  ///< a box without buttons was hidden
inline constexpr std::int32_t OK = 0x28C926D2;
inline constexpr std::int32_t Yes = 0x1CBF88DC;
inline constexpr std::int32_t Open = 0x6D1A91EF;
inline constexpr std::int32_t Save = static_cast<std::int32_t>(0x9C0C2895u);
inline constexpr std::int32_t Reset = 0x58368202;
inline constexpr std::int32_t Retry = 0x264B6CAC;
inline constexpr std::int32_t Export = 0x4D8B2EED;
inline constexpr std::int32_t Create = static_cast<std::int32_t>(0x80D1D882u);
inline constexpr std::int32_t Rescan = 0x4C0AA19F;
inline constexpr std::int32_t KeepLeft = static_cast<std::int32_t>(0xE90465F1u);
inline constexpr std::int32_t KeepRight = static_cast<std::int32_t>(0xD4E6F233u);
inline constexpr std::int32_t Cancel = 0x5911FD0B;
inline constexpr std::int32_t Close = 0x1BAABC8B;
inline constexpr std::int32_t No = 0x36BFD38A;
}  // namespace EDialogResult

/// The translated label of the highest bit set in `buttons`, with its result code written through `code` (when
/// not null); the empty string, writing nothing, for 0, a negative value or bits above No.
[[nodiscard]] const CKvString& GetDialogButtonText(std::int32_t buttons, std::int32_t* code);

/// A box's answer to its owner: the result code, and for the input box the text entered.
class CKvDialogResultEvent : public CKvEvent {
public:
    CKvDialogResultEvent(CKvEventTarget* owner, std::int32_t code, const CKvString& text, const CKvString& secondText)
        : CKvEvent(owner), code(code), text(text), secondText(secondText) {
        AddTypeId<CKvDialogResultEvent>();
    }
    [[nodiscard]] std::uint32_t GetType() const override { return EEventType::DialogResult; }

    std::int32_t code;
    CKvString text;
    CKvString secondText;
};

namespace DialogBox {

/// The panel colour of the boxes, and their text colour (0xAABBGGRR).
inline constexpr std::uint32_t kPanelColour = 0xFF2D2D2Du;
inline constexpr std::uint32_t kTextColour = 0xFFFFFFFFu;
/// The one-pixel edge round every box.
inline constexpr std::uint32_t kEdgeColour = 0xFF6A6A6Au;

/// Fills the box with its background and draws its edge: a box stands over panels of nearly its own grey, and
/// without the edge it reads as part of them. A child that reaches the box's sides hides the edge there.
void PaintPanel(CKvPaintScope& scope, const CKvWindow& box);

/// Gives the box a rect of that size centred where the last box was left ("Application.ModalDialogPosition"),
/// or on the view, and inside the view.
void Place(CKvWindow& box, std::int32_t width, std::int32_t height);
/// Remembers the box's centre for the next box.
void StorePosition(const CKvWindow& box);
/// Ends a modal job box: posts its result `code` to `receiver` (when there is one), remembers where the box
/// stood, hides it, and has `queue` delete it once the event being handled is done.
void Finish(CKvWindow& box, CKvEventQueue& queue, CKvEventTarget* receiver, std::int32_t code);
/// Whether the key answers a box: Return or keypad Enter (`accept`), or Escape, with no modifier held.
[[nodiscard]] bool IsAnswerKey(const CKvKeyEvent& key, bool& accept);

/// The keys that were down when a box opened: their repeats and their releases belong to whatever opened the
/// box (the Return that asked to overwrite a file must not also confirm it).
class CKvHeldKeys {
public:
    explicit CKvHeldKeys(std::vector<std::uint32_t> keys) : m_keys(std::move(keys)) {}
    /// True for a repeat or the release of a held key; a release ends the hold.
    bool Swallow(const CKvKeyEvent& key);

private:
    std::vector<std::uint32_t> m_keys;
};

}  // namespace DialogBox
