#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/ContainerElement.h"
#include "core/List.h"
#include "core/String.h"

/// How a string map matches its keys.
enum class EKvKeyCase {
    Insensitive,  ///< ASCII case folded; the hash is taken over the upper-cased key (settings, names, metadata)
    Sensitive,    ///< byte for byte; the hash is taken over the key as written
};

/// A map from strings to values, kept in one block sorted by the CRC-32 register of the key. Iteration runs in
/// that hash order, and written files (settings, metadata) show it, so the order is part of the format: equal
/// hashes form a run in the order the keys were first set. `Element` is `T*` (borrowed), `std::unique_ptr<T>`
/// (owned) or `std::uint64_t`; a null or 0 value means "absent", so setting it removes the key. Use
/// `CKvStringMap<T>`, `CKvOwningStringMap<T>` or `CKvExactStringMap`. Not thread-safe: owners guard it.
template <class Element>
class CKvBasicStringMap {
public:
    using Borrowed = KvBorrowed<Element>;
    struct Entry {
        CKvString key;  // as first set
        Element value;
        std::uint32_t hash;
    };
    /// Which entry `Search` answers for a probe hash.
    enum class ESearch { Exact = 0, Greater = 1, NotLess = 2, Less = 3, NotGreater = 4 };

    /// `growthStep` is kept for the callers' sake; the block grows as `std::vector` does.
    explicit CKvBasicStringMap(std::uint32_t growthStep = 128, EKvKeyCase keyCase = EKvKeyCase::Insensitive) noexcept
        : m_growthStep(std::max(growthStep, 1u)), m_keyCase(keyCase) {}
    explicit CKvBasicStringMap(EKvKeyCase keyCase) noexcept : CKvBasicStringMap(128, keyCase) {}

    [[nodiscard]] std::uint32_t GetCount() const noexcept { return static_cast<std::uint32_t>(m_entries.size()); }
    [[nodiscard]] bool IsEmpty() const noexcept { return m_entries.empty(); }
    [[nodiscard]] EKvKeyCase GetKeyCase() const noexcept { return m_keyCase; }

    /// The CRC-32 register (not inverted) over the key, upper-cased first when case is ignored.
    [[nodiscard]] std::uint32_t Hash(const CKvString& key) const {
        return key.Crc32(m_keyCase == EKvKeyCase::Insensitive);
    }

