#include "panels/browsers/reels/ReelReplaceJob.h"

#include <algorithm>
#include <cmath>

#include "core/Dictionary.h"
#include "core/Progress.h"
#include "media/assets/Asset.h"
#include "media/assets/ReelTable.h"
#include "media/movies/VideoFrameLoaderFactory.h"
#include "timeline/Timeline.h"
#include "timeline/clips/ShotClip.h"
#include "timeline/clips/Track.h"

namespace ReelJobs {

CKvRef<CKvAsset> ScanSource(const CKvString& path) {
    CKvRef<CKvAsset> asset = CKvReelTable::ScanSource(path);
    if (!asset || asset->GetKind() != EAssetKind::VideoFile) return asset;
    // The table knows a movie by its path alone; its length and rate are the movie's own.
    std::uint32_t frames = 0;
    double rate = 0.0;
    if (!ProbeMovieFile(path, frames, rate) || frames == 0) return asset;
    asset->SetLength(static_cast<std::int32_t>(std::min<std::uint32_t>(frames, CKvAsset::kUnlimited - 1)));
    if (rate > 0.0) asset->SetFrameRate(rate);
    return asset;
}

void ShowScanning(IKvProgress& progress, std::uint32_t k, std::uint32_t count, double fraction) {
    CKvString text;
    if (count == 1) {
        text = Tr("$$$/ReelBrowser/ReplaceDialog/Labels/Scanning1Reel=Scanning reel...");
    } else {
        text = Tr("$$$/ReelBrowser/ReplaceDialog/Labels/ScanningReels=Scanning reel %d of %d");
        text.ReplaceFirst("%d", CKvString::FromUInt(k));
        text.ReplaceFirst("%d", CKvString::FromUInt(count));
    }
    progress.SetText(text);
    progress.SetProgress(fraction);
}

bool RateDiffers(const CKvAsset& asset, double rate) {
    return asset.GetKind() == EAssetKind::VideoFile && std::abs(asset.GetFrameRate() - rate) > 1e-9;
}

std::uint32_t TakeOver(const SKvReelJobContext& context, const CKvTimelineReel& old, CKvTimelineReel& fresh) {
    // The new source keeps the reel's identity and the settings made for it.
    fresh.CopyFrom(old, context.table.GetTimeCodeScanMode(), context.table.GetSecondaryTimeCodeScanMode());
    fresh.SetGuid(old.GetGuid());
    if (context.timeline == nullptr) return 0;
    const CKvRef<CKvTimelineReel> keep = CKvRef<CKvTimelineReel>::Retain(&fresh);
    std::uint32_t changed = 0;
    for (std::int32_t t = 0; t < context.timeline->GetTrackCount(); ++t) {
        CKvTrack& track = *context.timeline->GetTrack(t);
        if (track.GetKind() != EKvClipKind::Shot) continue;
        for (std::int32_t c = 0; c < track.GetClipCount(); ++c) {
            auto* shot = dynamic_cast<CKvShotClip*>(track.GetClip(c));
            if (shot == nullptr || (shot->GetReel() != &old && shot->GetRightReel() != &old)) continue;
            // Each eye that showed the old reel shows the new one; the other eye keeps its own reel, so that a
            // stereo pair whose eyes find their material one by one stays a pair.
            if (shot->GetReel() == &old) shot->SetReel(keep, false);
            if (shot->GetRightReel() == &old) shot->SetReel(keep, true);
            ++changed;
        }
    }
    return changed;
}

}  // namespace ReelJobs
