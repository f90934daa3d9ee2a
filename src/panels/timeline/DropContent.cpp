#include "panels/timeline/DropContent.h"

#include <algorithm>

#include "core/Dictionary.h"
#include "core/FileSystem.h"
#include "core/settings/SettingsInterface.h"
#include "grading/Grading.h"
#include "grading/KeyframedGrading.h"
#include "grading/Mask.h"
#include "grading/PanScan.h"
#include "media/assets/Asset.h"
#include "media/assets/ReelTable.h"
#include "media/assets/TimelineReel.h"
#include "media/movies/VideoFrameLoaderFactory.h"
#include "media/reels/MediaPathInfo.h"
#include "panels/browsers/desktop/MediaDragPayload.h"
#include "panels/browsers/presets/PresetItem.h"
#include "panels/timeline/ClipView.h"
#include "panels/timeline/ElementIcons.h"
#include "panels/timeline/TimelineEditor.h"
#include "panels/timeline/TimelineView.h"
#include "panels/timeline/TrackView.h"
#include "timeline/ReelLook.h"
#include "timeline/Timeline.h"
#include "timeline/clips/GradingClip.h"
#include "timeline/clips/MaskClip.h"
#include "timeline/clips/OperatorClip.h"
#include "timeline/clips/PanScanClip.h"
#include "timeline/clips/ShotClip.h"
#include "timeline/clips/SoundClip.h"
#include "timeline/clips/SoundFile.h"
#include "ui/core/DragPayload.h"

namespace {

const CKvMediaDragPayload* MediaOf(const CKvDragPayload* payload) {
    return payload != nullptr && payload->IsKindOf<CKvMediaDragPayload>()
               ? static_cast<const CKvMediaDragPayload*>(payload)
               : nullptr;
}

/// The movie's rate becomes the base rate of an editor that shows nothing yet, unless it is above the limit.
void TakeBaseRateFromMovie(CKvTimelineEditor& editor, const CKvAsset& asset) {
    if (asset.GetKind() != EAssetKind::VideoFile) return;
    for (const auto& view : editor.GetTimelineViews()) {
        if (view->HasClips()) return;
    }
    IKvSettings& settings = editor.GetSettings();
    const double limit = settings.GetDouble(CKvString("Timeline.MaxBaseFpsFromVideo"), 30.0);
    const double rate = asset.GetFrameRate();
    if (rate < 1.0 || rate > limit) return;
    settings.Set(CKvString("Playback.BaseFps"), rate);
    if (CKvPlaybackEngine* engine = editor.GetPlaybackEngine()) engine->SetFrameRate(rate);
}

}  // namespace

