#include "panels/browsers/reels/ReelBrowser.h"

#include <algorithm>

#include "core/Dictionary.h"
#include "core/PathOps.h"
#include "core/TimeCode.h"
#include "panels/browsers/desktop/MediaDragPayload.h"
#include "panels/browsers/reels/ReelMatch.h"
#include "playback/PlaybackEngine.h"
#include "timeline/Timeline.h"
#include "timeline/clips/ShotClip.h"
#include "timeline/clips/Track.h"
#include "ui/core/DragPayload.h"
#include "ui/core/EventQueue.h"
#include "ui/widgets/EditBox.h"

// The browser's changes to the reels and their table: time bases and offsets, each one undo step of the player,
// and the drop of a sequence on a column, which starts a job.

namespace {

ETimeBase AsTimeBase(std::int32_t base) {
    return static_cast<ETimeBase>(base);
}

}  // namespace

void CKvReelBrowser::SetReelOffset(std::int32_t column, std::int32_t offset) {
    if (m_table == nullptr || m_engine == nullptr) return;
    const CKvReelTable::SEntry* entry = m_table->GetEntry(std::size_t(column));
    if (entry == nullptr || entry->reel->GetAsset() == nullptr || entry->reel->GetAsset()->GetOffset() == offset)
        return;
    {
        CKvPlaybackEditLock edit(*m_engine, Tr("$$$/ReelBrowser/UndoEntries/EditReel=Edit reel time base offset"));
        entry->reel->MakeAssetUnique()->SetOffset(offset);
        if (m_timeline != nullptr) m_timeline->RefreshPlayheads();
    }
    m_rowControlsPlaced = false;
    Invalidate();
}

void CKvReelBrowser::SetReelTimeBase(std::int32_t column, std::int32_t base) {
    if (m_table == nullptr || m_engine == nullptr) return;
    const CKvReelTable::SEntry* entry = m_table->GetEntry(std::size_t(column));
    if (entry == nullptr || entry->reel->GetAsset() == nullptr) return;
    const CKvAsset& asset = *entry->reel->GetAsset();
    if (base == 3) {
        if (asset.FollowsTable()) return;
    } else {
        // Frame numbers for a reel without them are taken as its time code.
        if (base == 1 && !asset.HasSequenceNumbers()) base = 2;
        if (base == std::int32_t(asset.GetTimeBase()) && !asset.FollowsTable()) return;
    }
    {
        CKvPlaybackEditLock edit(*m_engine, Tr("$$$/ReelBrowser/UndoEntries/SetReel=Set reel time base"));
        CKvAsset& own = *entry->reel->MakeAssetUnique();
        if (base == 3) {
            own.SetFollowsTable(true);
            own.SetTimeCodeScanMode(m_table->GetTimeCodeScanMode(), m_table->GetSecondaryTimeCodeScanMode());
        } else {
            own.SetFollowsTable(false);
            own.SetTimeCodeScanMode(AsTimeBase(base), AsTimeBase(base));
        }
        if (m_timeline != nullptr) m_timeline->RefreshPlayheads();
    }
    m_rowControlsPlaced = false;
    Layout();
}

void CKvReelBrowser::SetDefaultTimeBase(std::int32_t base) {
    if (m_table == nullptr || m_engine == nullptr) return;
    {
        CKvPlaybackEditLock edit(*m_engine, Tr("$$$/ReelBrowser/UndoEntries/SetReel=Set reel time base"));
        m_table->SetTimeCodeScanMode(AsTimeBase(base));
        if (m_timeline != nullptr) m_timeline->RefreshPlayheads();
    }
    m_engine->SetDirty();
    m_rowControlsPlaced = false;
    Layout();
}

void CKvReelBrowser::SetFallbackTimeBase(std::int32_t base) {
    if (m_table == nullptr || m_engine == nullptr) return;
    {
        CKvPlaybackEditLock edit(*m_engine, Tr("$$$/ReelBrowser/UndoEntries/SetReel=Set reel time base"));
        m_table->SetSecondaryTimeCodeScanMode(AsTimeBase(base));
        if (m_timeline != nullptr) m_timeline->RefreshPlayheads();
    }
    Layout();
}

std::int32_t CKvReelBrowser::QueryDrop(CKvDragPayload* payload, const CKvPoint& point, const CKvPoint& dragOffset,
                                       std::uint32_t modifiers) {
    (void)modifiers;
    CKvPoint position{point.x + dragOffset.x, point.y + dragOffset.y};
    MapPointToLocal(position);
    CKvString reason;
    const bool media = payload != nullptr && payload->IsKindOf<CKvMediaDragPayload>() &&
                       CheckMediaPath(static_cast<const CKvMediaDragPayload*>(payload)->path, reason) &&
                       ReelMatch::IsPictureMedia(static_cast<const CKvMediaDragPayload*>(payload)->path);
    const std::int32_t column = media && m_job == nullptr ? ColumnAt(position) : -1;
    if (column != m_dropColumn) {
        m_dropColumn = column;
        Invalidate();
    }
    return column >= 0 ? EDropKind::Accept : EDropKind::None;
}

bool CKvReelBrowser::Drop(CKvDragPayload* payload, const CKvPoint& point, const CKvPoint& dragOffset,
                          std::uint32_t modifiers) {
    const bool accepted = QueryDrop(payload, point, dragOffset, modifiers) == EDropKind::Accept;
    const std::int32_t column = m_dropColumn;
    m_dropColumn = -1;
    Invalidate();
    return accepted && StartReplace(column, static_cast<const CKvMediaDragPayload*>(payload)->path);
}

void CKvReelBrowser::OnOffsetConfirmed() {
    if (m_currentColumn < 0 || m_table == nullptr) return;
    const CKvReelTable::SEntry* entry = m_table->GetEntry(std::size_t(m_currentColumn));
    if (entry == nullptr || entry->reel->GetAsset() == nullptr) return;
    const std::int32_t current = entry->reel->GetAsset()->GetOffset();
    CKvString typed = m_offset->GetText();
    typed.Trim(" \t");
    if (typed.StartsWith("+")) typed = typed.Mid(1);
    std::int32_t offset = current;
    if (!typed.ToInt(offset)) {
        // A time code at the player's rate; anything else keeps the offset.
        const double rate = m_engine != nullptr ? m_engine->GetBaseFrameRate() : 24.0;
        const CKvTimeCode code = CKvTimeCode::FromText(typed, rate, false);
        const std::int64_t frames = code.IsValid() ? code.ToFrames() : current;
        offset = frames >= INT32_MIN && frames <= INT32_MAX ? std::int32_t(frames) : current;
    }
    SetReelOffset(m_currentColumn, offset);
    m_offset->SetText(OffsetText(entry->reel->GetAsset()->GetOffset()), false);
}
