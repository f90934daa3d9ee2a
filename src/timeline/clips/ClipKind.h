#pragma once

#include <cstdint>
#include <limits>

/// The kind of a clip and of the track that holds it; the numbers are written in composition files.
enum class EKvClipKind : std::int32_t {
    Shot = 0,
    Operator = 1,
    Grading = 2,
    Mask = 3,
    Sound = 4,
    GroupBegin = 5,  ///< marker track without clips that opens a group of tracks
    GroupEnd = 6,    ///< marker track that closes it
    PanScan = 7,
};

/// Frames and durations of the timeline model stand for "unlimited" with the largest 32-bit integer.
inline constexpr std::int32_t kKvUnlimitedFrames = std::numeric_limits<std::int32_t>::max();
