#pragma once

#include <cstdint>
#include <vector>

class CKvAsset;
class CKvShotClip;

/// The timeline frames at which splitting the clip cuts it at the scene changes of its reel, latest first, so
/// that each split leaves the frames of the earlier ones in place. A cut is a reel index; it maps to the clip
/// frame that shows it, as keyframes at the cuts do, so a trimmed clip splits where its pictures change. Only
/// cuts inside the clip count: none at or before its first frame, none at or after its end. Loads the reel's
/// scene changes when they are not held; empty without any.
[[nodiscard]] std::vector<std::int32_t> SceneCutSplitFrames(const CKvShotClip& clip);
/// The same for the cuts of `asset`, the asset of one of the clip's reels (the right eye's of a stereo pair).
[[nodiscard]] std::vector<std::int32_t> SceneCutSplitFrames(const CKvShotClip& clip, CKvAsset& asset);
