#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "core/Mutex.h"
#include "core/String.h"
#include "media/assets/AssetList.h"
#include "media/assets/TimelineReel.h"

/// Reels of the timelines being replaced, by GUID text, for a composition read over an open one.
using CKvReelReuseMap = std::unordered_map<CKvString, CKvRef<CKvTimelineReel>>;

class CKvReelTable;

/// What a window that shows a reel table is told. Calls come on the thread that changed the table, never under its
/// lock; the listener only marks what to draw again.
class IKvReelTableListener {
public:
    virtual ~IKvReelTableListener() = default;
    /// Entries came or went (`entry` -1), or the uses or current marks of the entry at that index changed.
    virtual void OnTableNotify(const CKvReelTable& table, std::int64_t entry) = 0;
    /// The table goes away: the listener forgets it.
    virtual void OnTableDetached(const CKvReelTable& table) = 0;
};

/// A timeline's table of reels: each source once, by name (its path, compared exactly), with the clips' uses
/// of its frames, and the time bases that the assets following the table take.
class CKvReelTable {
public:
    /// One clip's use of a reel's frames.
    struct SUse {
        std::uint64_t editUid = 0;
        std::int32_t position = 0;
        std::int32_t firstFrame = 0;
        std::int32_t lastFrame = 0;
        int eye = 0;
        bool current = false;  // the using clip is under the current playhead
    };
    struct SEntry {
        CKvRef<CKvTimelineReel> reel;
        std::vector<SUse> uses;
        std::uint32_t currentUses = 0;
    };

    CKvReelTable() = default;
    /// Tells the listeners that it goes.
    ~CKvReelTable();
    CKvReelTable(const CKvReelTable&) = delete;
    CKvReelTable& operator=(const CKvReelTable&) = delete;

    /// Opens a movie, a still, a numbered sequence (by one of its files or its "#" path) or a folder ("/a/*") as
    /// a reel and registers it; with `reuse` a reel registered under that name is taken instead of scanning, and
    /// so is an asset of the file's asset list whose source is still on disk. A listed source that is found
    /// nowhere gives a reel of the listed asset that is not loaded. Null for a path that holds key syntax or
    /// names no file.
    [[nodiscard]] CKvTimelineReel* OpenMovie(const CKvString& path, bool reuse);
    /// The reel of a scanned reel: movies open by path; a sequence is found by name or registered with its own
    /// full copy of the scanned reel, so that the scanner may go.
    [[nodiscard]] CKvTimelineReel* GetReelForSequence(CKvReel& scanned);
    /// A new asset of the source as it is on disk now, registered nowhere: what `OpenMovie` scans. Touches no
    /// table, so any thread may call it. Null for a path that holds key syntax or names no file.
    [[nodiscard]] static CKvRef<CKvAsset> ScanSource(const CKvString& path);
    /// The reel of an asset that `ScanSource` made: the reel registered under the asset's name, else a new reel
    /// of the asset, registered. Null for a null asset.
    [[nodiscard]] CKvTimelineReel* OpenScanned(CKvRef<CKvAsset> asset);
    /// A reel of this table that is not loaded takes the source found for it, with the settings that it had: every
    /// clip on it shows the source again. Nothing for a reel that is loaded or a null source.
    void Relink(CKvTimelineReel& reel, CKvRef<CKvAsset> found);
    [[nodiscard]] CKvTimelineReel* FindReel(const CKvString& name) const;
    /// The reel of that name, or a new placeholder for a missing source.
    [[nodiscard]] CKvTimelineReel* GetOrCreateReel(const CKvString& name);
    /// The reel "*rgb r,g,b,a", made when missing.
    [[nodiscard]] CKvTimelineReel* GetSolidColorReel(const float rgba[4]);
    /// The other eye of a stereo pair of camera files (".R3D", ".RDC"): the file in the same folder whose name
    /// differs only in its last eye mark ("L"/"R" or "Left"/"Right" between "_", "-" or "." marks, letter case
    /// kept), opened as a reel. `partnerIsRightEye` tells which eye the partner shows. Null without a partner.
    [[nodiscard]] CKvTimelineReel* MatchR3DStereoPair(const CKvTimelineReel& reel, bool& partnerIsRightEye);
    /// The reel of the reuse map under the GUID text, registered here when it is not yet; null when the map has none.
    [[nodiscard]] CKvTimelineReel* AdoptReel(const CKvString& guidText, const CKvReelReuseMap& reuse);
    /// Adds the asset of every reel whose path the list lacks.
    void CollectAssets(CKvAssetList& list) const;
    /// Puts the reels in the order of the reels of the same names in `source`, the others after them as they
    /// stand: a copy of a timeline, whose clips register their reels in track order, writes its assets in the
    /// order the original writes them.
    void OrderLike(const CKvReelTable& source);

