#include "ui/menus/HotkeyMap.h"

#include <algorithm>

#include "core/Dictionary.h"
#include "ui/core/Event.h"

const CKvHotkeyEntry& CKvHotkeyMap::Bind(const CKvString& text, std::int32_t key, bool shift, bool ctrl, bool alt,
                                         EHotkeyKind kind) {
    m_entries.remove_if(
        [&](const std::unique_ptr<CKvHotkeyEntry>& entry) { return entry->Matches(key, shift, ctrl, alt, kind); });
    m_entries.push_back(std::make_unique<CKvHotkeyEntry>(text, key, shift, ctrl, alt, kind));
    return *m_entries.back();
}

CKvHotkeyEntry* CKvHotkeyMap::Find(std::int32_t key, bool shift, bool ctrl, bool alt, EHotkeyKind kind) const {
    for (const auto& entry : m_entries) {
        if (entry->Matches(key, shift, ctrl, alt, kind)) return entry.get();
    }
    return nullptr;
}

const CKvHotkeyEntry* CKvHotkeyMap::FindByAction(const CKvString& text) const {
    for (const CKvHotkeyMap* map = this; map; map = map->m_parent) {
        for (const auto& entry : map->m_entries) {
            if (entry->m_text.Compare(text, EStringCompare::NoCase) == 0) return entry.get();
        }
    }
    return nullptr;
}

const CKvString& CKvHotkeyMap::ResolveKey(const CKvKeyEvent& event) {
    return ResolveKey(static_cast<std::int32_t>(event.keyCode), event.pressed, event.shift, event.control, event.alt);
}

const CKvString& CKvHotkeyMap::ResolveKey(std::int32_t key, bool pressed, bool shift, bool ctrl, bool alt) {
    // The press binding decides which map answers; the other kinds come from that map alone.
    CKvHotkeyMap* home = nullptr;
    CKvHotkeyEntry* press = nullptr;
    for (CKvHotkeyMap* map = this; map && !press; map = map->m_parent) {
        press = map->Find(key, shift, ctrl, alt, EHotkeyKind::Press);
        if (!press) press = map->Find(key, shift, ctrl, alt, EHotkeyKind::PressOnce);
        if (press) home = map;
    }
    if (!press) return CKvString::EmptyString();
    const auto release = [&]() -> const CKvString& {
        const CKvHotkeyEntry* entry = home->Find(key, shift, ctrl, alt, EHotkeyKind::Release);
        return entry ? entry->m_text : CKvString::EmptyString();
    };
    if (!press->m_pending) {
        if (!pressed) return release();
        press->m_pending = true;
        return press->m_text;
    }
    CKvHotkeyEntry* hold = home->Find(key, shift, ctrl, alt, EHotkeyKind::HoldStart);
    if (!hold) {
        if (pressed) return press->m_kind == EHotkeyKind::PressOnce ? CKvString::EmptyString() : press->m_text;
        press->m_pending = false;
        return release();
    }
    if (!hold->m_pending) {
        if (pressed) {
            hold->m_pending = true;
            return hold->m_text;
        }
        press->m_pending = false;  // a short tap: the hold actions do not fire
        return release();
    }
    if (pressed) return CKvString::EmptyString();
    press->m_pending = false;
    hold->m_pending = false;
    if (const CKvHotkeyEntry* end = home->Find(key, shift, ctrl, alt, EHotkeyKind::HoldEnd)) return end->m_text;
    return release();
}

CKvString CKvHotkeyEntry::GetDisplayText() const {
    return GetHotkeyDisplayText(m_key, m_shift, m_ctrl, m_alt, m_kind);
}

