#include "timeline/clips/Track.h"

#include <algorithm>

#include "grading/PanScan.h"
#include "timeline/clips/PanScanClip.h"
#include "timeline/clips/ShotClip.h"
#include "timeline/clips/TrackTimeline.h"

// A group's marker tracks are made collapsed; what a file says of them is kept as it is.
CKvTrack::CKvTrack(EKvClipKind kind)
    : m_kind(kind), m_collapsed(kind == EKvClipKind::GroupBegin || kind == EKvClipKind::GroupEnd) {}

CKvTrack::CKvTrack(const CKvTrack& source, IKvTrackTimeline* timeline, bool shareData)
    : m_timeline(timeline ? timeline : source.m_timeline),
      m_kind(source.m_kind),
      m_defaultOperator(source.m_defaultOperator),
      m_defaultEnvelope(source.m_defaultEnvelope),
      m_firstFrame(source.m_firstFrame),
      m_endFrame(source.m_endFrame),
      m_locked(source.m_locked),
      m_collapsed(source.m_collapsed),
      m_visible(source.m_visible),
      m_audible(source.m_audible),
      m_stereoEye(source.m_stereoEye),
      m_hasStereoData(source.m_hasStereoData) {
    m_clips.reserve(source.m_clips.size());
    for (const auto& clip : source.m_clips) {
        m_clips.push_back(clip->Clone(shareData));
        m_clips.back()->SetTrack(this);
    }
}

CKvTrack::~CKvTrack() = default;

void CKvTrack::SetTimeline(IKvTrackTimeline* timeline) {
    // The shots' reel uses move from the old timeline's reel table to the new one's.
    if (m_kind == EKvClipKind::Shot)
        for (const auto& clip : m_clips)
            static_cast<CKvShotClip&>(*clip).UnregisterReelUse(this, CKvShotClip::EEyes::Both);
    m_timeline = timeline;
    if (m_kind == EKvClipKind::Shot)
        for (const auto& clip : m_clips)
            static_cast<CKvShotClip&>(*clip).RegisterReelUse(this, CKvShotClip::EEyes::Both);
}

void CKvTrack::ShiftAssetOffsets(std::int32_t offset, std::int32_t rightOffset) {
    if (m_kind != EKvClipKind::Shot) return;
    for (const auto& clip : m_clips) static_cast<CKvShotClip&>(*clip).AddAssetOffsets(offset, rightOffset);
}

CKvShotClip* CKvTrack::Next() {
    if (m_kind != EKvClipKind::Shot || m_iterationIndex >= GetClipCount()) return nullptr;
    return static_cast<CKvShotClip*>(m_clips[static_cast<std::size_t>(m_iterationIndex++)].get());
}

std::int32_t CKvTrack::IndexOf(const CKvClip* clip) const {
    if (!clip) return -1;
    for (std::size_t i = 0; i < m_clips.size(); ++i)
        if (m_clips[i].get() == clip) return static_cast<std::int32_t>(i);
    return -1;
}

std::int32_t CKvTrack::FirstIndexAtOrAfter(std::int32_t frame) const {
    // The clips are sorted by position: a bisection finds the place in any track length.
    const auto found = std::partition_point(m_clips.begin(), m_clips.end(),
                                            [frame](const auto& clip) { return clip->GetPosition() < frame; });
    return static_cast<std::int32_t>(found - m_clips.begin());
}

void CKvTrack::NotifyChanged() const {
    if (m_timeline) m_timeline->RefreshPlayheads();
}

void CKvTrack::SetVisible(bool visible) {
    if (visible == m_visible) return;
    m_visible = visible;
    NotifyChanged();
}

void CKvTrack::SetAudible(bool audible) {
    if (audible == m_audible) return;
    m_audible = audible;
    if (m_kind == EKvClipKind::Shot || m_kind == EKvClipKind::Sound) UpdateExtent();
}

void CKvTrack::UpdateExtent() {
    if (m_clips.empty()) return;
    m_hasStereoData = false;
    for (const auto& clip : m_clips) m_hasStereoData = clip->HasStereoData() || m_hasStereoData;
    UpdateExtentAfter(0);
}

void CKvTrack::UpdateExtentAfter(std::size_t firstChanged) {
    m_firstFrame = m_clips.front()->GetPosition();
    m_endFrame = m_clips.back()->GetEnd();
    for (std::size_t i = firstChanged; i < m_clips.size(); ++i)
        m_clips[i]->SetEditNumber(static_cast<std::int32_t>(i + 1));
    if (m_timeline) m_timeline->UpdateRanges();
}

