#include "composition/TrackCursor.h"

#include "timeline/clips/Clip.h"
#include "timeline/clips/Track.h"

std::uint32_t KvFindClipIndex(const CKvTrack& track, std::int32_t frame, EKvClipSearch mode) {
    const std::int32_t count = track.GetClipCount();
    if (count == 0) return kKvNoClip;
    const auto startOf = [&](std::int32_t index) { return track.GetClip(index)->GetPosition(); };
    if (frame < startOf(0))
        return mode == EKvClipSearch::FirstAfter || mode == EKvClipSearch::FirstAtOrAfter ? 0 : kKvNoClip;
    if (frame > startOf(count - 1))
        return mode == EKvClipSearch::LastBefore || mode == EKvClipSearch::LastAtOrBefore
                   ? static_cast<std::uint32_t>(count - 1)
                   : kKvNoClip;
    // The first clip starting after the frame: 1 .. count, since clip 0 starts at or before it.
    std::int32_t low = 0;
    std::int32_t high = count;
    while (high - low > 1) {
        const std::int32_t middle = low + (high - low) / 2;
        if (startOf(middle) <= frame)
            low = middle;
        else
            high = middle;
    }
    const std::int32_t atOrBefore = low;  // the last clip starting at or before the frame
    const bool exact = startOf(atOrBefore) == frame;
    switch (mode) {
        case EKvClipSearch::StartsAt:
            return exact ? static_cast<std::uint32_t>(atOrBefore) : kKvNoClip;
        case EKvClipSearch::FirstAfter:
            return high < count ? static_cast<std::uint32_t>(high) : kKvNoClip;
        case EKvClipSearch::FirstAtOrAfter:
            return exact ? static_cast<std::uint32_t>(atOrBefore)
                         : (high < count ? static_cast<std::uint32_t>(high) : kKvNoClip);
        case EKvClipSearch::LastBefore:
            return exact ? (atOrBefore > 0 ? static_cast<std::uint32_t>(atOrBefore - 1) : kKvNoClip)
                         : static_cast<std::uint32_t>(atOrBefore);
        case EKvClipSearch::LastAtOrBefore:
            return static_cast<std::uint32_t>(atOrBefore);
    }
    return kKvNoClip;
}

CKvClip* KvFindCoveringClip(const CKvTrack& track, std::int32_t frame) {
    const std::uint32_t index = KvFindClipIndex(track, frame, EKvClipSearch::LastAtOrBefore);
    if (index == kKvNoClip) return nullptr;
    CKvClip* clip = track.GetClip(static_cast<std::int32_t>(index));
    return std::int64_t{frame} < std::int64_t{clip->GetPosition()} + clip->GetDuration() ? clip : nullptr;
}

void CKvTrackCursor::Update(const CKvTrack& track, std::int32_t position, bool fresh) {
    const std::int32_t count = track.GetClipCount();
    if (count == 0) {
        clipIndex = kKvNoClip;
        pastEnd = false;
        return;
    }
    const auto startOf = [&](std::int64_t index) {
        return track.GetClip(static_cast<std::int32_t>(index))->GetPosition();
    };
    if (fresh || (clipIndex != kKvNoClip && clipIndex >= static_cast<std::uint32_t>(count))) {
        clipIndex = KvFindClipIndex(track, position, EKvClipSearch::LastAtOrBefore);
    } else {
        std::int64_t index = clipIndex == kKvNoClip ? -1 : std::int64_t{clipIndex};
        if (index < 0 && position >= startOf(0)) index = 0;
        while (index >= 0 && position < startOf(index)) --index;
        while (index >= 0 && index + 1 < count && startOf(index + 1) <= position) ++index;
        clipIndex = index < 0 ? kKvNoClip : static_cast<std::uint32_t>(index);
    }
    const CKvClip* clip = GetClip(track);
    pastEnd = clip != nullptr && std::int64_t{position} >= std::int64_t{clip->GetPosition()} + clip->GetDuration();
}

CKvClip* CKvTrackCursor::GetClip(const CKvTrack& track) const {
    return clipIndex == kKvNoClip ? nullptr : track.GetClip(static_cast<std::int32_t>(clipIndex));
}
