#pragma once

#include <cstdint>
#include <list>

#include "core/String.h"

/// The back-and-forward history of a path or name field: at most 50 texts, oldest first, with a current one.
/// Visiting a text adds it after the current entry and drops what lay ahead. Texts compare byte for byte, or as
/// paths (normalised, a trailing separator ignored; letter case counts, as it does for files here).
class CKvHistoryList {
public:
    static constexpr std::int32_t kCapacity = 50;
    using Entries = std::list<CKvString>;

    explicit CKvHistoryList(bool exactComparison) : m_exact(exactComparison) {}

    /// Nothing when the text equals the current entry.
    void Add(const CKvString& text);
    [[nodiscard]] bool CanGoBack() const;
    [[nodiscard]] bool CanGoForward() const;
    /// False, leaving `text` alone, when there is nothing that way.
    bool GoBack(CKvString& text);
    bool GoForward(CKvString& text);

    [[nodiscard]] const Entries& GetEntries() const { return m_entries; }
    [[nodiscard]] bool IsEmpty() const { return m_entries.empty(); }
    /// The current entry's place among the entries, oldest 0; -1 when empty.
    [[nodiscard]] std::int32_t GetCurrentIndex() const;
    /// Makes the entry at `index` current (restoring a stored history); false when out of range.
    bool SetCurrentIndex(std::int32_t index);
    /// The current text; empty when the list is.
    [[nodiscard]] CKvString GetCurrent() const { return m_entries.empty() ? CKvString() : *m_current; }

private:
    [[nodiscard]] bool Equal(const CKvString& a, const CKvString& b) const;

    Entries m_entries;
    Entries::iterator m_current = m_entries.end();
    bool m_exact;
};
