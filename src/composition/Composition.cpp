#include "composition/Composition.h"

#include <algorithm>
#include <cstdint>
#include <set>

#include "composition/CompositionPlayer.h"
#include "composition/CompositionSwap.h"
#include "composition/Playhead.h"
#include "composition/ScreenLayout.h"
#include "timeline/Timeline.h"

namespace {

CKvPlayhead* AsPlayhead(IKvTimelinePlayhead* playhead) {
    return dynamic_cast<CKvPlayhead*>(playhead);
}

/// Holds the player's position mutex for the rest of a block; holds nothing without a player.
class PositionLock {
public:
    explicit PositionLock(IKvCompositionPlayer* player) : m_lock(player ? &player->GetPositionMutex() : nullptr) {}

private:
    CKvMutexLock m_lock;
};

}  // namespace

CKvComposition::CKvComposition(IKvCompositionPlayer* player)
    : m_player(player), m_frameRate(player ? player->GetBaseFrameRate() : 24.0) {
    AddTypeId<CKvComposition>();
}

CKvComposition::CKvComposition(const CKvComposition& other, IKvCompositionPlayer* player, bool shareClipData)
    : m_player(player),
      m_inPoint(other.m_inPoint),
      m_outPoint(other.m_outPoint),
      m_rangeStart(other.m_rangeStart.load()),
      m_rangeEnd(other.m_rangeEnd.load()),
      m_frameRate(other.m_frameRate),
      m_views(other.m_views),
      m_currentView(other.m_currentView),
      m_playheadViewZoom(other.m_playheadViewZoom) {
    AddTypeId<CKvComposition>();
    // Each copied playhead takes the number its source has in `other`, so that layouts keep their meaning.
    m_playheads.assign(other.m_playheads.size(), nullptr);
    // A playhead that does not follow the player stays on its frame in the copy: without a player that frame is
    // its offset, as in a file, so an undo step, an autosave or a render job copied from the player keeps it
    // wherever the player stands when it is used.
    const std::int64_t fromFrame = other.m_player ? other.m_player->GetCurrentFrame() : 0;
    const std::int64_t toFrame = player ? player->GetCurrentFrame() : 0;
    for (const auto& source : other.m_timelines) {
        auto copy = CKvTimeline::CopyConstruct(*source, shareClipData, true, 0);
        // A timeline made like another starts a task of its own, but this copy is the same composition (the one
        // a save writes and an undo puts back): its task and version mode stay.
        copy->SetTask(source->GetTask());
        copy->SetVersionMode(source->GetVersionMode());
        for (std::int32_t i = 0; i < source->GetPlayheadCount() && i < copy->GetPlayheadCount(); ++i) {
            CKvPlayhead* copied = AsPlayhead(copy->GetPlayhead(i));
            if (!copied) continue;
            if (!copied->FollowsPlayer()) copied->LowerOffset(toFrame - fromFrame);
            copied->SetPlayer(player);
            const std::int32_t index = other.IndexOfPlayhead(AsPlayhead(source->GetPlayhead(i)));
            if (index >= 0) m_playheads[static_cast<std::size_t>(index)] = copied;
        }
        m_timelines.push_back(std::move(copy));
    }
    std::erase(m_playheads, nullptr);
    const std::int32_t current = other.IndexOfPlayhead(other.m_current);
    if (current >= 0 && current < GetPlayheadCount())
        SetCurrentPlayhead(m_playheads[static_cast<std::size_t>(current)]);
}

CKvComposition::~CKvComposition() = default;

std::uint64_t CKvComposition::GetMemoryUse() const {
    std::uint64_t bytes = 0;
    for (const auto& timeline : m_timelines) bytes += timeline->GetSizeInBytes();
    return bytes / static_cast<std::uint64_t>(std::max(GetRefCount(), 1));
}

CKvTimeline* CKvComposition::GetTimeline(std::int32_t index) const {
    return index >= 0 && index < GetTimelineCount() ? m_timelines[static_cast<std::size_t>(index)].get() : nullptr;
}

std::int32_t CKvComposition::IndexOfTimeline(const CKvTimeline* timeline) const {
    for (std::size_t i = 0; i < m_timelines.size(); ++i)
        if (m_timelines[i].get() == timeline) return static_cast<std::int32_t>(i);
    return -1;
}

