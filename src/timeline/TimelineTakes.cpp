#include <algorithm>
#include <deque>
#include <utility>
#include <vector>

#include "core/settings/Property.h"
#include "media/reels/Reel.h"
#include "media/reels/ReelMetadata.h"
#include "media/reels/ReelSequence.h"
#include "timeline/Timeline.h"
#include "timeline/clips/ShotClip.h"

namespace {

// The timeline frames [first, end) at which the shot shows reel indices [from, to): none when it shows none of
// them. A trimmed shot shows only part of its reel, so a take's indices are not frames after its start.
std::pair<std::int32_t, std::int32_t> TimelineSpan(const CKvShotClip& shot, std::int32_t from, std::int32_t to) {
    if (to <= from) return {0, 0};
    const std::int32_t a = shot.ReelIndexToClipFrame(from);
    const std::int32_t b = shot.ReelIndexToClipFrame(to - 1);
    const std::int64_t first = std::max<std::int64_t>(std::min(a, b), 0);
    const std::int64_t end = std::min<std::int64_t>(std::int64_t{std::max(a, b)} + 1, shot.GetDuration());
    if (end <= first) return {0, 0};
    const std::int64_t position = shot.GetPosition();
    return {static_cast<std::int32_t>(position + first), static_cast<std::int32_t>(position + end)};
}

}  // namespace

void CKvTimeline::CollectTakeProperties(bool circledOnly) {
    CKvTrack* shots = FindFirstTrack(EKvClipKind::Shot);
    if (!shots) return;
    std::vector<CKvReel*> reelsToSave;
    // From the last clip to the first, so that cutting a take out never moves a clip still to be visited.
    for (std::int32_t index = shots->GetClipCount() - 1; index >= 0; --index) {
        auto* shot = static_cast<CKvShotClip*>(shots->GetClip(index));
        if (!shot) continue;  // an earlier cut removed clips above this index
        CKvAsset* asset = shot->GetReel()->GetAsset();
        CKvReel* reel = asset ? asset->GetReel() : nullptr;
        if (!reel) continue;
        if (std::find(reelsToSave.begin(), reelsToSave.end(), reel) == reelsToSave.end()) reelsToSave.push_back(reel);

        std::int32_t end = asset->GetFrameCount();
        std::deque<CKvProperty*> takes;  // earliest take first once the walk is done
        // The spans to cut, each worked out on the shot as it stood; they are cut from the last on the timeline to
        // the first (a reversed shot shows its latest take first), so that a cut never moves a span still to cut.
        std::vector<std::pair<std::int32_t, std::int32_t>> cuts;
        for (std::uint32_t n = reel->GetSequenceCount(); n > 0;) {
            CKvReelSequence* last = reel->GetSequence(n - 1);
            // The index of the first entry of the take: never above the entry's own, so n falls with every take.
            n = static_cast<std::uint32_t>(std::clamp<std::int32_t>(last->GetKeyframeIndex(), 0, std::int32_t(n - 1)));
            CKvReelSequence* start = reel->GetSequence(n);
            const std::int32_t first = std::max(asset->FindEntryIndex(start), 0);
            const CKvString stem = "Frame" + CKvString::FromInt(start->GetFrameNumber());
            CKvProperty* take = reel->GetMetadataValue(start, stem + ".TakeUID");
            if (!take) take = reel->SetMetadataValue(start, stem + ".TakeUID");
            if (take) takes.push_front(take);
            if (circledOnly) {
                const CKvProperty* circled = reel->GetMetadataValue(start, stem + ".CircleTake");
                if (!circled || !circled->GetBool(false)) cuts.push_back(TimelineSpan(*shot, first, end));
            }
            end = first;
        }
        std::sort(cuts.begin(), cuts.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        for (const auto& [from, to] : cuts)
            if (to > from) RemoveRange(from, to - from);
        std::uint32_t number = 1;
        for (CKvProperty* take : takes) take->SetUInt(number++);
        for (CKvReel* saved : reelsToSave) {
            CKvReelMetadata* store = saved->GetMetadata();
            if (!store) continue;
            (void)saved->SaveMetadata();  // a store that cannot be written keeps its numbers in memory
            store->SetModified(false);
        }
        reelsToSave.clear();
    }
}
