#include "composition/ReadAhead.h"

#include "composition/CompositionTerms.h"
#include "composition/TrackCursor.h"
#include "media/cache/FrameKey.h"
#include "timeline/Timeline.h"
#include "timeline/clips/ShotClip.h"

namespace {

bool IsForwardOnlyKey(const CKvString& key) {
    return key.StartsWith(kVideoKeyPrefix, false) || key.StartsWith(kTemplateKeyPrefix, false);
}

// The frames of one side of the window, nearest first: `step` -1 walks down from the position, +1 up. A walk
// that leaves the play range stops there, or wraps to the range's other end while looping.
struct SideWalk {
    std::int32_t step;
    std::uint32_t size;        // the side's window
    std::uint32_t magnitudes;  // how many distances the side may use
};

}  // namespace

void CKvReadAhead::Forget() {
    m_frames.clear();
}

void CKvReadAhead::Clear() {
    m_before.clear();
    m_after.clear();
}

const CKvReadAhead::Frame& CKvReadAhead::FrameAt(CKvTimeline& timeline, std::int32_t at,
                                                 const CKvRenderQuality* quality) {
    auto [found, added] = m_frames.try_emplace(at);
    Frame& frame = found->second;
    frame.used = true;
    if (!added) return frame;
    for (std::int32_t index = 0; index < timeline.GetTrackCount(); ++index) {
        const CKvTrack& track = *timeline.GetTrack(index);
        if (track.GetKind() != EKvClipKind::Shot || !track.IsVisible()) continue;
        auto* shot = static_cast<CKvShotClip*>(KvFindCoveringClip(track, at));
        if (shot == nullptr) continue;
        const bool stereo = shot->GetRightReel() != nullptr || shot->GetReel()->GetAsset()->IsStereo();
        for (int eye = 0; eye < (stereo ? 2 : 1); ++eye) {
            auto properties = MakeRef<CKvSharedMetadata>();
            CKvString text;
            shot->BuildCompositionString(text, at, CKvString(), CKvShotClip::EMode::SourceOnly, eye == 1,
                                         properties.Get());
            KvQualifyInputKeys(text, quality);
            KvForEachInputTerm(text, [&](const CKvString& key) {
                frame.keys.push_back(Key{key, properties, eye == 1, IsForwardOnlyKey(key)});
            });
        }
    }
    return frame;
}

void CKvReadAhead::AddRequests(std::vector<CKvPrefetchRequest>& list, const Frame& frame, std::int32_t at,
                               std::int32_t distance, bool compositing, bool skipBackward) const {
    if (compositing) {
        for (const Key& key : frame.keys)
            if (!(skipBackward && key.notBackward)) list.push_back({at, distance, key.key, key.properties});
        return;
    }
    // Without compositing only the topmost covered shot shows: the last key of each eye survives, and a new
    // first-eye key clears the second eye's.
    const Key* first = nullptr;
    const Key* second = nullptr;
    for (const Key& key : frame.keys) {
        if (skipBackward && key.notBackward) continue;
        if (key.rightEye) {
            second = &key;
        } else {
            first = &key;
            second = nullptr;
        }
    }
    for (const Key* key : {first, second})
        if (key != nullptr) list.push_back({at, distance, key->key, key->properties});
}

void CKvReadAhead::Update(CKvTimeline& timeline, const CKvReadAheadShape& shape, const CKvRenderQuality* quality) {
    Clear();
    for (auto& [at, frame] : m_frames) frame.used = false;

    // The play range, each bound dropped when the position already lies beyond it.
    bool hasLowest = false;
    bool hasHighest = false;
    std::int64_t lowest = 0;
    std::int64_t highest = 0;
    if (shape.range) {
        lowest = shape.range->first;
        highest = std::int64_t{shape.range->end} - 1;
        hasLowest = shape.position >= lowest;
        hasHighest = shape.position <= highest;
    }
    const bool loop = shape.loopMode == EKvLoopMode::Loop;
    const bool compositing = timeline.IsCompositing();

    const std::uint32_t beforeSize = shape.forward ? shape.behind : shape.ahead;
    const std::uint32_t afterSize = shape.forward ? shape.ahead : shape.behind;
    const SideWalk sides[] = {{-1, beforeSize, beforeSize}, {+1, afterSize, afterSize > 0 ? afterSize - 1 : 0}};
    for (const SideWalk& side : sides) {
        std::vector<CKvPrefetchRequest>& list = side.step < 0 ? m_before : m_after;
        // Distances count in the play direction: ahead is positive.
        const std::int32_t sign = (side.step > 0) == shape.forward ? 1 : -1;
        std::int64_t at = std::int64_t{shape.position} + side.step;
        for (std::uint32_t magnitude = 1; magnitude <= side.magnitudes && list.size() < side.size; ++magnitude) {
            if (side.step < 0 && hasLowest && at < lowest) {
                if (!loop || !hasHighest) break;
                at = highest;
            } else if (side.step > 0 && hasHighest && at > highest) {
                if (!loop || !hasLowest) break;
                at = lowest;
            }
            if (at == shape.position || at < INT32_MIN || at > INT32_MAX) break;
            const auto frameNumber = static_cast<std::int32_t>(at);
            const Frame& frame = FrameAt(timeline, frameNumber, quality);
            AddRequests(list, frame, frameNumber, sign * static_cast<std::int32_t>(magnitude), compositing,
                        side.step < 0 && shape.forward);
            at += side.step;
        }
    }
    // What the window no longer covers is dropped; what it still covers stays for the next move.
    std::erase_if(m_frames, [](const auto& entry) { return !entry.second.used; });
}