CKvClip* CKvTrack::InsertClip(std::int32_t frame, std::unique_ptr<CKvClip> clip, const CKvClip* before) {
    std::int32_t index = IndexOf(before);
    if (index < 0) index = FirstIndexAtOrAfter(frame);
    CKvClip* inserted = clip.get();
    inserted->SetTrack(this);
    m_clips.insert(m_clips.begin() + index, std::move(clip));
    inserted->SetPosition(frame);
    ResolveOverlaps(index);
    // Only the new clip can bring stereo data, and only the clips from its index on change their numbers, so
    // that appending a clip costs the same on a track of any length.
    if (m_clips.size() == 1) {
        UpdateExtent();
    } else {
        m_hasStereoData = inserted->HasStereoData() || m_hasStereoData;
        UpdateExtentAfter(static_cast<std::size_t>(index));
    }
    return inserted;
}

std::unique_ptr<CKvClip> CKvTrack::RemoveClip(const CKvClip* clip) {
    const std::int32_t index = IndexOf(clip);
    if (index < 0) return nullptr;
    std::unique_ptr<CKvClip> removed = std::move(m_clips[static_cast<std::size_t>(index)]);
    m_clips.erase(m_clips.begin() + index);
    UpdateExtent();
    return removed;
}

void CKvTrack::Resort(const CKvClip* clip) {
    ResolveOverlaps(std::max(IndexOf(clip), 0));
    UpdateExtent();
}

void CKvTrack::ResolveOverlaps(std::int32_t start) {
    const std::int32_t count = GetClipCount();
    // Each restart begins at a pinned clip that overlapped a neighbour. Two pinned clips that overlap each other
    // can never be resolved, so the passes stop once every clip could have been a start: the overlap between the
    // two pinned clips then stays as the user made it.
    for (std::int32_t round = 0; round <= count; ++round) {
        std::int32_t pinnedMet = -1;
        for (std::int32_t i = start; i + 1 < count; ++i) {
            CKvClip& earlier = *m_clips[static_cast<std::size_t>(i)];
            CKvClip& later = *m_clips[static_cast<std::size_t>(i + 1)];
            // Clips past the first gap were apart before and nothing moved them: the push ends here.
            if (later.GetPosition() >= earlier.GetEnd()) break;
            if (later.IsPinned())
                pinnedMet = i + 1;
            else
                later.SetPosition(earlier.GetEnd());
        }
        for (std::int32_t i = start; i > 0; --i) {
            CKvClip& earlier = *m_clips[static_cast<std::size_t>(i - 1)];
            CKvClip& later = *m_clips[static_cast<std::size_t>(i)];
            if (earlier.GetEnd() <= later.GetPosition()) break;
            if (earlier.IsPinned())
                pinnedMet = i - 1;
            else
                earlier.SetPosition(later.GetPosition() - earlier.GetDuration());
        }
        if (pinnedMet < 0) break;
        start = pinnedMet;
    }
}

std::int32_t CKvTrack::GetRoomBefore(const CKvClip* clip) const {
    const std::int32_t index = IndexOf(clip);
    if (index < 0) return 0;
    std::int64_t room = 0;
    for (std::int32_t i = index; i > 0; --i) {
        const CKvClip& earlier = *m_clips[static_cast<std::size_t>(i - 1)];
        room += std::max(0, m_clips[static_cast<std::size_t>(i)]->GetPosition() - earlier.GetEnd());
        if (earlier.IsPinned()) return static_cast<std::int32_t>(std::min<std::int64_t>(room, kKvUnlimitedFrames));
    }
    return kKvUnlimitedFrames;
}

std::int32_t CKvTrack::GetRoomAfter(const CKvClip* clip) const {
    const std::int32_t index = IndexOf(clip);
    if (index < 0) return 0;
    std::int64_t room = 0;
    for (std::int32_t i = index; i + 1 < GetClipCount(); ++i) {
        const CKvClip& later = *m_clips[static_cast<std::size_t>(i + 1)];
        room += std::max(0, later.GetPosition() - m_clips[static_cast<std::size_t>(i)]->GetEnd());
        if (later.IsPinned()) return static_cast<std::int32_t>(std::min<std::int64_t>(room, kKvUnlimitedFrames));
    }
    return kKvUnlimitedFrames;
}