void CKvComposition::RegisterTimeline(CKvTimeline& timeline) {
    if (m_currentView >= static_cast<std::uint32_t>(m_playheads.size()) + ViewFirstPlayhead)
        m_currentView = ViewFirstPlayhead;
    for (std::int32_t i = 0; i < timeline.GetPlayheadCount(); ++i) {
        CKvPlayhead* playhead = AsPlayhead(timeline.GetPlayhead(i));
        if (!playhead) continue;
        m_playheads.push_back(playhead);
        playhead->SetPlayer(m_player);
    }
    if (!m_current && !m_playheads.empty()) SetCurrentPlayhead(m_playheads.front());
    UpdatePlayheads();
}

std::int32_t CKvComposition::AddTimeline(std::unique_ptr<CKvTimeline> timeline) {
    if (!timeline) return -1;
    CKvTimeline& added = *timeline;
    m_timelines.push_back(std::move(timeline));
    RegisterTimeline(added);
    return GetTimelineCount() - 1;
}

void CKvComposition::InsertTimelineAt(std::unique_ptr<CKvTimeline> timeline, std::int32_t index) {
    if (!timeline) return;
    CKvTimeline& added = *timeline;
    const std::int32_t at = std::clamp(index, 0, GetTimelineCount());
    m_timelines.insert(m_timelines.begin() + at, std::move(timeline));
    RegisterTimeline(added);
}

void CKvComposition::InsertTimeline(std::unique_ptr<CKvTimeline> timeline, std::int32_t after) {
    InsertTimelineAt(std::move(timeline), after + 1);
}

CKvTimeline* CKvComposition::CreateTimeline(std::int32_t width, std::int32_t height, bool withAudio,
                                            std::int32_t takeMode, const CKvString& calibration) {
    if (!m_current || !m_current->GetTimeline()) return nullptr;
    auto copy = CKvTimeline::CopyConstruct(*m_current->GetTimeline(), false, withAudio, takeMode);
    if (!copy) return nullptr;
    if (width != 0 && height != 0 && m_player) m_player->SetOutputFit(width, height);
    if (!calibration.IsEmpty()) {
        auto entries = copy->GetCalibration();
        entries.push_back(calibration);
        copy->SetCalibration(std::move(entries));
    }
    CKvTimeline* created = copy.get();
    AddTimeline(std::move(copy));
    return created;
}

void CKvComposition::MoveTimeline(const CKvTimeline* timeline, std::int32_t index) {
    PositionLock lock(m_player);
    const std::int32_t from = IndexOfTimeline(timeline);
    if (from < 0) return;
    const std::int32_t to = std::clamp(index, 0, GetTimelineCount() - 1);
    auto moved = std::move(m_timelines[static_cast<std::size_t>(from)]);
    m_timelines.erase(m_timelines.begin() + from);
    m_timelines.insert(m_timelines.begin() + to, std::move(moved));
}

void CKvComposition::RemovePlayheadsOf(const CKvTimeline& timeline) {
    for (std::int32_t p = 0; p < timeline.GetPlayheadCount(); ++p) {
        CKvPlayhead* playhead = AsPlayhead(timeline.GetPlayhead(p));
        if (playhead == m_pending) m_pending = nullptr;  // a pending choice never outlives its timeline
        const std::int32_t index = IndexOfPlayhead(playhead);
        if (index < 0) continue;
        if (m_currentView >= static_cast<std::uint32_t>(index) + ViewFirstPlayhead) --m_currentView;
        m_playheads.erase(m_playheads.begin() + index);
        if (playhead == m_current) SetCurrentPlayhead(m_playheads.empty() ? nullptr : m_playheads.front());
    }
}

void CKvComposition::RemoveTimeline(const CKvTimeline* timeline) {
    // The edit comes before the position mutex: making another playhead current may open one.
    CKvCompositionEdit edit(m_player);
    {
        PositionLock lock(m_player);
        const std::int32_t index = IndexOfTimeline(timeline);
        if (index < 0) return;
        std::unique_ptr<CKvTimeline> removed = std::move(m_timelines[static_cast<std::size_t>(index)]);
        m_timelines.erase(m_timelines.begin() + index);
        RemovePlayheadsOf(*removed);
        removed.reset();
        UpdatePlayheads();
    }
}

void CKvComposition::Clear() {
    CKvCompositionEdit edit(m_player);
    PositionLock lock(m_player);
    m_pending = nullptr;
    SetCurrentPlayhead(nullptr);
    m_playheads.clear();
    m_timelines.clear();
    UpdatePlayheads();
}