SKvDroppedClip KvBuildSequenceShot(CKvTimelineEditor& editor, CKvTimeline& timeline, const CKvString& path) {
    CKvReelTable& table = *timeline.GetReelTable();
    const CKvString noPictures = Tr("$$$/Timeline/Drop/NoPictures=No pictures could be read from ") + path;
    // The reel table knows a new movie by its path alone: its length and rate come from the movie itself, asked
    // before the table takes it, so that a movie that cannot be read leaves nothing behind and one that can does
    // not run on without end.
    std::uint32_t movieFrames = 0;
    double movieRate = 0;
    const CKvTimelineReel* known = table.FindReel(path);
    const bool probe = CKvMediaPathInfo(path).GetKind() == EMediaKind::Movie &&
                       (known == nullptr || known->GetAsset() == nullptr ||
                        known->GetAsset()->GetFrameCount() == CKvAsset::kUnlimited);
    if (probe && (!ProbeMovieFile(path, movieFrames, movieRate) || movieFrames == 0)) return {nullptr, noPictures};
    CKvTimelineReel* reel = table.OpenMovie(path, true);
    if (reel == nullptr || reel->IsNotLoaded() || reel->GetAsset() == nullptr) return {nullptr, noPictures};
    CKvAsset& asset = *reel->GetAsset();
    if (probe && asset.GetKind() == EAssetKind::VideoFile && asset.GetFrameCount() == CKvAsset::kUnlimited) {
        asset.SetLength(static_cast<std::int32_t>(std::min<std::uint32_t>(movieFrames, CKvAsset::kUnlimited - 1)));
        if (movieRate > 0.0) asset.SetFrameRate(movieRate);
    }
    TakeBaseRateFromMovie(editor, asset);
    std::int32_t length = asset.GetFrameCount();
    // A stereo timeline shows a camera's pair of eye files as one shot, left eye first, as long as its longer eye.
    CKvTimelineReel* right = nullptr;
    bool partnerIsRight = false;
    if (CKvTimelineReel* partner = timeline.IsStereo() ? table.MatchR3DStereoPair(*reel, partnerIsRight) : nullptr) {
        length = std::max(length, partner->GetAsset() != nullptr ? partner->GetAsset()->GetFrameCount() : 0);
        right = partnerIsRight ? partner : reel;
        if (!partnerIsRight) reel = partner;
        reel->ApplyDefaultFlipFlop(editor.GetSettings());
    } else if (asset.IsStereo() || !asset.GetStereoSource().IsEmpty()) {
        reel->ApplyDefaultFlipFlop(editor.GetSettings());
    }
    auto shot = std::make_unique<CKvShotClip>(0, editor.GetFrameRate(), CKvRef<CKvTimelineReel>::Retain(reel), 0,
                                              kKvUnlimitedFrames, std::max(length, 1));
    KvLoadReelLook(*shot);
    if (right != nullptr) shot->SetReel(CKvRef<CKvTimelineReel>::Retain(right), true);
    return {std::move(shot), CKvString()};
}

namespace {

CKvRef<IKvSoundFile> OpenSound(const CKvString& path) {
    IKvSoundFileOpener* opener = KvGetSoundFileOpener();
    return opener != nullptr ? opener->Open(path) : CKvRef<IKvSoundFile>();
}

}  // namespace

CKvClipView* KvDraggedClipView(const CKvDragPayload* payload) {
    if (payload == nullptr || !payload->IsKindOf<CKvClipView::CPayload>()) return nullptr;
    return &static_cast<const CKvClipView::CPayload*>(payload)->GetView();
}

CKvTrackView* KvDraggedTrackView(const CKvDragPayload* payload) {
    if (payload == nullptr || !payload->IsKindOf<CKvTrackView::CPayload>()) return nullptr;
    return &static_cast<const CKvTrackView::CPayload*>(payload)->GetView();
}

CKvTimelineView* KvDraggedTimelineView(const CKvDragPayload* payload) {
    if (payload == nullptr || !payload->IsKindOf<CKvTimelineView::CPayload>()) return nullptr;
    return &static_cast<const CKvTimelineView::CPayload*>(payload)->GetView();
}

const CKvLookPreset* KvDraggedLook(const CKvDragPayload* payload) {
    if (payload == nullptr || !payload->IsKindOf<CKvLookPreset>()) return nullptr;
    return static_cast<const CKvLookPreset*>(payload);
}

const CKvMaskPreset* KvDraggedMaskPreset(const CKvDragPayload* payload) {
    if (payload == nullptr || !payload->IsKindOf<CKvMaskPreset>()) return nullptr;
    return static_cast<const CKvMaskPreset*>(payload);
}

CKvRef<CKvGrading> KvDroppedGrading(const CKvDragPayload* payload) {
    if (const CKvLookPreset* look = KvDraggedLook(payload)) return MakeRef<CKvGrading>(look->GetGrading());
    return MakeRef<CKvGrading>();
}

CKvString KvDroppedPresetName(const CKvDragPayload* payload) {
    if (const CKvLookPreset* look = KvDraggedLook(payload)) return look->GetBaseName();
    if (const CKvMaskPreset* mask = KvDraggedMaskPreset(payload)) return mask->GetBaseName();
    return CKvString();
}

