#include <algorithm>
#include <utility>
#include <vector>

#include "grading/Mask.h"
#include "grading/PanScan.h"
#include "media/reels/Reel.h"
#include "timeline/Timeline.h"
#include "timeline/clips/ShotClip.h"
#include "timeline/edl/SequenceDiff.h"

namespace {

constexpr std::uint32_t kMatchWindow = 256;  // shots looked ahead in each track

// The reel that shows `source`'s asset in the result's table: its scanned reel, else its file. Where the table
// already names that path by a placeholder (the edit's own shot on the missing file), the placeholder takes a
// copy of the source's asset, so that every shot on it finds the file.
CKvTimelineReel* ResolveIn(CKvReelTable& table, const CKvTimelineReel& source) {
    CKvAsset* asset = source.GetAsset();
    if (CKvTimelineReel* known = table.FindReel(asset ? asset->GetPath() : source.GetPath()))
        if (known->IsPlaceholder() && asset) {
            known->SetAsset(MakeRef<CKvAsset>(*asset));
            return known;
        }
    if (CKvReel* scanned = asset ? asset->GetReel() : nullptr)
        if (CKvTimelineReel* reel = table.GetReelForSequence(*scanned)) return reel;
    return table.OpenMovie(asset ? asset->GetPath() : source.GetPath(), true);
}

void MovePanScanKeys(CKvPanScan& panScan, double frames) {
    panScan.ShiftKeyframes(frames, true);
    if (IKvKeyframeListener* listener = panScan.GetListener()) listener->Refresh();
}

// The clone `g` of an edit's shot takes over the grading work of the graded shot `o`.
void TakeOverWork(CKvShotClip& g, const CKvShotClip& o, CKvReelTable& table) {
    g.GetKeyframedGrading().CopyFrom(o.GetKeyframedGrading());
    if (CKvMask* mask = g.GetWritableMask()) mask->CopyFrom(*o.GetMask());
    g.GetCorrection().SetSharedData(MakeRef<CKvPanScan>(o.GetCorrection()));
    g.GetAdjustment().SetSharedData(MakeRef<CKvPanScan>(o.GetAdjustment()));
    g.GetEyeGrading(false).Assign(o.GetEyeGrading(false));
    g.GetEyeGrading(true).Assign(o.GetEyeGrading(true));

    // Keyframes stay on the source frames they were set on: the difference of the first frames each shot shows
    // moves them. The shots' source frames are frame numbers of their assets already: read again as reel indices,
    // and refused beyond the length in frames, a sequence numbered from 1001 would never be aligned.
    const std::int32_t graded = o.TimelineToSourceFrame(o.GetPosition());
    const std::int32_t edit = g.TimelineToSourceFrame(g.GetPosition());
    if (graded != edit) {
        const double delta = double(graded) - double(edit);
        g.GetKeyframedGrading().ShiftKeyframes(delta, true);
        if (CKvMask* mask = g.GetWritableMask()) mask->ShiftKeyframes(delta, true);
        MovePanScanKeys(g.GetCorrection(), delta);
        MovePanScanKeys(g.GetAdjustment(), delta);
    }

    g.SetAudioOffset(std::clamp(o.GetAudioOffset(), 0.0, 1.0));
    g.SetVolume(o.GetVolume());
    g.SetMirrorH(o.GetMirrorH());
    g.SetMirrorV(o.GetMirrorV());

    // A missing source in the new edit takes the graded shot's files. An edit list knows one file a shot, so the
    // right eye of a graded stereo shot comes back too; a right eye that the edit has but the graded shot lacks
    // shows the graded main file. A mono shot stays mono.
    const CKvTimelineReel& gradedRight = o.GetRightReel() ? *o.GetRightReel() : *o.GetReel();
    if (g.GetReel()->IsPlaceholder() && !o.GetReel()->IsPlaceholder()) {
        if (CKvTimelineReel* main = ResolveIn(table, *o.GetReel()))
            g.SetReel(CKvRef<CKvTimelineReel>::Retain(main), false);
        if (g.GetRightReel() || o.GetRightReel())
            if (CKvTimelineReel* right = ResolveIn(table, gradedRight))
                g.SetReel(CKvRef<CKvTimelineReel>::Retain(right), true);
    }
    const ETimeBase primary = table.GetTimeCodeScanMode();
    const ETimeBase fallback = table.GetSecondaryTimeCodeScanMode();
    g.GetReel()->MakeAssetUnique()->CopySettings(*o.GetReel()->GetAsset(), primary, fallback);
    if (g.GetRightReel()) g.GetRightReel()->MakeAssetUnique()->CopySettings(*gradedRight.GetAsset(), primary, fallback);
    g.NotifyChanged();
}

void CopyTracks(const CKvTimeline& from, std::int32_t begin, std::int32_t end, CKvTimeline& to) {
    for (std::int32_t index = begin; index < end; ++index)
        to.AddTrack(std::make_unique<CKvTrack>(*from.GetTrack(index), &to, false));
}

}  // namespace