CKvTimeline* CKvComposition::FindTimeline(const CKvString& name) const {
    for (const auto& timeline : m_timelines)
        if (timeline->GetTitle().EqualsNoCase(name.GetText())) return timeline.get();
    return nullptr;
}

void CKvComposition::SetTimelinePaths(const CKvString& path) {
    CKvCompositionEdit edit(m_player);
    for (const auto& timeline : m_timelines) timeline->SetCalibration({path});
}

void CKvComposition::PropagateFrameRate(double rate) {
    for (const auto& timeline : m_timelines)
        for (std::int32_t t = 0; t < timeline->GetTrackCount(); ++t) {
            CKvTrack* track = timeline->GetTrack(t);
            for (std::int32_t c = 0; c < track->GetClipCount(); ++c) track->GetClip(c)->SetFrameRate(rate);
        }
}

CKvPlayhead* CKvComposition::GetPlayhead(std::int32_t index) const {
    return index >= 0 && index < GetPlayheadCount() ? m_playheads[static_cast<std::size_t>(index)] : nullptr;
}

std::int32_t CKvComposition::IndexOfPlayhead(const CKvPlayhead* playhead) const {
    if (!playhead) return -1;
    const auto found = std::find(m_playheads.begin(), m_playheads.end(), playhead);
    return found == m_playheads.end() ? -1 : static_cast<std::int32_t>(found - m_playheads.begin());
}

std::vector<std::int32_t> CKvComposition::IndicesOfPlayheads(const CKvTimeline& timeline) const {
    std::vector<std::int32_t> indices;
    for (std::size_t i = 0; i < m_playheads.size(); ++i)
        if (m_playheads[i]->GetTimeline() == &timeline) indices.push_back(static_cast<std::int32_t>(i));
    return indices;
}

void CKvComposition::AddPlayhead(CKvPlayhead* playhead) {
    if (!playhead) return;
    {
        CKvCompositionEdit edit(m_player);
        PositionLock lock(m_player);
        if (IndexOfPlayhead(playhead) < 0) {
            m_playheads.push_back(playhead);
            playhead->SetPlayer(m_player);
        }
    }
    NotifyPlayheadsChanged();
}

void CKvComposition::DeletePlayhead(CKvPlayhead* playhead) {
    {
        CKvCompositionEdit edit(m_player);
        PositionLock lock(m_player);
        if (m_playheads.size() < 2) return;
        const std::int32_t index = IndexOfPlayhead(playhead);
        if (index < 0) return;
        if (m_currentView >= static_cast<std::uint32_t>(index) + ViewFirstPlayhead) --m_currentView;
        m_playheads.erase(m_playheads.begin() + index);
        if (playhead == m_pending) m_pending = nullptr;
    }
    NotifyPlayheadsChanged();
}

void CKvComposition::SetCurrentPlayhead(CKvPlayhead* playhead) {
    if (playhead == m_current) return;
    m_current = playhead;
    const bool soundFollows = m_player && !m_player->HasLtcGenerator();
    if (!playhead) {
        if (soundFollows) m_player->AttachSound(nullptr);
        return;
    }
    CKvTimeline* timeline = playhead->GetTimeline();
    if (soundFollows) m_player->AttachSound(timeline && timeline->HasAudibleAudio() ? timeline : nullptr);
    // The player's position takes the offset, so that every playhead keeps showing its frame. Without a player
    // there is no position to take it, and the offsets stay as they are.
    const std::int32_t offset = playhead->GetOffset();
    if (offset != 0 && m_player) {
        // The playhead's frame, player frame + offset, is a frame: it stays in the 32-bit range. The other
        // offsets are lowered in 64 bits.
        m_player->SetPosition(static_cast<std::int32_t>(
            std::clamp<std::int64_t>(std::int64_t{m_player->GetCurrentFrame()} + offset, INT32_MIN, INT32_MAX)));
        for (CKvPlayhead* each : m_playheads) {
            each->LowerOffset(offset);
            each->Invalidate();
        }
        if (IndexOfPlayhead(playhead) < 0) {
            playhead->LowerOffset(offset);
            playhead->Invalidate();
        }
    }
    Refresh();
    if (m_player) {
        m_player->NotifyCurrentPlayheadChanged(playhead);
        const std::int32_t index = IndexOfPlayhead(playhead);
        m_player->GetActiveLayout().SetMasterPlayhead(index);
        CKvScreenLayout& sideBySide = m_player->GetSideBySideLayout();
        sideBySide.SetPlayheadCount(index + 2, false);
        sideBySide.SetCellPlayhead(0, index);
        sideBySide.SetCellPlayhead(1, index);
    }
    if (!playhead->FollowsPlayer()) {
        CKvCompositionEdit edit(m_player);
        playhead->SetFollowsPlayer(true);
    }
    if (m_player) m_player->NotifyPositionChanged(false);
}

