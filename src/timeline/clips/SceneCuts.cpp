#include "timeline/clips/SceneCuts.h"

#include <algorithm>
#include <functional>

#include "timeline/clips/ShotClip.h"

std::vector<std::int32_t> SceneCutSplitFrames(const CKvShotClip& clip) {
    CKvAsset* asset = clip.GetReelAsset(false);
    return asset ? SceneCutSplitFrames(clip, *asset) : std::vector<std::int32_t>();
}

std::vector<std::int32_t> SceneCutSplitFrames(const CKvShotClip& clip, CKvAsset& asset) {
    std::vector<std::int32_t> frames;
    if (!asset.LoadSceneChanges()) return frames;
    for (std::int32_t cut = asset.NextCut(0); cut > 0; cut = asset.NextCut(cut)) {
        const std::int32_t offset = clip.ReelIndexToClipFrame(cut);
        if (offset > 0 && offset < clip.GetDuration()) frames.push_back(clip.GetPosition() + offset);
    }
    std::sort(frames.begin(), frames.end(), std::greater<>());
    frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
    return frames;
}
