#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "core/SharedObject.h"
#include "core/String.h"
#include "panels/browsers/reels/ReelReplaceJob.h"

/// Rebuilds reels from their sources, so that a folder or file that changed on disk is scanned afresh: one reel
/// (and every other reel of the same source), or every reel of a sequence, a movie or a video sequence.
///
/// Each source is scanned once however many reels show it; a source that cannot be scanned keeps its reels as
/// they are.
class CKvReelRebuildJob final : public CKvReelReplaceJob {
public:
    /// `only` null: every reel with a source.
    CKvReelRebuildJob(const CKvReelTable& table, const CKvTimelineReel* only);
    ~CKvReelRebuildJob() override;

    [[nodiscard]] const char* GetTitle() const override;
    [[nodiscard]] const char* GetUndoName() const override;
    [[nodiscard]] bool IsEmpty() const override { return m_sources.empty(); }
    /// Scans every source; "Scanning reel k of N".
    bool Scan(IKvProgress* progress, const std::atomic<bool>& stop) override;
    /// Gives each reel of a scanned source a new asset of its own with the old one's settings (time base, offset,
    /// eye settings); counts the reels that changed and names every scanned source stale.
    SKvReelJobOutcome Apply(const SKvReelJobContext& context) override;

private:
    struct SSource {
        CKvString path;
        CKvRef<CKvAsset> asset;  // null until scanned, or when the source could not be scanned
    };
    std::vector<SSource> m_sources;
};
