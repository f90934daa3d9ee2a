#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>
#include <vector>

/// An array of borrowed object pointers addressed by a non-negative index, whose used indexes lie in a window
/// that grows on both sides. Slots inside the window that were never set are null. Not thread-safe.
template <class T>
class CKvIndexedArray {
public:
    /// `growthStep` is the number of slots the window grows by at least.
    explicit CKvIndexedArray(std::uint32_t growthStep = 128) noexcept
        : m_growthStep(static_cast<std::int32_t>(std::clamp(growthStep, 1u, 1u << 20))) {}

    /// The element at `index`; null outside the window and for an empty array.
    [[nodiscard]] T* GetAt(std::int32_t index) const noexcept {
        if (m_first < 0 || index < m_first) return nullptr;
        const auto offset = static_cast<std::size_t>(index - m_first);
        return offset < m_slots.size() ? m_slots[offset] : nullptr;
    }
    /// Highest used index - lowest used index + 1; 0 when empty.
    [[nodiscard]] std::uint32_t GetUsedCount() const noexcept {
        return m_lowestUsed < 0 ? 0 : static_cast<std::uint32_t>(m_highestUsed - m_lowestUsed + 1);
    }
    /// The lowest and highest index set so far; -1 when empty.
    [[nodiscard]] std::int32_t GetLowestUsed() const noexcept { return m_lowestUsed; }
    [[nodiscard]] std::int32_t GetHighestUsed() const noexcept { return m_highestUsed; }

    /// Stores `item` at `index`, growing the window to reach it. Storing null does not shrink the window.
    /// False for a negative index or when the memory cannot be had (the array is then unchanged).
    bool SetAt(std::int32_t index, T* item) noexcept {
        if (index < 0) return false;
        try {
            if (m_first < 0) {
                m_slots.assign(static_cast<std::size_t>(m_growthStep), nullptr);
                m_first = index;
            } else if (index < m_first) {
                // Grow to the left by whole steps, but never below index 0.
                const std::int32_t steps = (m_first - index + m_growthStep - 1) / m_growthStep;
                const std::int32_t first = std::max(0, m_first - steps * m_growthStep);
                m_slots.insert(m_slots.begin(), static_cast<std::size_t>(m_first - first), nullptr);
                m_first = first;
            } else if (static_cast<std::size_t>(index - m_first) >= m_slots.size()) {
                const auto needed = static_cast<std::size_t>(index - m_first) + 1 - m_slots.size();
                const auto step = static_cast<std::size_t>(m_growthStep);
                m_slots.resize(m_slots.size() + (needed + step - 1) / step * step, nullptr);
            }
        } catch (const std::bad_alloc&) {
            return false;
        }
        m_slots[static_cast<std::size_t>(index - m_first)] = item;
        if (m_lowestUsed < 0 || index < m_lowestUsed) m_lowestUsed = index;
        if (index > m_highestUsed) m_highestUsed = index;
        return true;
    }
    /// Stores `item` after the highest used index (at 0 when empty); false when it cannot grow.
    bool Append(T* item) noexcept {
        if (m_highestUsed == std::numeric_limits<std::int32_t>::max()) return false;
        return SetAt(m_highestUsed < 0 ? 0 : m_highestUsed + 1, item);
    }

private:
    std::int32_t m_growthStep;
    std::vector<T*> m_slots;    // the window: m_slots[i] holds index m_first + i
    std::int32_t m_first = -1;  // -1 while empty
    std::int32_t m_lowestUsed = -1;
    std::int32_t m_highestUsed = -1;
};