    void RegisterUse(CKvTimelineReel* reel, std::uint64_t editUid, std::int32_t position, std::int32_t firstFrame,
                     std::int32_t lastFrame, int eye);
    void UpdateUse(CKvTimelineReel* reel, std::uint64_t editUid, std::int32_t position, std::int32_t firstFrame,
                   std::int32_t lastFrame, int eye);
    /// Removes the use; a reel without uses leaves the table.
    void UnregisterUse(CKvTimelineReel* reel, std::uint64_t editUid);

    /// Marks (or unmarks) the uses of a clip as under the current playhead; the entry counts its marked uses.
    void MarkCurrent(const CKvTimelineReel* reel, std::uint64_t editUid, bool current);
    /// Unmarks every use.
    void ClearCurrent();

    /// Listeners are not owned; one registered twice is told once.
    void AddListener(IKvReelTableListener* listener);
    void RemoveListener(IKvReelTableListener* listener);

    /// Nothing when unchanged; a primary equal to the fallback turns the fallback to the other sequence base.
    void SetTimeCodeScanMode(ETimeBase primary);
    void SetSecondaryTimeCodeScanMode(ETimeBase fallback);
    [[nodiscard]] ETimeBase GetTimeCodeScanMode() const { return m_primary; }
    [[nodiscard]] ETimeBase GetSecondaryTimeCodeScanMode() const { return m_fallback; }
    /// True when a reel that follows the table numbers its frames otherwise.
    [[nodiscard]] bool HasReelsNeedingRescan() const;
    /// Scans every reel again and re-applies the table's time bases.
    void Refresh();

    [[nodiscard]] std::size_t GetCount() const { return m_entries.size(); }
    [[nodiscard]] const SEntry* GetEntry(std::size_t index) const {
        return index < m_entries.size() ? &m_entries[index] : nullptr;
    }
    [[nodiscard]] const SEntry* FindEntry(const CKvString& name) const;
    /// Whether the timeline's reels show versions of their sources; written with the timeline.
    void EnableVersions(bool on) { m_versionsEnabled = on; }
    [[nodiscard]] bool AreVersionsEnabled() const { return m_versionsEnabled; }
    void SetBaseFolder(const CKvString& folder) { m_baseFolder = folder; }
    [[nodiscard]] const CKvString& GetBaseFolder() const { return m_baseFolder; }
    /// The asset list of the file being read (not owned), or null.
    void SetAssetList(CKvAssetList* list) { m_assetList = list; }

private:
    CKvTimelineReel* Register(CKvRef<CKvTimelineReel> reel);
    /// A new reel of a scanned asset, registered under the asset's name.
    CKvTimelineReel* RegisterAsset(CKvRef<CKvAsset> asset);
    SEntry* EntryOf(const CKvTimelineReel* reel);
    void ApplyModes(CKvTimelineReel& reel);
    void Notify(std::int64_t entry) const;

    mutable CKvMutex m_mutex;  // guards the uses, which clip edits and the loader touch
    std::unordered_map<CKvString, std::size_t> m_byName;
    std::vector<SEntry> m_entries;
    ETimeBase m_primary = ETimeBase::SequenceNumber;
    ETimeBase m_fallback = ETimeBase::TimeCode;
    CKvString m_baseFolder;
    bool m_versionsEnabled = false;
    CKvAssetList* m_assetList = nullptr;
    mutable std::mutex m_listenerMutex;  // guards m_listeners, which another thread's edit may walk
    std::vector<IKvReelTableListener*> m_listeners;
};