    /// Stores `value` under `key`: a present key keeps its spelling and gets the value (an owned old value is
    /// deleted, a borrowed one left alone); a null value removes the key. A new key goes behind the keys of
    /// equal hash. False only when the map must grow and cannot; it is then unchanged.
    bool Set(const CKvString& key, Element value) noexcept {
        const std::uint32_t hash = Hash(key);
        auto position = FirstOfRun(hash);
        for (; position != m_entries.end() && position->hash == hash; ++position) {
            if (!KeysEqual(position->key, key)) continue;
            if (IsNull(value)) {
                m_entries.erase(position);
            } else {
                position->value = std::move(value);
            }
            return true;
        }
        if (IsNull(value)) return true;
        try {
            m_entries.insert(position, Entry{key, std::move(value), hash});
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }
    /// The value stored under `key`; null (or 0) when absent.
    [[nodiscard]] Borrowed Find(const CKvString& key) const noexcept {
        const std::uint32_t hash = Hash(key);
        for (auto position = FirstOfRun(hash); position != m_entries.end() && position->hash == hash; ++position) {
            if (KeysEqual(position->key, key)) return KvBorrow(position->value);
        }
        return Borrowed{};
    }
    [[nodiscard]] bool Contains(const CKvString& key) const noexcept { return !IsNull(Find(key)); }

    /// Room for one more growth step of entries; false when the memory cannot be had.
    bool Grow() noexcept {
        try {
            m_entries.reserve(m_entries.capacity() + m_growthStep);
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }
    /// Empties the map; owned values are deleted, borrowed ones left alone.
    void RemoveAll() noexcept { std::vector<Entry>().swap(m_entries); }
    /// Deletes every value of an owning map.
    void DeleteAll() noexcept requires kKvOwnsElements<Element> { RemoveAll(); }

    /// Appends every value to `list` in the order of the keys, compared without case and numbers by value
    /// ("Key2" before "key10"); keys that compare equal keep the map's order. The map is unchanged.
    void GetValuesSorted(CKvList<std::remove_pointer_t<Borrowed>>& list) const requires std::is_pointer_v<Borrowed> {
        std::vector<const Entry*> sorted;
        sorted.reserve(m_entries.size());
        for (const Entry& entry : m_entries) sorted.push_back(&entry);
        std::stable_sort(sorted.begin(), sorted.end(), [](const Entry* a, const Entry* b) {
            return a->key.Compare(b->key, EStringCompare::NoCase, true) < 0;
        });
        for (const Entry* entry : sorted) list.Append(KvBorrow(entry->value));
    }

    /// The index of an entry near the probe hash (see `ESearch`), or -1. A binary search over the hashes stops
    /// at some entry of the probe's hash, not necessarily the first of its run; the modes answer from there:
    /// Exact: that entry. Greater: it when its hash exceeds the probe, else the next that does, else the last
    /// entry. NotLess: it or the next entry whose hash is not below the probe. Less and NotGreater: it or the
    /// nearest entry before it whose hash is below (not above) the probe. A probe below every hash gives 0 for
    /// Greater and NotLess; one above every hash gives the last index for Less and NotGreater.
    [[nodiscard]] std::int32_t Search(std::uint32_t probe, ESearch mode) const noexcept;

    /// The entry at `index` in hash order; `index` must be below the count.
    [[nodiscard]] const Entry& GetEntry(std::uint32_t index) const noexcept { return m_entries[index]; }
    [[nodiscard]] auto begin() const noexcept { return m_entries.begin(); }
    [[nodiscard]] auto end() const noexcept { return m_entries.end(); }

private:
    template <class V>
    static bool IsNull(const V& value) noexcept {
        return !KvBorrow(value);
    }
    bool KeysEqual(const CKvString& a, const CKvString& b) const noexcept {
        return m_keyCase == EKvKeyCase::Insensitive ? a.EqualsNoCase(b.GetText()) : a == b;
    }
    auto FirstOfRun(std::uint32_t hash) const noexcept {
        return std::lower_bound(m_entries.begin(), m_entries.end(), hash,
                                [](const Entry& entry, std::uint32_t h) { return entry.hash < h; });
    }
    auto FirstOfRun(std::uint32_t hash) noexcept {
        return std::lower_bound(m_entries.begin(), m_entries.end(), hash,
                                [](const Entry& entry, std::uint32_t h) { return entry.hash < h; });
    }

    std::uint32_t m_growthStep;
    EKvKeyCase m_keyCase;
    std::vector<Entry> m_entries;  // ascending by hash; a run of equal hashes in insertion order
};

template <class Element>
std::int32_t CKvBasicStringMap<Element>::Search(std::uint32_t probe, ESearch mode) const noexcept {
    const auto count = static_cast<std::int32_t>(m_entries.size());
    if (count == 0) return -1;
    const auto hashAt = [this](std::int32_t i) { return m_entries[static_cast<std::size_t>(i)].hash; };
    if (probe < hashAt(0)) return mode == ESearch::Greater || mode == ESearch::NotLess ? 0 : -1;
    if (probe > hashAt(count - 1)) return mode == ESearch::Less || mode == ESearch::NotGreater ? count - 1 : -1;

    // The search stops at the first entry with the probe's hash that it meets, not necessarily the first of its run.
    std::int32_t low = 0;
    std::int32_t high = count - 1;
    std::int32_t at = 0;
    while (low <= high) {
        at = low + (high - low) / 2;
        if (probe < hashAt(at)) {
            high = at - 1;
        } else if (probe > hashAt(at)) {
            low = at + 1;
        } else {
            break;
        }
    }
    switch (mode) {
        case ESearch::Exact:
            return hashAt(at) == probe ? at : -1;
        case ESearch::Greater:
            for (std::int32_t i = at; i < count; ++i) {
                if (hashAt(i) > probe) return i;
            }
            return count - 1;
        case ESearch::NotLess:
            for (std::int32_t i = at; i < count; ++i) {
                if (hashAt(i) >= probe) return i;
            }
            return -1;
        case ESearch::Less:
            for (std::int32_t i = at; i >= 0; --i) {
                if (hashAt(i) < probe) return i;
            }
            return -1;
        case ESearch::NotGreater:
            for (std::int32_t i = at; i >= 0; --i) {
                if (hashAt(i) <= probe) return i;
            }
            return -1;
    }
    return -1;
}

/// A string map that borrows its values.
template <class T>
using CKvStringMap = CKvBasicStringMap<T*>;
/// A string map that owns its values and deletes them when they are replaced or removed, and with the map.
template <class T>
using CKvOwningStringMap = CKvBasicStringMap<std::unique_ptr<T>>;

/// Keeps each distinct token of `text` once (tokens as `CKvString::NextToken` finds them; case ignored, the
/// first spelling kept) and rebuilds it in the string map's hash order, each token followed by the whole
/// `separators` text.
void RemoveDuplicateTokens(CKvString& text, const CKvString& separators);
