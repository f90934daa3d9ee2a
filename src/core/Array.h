#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/ContainerElement.h"

/// A growable array of object pointers over `std::vector`. `Element` is `T*` (the array borrows its objects)
/// or `std::unique_ptr<T>` (it owns them); use `CKvArray<T>` or `CKvOwningArray<T>`. Readers get `T*` and a
/// null entry is allowed. Indexes out of range answer null or false; a growth that cannot get its memory
/// answers -1 or false and leaves the array as it was. Nothing throws. Not thread-safe: owners that share one
/// guard it.
template <class Element>
class CKvPointerArray {
public:
    using Item = std::remove_pointer_t<KvBorrowed<Element>>;

    /// `growthStep` is the unit in which `Reserve` rounds the room it makes.
    explicit CKvPointerArray(std::uint32_t growthStep = 128) noexcept
        : m_growthStep(std::clamp(growthStep, 1u, kMaxGrowthStep)) {}

    [[nodiscard]] std::uint32_t GetCount() const noexcept { return static_cast<std::uint32_t>(m_items.size()); }
    [[nodiscard]] bool IsEmpty() const noexcept { return m_items.empty(); }

    /// The element at `index`, null when `index` is not below the count.
    [[nodiscard]] Item* GetAt(std::uint32_t index) const noexcept {
        return index < m_items.size() ? KvBorrow(m_items[index]) : nullptr;
    }
    /// Replaces the element at `index` (an owned one is deleted), or appends when `index` equals the count.
    /// False for an index beyond the count or when growing fails.
    bool SetAt(std::uint32_t index, Element element) {
        if (index < m_items.size()) {
            m_items[index] = std::move(element);
            return true;
        }
        return index == m_items.size() && Add(std::move(element)) >= 0;
    }
    /// Appends; the new element's index, or -1 when the array cannot grow.
    std::int32_t Add(Element element) {
        if (!MakeRoomForOne()) return -1;
        m_items.push_back(std::move(element));
        return static_cast<std::int32_t>(m_items.size() - 1);
    }
    /// Inserts before `index` (at most the count). False for a larger index or when growing fails.
    bool InsertAt(std::uint32_t index, Element element) {
        if (index > m_items.size() || !MakeRoomForOne()) return false;
        m_items.insert(m_items.begin() + index, std::move(element));
        return true;
    }
    /// Takes the element at `index` out, closing the gap; null when `index` is not below the count.
    Element RemoveAt(std::uint32_t index) noexcept {
        if (index >= m_items.size()) return Element{};
        Element element = std::move(m_items[index]);
        m_items.erase(m_items.begin() + index);
        return element;
    }
    /// The first index that holds `item`, -1 when none does.
    [[nodiscard]] std::int32_t IndexOf(const Item* item) const noexcept {
        for (std::size_t i = 0; i < m_items.size(); ++i) {
            if (KvBorrow(m_items[i]) == item) return static_cast<std::int32_t>(i);
        }
        return -1;
    }
    /// Removes the null entries and keeps the order of the others.
    void Compact() noexcept {
        std::erase_if(m_items, [](const Element& element) { return KvBorrow(element) == nullptr; });
    }
    /// Makes room for `count` elements, rounded up to a multiple of the growth step. False when the memory
    /// cannot be had; the array is then unchanged.
    bool Reserve(std::uint32_t count) noexcept {
        const std::uint64_t rounded = (std::uint64_t{count} + m_growthStep - 1) / m_growthStep * m_growthStep;
        if (rounded > std::numeric_limits<std::uint32_t>::max()) return false;
        try {
            m_items.reserve(static_cast<std::size_t>(rounded));
        } catch (const std::bad_alloc&) {
            return false;
        } catch (const std::length_error&) {
            return false;
        }
        return true;
    }
    /// Room for one more growth step.
    bool Grow() noexcept {
        const std::uint64_t wanted = std::uint64_t{static_cast<std::uint32_t>(m_items.capacity())} + m_growthStep;
        return wanted <= std::numeric_limits<std::uint32_t>::max() && Reserve(static_cast<std::uint32_t>(wanted));
    }
    /// Sorts with `less`(const Item*, const Item*); equal elements keep their order.
    template <class Less>
    void Sort(Less less) {
        std::stable_sort(m_items.begin(), m_items.end(),
                         [&](const Element& a, const Element& b) { return less(KvBorrow(a), KvBorrow(b)); });
    }
    /// Empties the array and frees its block; owned elements are deleted, borrowed ones left alone.
    void RemoveAll() noexcept { std::vector<Element>().swap(m_items); }
    void FreeItems() noexcept { RemoveAll(); }
    /// Deletes every element of an owning array.
    void DeleteAll() noexcept requires kKvOwnsElements<Element> { RemoveAll(); }

    // Range-for yields the elements as held (a `T*`, or a `const std::unique_ptr<T>&`).
    [[nodiscard]] auto begin() const noexcept { return m_items.begin(); }
    [[nodiscard]] auto end() const noexcept { return m_items.end(); }

private:
    // Indexes are answered as signed 32-bit numbers.
    static constexpr std::uint64_t kMaxCount = std::numeric_limits<std::int32_t>::max();
    static constexpr std::uint32_t kMaxGrowthStep = 1u << 20;

    bool MakeRoomForOne() noexcept {
        const std::uint64_t count = m_items.size();
        if (count < m_items.capacity()) return true;
        if (count >= kMaxCount) return false;
        // Geometric growth: an array of many thousand elements is not copied once per step.
        const std::uint64_t wanted = std::min(std::max(count + m_growthStep, count * 3 / 2), kMaxCount);
        return Reserve(static_cast<std::uint32_t>(wanted)) && count < m_items.capacity();
    }

    std::uint32_t m_growthStep;
    std::vector<Element> m_items;
};

/// An array that borrows its objects.
template <class T>
using CKvArray = CKvPointerArray<T*>;
/// An array that owns its objects and deletes them with itself.
template <class T>
using CKvOwningArray = CKvPointerArray<std::unique_ptr<T>>;