void CKvComposition::SelectPlayheadForCell(CKvPlayhead* playhead, bool releasePrevious) {
    if (!playhead) return;
    if (m_player && m_player->GetActiveLayout().FindCell(IndexOfPlayhead(playhead)) < 0) {
        m_pending = playhead;
        m_pendingReleasesPrevious = releasePrevious;
        return;
    }
    if (playhead == m_current) return;
    CKvPlayhead* previous = m_current;
    KeepPointsWithCurrentTimeline();
    SetCurrentPlayhead(playhead);
    if (releasePrevious && previous) previous->SetFollowsPlayer(false);
    if (CKvTimeline* timeline = playhead->GetTimeline())
        SetInOutPoints(timeline->GetInPoint(), timeline->GetOutPoint());
}

void CKvComposition::KeepPointsWithCurrentTimeline() {
    // The points are the current timeline's: it keeps them while another one's are shown, so that coming back
    // to it gives them back instead of the marks it was opened with.
    if (CKvTimeline* timeline = m_current != nullptr ? m_current->GetTimeline() : nullptr) {
        timeline->SetInPoint(m_inPoint);
        timeline->SetOutPoint(m_outPoint);
    }
}

bool CKvComposition::ApplyPendingPlayhead() {
    if (!m_pending || !m_pending->IsValid()) return false;
    CKvPlayhead* pending = std::exchange(m_pending, nullptr);
    if (pending != m_current) {
        CKvPlayhead* previous = m_current;
        KeepPointsWithCurrentTimeline();
        SetCurrentPlayhead(pending);
        if (CKvTimeline* timeline = pending->GetTimeline())
            SetInOutPoints(timeline->GetInPoint(), timeline->GetOutPoint());
        if (m_pendingReleasesPrevious && previous) previous->SetFollowsPlayer(false);
    }
    return true;
}

void CKvComposition::ShiftPlayheads(std::int32_t delta) {
    if (!m_player) return;
    PositionLock lock(m_player);
    // The player moves first, and the rest by what it moved: a seek refused while an editor holds the frame
    // must leave the other playheads where they are too.
    const std::int32_t before = m_player->GetCurrentFrame();
    m_player->Seek(
        static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t{before} + delta, INT32_MIN, INT32_MAX)));
    const std::int64_t moved = std::int64_t{m_player->GetCurrentFrame()} - before;
    if (moved == 0) return;
    // Playheads that follow the player take the opposite of its move; those that do not are kept at their frame
    // by the seek itself, so they are left alone here.
    for (CKvPlayhead* playhead : m_playheads) {
        if (playhead == m_current || !playhead->FollowsPlayer()) continue;
        playhead->LowerOffset(moved);
        playhead->Invalidate();
    }
}

void CKvComposition::InvalidatePlayheads() {
    for (CKvPlayhead* playhead : m_playheads) playhead->Invalidate();
}

void CKvComposition::NotifyPlayheadsChanged() {
    if (!m_player) return;
    if (!m_player->IsSideBySideOn())
        m_player->GetCurrentLayout().SetPlayheadCount(GetPlayheadCount(), m_player->IsStillRequested());
    m_player->NotifyPlayheadsChanged();
}

void CKvComposition::UpdatePlayheads() {
    NotifyPlayheadsChanged();
    Refresh();
}

void CKvComposition::SetInPoint(std::int32_t frame) {
    if (frame == kNone) {
        m_inPoint = kNone;
        if (GetEffectiveOutPoint() < m_rangeStart + 1) SetOutPoint(m_rangeStart + 1);
        return;
    }
    m_inPoint = std::min(frame, GetEffectiveOutPoint() - 1);
}

void CKvComposition::SetOutPoint(std::int32_t frame) {
    if (frame == kNone) {
        m_outPoint = kNone;
        if (GetEffectiveInPoint() > m_rangeEnd - 1) SetInPoint(m_rangeEnd - 1);
        return;
    }
    m_outPoint = std::max(frame, GetEffectiveInPoint() + 1);
}

