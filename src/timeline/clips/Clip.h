#pragma once

#include <cstdint>
#include <memory>

#include "core/String.h"
#include "timeline/clips/ClipKind.h"

class CKvTrack;

/// One clip of a track: where it starts on the timeline and for how many frames. Every kind derives from it.
/// Clips are owned by their track (or by whoever took them off it); positions and durations are in frames of the
/// timeline. Clips carry no lock: they are changed on the main thread only.
class CKvClip {
public:
    CKvClip(std::int32_t position, std::int32_t duration, double frameRate);
    virtual ~CKvClip() = default;
    CKvClip& operator=(const CKvClip&) = delete;

    [[nodiscard]] virtual EKvClipKind GetKind() const = 0;
    /// An equal clip on no track. With `shareData` the copy shares the reference-counted attribute data
    /// (gradings, masks, pan and scans, notes) until one side edits it; without, it gets copies.
    [[nodiscard]] virtual std::unique_ptr<CKvClip> Clone(bool shareData) const = 0;
    /// Frames by which the start can move earlier before the source runs out; unlimited for generated kinds.
    [[nodiscard]] virtual std::int32_t GetHeadRoom() const { return kKvUnlimitedFrames; }
    /// Frames by which the end can move later before the source runs out.
    [[nodiscard]] virtual std::int32_t GetTailRoom() const { return kKvUnlimitedFrames; }
    virtual void SetFrameRate(double frameRate) { m_frameRate = frameRate; }
    virtual void SetTrack(CKvTrack* track) { m_track = track; }
    /// True when the clip carries data that differs per eye.
    [[nodiscard]] virtual bool HasStereoData() const { return false; }
    /// Appends the clip's element, `indent` blanks deep.
    virtual void WriteXml(CKvString& out, std::uint32_t indent) const = 0;
    /// Memory held by the clip, an estimate for undo accounting.
    [[nodiscard]] virtual std::uint64_t GetSizeInBytes() const = 0;
    /// Makes the clip's shared attribute data private before an edit; returns it (null for kinds without).
    virtual void* GetEditableData() { return nullptr; }
    /// Resolves external files again.
    virtual void Reload() {}
    /// Refreshes cached source information.
    virtual void Refresh() {}
    /// Stores the position and returns it; a kind may refuse (the pan-and-scan clip spans the whole timeline).
    virtual std::int32_t SetPosition(std::int32_t position) { return m_position = position; }
    /// Called after the start moved by `frames` (positive: frames removed at the head); kinds move their source
    /// in point and keyframes.
    virtual void TrimHead(std::int32_t frames) { (void)frames; }
    /// Called after the duration changed; kinds derive their source out point from duration + `frames`.
    virtual void TrimTail(std::int32_t frames) { (void)frames; }

    [[nodiscard]] std::int32_t GetPosition() const { return m_position; }
    [[nodiscard]] std::int32_t GetDuration() const { return m_duration; }
    [[nodiscard]] std::int32_t GetEnd() const { return m_position + m_duration; }
    [[nodiscard]] double GetFrameRate() const { return m_frameRate; }
    [[nodiscard]] std::int32_t GetHeadHandle() const { return m_headHandle; }
    [[nodiscard]] std::int32_t GetTailHandle() const { return m_tailHandle; }
    [[nodiscard]] bool IsPinned() const { return m_pinned; }
    /// A pinned clip is never pushed aside by its neighbours and bounds their free room.
    void SetPinned(bool pinned) { m_pinned = pinned; }
    [[nodiscard]] std::int32_t GetEditNumber() const { return m_editNumber; }
    void SetEditNumber(std::int32_t editNumber) { m_editNumber = editNumber; }
    /// The owning track; null while the clip is on none. Borrowed.
    [[nodiscard]] CKvTrack* GetTrack() const { return m_track; }

    /// Tells the track (and through it the timeline's playheads) that what the clip shows changed.
    void NotifyTrack() const;
    /// Moves the start to `frame`, limited by the free room up to the nearest pinned clip. Unless `quiet`, the
    /// track then pushes overlapped neighbours aside and updates its extent.
    void MoveTo(std::int32_t frame, bool quiet = false);
    /// Sets the duration (at least 1) keeping the start; growing is limited by the room after the clip.
    void SetDuration(std::int32_t duration);
    /// Sets the duration (at least 1) keeping the end; growing is limited by the room before the clip.
    void SetDurationFromEnd(std::int32_t duration);

    /// `HeadCut`: the clip lost its head and still starts where the range ended.
    enum class ERangeResult { Kept, HeadCut, Deleted };
    /// Takes the timeline frames [start, start + length) out of the clip: moves it earlier, shortens it, splits
    /// it in two (the head part becomes a new clip before this one) or, when the range covers it, deletes it.
    /// After `Deleted` this clip no longer exists.
    [[nodiscard]] ERangeResult RemoveRange(std::int32_t start, std::int32_t length);
    /// Lengthens both ends by up to `frames` as far as the source allows, keeping the position; used when a copy
    /// of a timeline is exported with handles.
    void AddHandles(std::int32_t frames);

protected:
    CKvClip(const CKvClip& source);  // every field but the track, which is null in the copy

    std::int32_t m_position;
    std::int32_t m_duration;
    std::int32_t m_headHandle = 0;
    std::int32_t m_tailHandle = 0;
    double m_frameRate;
    bool m_pinned = false;
    std::int32_t m_editNumber = 0;  // 1-based index on the track, kept by the track's `UpdateExtent`
    CKvTrack* m_track = nullptr;    // borrowed
};
