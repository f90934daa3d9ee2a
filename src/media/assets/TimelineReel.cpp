#include "media/assets/TimelineReel.h"

#include "core/settings/SettingsInterface.h"
#include "media/cache/FrameKey.h"

CKvTimelineReel::CKvTimelineReel(const CKvString& path, CKvRef<CKvAsset> asset)
    : m_path(path), m_displayName(path), m_asset(std::move(asset)) {}

CKvRef<CKvTimelineReel> CKvTimelineReel::CopyConstruct(const CKvTimelineReel& reel) {
    auto copy = MakeRef<CKvTimelineReel>(reel.m_path, reel.m_asset);
    copy->m_displayName = reel.m_displayName;
    copy->m_guid = reel.m_guid;
    copy->m_reelId = reel.m_reelId;
    copy->m_reelName = reel.m_reelName;
    copy->m_identifiedById = reel.m_identifiedById;
    copy->m_missingFrames = reel.m_missingFrames;
    copy->m_notLoaded = reel.m_notLoaded;
    return copy;
}

CKvAsset* CKvTimelineReel::MakeAssetUnique() {
    if (m_asset && m_asset->GetRefCount() > 1) m_asset = MakeRef<CKvAsset>(*m_asset);
    return m_asset.Get();
}

void CKvTimelineReel::CopyFrom(const CKvTimelineReel& other, ETimeBase tablePrimary, ETimeBase tableFallback) {
    CKvAsset* asset = MakeAssetUnique();
    m_reelId = other.m_reelId;
    m_reelName = other.m_reelName;
    if (asset && other.m_asset) asset->CopySettings(*other.m_asset, tablePrimary, tableFallback);
}

void CKvTimelineReel::ApplyDefaultFlipFlop(const IKvSettings& settings) {
    CKvAsset* asset = MakeAssetUnique();
    if (!asset) return;
    asset->SetFlip(0, settings.GetBool("Timeline.FlipLeftEyeByDefault", false));
    asset->SetFlip(1, settings.GetBool("Timeline.FlipRightEyeByDefault", false));
    asset->SetFlop(0, settings.GetBool("Timeline.FlopLeftEyeByDefault", false));
    asset->SetFlop(1, settings.GetBool("Timeline.FlopRightEyeByDefault", false));
}

bool CKvTimelineReel::BuildSourceTerm(CKvString& out, std::int32_t frame, bool yuvRealtime, bool rightEye,
                                      const CKvString& geometry, std::uint32_t mirrorMode, CKvMetadata* properties,
                                      std::int64_t whiteBalanceKey, const CKvAsset* mainAsset) const {
    if (properties) {
        if (!m_reelId.IsEmpty()) properties->Add("Src.ReelID", m_reelId);
        if (!m_reelName.IsEmpty()) properties->Add("Src.ReelName", m_reelName);
        if (!(m_guid == CKvGuid())) properties->Add("Src.GUID", m_guid.ToText());
    }
    const CKvAsset& asset = *m_asset;
    const CKvAsset& eyeSettings = mainAsset ? *mainAsset : asset;
    // A second stream for the right eye has an offset of its own; the right-eye offset belongs to one stream.
    const bool oneStream = &eyeSettings == &asset;
    const std::int64_t shifted =
        static_cast<std::int64_t>(frame) + asset.GetOffset() + (rightEye && oneStream ? asset.GetRightOffset() : 0);
    if (shifted < INT32_MIN || shifted > INT32_MAX) return false;
    const auto source = static_cast<std::int32_t>(shifted);
    const CKvString colourSpace = yuvRealtime ? kAnyColourSpaceDecoration : kRgbOnlyDecoration;
    const CKvString decorations =
        whiteBalanceKey < 0 ? colourSpace
                            : "::" + CKvString::FromInt64(whiteBalanceKey) + kIdentifierDecorationEnd + colourSpace;
    CKvString term;
    // Nothing of a missing source is read: one error frame, captioned with the reel's path, stands for its frames.
    const EAssetKind kind = IsNotLoaded() ? EAssetKind::Placeholder : asset.GetKind();
    switch (kind) {
        case EAssetKind::SolidColor: {
            const float* c = asset.GetColor();
            term = "*rgb";
            for (int i = 0; i < 4; ++i) {
                term += i == 0 ? " " : ",";
                term += CKvString::FromDouble(c[i], 15, false, true);
            }
            break;
        }
        case EAssetKind::VideoFile:
            term.Format("%s%s::%d", kVideoKeyPrefix, asset.GetPath().GetText(), source);
            if (asset.IsStereo()) term += rightEye ? "::R" : "::L";
            term += decorations;
            break;
        case EAssetKind::Placeholder:
            term = m_path + kNotLoadedKeyEnd;
            break;
        default: {
            const CKvReelSequence* entry = asset.FindSourceEntry(source);
            if (!entry) return false;
            term = entry->GetPath() + decorations;
        }
    }
    bool flipH = (mirrorMode & 2) != 0;
    bool flipV = (mirrorMode & 4) != 0;
    if (mirrorMode & 1) {
        const int eye = rightEye ? 1 : 0;
        flipH = flipH != eyeSettings.GetFlip(eye);
        flipV = flipV != eyeSettings.GetFlop(eye);
    }
    if (flipH) term += "|*fliph";
    if (flipV) term += "|*flipv";
    if (!geometry.IsEmpty()) term += "|" + geometry;
    out += term;
    return true;
}

std::int64_t CKvTimelineReel::GetSizeInBytes() const {
    return (m_asset ? m_asset->GetSizeInBytes() : 0) + m_path.GetLength() + m_displayName.GetLength() +
           m_guid.ToText().GetLength() + m_reelId.GetLength() + m_reelName.GetLength() + 320;
}
