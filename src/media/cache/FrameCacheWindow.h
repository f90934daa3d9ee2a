#pragma once

#include <cstdint>
#include <vector>

/// Per timeline position, how many entries were requested for it and how many of them are loaded: the figures
/// behind the timeline's cache bar. Covers `GetSize` positions from `GetStart`, a multiple of 256. Not locked: the
/// frame cache guards it with its window mutex.
class CKvFrameCacheWindow {
public:
    static constexpr std::uint32_t kStep = 256;

    struct Counters {
        std::int32_t requested = 0;
        std::int32_t loaded = 0;
    };

    /// A count above the size reallocates (rounded up to a multiple of 256) and keeps the counters of positions in
    /// both windows; otherwise the window moves to `first`, keeping the pairs of positions in both and clearing
    /// the others.
    void SetRange(std::int32_t first, std::uint32_t count);
    /// Widens the window so that it covers `low` to `high`.
    void Cover(std::int32_t low, std::int32_t high);
    /// Adds to the counters of a position, widening first; the position's index in the window.
    std::uint32_t Add(std::int32_t position, std::int32_t requested, std::int32_t loaded);
    /// Sets the counters of `first` up to (not including) `end` to 0, clipped to the window.
    void Clear(std::int32_t first, std::int64_t end);

    [[nodiscard]] std::int32_t GetStart() const { return m_start; }
    [[nodiscard]] std::uint32_t GetSize() const { return static_cast<std::uint32_t>(m_counters.size()); }
    /// Zero outside the window.
    [[nodiscard]] Counters Get(std::int32_t position) const;

private:
    std::int32_t m_start = 0;
    std::vector<Counters> m_counters;
};
