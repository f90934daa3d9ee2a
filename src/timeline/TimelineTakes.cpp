#include <algorithm>
#include <deque>
#include <vector>

#include "core/settings/Property.h"
#include "media/reels/Reel.h"
#include "media/reels/ReelMetadata.h"
#include "media/reels/ReelSequence.h"
#include "timeline/Timeline.h"
#include "timeline/clips/ShotClip.h"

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

        const std::int32_t position = shot->GetPosition();
        std::int32_t end = asset->GetFrameCount();
        std::deque<CKvProperty*> takes;  // earliest take first once the walk is done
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
                if (!circled || !circled->GetBool(false)) RemoveRange(position + first, end - first);
            }
            end = first;
        }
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
