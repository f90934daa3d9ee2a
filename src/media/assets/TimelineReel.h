#pragma once

#include <cstdint>

#include "core/Guid.h"
#include "core/Metadata.h"
#include "core/SharedObject.h"
#include "core/String.h"
#include "media/assets/Asset.h"

/// A timeline's reel: the entry of its reel table that clips refer to, with the identity of the source (GUID,
/// reel id and reel name) and the shared asset that describes it.
class CKvTimelineReel : public CKvSharedObject {
public:
    CKvTimelineReel(const CKvString& path, CKvRef<CKvAsset> asset);

    /// A new reel with the same texts and flags, sharing the asset.
    [[nodiscard]] static CKvRef<CKvTimelineReel> CopyConstruct(const CKvTimelineReel& reel);

    [[nodiscard]] const CKvString& GetPath() const { return m_path; }
    [[nodiscard]] const CKvString& GetDisplayName() const { return m_displayName; }
    void SetDisplayName(const CKvString& name) { m_displayName = name; }
    [[nodiscard]] const CKvGuid& GetGuid() const { return m_guid; }
    void SetGuid(const CKvGuid& guid) { m_guid = guid; }
    /// "originalid" and "originalname": the frame properties "Src.ReelID" and "Src.ReelName".
    [[nodiscard]] const CKvString& GetReelId() const { return m_reelId; }
    void SetReelId(const CKvString& id) { m_reelId = id; }
    [[nodiscard]] const CKvString& GetReelName() const { return m_reelName; }
    void SetReelName(const CKvString& name) { m_reelName = name; }
    /// Source identity by GUID, reel id and reel name instead of by path.
    [[nodiscard]] bool IsIdentifiedById() const { return m_identifiedById; }
    void SetIdentifiedById(bool on) { m_identifiedById = on; }
    /// A reel made for a source that was missing.
    [[nodiscard]] bool IsPlaceholder() const { return m_asset && m_asset->GetKind() == EAssetKind::Placeholder; }
    /// Not loaded: a placeholder, or a reel whose files were gone when its timeline was read, which keeps the
    /// asset that the file described so that saving it writes the source as it was. Its frames are not read:
    /// each shows the error frame of the reel's path, until the reel is relinked.
    [[nodiscard]] bool IsNotLoaded() const { return m_notLoaded || IsPlaceholder(); }
    void SetNotLoaded(bool on) { m_notLoaded = on; }
    [[nodiscard]] bool HasMissingFrames() const { return m_missingFrames; }
    void SetMissingFrames(bool on) { m_missingFrames = on; }

    [[nodiscard]] CKvAsset* GetAsset() const { return m_asset.Get(); }
    /// Copies the asset when another reel shares it, so that it can change alone; returns the private asset.
    CKvAsset* MakeAssetUnique();
    /// Gives a placeholder reel the asset of the source that was found for it.
    void SetAsset(CKvRef<CKvAsset> asset) {
        if (asset) m_asset = std::move(asset);
    }
    /// Takes over the other reel's reel id and name, and its asset's settings, into a private asset.
    void CopyFrom(const CKvTimelineReel& other, ETimeBase tablePrimary, ETimeBase tableFallback);
    /// The per-eye flips and flops from the "Timeline.Flip…ByDefault" settings.
    void ApplyDefaultFlipFlop(const IKvSettings& settings);

    /// Appends the composition-string term of a source frame: the frame key ("Video::" keys for movies, the
    /// frame's file for sequences, "*rgb" and the colour for a solid colour, and for a reel that is not loaded its
    /// path followed by `kNotLoadedKeyEnd`, undecorated, one key for all its frames) decorated, when `whiteBalanceKey`
    /// is not negative, with "::" + that key + "UID" (the decoder develops the frame with the asking shot's own
    /// white balance, so the frame cache must keep it apart from the same frame of other shots), then with
    /// "::AnyCS" when `yuvRealtime` lets the source deliver its own colour space, else "::RGBOnly"; then
    /// "|*fliph" and "|*flipv" (mirror bit 1 applies the asset's flips of that eye first; bits 2 and 4 select the
    /// operators), and the geometry. Adds "Src.ReelID", "Src.ReelName" and "Src.GUID" to the properties when
    /// given. False when the frame has no file. `mainAsset` is the asset of the shot's main reel, which keeps the
    /// eye settings of both eyes: its flips apply, and the right eye's offset counts only when it is this reel's
    /// own asset (one stream for both eyes); null stands for this reel's asset.
    bool BuildSourceTerm(CKvString& out, std::int32_t frame, bool yuvRealtime, bool rightEye, const CKvString& geometry,
                         std::uint32_t mirrorMode, CKvMetadata* properties, std::int64_t whiteBalanceKey = -1,
                         const CKvAsset* mainAsset = nullptr) const;

    /// The asset's size, the five texts and 320 bytes.
    [[nodiscard]] std::int64_t GetSizeInBytes() const;

private:
    CKvString m_path;
    CKvString m_displayName;
    CKvGuid m_guid;
    CKvString m_reelId;
    CKvString m_reelName;
    bool m_identifiedById = false;
    bool m_missingFrames = false;
    bool m_notLoaded = false;
    CKvRef<CKvAsset> m_asset;
};