namespace {

struct KeyName {
    std::int32_t key;
    const char* literal;
};

/// The named keys; letters, F1 to F12 and the keypad digits follow rules (see `KeyNameLiteral`).
constexpr KeyName kKeyNames[] = {
    {0x20, "$$$/Hotkeys/Names/Space=Space"},
    {0x2C, "$$$/Hotkeys/Names/Comma=, (Comma)"},
    {0x2E, "$$$/Hotkeys/Names/Dot=. (Dot)"},
    {0x01000000, "$$$/Hotkeys/Names/ESC=ESC"},
    {0x01000001, "$$$/Hotkeys/Names/Tab=Tab"},
    {0x01000003, "$$$/Hotkeys/Names/Backspace=Backspace"},
    {0x01000004, "$$$/Hotkeys/Names/Enter=Enter"},
    {0x01000006, "$$$/Hotkeys/Names/Insert=Insert"},
    {0x01000007, "$$$/Hotkeys/Names/Delete=Delete"},
    {0x01000008, "$$$/Hotkeys/Names/Break=Break"},
    {0x0100000B, "$$$/Hotkeys/Names/Del=Del"},
    {0x01000010, "$$$/Hotkeys/Names/Home=Home"},
    {0x01000011, "$$$/Hotkeys/Names/End=End"},
    {0x01000012, "$$$/Hotkeys/Names/Left=Cursor Left"},
    {0x01000013, "$$$/Hotkeys/Names/Up=Cursor Up"},
    {0x01000014, "$$$/Hotkeys/Names/Right=Cursor Right"},
    {0x01000015, "$$$/Hotkeys/Names/Down=Cursor Down"},
    {0x01000016, "$$$/Hotkeys/Names/PgUp=PgUp"},
    {0x01000017, "$$$/Hotkeys/Names/PgDn=PgDn"},
    {0x01000020, "$$$/Hotkeys/Names/Shift=Shift"},
    {0x01000021, "$$$/Hotkeys/Names/Ctrl=Ctrl"},
    {0x01000022, "$$$/Hotkeys/Names/Windows=Windows"},
    {0x01000025, "$$$/Hotkeys/Names/NumLock=Num Lock"},
    {0x01000026, "$$$/Hotkeys/Names/ScrollLock=Scroll Lock"},
    {0x01000055, "$$$/Hotkeys/Names/Alt=Alt"},
    {0x01010000, "$$$/Hotkeys/Names/Select=Select"},
    {0x2000002A, "$$$/Hotkeys/Names/NumpadMultiply=Numpad *"},
    {0x2000002B, "$$$/Hotkeys/Names/NumpadAdd=Numpad +"},
    {0x2000002C, "$$$/Hotkeys/Names/Decimal=Numpad ,"},
    {0x2000002D, "$$$/Hotkeys/Names/NumpadSubtract=Numpad -"},
    {0x2000002E, "$$$/Hotkeys/Names/NumpadSeparator=Numpad ."},
    {0x2000002F, "$$$/Hotkeys/Names/NumpadDivide=Numpad /"},
    {0x21000005, "$$$/Hotkeys/Names/NumpadEnter=Numpad Enter"},
};

/// The localised-text literal of the key's name; the unknown name for keys without one.
CKvString KeyNameLiteral(std::int32_t key) {
    CKvString literal;
    if (key >= 'A' && key <= 'Z') {
        literal.Format("$$$/Hotkeys/Names/%c=%c", key, key);
    } else if (key >= 0x01000030 && key <= 0x0100003B) {
        const int number = key - 0x01000030 + 1;
        literal.Format("$$$/Hotkeys/Names/F%d=F%d", number, number);
    } else if (key >= 0x20000030 && key <= 0x20000039) {
        const int digit = key - 0x20000030;
        literal.Format("$$$/Hotkeys/Names/Numpad%d=Numpad %d", digit, digit);
    } else {
        const auto* named = std::find_if(std::begin(kKeyNames), std::end(kKeyNames),
                                         [key](const KeyName& name) { return name.key == key; });
        literal = named != std::end(kKeyNames) ? named->literal : "$$$/Hotkeys/Names/Unknown=!Unknown!";
    }
    return literal;
}

}  // namespace

CKvString GetHotkeyDisplayText(std::int32_t key, bool shift, bool ctrl, bool alt, EHotkeyKind kind) {
    CKvDictionary& dictionary = CKvDictionary::Instance();
    CKvString text;
    if (shift) text += dictionary.Translate("$$$/Hotkeys/Modifiers/Shift=SHIFT ");
    if (ctrl) text += dictionary.Translate("$$$/Hotkeys/Modifiers/Control=CTRL ");
    if (alt) text += dictionary.Translate("$$$/Hotkeys/Modifiers/Alternate=ALT ");
    text += dictionary.Translate(KeyNameLiteral(key));
    switch (kind) {
        case EHotkeyKind::Release:
            text += CKvString(" ") + dictionary.Translate("$$$/Hotkeys/Action/Release=(when released)");
            break;
        case EHotkeyKind::HoldStart:
            text += CKvString(" ") + dictionary.Translate("$$$/Hotkeys/Action/HoldStart=(when held down)");
            break;
        case EHotkeyKind::HoldEnd:
            text += CKvString(" ") + dictionary.Translate("$$$/Hotkeys/Action/HoldEnd=(when held and released)");
            break;
        default:
            break;
    }
    return text;
}
