#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "core/SharedObject.h"
#include "core/String.h"

class CKvAsset;
class CKvReelTable;
class CKvTimeline;
class CKvTimelineReel;
class IKvProgress;

/// What a job's changes need of the player; main thread.
struct SKvReelJobContext {
    CKvReelTable& table;
    CKvTimeline* timeline = nullptr;  // whose clips are re-pointed; may be null
    double frameRate = 24.0;          // the player's
};

/// What a job's changes did.
struct SKvReelJobOutcome {
    std::uint32_t replaced = 0;
    /// A new reel is a movie whose frame rate is not the player's: its time codes may run out of range.
    bool rateMismatch = false;
    /// Sources whose frames and pictures were read before the job: the caches read them again.
    std::vector<CKvString> staleSources;
};

/// A background job of the reel browser that puts new reels, or new scans of the reels, in place of the current
/// timeline's. Made on the main thread, which notes what the job needs of the model; `Scan` reads the disk on the
/// browser's worker and touches no model; `Apply` changes the reels and clips back on the main thread, inside the
/// browser's edit (one undo step), so that no view ever paints a half-changed timeline. An abort during the scan
/// changes nothing.
class CKvReelReplaceJob {
public:
    virtual ~CKvReelReplaceJob() = default;
    CKvReelReplaceJob() = default;
    CKvReelReplaceJob(const CKvReelReplaceJob&) = delete;
    CKvReelReplaceJob& operator=(const CKvReelReplaceJob&) = delete;

    /// The progress box's title and the undo step's name, as dictionary literals.
    [[nodiscard]] virtual const char* GetTitle() const = 0;
    [[nodiscard]] virtual const char* GetUndoName() const = 0;
    /// True when the job has nothing to scan.
    [[nodiscard]] virtual bool IsEmpty() const = 0;
    /// Any thread. `progress` (may be null) shows how far it got and may abort. False when aborted or stopped;
    /// what was scanned stays.
    virtual bool Scan(IKvProgress* progress, const std::atomic<bool>& stop) = 0;
    /// Main thread, inside the caller's edit.
    virtual SKvReelJobOutcome Apply(const SKvReelJobContext& context) = 0;
};

namespace ReelJobs {

/// The source as it is on disk now, as `CKvReelTable::ScanSource` reads it, with a movie's length and frame rate
/// read from the movie itself (a movie that cannot be read keeps the defaults). Any thread.
[[nodiscard]] CKvRef<CKvAsset> ScanSource(const CKvString& path);

/// "Scanning reel..." for one reel, else "Scanning reel k of N", with the fraction.
void ShowScanning(IKvProgress& progress, std::uint32_t k, std::uint32_t count, double fraction);

/// A movie whose frame rate is more than 1e-9 away from `rate`.
[[nodiscard]] bool RateDiffers(const CKvAsset& asset, double rate);

/// Puts `fresh` in the place of `old`: it takes over the old reel's GUID, reel id, reel name and asset settings
/// (with the table's time bases), and every eye of a shot clip of the context's timeline that shows `old` shows
/// `fresh`; the clip's other eye stays. Returns how many clips changed. Main thread, inside an edit.
std::uint32_t TakeOver(const SKvReelJobContext& context, const CKvTimelineReel& old, CKvTimelineReel& fresh);

}  // namespace ReelJobs
