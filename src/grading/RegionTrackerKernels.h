#pragma once

#include <cstdint>

/// Rows of one 8 x 4 block of the region tracker, and of the picture it is compared with.
inline constexpr std::int32_t kTrackerBlockWidth = 8;
inline constexpr std::int32_t kTrackerBlockHeight = 4;

/// Sums of absolute differences of one 8 x 4 block (`from`, rows of 8 pixels) against `to` at the first offsets
/// of `count` consecutive ones, into `sums`; returns how many it did (a multiple of 8, the rest is the caller's).
/// Reads `to` only up to 7 pixels beyond the last of the `count` offsets. For processors with SSE4.1; 0 elsewhere.
[[nodiscard]] std::int32_t KvBlockDifferencesSse41(const std::uint8_t* const from[kTrackerBlockHeight],
                                                   const std::uint8_t* const to[kTrackerBlockHeight],
                                                   std::int32_t count, std::uint16_t* sums);
