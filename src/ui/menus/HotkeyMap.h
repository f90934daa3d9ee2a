#pragma once

#include <cstdint>
#include <list>
#include <memory>

#include "core/String.h"

class CKvKeyEvent;

/// When a binding of a chord fires. The numbers are those the callers pass.
enum class EHotkeyKind : std::int32_t {
    Press = 0,      ///< on the key going down, and on every repeat unless the chord has a HoldStart binding
    PressOnce = 1,  ///< on the key going down; repeats give nothing
    Release = 2,    ///< on the key going up (and after a hold without a HoldEnd binding)
    HoldStart = 3,  ///< on the second down event while the key is held
    HoldEnd = 4,    ///< on the key going up after HoldStart fired
};

/// One binding of a chord (key code and the Shift, Ctrl and Alt flags) and a kind to a command text, usually an
/// action's qualified name. Made and deleted only by the map that holds it.
class CKvHotkeyEntry {
public:
    CKvHotkeyEntry(const CKvString& text, std::int32_t key, bool shift, bool ctrl, bool alt, EHotkeyKind kind)
        : m_text(text), m_key(key), m_shift(shift), m_ctrl(ctrl), m_alt(alt), m_kind(kind) {}
    virtual ~CKvHotkeyEntry() = default;

    [[nodiscard]] bool Matches(std::int32_t key, bool shift, bool ctrl, bool alt, EHotkeyKind kind) const {
        return key == m_key && shift == m_shift && ctrl == m_ctrl && alt == m_alt && kind == m_kind;
    }
    /// The chord as the user reads it ("SHIFT CTRL S").
    [[nodiscard]] CKvString GetDisplayText() const;

    [[nodiscard]] const CKvString& GetText() const { return m_text; }
    [[nodiscard]] std::int32_t GetKey() const { return m_key; }
    [[nodiscard]] bool GetShift() const { return m_shift; }
    [[nodiscard]] bool GetCtrl() const { return m_ctrl; }
    [[nodiscard]] bool GetAlt() const { return m_alt; }
    [[nodiscard]] EHotkeyKind GetKind() const { return m_kind; }
    /// The key of this binding is down (kept by `CKvHotkeyMap::ResolveKey`).
    [[nodiscard]] bool IsPending() const { return m_pending; }

private:
    friend class CKvHotkeyMap;

    CKvString m_text;
    std::int32_t m_key;
    bool m_shift;
    bool m_ctrl;
    bool m_alt;
    EHotkeyKind m_kind;
    bool m_pending = false;
};

/// Key chords bound to command texts. One chord may carry a press binding and, beside it, release and hold
/// bindings; the map follows the stream of press and release events to fire each at its time. A map without a
/// press binding for a chord asks its parent. Main thread only.
class CKvHotkeyMap {
public:
    /// `parent` (may be null, not owned) is asked for chords this map has no press binding for.
    explicit CKvHotkeyMap(CKvHotkeyMap* parent = nullptr) : m_parent(parent) {}
    virtual ~CKvHotkeyMap() = default;
    CKvHotkeyMap(const CKvHotkeyMap&) = delete;
    CKvHotkeyMap& operator=(const CKvHotkeyMap&) = delete;

    /// Replaces this map's binding of the chord and kind, if any, by a new one at the end of the list.
    const CKvHotkeyEntry& Bind(const CKvString& text, std::int32_t key, bool shift, bool ctrl, bool alt,
                               EHotkeyKind kind);
    /// This map's binding of the chord and kind; null when none.
    [[nodiscard]] CKvHotkeyEntry* Find(std::int32_t key, bool shift, bool ctrl, bool alt, EHotkeyKind kind) const;
    /// The first binding of the text (ignoring case) in this map, then in its parents; null when none.
    [[nodiscard]] const CKvHotkeyEntry* FindByAction(const CKvString& text) const;
    /// The command text that the key event fires, or the empty string. Keeps the pending flags.
    [[nodiscard]] const CKvString& ResolveKey(const CKvKeyEvent& event);
    /// Resolves a down (`pressed`) or up event of the chord.
    [[nodiscard]] const CKvString& ResolveKey(std::int32_t key, bool pressed, bool shift, bool ctrl, bool alt);

    [[nodiscard]] const std::list<std::unique_ptr<CKvHotkeyEntry>>& GetEntries() const { return m_entries; }
    [[nodiscard]] CKvHotkeyMap* GetParent() const { return m_parent; }

private:
    std::list<std::unique_ptr<CKvHotkeyEntry>> m_entries;  // in the order bound
    CKvHotkeyMap* m_parent;
};

/// The chord and kind as the user reads them: localised modifier prefixes, the key's localised name and, for
/// the release and hold kinds, a localised suffix.
[[nodiscard]] CKvString GetHotkeyDisplayText(std::int32_t key, bool shift, bool ctrl, bool alt, EHotkeyKind kind);