void CKvTrack::MoveClip(std::int32_t frame, CKvClip* clip) {
    const std::int32_t oldIndex = IndexOf(clip);
    if (oldIndex < 0) return;
    if (m_clips.size() == 1) {
        clip->SetPosition(frame);
        UpdateExtent();
        return;
    }
    std::unique_ptr<CKvClip> taken = std::move(m_clips[static_cast<std::size_t>(oldIndex)]);
    m_clips.erase(m_clips.begin() + oldIndex);
    const std::int32_t target = FirstIndexAtOrAfter(frame);
    if (target == oldIndex) {
        m_clips.insert(m_clips.begin() + oldIndex, std::move(taken));
        clip->MoveTo(frame, false);
        return;
    }
    bool pinnedBetween = false;
    for (std::int32_t i = std::min(oldIndex, target); i < std::max(oldIndex, target); ++i)
        pinnedBetween = pinnedBetween || m_clips[static_cast<std::size_t>(i)]->IsPinned();
    if (pinnedBetween || target < oldIndex) {
        InsertClip(frame, std::move(taken), nullptr);
        return;
    }
    // A later place with nothing pinned in between: the clips passed close up behind the moved one, which ends
    // at `frame`.
    const std::int32_t duration = clip->GetDuration();
    m_clips.insert(m_clips.begin() + target, std::move(taken));
    clip->SetPosition(frame);
    for (std::int32_t i = oldIndex; i <= target; ++i) {
        CKvClip& moved = *m_clips[static_cast<std::size_t>(i)];
        moved.SetPosition(moved.GetPosition() - duration);
    }
    // A frame inside the last clip passed would leave the two overlapping, and the file they are saved to
    // would read back laid end to end: the moved clip starts where that clip now ends. It still ends before the
    // clip after it, which started at or after `frame`. The extent and the edit numbers follow the new order.
    if (target > 0) {
        const CKvClip& passed = *m_clips[static_cast<std::size_t>(target - 1)];
        if (clip->GetPosition() < passed.GetEnd()) clip->SetPosition(passed.GetEnd());
    }
    UpdateExtent();
}

CKvClip* CKvTrack::FindClipAfter(std::int32_t frame) const {
    const auto found = std::partition_point(m_clips.begin(), m_clips.end(),
                                            [frame](const auto& clip) { return clip->GetPosition() <= frame; });
    return found == m_clips.end() ? nullptr : found->get();
}

CKvClip* CKvTrack::FindClipBefore(std::int32_t frame) const {
    const std::int32_t index = FirstIndexAtOrAfter(frame);
    return index > 0 ? m_clips[static_cast<std::size_t>(index - 1)].get() : nullptr;
}

void CKvTrack::ShiftClips(std::int32_t offset) {
    for (const auto& clip : m_clips) clip->SetPosition(clip->GetPosition() + offset);
    if (m_kind == EKvClipKind::PanScan && !m_clips.empty()) {
        // The timeline-wide pan and scan ignores positions; its keyframes carry the timing instead.
        auto& clip = static_cast<CKvPanScanClip&>(*m_clips.front());
        CKvPanScan* panScan = clip.GetEditablePanScan();
        panScan->ShiftKeyframes(offset, true);
        if (IKvKeyframeListener* listener = panScan->GetListener()) listener->Refresh();
    }
}

void CKvTrack::RemoveRange(std::int32_t start, std::int32_t length) {
    for (std::int32_t index = 0; index < GetClipCount();) {
        CKvClip* clip = m_clips[static_cast<std::size_t>(index)].get();
        // A deleted clip's follower moves into its index; a split leaves the tail at the next index, which is
        // visited next and, now after the range, moves earlier. A clip that lost its head is visited again for
        // the same reason: it still starts where the range ended, and the gap would stay open.
        if (clip->RemoveRange(start, length) == CKvClip::ERangeResult::Kept) ++index;
    }
}

void CKvTrack::MakeClipsEditable() {
    for (const auto& clip : m_clips) (void)clip->GetEditableData();
}

void CKvTrack::ReloadClips() {
    for (const auto& clip : m_clips) clip->Reload();
}

CKvString CKvTrack::BuildDefaultTerm() const {
    CKvString term(m_defaultOperator != 0 ? "*over " : "*fade ");
    term += m_defaultEnvelope == 1 ? "0.0" : "1.0";
    return term;
}

void CKvTrack::ResetStereo(bool keepRight) {
    if (m_kind == EKvClipKind::Shot) {
        for (const auto& clip : m_clips) {
            auto& shot = static_cast<CKvShotClip&>(*clip);
            // An asset whose eyes are swapped holds the other eye's picture.
            bool right = keepRight;
            if (shot.GetReel()->GetAsset()->GetSwapEyes()) right = !right;
            if (shot.GetRightReel() && shot.GetRightReel()->GetAsset()->GetSwapEyes()) right = !right;
            if (right)
                shot.SetReel(nullptr, false);
            else if (shot.GetRightReel())
                shot.SetReel(nullptr, true);
        }
    }
    if (m_kind == EKvClipKind::PanScan && !m_clips.empty()) {
        auto& clip = static_cast<CKvPanScanClip&>(*m_clips.front());
        CKvPanScan* panScan = clip.GetEditablePanScan();
        if (keepRight) {
            panScan->ApplyRightEyeMirror();
        } else {
            CKvPanScan::Flags flags = panScan->GetFlags();
            flags.mirrorPanX = flags.mirrorPanY = flags.mirrorRotation = flags.mirrorScale = false;
            panScan->SetFlags(flags);
        }
    }
    m_stereoEye = 2;
    m_hasStereoData = false;
}

std::uint64_t CKvTrack::GetSizeInBytes() const {
    std::uint64_t size = sizeof(*this) + m_clips.capacity() * sizeof(void*);
    for (const auto& clip : m_clips) size += clip->GetSizeInBytes();
    return size;
}
