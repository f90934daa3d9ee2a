#include "ui/core/HotkeyMap.h"

#include <cstdio>

#include "core/Dictionary.h"
#include "ui/core/Event.h"

namespace {

CKvString Translate(const char* literal) {
    return CKvDictionary::Instance().Translate(CKvString(literal));
}

struct SKeyName {
    std::int32_t key;
    const char* literal;
};

// The keys with names of their own; the letters, F1 to F12 and the keypad digits follow a rule below.
constexpr SKeyName kKeyNames[] = {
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

CKvString KeyName(std::int32_t key) {
    char literal[64];
    if (key >= 0x41 && key <= 0x5A) {
        std::snprintf(literal, sizeof literal, "$$$/Hotkeys/Names/%c=%c", char(key), char(key));
        return Translate(literal);
    }
    if (key >= 0x01000030 && key <= 0x0100003B) {
        const int n = key - 0x01000030 + 1;
        std::snprintf(literal, sizeof literal, "$$$/Hotkeys/Names/F%d=F%d", n, n);
        return Translate(literal);
    }
    if (key >= 0x20000030 && key <= 0x20000039) {
        const int n = key - 0x20000030;
        std::snprintf(literal, sizeof literal, "$$$/Hotkeys/Names/Numpad%d=Numpad %d", n, n);
        return Translate(literal);
    }
    for (const SKeyName& name : kKeyNames)
        if (name.key == key) return Translate(name.literal);
    return Translate("$$$/Hotkeys/Names/Unknown=!Unknown!");
}

}  // namespace

CKvString GetHotkeyDisplayText(std::int32_t key, bool shift, bool ctrl, bool alt, EHotkeyKind kind) {
    CKvString text;
    if (shift) text += Translate("$$$/Hotkeys/Modifiers/Shift=SHIFT ");
    if (ctrl) text += Translate("$$$/Hotkeys/Modifiers/Control=CTRL ");
    if (alt) text += Translate("$$$/Hotkeys/Modifiers/Alternate=ALT ");
    text += KeyName(key);
    switch (kind) {
        case EHotkeyKind::Release:
            text += " " + Translate("$$$/Hotkeys/Action/Release=(when released)");
            break;
        case EHotkeyKind::HoldStart:
            text += " " + Translate("$$$/Hotkeys/Action/HoldStart=(when held down)");
            break;
        case EHotkeyKind::HoldEnd:
            text += " " + Translate("$$$/Hotkeys/Action/HoldEnd=(when held and released)");
            break;
        default:
            break;
    }
    return text;
}

CKvString CKvHotkeyEntry::GetDisplayText() const {
    return GetHotkeyDisplayText(key, shift, ctrl, alt, kind);
}

CKvHotkeyEntry& CKvHotkeyMap::Bind(const CKvString& text, std::int32_t key, bool shift, bool ctrl, bool alt,
                                   EHotkeyKind kind) {
    m_entries.remove_if([&](const auto& entry) { return entry->Matches(key, shift, ctrl, alt, kind); });
    m_entries.push_back(std::make_unique<CKvHotkeyEntry>(text, key, shift, ctrl, alt, kind));
    return *m_entries.back();
}

CKvHotkeyEntry* CKvHotkeyMap::Find(std::int32_t key, bool shift, bool ctrl, bool alt, EHotkeyKind kind) {
    for (const auto& entry : m_entries)
        if (entry->Matches(key, shift, ctrl, alt, kind)) return entry.get();
    return nullptr;
}

const CKvHotkeyEntry* CKvHotkeyMap::FindByAction(const CKvString& text) const {
    for (const CKvHotkeyMap* map = this; map != nullptr; map = map->m_parent) {
        for (const auto& entry : map->m_entries)
            if (entry->text.EqualsNoCase(text.GetText())) return entry.get();
    }
    return nullptr;
}

CKvString CKvHotkeyMap::ReleaseText(std::int32_t key, bool shift, bool ctrl, bool alt) {
    const CKvHotkeyEntry* release = Find(key, shift, ctrl, alt, EHotkeyKind::Release);
    return release ? release->text : CKvString();
}

CKvString CKvHotkeyMap::ResolveKey(const CKvKeyEvent& event) {
    const auto key = std::int32_t(event.keyCode);
    const bool s = event.shift, c = event.control, a = event.alt;
    const bool down = event.pressed;

    // The press binding decides which map answers; the other kinds are looked up in that map only.
    CKvHotkeyMap* map = this;
    CKvHotkeyEntry* press = nullptr;
    while (map != nullptr) {
        press = map->Find(key, s, c, a, EHotkeyKind::Press);
        if (press == nullptr) press = map->Find(key, s, c, a, EHotkeyKind::PressOnce);
        if (press != nullptr) break;
        map = map->m_parent;
    }
    if (press == nullptr) return CKvString();

    if (!press->pending) {
        if (!down) return map->ReleaseText(key, s, c, a);
        press->pending = true;
        return press->text;
    }
    CKvHotkeyEntry* hold = map->Find(key, s, c, a, EHotkeyKind::HoldStart);
    if (hold == nullptr || !hold->pending) {
        if (down && hold == nullptr) return press->kind == EHotkeyKind::PressOnce ? CKvString() : press->text;
        if (down) {
            hold->pending = true;
            return hold->text;
        }
        press->pending = false;
        return map->ReleaseText(key, s, c, a);
    }
    if (down) return CKvString();
    press->pending = false;
    hold->pending = false;
    if (const CKvHotkeyEntry* end = map->Find(key, s, c, a, EHotkeyKind::HoldEnd)) return end->text;
    return map->ReleaseText(key, s, c, a);
}
