#include "timeline/clips/Clip.h"

#include <algorithm>

#include "timeline/clips/Track.h"

namespace {

// Sums and limits in 64 bits: an unlimited room is the largest int32 and must not wrap.
std::int32_t ClampToInt32(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
}

}  // namespace

CKvClip::CKvClip(std::int32_t position, std::int32_t duration, double frameRate)
    : m_position(position), m_duration(duration), m_frameRate(frameRate) {}

CKvClip::CKvClip(const CKvClip& source)
    : m_position(source.m_position),
      m_duration(source.m_duration),
      m_headHandle(source.m_headHandle),
      m_tailHandle(source.m_tailHandle),
      m_frameRate(source.m_frameRate),
      m_pinned(source.m_pinned),
      m_editNumber(source.m_editNumber),
      m_track(nullptr) {}

void CKvClip::NotifyTrack() const {
    if (m_track) m_track->NotifyChanged();
}

void CKvClip::MoveTo(std::int32_t frame, bool quiet) {
    if (frame == m_position) return;
    if (m_track) {
        if (frame > m_position)
            frame = ClampToInt32(std::min<std::int64_t>(frame, std::int64_t{m_position} + m_track->GetRoomAfter(this)));
        else
            frame =
                ClampToInt32(std::max<std::int64_t>(frame, std::int64_t{m_position} - m_track->GetRoomBefore(this)));
    }
    SetPosition(frame);
    if (!quiet && m_track) {
        m_track->Resort(this);
        m_track->UpdateExtent();
    }
}

void CKvClip::SetDuration(std::int32_t duration) {
    duration = std::max(duration, 1);
    if (duration > m_duration && m_track) {
        const std::int32_t room = m_track->GetRoomAfter(this);
        if (room == 0) return;
        m_duration = ClampToInt32(std::min<std::int64_t>(duration, std::int64_t{m_duration} + room));
        TrimTail(0);
        m_track->Resort(this);
        return;
    }
    m_duration = duration;
    TrimTail(0);
    if (m_track) m_track->UpdateExtent();
}

void CKvClip::SetDurationFromEnd(std::int32_t duration) {
    duration = std::max(duration, 1);
    if (duration > m_duration && m_track) {
        const std::int32_t room = m_track->GetRoomBefore(this);
        if (room == 0) return;
        duration = ClampToInt32(std::min<std::int64_t>(duration, std::int64_t{m_duration} + room));
    }
    const std::int32_t removed = m_duration - duration;
    m_position += removed;
    m_duration = duration;
    TrimHead(removed);
    if (!m_track) return;
    // Growing into free room up to nothing pinned pushes the earlier neighbours aside, as growing at the end does.
    if (removed < 0)
        m_track->Resort(this);
    else
        m_track->UpdateExtent();
}

CKvClip::ERangeResult CKvClip::RemoveRange(std::int32_t start, std::int32_t length) {
    const std::int64_t end = GetEnd();
    const std::int64_t rangeEnd = std::int64_t{start} + length;
    if (start >= end) return ERangeResult::Kept;
    if (m_position >= rangeEnd) {
        MoveTo(ClampToInt32(std::int64_t{m_position} - length), false);
    } else if (m_position >= start && rangeEnd < end) {
        SetDurationFromEnd(ClampToInt32(end - rangeEnd));
        return ERangeResult::HeadCut;
    } else if (m_position >= start) {
        // The range covers the clip. Without a track nobody owns it, and it stays as it is.
        if (!m_track) return ERangeResult::Kept;
        std::unique_ptr<CKvClip> self = m_track->RemoveClip(this);
        return ERangeResult::Deleted;  // `self` destroys this clip on the way out; no member is touched after
    } else if (rangeEnd >= end) {
        SetDuration(start - m_position);
    } else {
        // The range lies inside: the head part becomes a clip of its own before this one, which keeps the tail.
        // Without a track the head part would have no owner, so nothing is cut.
        if (!m_track) return ERangeResult::Kept;
        std::unique_ptr<CKvClip> head = Clone(false);
        head->SetDuration(start - m_position);
        SetDurationFromEnd(ClampToInt32(end - rangeEnd));
        CKvTrack* track = m_track;
        const std::int32_t headPosition = head->GetPosition();
        track->InsertClip(headPosition, std::move(head), this);
    }
    return ERangeResult::Kept;
}

void CKvClip::AddHandles(std::int32_t frames) {
    m_headHandle = std::min(frames, GetHeadRoom());
    m_tailHandle = std::min(frames, GetTailRoom());
    TrimHead(-m_headHandle);
    m_duration += m_headHandle;
    TrimTail(m_tailHandle);
    m_duration += m_tailHandle;
}
