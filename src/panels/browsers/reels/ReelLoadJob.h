#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "core/SharedObject.h"
#include "core/String.h"
#include "panels/browsers/reels/ReelReplaceJob.h"

/// Loads reels from the desktop: each reel of the timeline finds its material among the sequences and movies that
/// the desktop view shows (by its source path, reel id and reel name, see `ReelMatch`), and that material becomes
/// the reel in every clip that shows it. A sequence dropped on a reel's column is the same job with its material
/// given. A reel that finds nothing, or material that cannot be read, keeps its reel.
///
/// The desktop's list is copied on the main thread when the job is made: the view may rescan while it runs.
class CKvReelLoadJob final : public CKvReelReplaceJob {
public:
    /// Every reel of the table (`onlyNamed`: only the reels known by name alone) looks for its material among
    /// `candidates`, the paths the desktop view shows, in display order.
    CKvReelLoadJob(const CKvReelTable& table, std::vector<CKvString> candidates, bool onlyNamed);
    /// `reel` gets the material at `path`.
    CKvReelLoadJob(CKvTimelineReel& reel, const CKvString& path);
    ~CKvReelLoadJob() override;

    [[nodiscard]] const char* GetTitle() const override;
    [[nodiscard]] const char* GetUndoName() const override;
    [[nodiscard]] bool IsEmpty() const override { return m_reels.empty(); }
    bool Scan(IKvProgress* progress, const std::atomic<bool>& stop) override;
    SKvReelJobOutcome Apply(const SKvReelJobContext& context) override;

private:
    struct SWanted {
        CKvRef<CKvTimelineReel> reel;  // held: the table may let it go meanwhile
        CKvString source, reelId, reelName;
        CKvString chosen;        // the material's path; given for a drop
        CKvRef<CKvAsset> asset;  // its scan
    };
    std::vector<SWanted> m_reels;
    std::vector<CKvString> m_candidates;
    bool m_drop = false;
};
