#include "panels/browsers/reels/ReelRebuildJob.h"

#include <algorithm>

#include "core/Progress.h"
#include "media/assets/Asset.h"
#include "media/assets/ReelTable.h"

namespace {

bool HasSource(const CKvAsset& asset) {
    const EAssetKind kind = asset.GetKind();
    return kind == EAssetKind::Sequence || kind == EAssetKind::VideoFile || kind == EAssetKind::VideoSequence;
}

}  // namespace

CKvReelRebuildJob::CKvReelRebuildJob(const CKvReelTable& table, const CKvTimelineReel* only) {
    const CKvAsset* wanted = only != nullptr ? only->GetAsset() : nullptr;
    if (only != nullptr && (wanted == nullptr || !HasSource(*wanted))) return;
    for (std::size_t i = 0; i < table.GetCount(); ++i) {
        const CKvAsset* asset = table.GetEntry(i)->reel->GetAsset();
        if (asset == nullptr || !HasSource(*asset)) continue;
        if (wanted != nullptr && asset->GetPath() != wanted->GetPath()) continue;
        const bool known = std::any_of(m_sources.begin(), m_sources.end(),
                                       [&](const SSource& source) { return source.path == asset->GetPath(); });
        if (!known) m_sources.push_back(SSource{asset->GetPath(), {}});
    }
}

CKvReelRebuildJob::~CKvReelRebuildJob() = default;

const char* CKvReelRebuildJob::GetTitle() const {
    return "$$$/ReelBrowser/ReplaceDialog/Titles/Rebuilding=Rebuilding Reels from Source Data";
}

const char* CKvReelRebuildJob::GetUndoName() const {
    return "$$$/ReelBrowser/ReplaceDialog/UndoEntries/Rebuild=Rebuild reel(s) from source data";
}

bool CKvReelRebuildJob::Scan(IKvProgress* progress, const std::atomic<bool>& stop) {
    const auto count = static_cast<std::uint32_t>(m_sources.size());
    for (std::uint32_t k = 0; k < count; ++k) {
        if (stop.load() || (progress != nullptr && progress->IsAborted())) return false;
        if (progress != nullptr) ReelJobs::ShowScanning(*progress, k + 1, count, double(k) / double(count));
        m_sources[k].asset = ReelJobs::ScanSource(m_sources[k].path);
    }
    if (progress != nullptr) progress->SetProgress(1.0);
    return true;
}

SKvReelJobOutcome CKvReelRebuildJob::Apply(const SKvReelJobContext& context) {
    SKvReelJobOutcome outcome;
    CKvReelTable& table = context.table;
    for (std::size_t i = 0; i < table.GetCount(); ++i) {
        CKvTimelineReel& reel = *table.GetEntry(i)->reel;
        const CKvAsset* old = reel.GetAsset();
        if (old == nullptr || !HasSource(*old)) continue;
        const auto found = std::find_if(m_sources.begin(), m_sources.end(),
                                        [&](const SSource& source) { return source.path == old->GetPath(); });
        if (found == m_sources.end() || !found->asset) continue;
        // Each reel a copy of its own: the settings taken over differ from reel to reel.
        auto fresh = MakeRef<CKvAsset>(*found->asset);
        fresh->CopySettings(*old, table.GetTimeCodeScanMode(), table.GetSecondaryTimeCodeScanMode());
        if (ReelJobs::RateDiffers(*fresh, context.frameRate)) outcome.rateMismatch = true;
        reel.SetAsset(std::move(fresh));
        ++outcome.replaced;
    }
    for (const SSource& source : m_sources) {
        if (source.asset) outcome.staleSources.push_back(source.path);
    }
    return outcome;
}
