#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "core/ContainerElement.h"

/// A map from signed 64-bit keys (thread ids, instance ids, handles) to object pointers, kept in one block
/// sorted by key. `Element` is `T*` (borrowed) or `std::unique_ptr<T>` (owned); use `CKvSparseArray<T>` or
/// `CKvDeletingSparseArray<T>`. A null value is never stored: setting null removes the key. Not thread-safe.
template <class Element>
class CKvBasicSparseArray {
public:
    using Item = std::remove_pointer_t<KvBorrowed<Element>>;
    struct Entry {
        std::int64_t key;
        Element value;
    };

    /// `growthStep` is kept for the callers' sake; the block grows as `std::vector` does.
    explicit CKvBasicSparseArray(std::uint32_t growthStep = 128) noexcept : m_growthStep(growthStep) {}

    [[nodiscard]] std::uint32_t GetCount() const noexcept { return static_cast<std::uint32_t>(m_entries.size()); }
    [[nodiscard]] bool IsEmpty() const noexcept { return m_entries.empty(); }

    /// Stores `value` under `key`, replacing (and, when owned, deleting) the value there; a null value removes
    /// the key. False only when the block must grow and cannot; the array is then unchanged.
    bool Set(std::int64_t key, Element value) noexcept {
        const auto position = LowerBound(key);
        const bool present = position != m_entries.end() && position->key == key;
        if (present) {
            if (KvBorrow(value) == nullptr) {
                m_entries.erase(position);
            } else {
                position->value = std::move(value);
            }
            return true;
        }
        if (KvBorrow(value) == nullptr) return true;
        try {
            m_entries.insert(position, Entry{key, std::move(value)});
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }
    /// The value stored under `key`, null when absent.
    [[nodiscard]] Item* Find(std::int64_t key) const noexcept {
        const auto position = std::lower_bound(m_entries.begin(), m_entries.end(), key,
                                               [](const Entry& entry, std::int64_t k) { return entry.key < k; });
        return position != m_entries.end() && position->key == key ? KvBorrow(position->value) : nullptr;
    }
    /// Takes the value under `key` out of the array without deleting it; null when absent.
    [[nodiscard]] Element Take(std::int64_t key) noexcept {
        const auto position = LowerBound(key);
        if (position == m_entries.end() || position->key != key) return Element{};
        Element value = std::move(position->value);
        m_entries.erase(position);
        return value;
    }
    /// Room for one more growth step of entries; false when the memory cannot be had.
    bool Grow() noexcept {
        try {
            m_entries.reserve(m_entries.capacity() + std::max(m_growthStep, 1u));
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }
    /// Empties the array and frees its block; owned values are deleted, borrowed ones left alone.
    void RemoveAll() noexcept { std::vector<Entry>().swap(m_entries); }
    /// Deletes every value of an owning array.
    void DeleteAll() noexcept requires kKvOwnsElements<Element> { RemoveAll(); }

    // Range-for yields the entries in ascending key order.
    [[nodiscard]] auto begin() const noexcept { return m_entries.begin(); }
    [[nodiscard]] auto end() const noexcept { return m_entries.end(); }

private:
    typename std::vector<Entry>::iterator LowerBound(std::int64_t key) noexcept {
        return std::lower_bound(m_entries.begin(), m_entries.end(), key,
                                [](const Entry& entry, std::int64_t k) { return entry.key < k; });
    }

    std::uint32_t m_growthStep;
    std::vector<Entry> m_entries;  // ascending by key, keys unique, values never null
};

/// A sparse array that borrows its objects.
template <class T>
using CKvSparseArray = CKvBasicSparseArray<T*>;
/// A sparse array that owns its objects: they are deleted when removed or replaced, and with the array. `Take`
/// keeps an object alive past its removal.
template <class T>
using CKvDeletingSparseArray = CKvBasicSparseArray<std::unique_ptr<T>>;
