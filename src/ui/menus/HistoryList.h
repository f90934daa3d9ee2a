#pragma once

#include <cstdint>
#include <list>

#include "core/String.h"

/// The back-and-forward history of a path or name field: at most `capacity` texts (50 unless the owner says
/// otherwise), oldest first, with a current one. Visiting a text adds it after the current entry and drops what
/// lay ahead, and the oldest entry goes once the list is full. Texts compare byte for byte, or as
/// paths (normalised, a trailing separator ignored; letter case counts, as it does for files here).
class CKvHistoryList {
public:
    static constexpr std::int32_t kDefaultCapacity = 50;
    using Entries = std::list<CKvString>;

    /// A capacity below 1 counts as 1.
    explicit CKvHistoryList(bool exactComparison, std::int32_t capacity = kDefaultCapacity)
        : m_exact(exactComparison), m_capacity(capacity < 1 ? 1 : capacity) {}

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
    [[nodiscard]] std::int32_t GetCapacity() const { return m_capacity; }
    /// Whether the two texts count as one entry, by the list's comparison.
    [[nodiscard]] bool Equal(const CKvString& a, const CKvString& b) const;

private:
    Entries m_entries;
    Entries::iterator m_current = m_entries.end();
    bool m_exact;
    std::int32_t m_capacity;
};
