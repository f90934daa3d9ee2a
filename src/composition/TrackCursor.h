#pragma once

#include <cstdint>
#include <limits>

class CKvClip;
class CKvTrack;

/// A clip index that stands for none.
inline constexpr std::uint32_t kKvNoClip = std::numeric_limits<std::uint32_t>::max();

/// Which clip `KvFindClipIndex` answers for a frame, among a track's clips sorted by start.
enum class EKvClipSearch {
    StartsAt = 0,        ///< the clip starting exactly at the frame
    FirstAfter = 1,      ///< the first clip starting after it
    FirstAtOrAfter = 2,  ///< the first starting at or after it
    LastBefore = 3,      ///< the last starting before it
    LastAtOrBefore = 4,  ///< the last starting at or before it: the clip that may cover the frame
};

/// The index of the clip the mode asks for, or `kKvNoClip`. A frame before the first clip gives 0 for the two
/// "after" modes; one after the last clip's start gives the last index for the two "before" modes.
[[nodiscard]] std::uint32_t KvFindClipIndex(const CKvTrack& track, std::int32_t frame, EKvClipSearch mode);

/// The clip of the track that covers the frame, or null.
[[nodiscard]] CKvClip* KvFindCoveringClip(const CKvTrack& track, std::int32_t frame);

/// Where a playhead stands on one track: the last clip starting at or before the position (`kKvNoClip` when
/// none does) and whether the position is at or past that clip's end.
struct CKvTrackCursor {
    std::uint32_t clipIndex = kKvNoClip;
    bool pastEnd = false;

    /// Moves the cursor to the position: from scratch with `fresh`, else by stepping from where it stands,
    /// which costs little while the position moves frame by frame. Both give the same answer.
    void Update(const CKvTrack& track, std::int32_t position, bool fresh);
    /// The clip under the cursor, past its end or not; null when none.
    [[nodiscard]] CKvClip* GetClip(const CKvTrack& track) const;
    /// The clip under the cursor when the position lies inside it.
    [[nodiscard]] CKvClip* GetCoveringClip(const CKvTrack& track) const { return pastEnd ? nullptr : GetClip(track); }
};