SKvDrop KvReadDrop(const CKvDragPayload* payload, std::uint32_t modifiers) {
    SKvDrop drop;
    drop.copy = (modifiers & EDropModifier::Control) != 0;
    drop.noSnap = (modifiers & EDropModifier::Alt) != 0;
    if ((drop.timelineView = KvDraggedTimelineView(payload)) != nullptr) {
        drop.copy = drop.copy || drop.timelineView->GetTimeline().IsLocked();
    } else if ((drop.trackView = KvDraggedTrackView(payload)) != nullptr) {
        drop.copy = drop.copy || drop.trackView->GetTimelineView().GetTimeline().IsLocked();
    } else if ((drop.clipView = KvDraggedClipView(payload)) != nullptr) {
        drop.copy = drop.copy || drop.clipView->IsPinned() || drop.clipView->GetTrackView().IsLocked();
    } else {
        drop.material = KvDropMaterialOf(payload);
    }
    return drop;
}

CKvString KvDropPath(const CKvDragPayload* payload) {
    const CKvMediaDragPayload* media = MediaOf(payload);
    return media != nullptr ? media->path : CKvString();
}

EKvDropMaterial KvDropMaterialOf(const CKvDragPayload* payload) {
    if (payload == nullptr) return EKvDropMaterial::None;
    if (const CKvMediaDragPayload* media = MediaOf(payload)) {
        const EMediaKind kind = CKvMediaPathInfo(media->path).GetKind();
        if (IsVideoMediaKind(kind)) return EKvDropMaterial::Pictures;
        if (kind == EMediaKind::Audio) return EKvDropMaterial::Sound;
        if (kind == EMediaKind::Composition || kind == EMediaKind::Edl) return EKvDropMaterial::File;
        return EKvDropMaterial::None;
    }
    if (payload->IsKindOf<CKvSolidColorDragItem>()) return EKvDropMaterial::Solid;
    if (payload->IsKindOf<CKvGradingDragItem>() || payload->IsKindOf<CKvLookPreset>()) return EKvDropMaterial::Grading;
    if (payload->IsKindOf<CKvMaskDragItem>() || payload->IsKindOf<CKvMaskPreset>()) return EKvDropMaterial::Mask;
    if (payload->IsKindOf<CKvOperatorDragItem>()) return EKvDropMaterial::Dissolve;
    if (payload->IsKindOf<CKvPanScanDragItem>()) return EKvDropMaterial::PanScan;
    if (payload->IsKindOf<CKvTrackGroupDragItem>()) return EKvDropMaterial::TrackGroup;
    return EKvDropMaterial::None;
}

EKvClipKind KvTrackKindOf(EKvDropMaterial material) {
    switch (material) {
        case EKvDropMaterial::Sound:
            return EKvClipKind::Sound;
        case EKvDropMaterial::Grading:
            return EKvClipKind::Grading;
        case EKvDropMaterial::Mask:
            return EKvClipKind::Mask;
        case EKvDropMaterial::Dissolve:
            return EKvClipKind::Operator;
        case EKvDropMaterial::PanScan:
            return EKvClipKind::PanScan;
        default:
            return EKvClipKind::Shot;
    }
}

EKvTrackSection KvSectionOf(EKvDropMaterial material) {
    if (material == EKvDropMaterial::Sound) return EKvTrackSection::Audio;
    if (material == EKvDropMaterial::PanScan) return EKvTrackSection::PanScan;
    return EKvTrackSection::Picture;
}

EKvClipKind KvTrackKindOf(EKvTrackViewKind viewKind) {
    switch (viewKind) {
        case EKvTrackViewKind::Dissolves:
            return EKvClipKind::Operator;
        case EKvTrackViewKind::Gradings:
            return EKvClipKind::Grading;
        case EKvTrackViewKind::Masks:
            return EKvClipKind::Mask;
        case EKvTrackViewKind::PanScan:
            return EKvClipKind::PanScan;
        case EKvTrackViewKind::Audio:
            return EKvClipKind::Sound;
        case EKvTrackViewKind::GroupMarker:
            return EKvClipKind::GroupBegin;
        case EKvTrackViewKind::Shots:
            break;
    }
    return EKvClipKind::Shot;
}

