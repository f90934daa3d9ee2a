#pragma once

#include <cstdint>
#include <list>
#include <memory>

#include "core/String.h"

class CKvKeyEvent;

/// When a binding fires. The numbers are those of the application's default table.
enum class EHotkeyKind : std::int32_t {
    Press = 0,      ///< the key goes down, and again on every repeat unless the chord has a HoldStart binding
    PressOnce = 1,  ///< the key goes down; repeats give nothing
    Release = 2,    ///< the key goes up (and after a hold without a HoldEnd binding)
    HoldStart = 3,  ///< the first repeat while the key is held
    HoldEnd = 4,    ///< the key goes up after HoldStart fired
};

/// One binding: a chord (Qt key code, keypad keys with their keypad bit, and the three modifiers), a kind and
/// the command text it stands for. `pending` remembers that its key is down.
class CKvHotkeyEntry {
public:
    CKvHotkeyEntry(const CKvString& text, std::int32_t key, bool shift, bool ctrl, bool alt, EHotkeyKind kind)
        : text(text), key(key), shift(shift), ctrl(ctrl), alt(alt), kind(kind) {}
    virtual ~CKvHotkeyEntry() = default;

    [[nodiscard]] bool Matches(std::int32_t k, bool s, bool c, bool a, EHotkeyKind d) const {
        return key == k && shift == s && ctrl == c && alt == a && kind == d;
    }
    /// The chord and kind as the user reads them.
    [[nodiscard]] CKvString GetDisplayText() const;

    CKvString text;
    std::int32_t key;
    bool shift;
    bool ctrl;
    bool alt;
    EHotkeyKind kind;
    bool pending = false;
};

/// Binds key chords to command texts (as a rule an action's qualified name). Besides the plain press, a chord
/// may carry bindings for a single press, the release, a hold and the release after a hold; the pending flags
/// let one chord drive them from the stream of presses and releases. A map may lead on to a parent, asked when
/// it has no press binding for a chord. UI thread only.
class CKvHotkeyMap {
public:
    explicit CKvHotkeyMap(CKvHotkeyMap* parent = nullptr) : m_parent(parent) {}
    virtual ~CKvHotkeyMap() = default;
    CKvHotkeyMap(const CKvHotkeyMap&) = delete;
    CKvHotkeyMap& operator=(const CKvHotkeyMap&) = delete;

    /// Replaces this map's binding of the chord and kind (which moves to the end) and returns it.
    CKvHotkeyEntry& Bind(const CKvString& text, std::int32_t key, bool shift, bool ctrl, bool alt, EHotkeyKind kind);
    /// This map's binding of the chord and kind; null when none.
    [[nodiscard]] CKvHotkeyEntry* Find(std::int32_t key, bool shift, bool ctrl, bool alt, EHotkeyKind kind);
    /// The first binding of this map, then of its parents, whose text equals `text` ignoring case.
    [[nodiscard]] const CKvHotkeyEntry* FindByAction(const CKvString& text) const;
    /// The command text that a key event fires, or an empty text. Updates the pending flags.
    [[nodiscard]] CKvString ResolveKey(const CKvKeyEvent& event);
    [[nodiscard]] std::size_t GetCount() const { return m_entries.size(); }

private:
    [[nodiscard]] CKvString ReleaseText(std::int32_t key, bool shift, bool ctrl, bool alt);

    CKvHotkeyMap* const m_parent;                          // borrowed; may be null
    std::list<std::unique_ptr<CKvHotkeyEntry>> m_entries;  // in binding order
};

/// "SHIFT CTRL ALT " as they apply, the key's name, and for the release and hold kinds what sets it off, each
/// part localised.
[[nodiscard]] CKvString GetHotkeyDisplayText(std::int32_t key, bool shift, bool ctrl, bool alt, EHotkeyKind kind);