void CKvComposition::SetInOutPoints(std::int32_t in, std::int32_t out) {
    if (out == kNone) {
        m_outPoint = kNone;
        m_inPoint = in == kNone ? kNone : std::min(in, m_rangeEnd - 1);
        return;
    }
    m_inPoint = in;
    m_outPoint = std::max(out, GetEffectiveInPoint() + 1);
}

void CKvComposition::Refresh() {
    std::set<const CKvTimeline*> shown;
    if (m_player) {
        const CKvScreenLayout& layout = m_player->GetActiveLayout();
        const std::int32_t cells = std::min(layout.GetShownCellCount(), CKvScreenLayout::kCellCount);
        for (std::int32_t cell = 0; cell < cells; ++cell)
            if (const CKvPlayhead* playhead = GetPlayhead(layout.GetCellPlayhead(cell)))
                if (playhead->GetTimeline()) shown.insert(playhead->GetTimeline());
    }
    bool any = false;
    std::int32_t start = 0;
    std::int32_t end = 0;
    for (const auto& timeline : m_timelines) {
        if (!shown.empty() && !shown.contains(timeline.get())) continue;
        start = any ? std::min(start, timeline->GetFullStart()) : timeline->GetFullStart();
        end = any ? std::max(end, timeline->GetFullEnd()) : timeline->GetFullEnd();
        any = true;
    }
    if (!any) {
        m_rangeStart = 0;
        m_rangeEnd = 1;
        return;
    }
    m_rangeStart = start;
    m_rangeEnd = end > start ? end : start + 1;
}

void CKvComposition::SeekTo(std::int32_t frame) {
    if (!m_player) return;
    if (m_player->GetComposition() == this) {
        m_player->Seek(frame);
        return;
    }
    // In 64 bits, as the player's own move: a file's master time may lie at the other end of the frames from
    // where the player stands.
    const std::int64_t delta = std::int64_t{frame} - m_player->GetCurrentFrame();
    m_player->SetPosition(frame);
    for (CKvPlayhead* playhead : m_playheads) {
        if (!playhead->FollowsPlayer()) playhead->LowerOffset(delta);
        playhead->Invalidate();
    }
}

bool CKvComposition::HasContent() const {
    return m_timelines.size() > 1 || (m_timelines.size() == 1 && m_timelines.front()->GetTrackCount() > 0);
}

void CKvComposition::AdoptTimelines(CKvComposition& source, const CKvString& step) {
    CKvCompositionEdit edit(m_player, source.m_timelines.empty() ? CKvString() : step);
    PositionLock lock(m_player);
    // The source has no player: a playhead of its that does not follow one stands at its offset from frame 0.
    // Bound to this composition's player it keeps that frame, as one read from a file does.
    const std::int64_t position = m_player ? m_player->GetCurrentFrame() : 0;
    for (auto& timeline : source.m_timelines) {
        timeline->SetInPoint(source.m_inPoint);
        timeline->SetOutPoint(source.m_outPoint);
        if (!source.m_player && position != 0)
            for (std::int32_t p = 0; p < timeline->GetPlayheadCount(); ++p)
                if (CKvPlayhead* playhead = AsPlayhead(timeline->GetPlayhead(p));
                    playhead && !playhead->FollowsPlayer())
                    playhead->LowerOffset(position);
        CKvTimeline& adopted = *timeline;
        m_timelines.push_back(std::move(timeline));
        RegisterTimeline(adopted);
    }
    source.m_timelines.clear();
    source.m_playheads.clear();
    source.m_current = nullptr;
    source.m_pending = nullptr;
}

void KvSetComposition(IKvCompositionPlayer& player, const CKvComposition& snapshot) {
    player.BeginReplacement();
    {
        // Made before the position mutex is taken: making its current playhead current may open an edit.
        auto copy = CKvRef<CKvComposition>::Adopt(new CKvComposition(snapshot, &player));
        CKvComposition& installed = *copy;
        CKvMutexLock lock(&player.GetPositionMutex());
        player.InstallComposition(std::move(copy));
        // The clips count at the player's base rate, as in an opened file: a rate set since the snapshot was
        // taken is not part of what the snapshot brings back.
        installed.PropagateFrameRate(player.GetBaseFrameRate());
        installed.NotifyPlayheadsChanged();
    }
    player.EndReplacement();
}