std::unique_ptr<CKvTimeline> CKvTimeline::Flatten(const CKvTimeline& edit, const CKvTimeline& graded) {
    CKvTrack* gradedShots = graded.FindFirstTrack(EKvClipKind::Shot);
    CKvTrack* editShots = edit.FindFirstTrack(EKvClipKind::Shot);
    if (!gradedShots || !editShots) return nullptr;
    const std::int32_t shotIndex = edit.IndexOfTrack(editShots);

    // The result stands in for the edit: it keeps the edit's name, origin and switches, not a new timeline's
    // defaults.
    auto result = std::make_unique<CKvTimeline>(edit.GetFrameRate());
    result->TakeValuesOf(edit, false);
    result->SetTask(edit.GetTask());
    result->SetVersionMode(edit.GetVersionMode());
    CopyTracks(edit, 0, shotIndex, *result);
    result->AddTrack(std::make_unique<CKvTrack>(EKvClipKind::Shot));
    CKvTrack& shots = *result->GetTrack(result->GetTrackCount() - 1);

    CKvSequenceDiff diff;
    diff.Compute(*gradedShots, *editShots, kMatchWindow);
    std::int32_t g = 0;  // in the graded track
    std::int32_t e = 0;  // in the edit's
    // The comparison keeps the order of the runs it finds, so a shot moved across another comes out as one shot
    // taken away and one put in: those are paired up afterwards.
    std::vector<std::int32_t> gradedLeft;                      // graded shots that no edit shot took over
    std::vector<std::pair<CKvShotClip*, std::int32_t>> added;  // clones of the edit's other shots, with their index
    const auto cloneEdit = [&]() -> CKvShotClip* {
        const CKvClip* source = editShots->GetClip(e++);
        if (!source) return nullptr;
        return static_cast<CKvShotClip*>(shots.InsertClip(source->GetPosition(), source->Clone(false)));
    };
    const auto addEdit = [&] {
        if (CKvShotClip* clone = cloneEdit()) added.emplace_back(clone, e - 1);
    };
    for (const CKvSequenceRun& run : diff.GetRuns()) {
        for (std::uint32_t n = 0; n < run.length; ++n) {
            switch (run.kind) {
                case CKvSequenceRun::EKind::Kept:
                    if (CKvShotClip* clone = cloneEdit())
                        if (const auto* original = static_cast<const CKvShotClip*>(gradedShots->GetClip(g)))
                            TakeOverWork(*clone, *original, *result->GetReelTable());
                    ++g;
                    break;
                case CKvSequenceRun::EKind::Inserted:
                    addEdit();
                    break;
                case CKvSequenceRun::EKind::Deleted:
                    gradedLeft.push_back(g++);
                    break;
                case CKvSequenceRun::EKind::Replaced:
                    gradedLeft.push_back(g++);
                    addEdit();
                    break;
            }
        }
    }
    // A shot put in takes over the work of the first graded shot left over that shows the same source frames, so
    // that a moved shot keeps its grade.
    for (const auto& [clone, index] : added) {
        const auto* shot = static_cast<const CKvShotClip*>(editShots->GetClip(index));
        const auto same = std::find_if(gradedLeft.begin(), gradedLeft.end(), [&](std::int32_t left) {
            const auto* original = static_cast<const CKvShotClip*>(gradedShots->GetClip(left));
            return original && shot && original->SameSourceAs(*shot);
        });
        if (same == gradedLeft.end()) continue;
        TakeOverWork(*clone, *static_cast<const CKvShotClip*>(gradedShots->GetClip(*same)), *result->GetReelTable());
        gradedLeft.erase(same);
    }
    CopyTracks(edit, shotIndex + 1, edit.GetTrackCount(), *result);
    return result;
}