bool KvCanReadSequence(const CKvString& path, CKvString& reason) {
    if (!FileExists(path, true)) {
        reason = Tr("$$$/Timeline/Drop/NoFile=The file cannot be read: ") + path;
        return false;
    }
    // A file that only looks like a movie is refused before the edit opens its step.
    std::uint32_t frames = 0;
    double rate = 0;
    if (CKvMediaPathInfo(path).GetKind() == EMediaKind::Movie && (!ProbeMovieFile(path, frames, rate) || frames == 0)) {
        reason = Tr("$$$/Timeline/Drop/NoPictures=No pictures could be read from ") + path;
        return false;
    }
    return true;
}

bool KvCanBuildDroppedClip(const CKvDragPayload* payload, CKvString& reason) {
    const EKvDropMaterial material = KvDropMaterialOf(payload);
    const CKvString path = KvDropPath(payload);
    if (material == EKvDropMaterial::Pictures) return KvCanReadSequence(path, reason);
    if (material != EKvDropMaterial::Sound) return true;
    if (!FileExists(path, true)) {
        reason = Tr("$$$/Timeline/Drop/NoFile=The file cannot be read: ") + path;
        return false;
    }
    if (!OpenSound(path)) {
        reason = Tr("$$$/Timeline/Drop/NoSound=The sound file cannot be read: ") + path;
        return false;
    }
    return true;
}

SKvDroppedClip KvBuildDroppedClip(CKvTimelineEditor& editor, CKvTimeline& timeline, const CKvDragPayload* payload,
                                  std::int32_t length) {
    length = std::max(length, 1);
    switch (KvDropMaterialOf(payload)) {
        case EKvDropMaterial::Pictures:
            return KvBuildSequenceShot(editor, timeline, KvDropPath(payload));
        case EKvDropMaterial::Sound: {
            const CKvString path = KvDropPath(payload);
            CKvRef<IKvSoundFile> source = OpenSound(path);
            if (!source) return {nullptr, Tr("$$$/Timeline/Drop/NoSound=The sound file cannot be read: ") + path};
            return {std::make_unique<CKvSoundClip>(0, std::move(source), editor.GetFrameRate(), -1), CKvString()};
        }
        case EKvDropMaterial::Solid: {
            const auto& colour = static_cast<const CKvSolidColorDragItem*>(payload)->GetColour();
            CKvTimelineReel* reel = timeline.GetReelTable()->GetSolidColorReel(colour.data());
            if (reel == nullptr) return {};
            return {std::make_unique<CKvShotClip>(0, editor.GetFrameRate(), CKvRef<CKvTimelineReel>::Retain(reel), 0,
                                                  length, -1),
                    CKvString()};
        }
        case EKvDropMaterial::Grading: {
            auto keyframed = MakeRef<CKvKeyframedGrading>(KvDroppedGrading(payload));
            if (const CKvString name = KvDroppedPresetName(payload); !name.IsEmpty()) keyframed->SetName(name);
            return {std::make_unique<CKvGradingClip>(0, length, std::move(keyframed), nullptr), CKvString()};
        }
        case EKvDropMaterial::Mask: {
            CKvRef<CKvMask> mask = MakeRef<CKvMask>();
            if (const CKvMaskPreset* preset = KvDraggedMaskPreset(payload)) {
                // A copy of its own, so that editing the clip's mask leaves the preset as it is.
                mask = MakeRef<CKvMask>(preset->GetMask());
                mask->MakeUnique();
                mask->SetName(preset->GetBaseName());
            }
            return {std::make_unique<CKvMaskClip>(0, length, std::move(mask)), CKvString()};
        }
        case EKvDropMaterial::Dissolve: {
            const auto* item = static_cast<const CKvOperatorDragItem*>(payload);
            return {std::make_unique<CKvOperatorClip>(0, length, CKvOperatorClip::Fade, item->GetEnvelope(),
                                                      CKvOperatorClip::Fade, item->GetEnvelopeAfter()),
                    CKvString()};
        }
        case EKvDropMaterial::PanScan: {
            const CKvPlaybackEngine* engine = editor.GetPlaybackEngine();
            const double at = engine != nullptr ? double(engine->GetPosition()) : 0.0;
            return {std::make_unique<CKvPanScanClip>(MakeRef<CKvPanScan>(at), std::make_unique<CKvCropSpec>()),
                    CKvString()};
        }
        default:
            return {};
    }
}
