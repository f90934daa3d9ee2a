#include "panels/browsers/reels/ReelLoadJob.h"

#include <algorithm>

#include "core/Progress.h"
#include "media/assets/Asset.h"
#include "media/assets/ReelTable.h"
#include "panels/browsers/reels/ReelMatch.h"

CKvReelLoadJob::CKvReelLoadJob(const CKvReelTable& table, std::vector<CKvString> candidates, bool onlyNamed)
    : m_candidates(std::move(candidates)) {
    // A sound or a LUT beside a take would make its name ambiguous, and a reel cannot show it anyway.
    std::erase_if(m_candidates, [](const CKvString& path) { return !ReelMatch::IsPictureMedia(path); });
    for (std::size_t i = 0; i < table.GetCount(); ++i) {
        const CKvRef<CKvTimelineReel>& reel = table.GetEntry(i)->reel;
        if (onlyNamed && !reel->IsNotLoaded()) continue;
        const CKvAsset* asset = reel->GetAsset();
        const CKvString source = asset != nullptr && !reel->IsPlaceholder() ? asset->GetPath() : CKvString();
        m_reels.push_back(SWanted{reel, source, reel->GetReelId(), reel->GetReelName(), CKvString(), {}});
    }
}

CKvReelLoadJob::CKvReelLoadJob(CKvTimelineReel& reel, const CKvString& path) : m_drop(true) {
    m_reels.push_back(SWanted{CKvRef<CKvTimelineReel>::Retain(&reel), CKvString(), CKvString(), CKvString(), path, {}});
}

CKvReelLoadJob::~CKvReelLoadJob() = default;

const char* CKvReelLoadJob::GetTitle() const {
    return "$$$/ReelBrowser/ReplaceDialog/Titles/Loading=Loading Reels from Desktop";
}

const char* CKvReelLoadJob::GetUndoName() const {
    return m_drop ? "$$$/Timeline/UndoEntries/LoadReplaceReel=Load / replace reel"
                  : "$$$/ReelBrowser/ReplaceDialog/UndoEntries/Load=Load reels from folders";
}

bool CKvReelLoadJob::Scan(IKvProgress* progress, const std::atomic<bool>& stop) {
    const auto count = static_cast<std::uint32_t>(m_reels.size());
    for (std::uint32_t k = 0; k < count; ++k) {
        if (stop.load() || (progress != nullptr && progress->IsAborted())) return false;
        if (progress != nullptr) ReelJobs::ShowScanning(*progress, k + 1, count, double(k + 1) / double(count));
        SWanted& wanted = m_reels[k];
        if (!m_drop) {
            const std::int32_t chosen =
                ReelMatch::Choose(ReelMatch::Patterns(wanted.source, wanted.reelId, wanted.reelName), m_candidates);
            if (chosen < 0) continue;
            wanted.chosen = m_candidates[std::size_t(chosen)];
        }
        // Material that two reels found is read once.
        const auto before = std::find_if(m_reels.begin(), m_reels.begin() + k, [&](const SWanted& other) {
            return other.asset && other.chosen == wanted.chosen;
        });
        wanted.asset = before != m_reels.begin() + k ? before->asset : ReelJobs::ScanSource(wanted.chosen);
    }
    return true;
}

SKvReelJobOutcome CKvReelLoadJob::Apply(const SKvReelJobContext& context) {
    SKvReelJobOutcome outcome;
    for (const SWanted& wanted : m_reels) {
        if (!wanted.asset) continue;
        // A reel that left the table meanwhile (its clips were deleted) has nothing to re-point.
        if (context.table.FindReel(wanted.reel->GetPath()) != wanted.reel.Get()) continue;
        CKvTimelineReel* fresh = context.table.OpenScanned(wanted.asset);
        if (fresh == nullptr || fresh == wanted.reel.Get()) continue;
        // Held: the old reel leaves the table once its last clip lets go of it.
        const CKvRef<CKvTimelineReel> keep = CKvRef<CKvTimelineReel>::Retain(fresh);
        (void)ReelJobs::TakeOver(context, *wanted.reel, *fresh);
        ++outcome.replaced;
        if (fresh->GetAsset() != nullptr && ReelJobs::RateDiffers(*fresh->GetAsset(), context.frameRate))
            outcome.rateMismatch = true;
    }
    return outcome;
}
