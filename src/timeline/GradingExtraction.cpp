#include "timeline/GradingExtraction.h"

#include <vector>

#include "grading/KeyframedGrading.h"
#include "grading/Mask.h"
#include "timeline/Timeline.h"
#include "timeline/clips/GradingClip.h"
#include "timeline/clips/ShotClip.h"
#include "timeline/clips/Track.h"

CKvTrack* ExtractGradingTrack(CKvTimeline& timeline, CKvTrack& video) {
    if (video.GetKind() != EKvClipKind::Shot || timeline.IndexOfTrack(&video) < 0) return nullptr;
    auto grading = std::make_unique<CKvTrack>(EKvClipKind::Grading);
    std::vector<CKvShotClip*> moved;
    for (std::int32_t i = 0; i < video.GetClipCount(); ++i) {
        auto* shot = dynamic_cast<CKvShotClip*>(video.GetClip(i));
        if (shot == nullptr) continue;
        auto keyframed = MakeRef<CKvKeyframedGrading>(shot->GetKeyframedGrading());
        CKvMask* own = shot->GetWritableMask();
        auto mask = own != nullptr ? MakeRef<CKvMask>(*own) : MakeRef<CKvMask>();
        grading->InsertClip(shot->GetPosition(), std::make_unique<CKvGradingClip>(
                                                     shot->GetPosition(), shot->GetDuration(), keyframed, mask));
        moved.push_back(shot);
    }
    if (grading->GetClipCount() == 0) return nullptr;
    CKvTrack* created = grading.get();
    if (const std::unique_ptr<CKvTrack> refused = timeline.InsertTrackAfter(std::move(grading), &video)) return nullptr;
    // The shots give up their work only once the copies are in the timeline: a refused track loses nothing.
    for (CKvShotClip* shot : moved) {
        shot->GetKeyframedGrading().Reset();
        if (CKvMask* own = shot->GetWritableMask()) own->Clear();
    }
    return created;
}
