#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/String.h"
#include "timeline/clips/Clip.h"

class CKvShotClip;
class IKvTrackTimeline;

/// One track of a timeline: clips of one kind, sorted by position and never overlapping, with the user's track
/// flags and the frame range the clips cover. The track owns its clips. Group-begin and group-end tracks hold no
/// clips; they bracket a group in the timeline's track list.
class CKvTrack {
public:
    explicit CKvTrack(EKvClipKind kind);
    /// Clones every clip (`Clone` with `shareData`) onto the copy; the copy belongs to `timeline`, or to the
    /// source's timeline when null.
    CKvTrack(const CKvTrack& source, IKvTrackTimeline* timeline, bool shareData);
    ~CKvTrack();
    CKvTrack(const CKvTrack&) = delete;
    CKvTrack& operator=(const CKvTrack&) = delete;

    [[nodiscard]] EKvClipKind GetKind() const { return m_kind; }
    /// Borrowed; null while the track belongs to no timeline.
    [[nodiscard]] IKvTrackTimeline* GetTimeline() const { return m_timeline; }
    void SetTimeline(IKvTrackTimeline* timeline);
    /// Drops the binding without taking the shots' reel uses out of the timeline's table: for a timeline that is
    /// destroyed together with its table, where taking out each use one by one would cost the square of the clips.
    void ForgetTimeline() { m_timeline = nullptr; }

    [[nodiscard]] std::int32_t GetClipCount() const { return static_cast<std::int32_t>(m_clips.size()); }
    [[nodiscard]] CKvClip* GetClip(std::int32_t index) const {
        return index >= 0 && index < GetClipCount() ? m_clips[static_cast<std::size_t>(index)].get() : nullptr;
    }
    /// The clip's index, -1 when it is not on this track.
    [[nodiscard]] std::int32_t IndexOf(const CKvClip* clip) const;

    /// Inserts the clip before `before` when that is on the track, else before the first clip starting at or
    /// after `frame`; moves it to `frame` and pushes overlapped neighbours aside. Returns the clip.
    CKvClip* InsertClip(std::int32_t frame, std::unique_ptr<CKvClip> clip, const CKvClip* before = nullptr);
    /// Takes the clip off the track, keeping the others' order; null when it is not here. The clip keeps its
    /// track pointer until the caller inserts it elsewhere.
    std::unique_ptr<CKvClip> RemoveClip(const CKvClip* clip);
    /// Resolves overlaps after `clip` moved or grew: later neighbours are pushed later, earlier ones earlier;
    /// pinned clips stay and push back.
    void Resort(const CKvClip* clip);
    /// Free frames before the clip up to the nearest pinned clip; unlimited when none precedes it.
    [[nodiscard]] std::int32_t GetRoomBefore(const CKvClip* clip) const;
    /// Free frames after the clip up to the nearest pinned clip; unlimited when none follows it.
    [[nodiscard]] std::int32_t GetRoomAfter(const CKvClip* clip) const;
    /// Moves a clip of this track to `frame`, past other clips when needed.
    void MoveClip(std::int32_t frame, CKvClip* clip);
    /// The first clip starting after `frame`, or null.
    [[nodiscard]] CKvClip* FindClipAfter(std::int32_t frame) const;
    /// The last clip starting before `frame`, or null.
    [[nodiscard]] CKvClip* FindClipBefore(std::int32_t frame) const;
    /// Moves every clip by `offset` frames (and the timeline-wide pan and scan's keyframes with them).
    void ShiftClips(std::int32_t offset);
    /// Takes the frames [start, start + length) out of every clip; later clips close the gap.
    void RemoveRange(std::int32_t start, std::int32_t length);
    void MakeClipsEditable();
    void ReloadClips();

    /// Re-reads the first and end frames and the stereo state from the clips and renumbers their edit numbers.
    void UpdateExtent();
    /// Tells the timeline's playheads that what the track shows changed.
    void NotifyChanged() const;

    /// The term of an operator track outside its clips: "*fade 1.0", "*fade 0.0", "*over 1.0" or "*over 0.0".
    [[nodiscard]] CKvString BuildDefaultTerm() const;

    [[nodiscard]] std::int32_t GetFirstFrame() const { return m_firstFrame; }
    [[nodiscard]] std::int32_t GetEndFrame() const { return m_endFrame; }
    /// Operator tracks: 0 fade, 1 over.
    [[nodiscard]] std::int32_t GetDefaultOperator() const { return m_defaultOperator; }
    void SetDefaultOperator(std::int32_t op) { m_defaultOperator = op; }
    /// Operator tracks: 0 constant up, 1 constant down.
    [[nodiscard]] std::int32_t GetDefaultEnvelope() const { return m_defaultEnvelope; }
    void SetDefaultEnvelope(std::int32_t envelope) { m_defaultEnvelope = envelope; }
    [[nodiscard]] bool IsLocked() const { return m_locked; }
    void SetLocked(bool locked) { m_locked = locked; }
    [[nodiscard]] bool IsCollapsed() const { return m_collapsed; }
    void SetCollapsed(bool collapsed) { m_collapsed = collapsed; }
    [[nodiscard]] bool IsVisible() const { return m_visible; }
    void SetVisible(bool visible);
    [[nodiscard]] bool IsAudible() const { return m_audible; }
    void SetAudible(bool audible);
    /// 2 both eyes; 0 and 1 select one.
    [[nodiscard]] std::int32_t GetStereoEye() const { return m_stereoEye; }
    void SetStereoEye(std::int32_t eye) { m_stereoEye = eye; }
    [[nodiscard]] bool HasStereoData() const { return m_hasStereoData; }
    [[nodiscard]] bool IsEyeSpecific() const { return m_hasStereoData || m_stereoEye != 2; }
    /// Forgets the per-eye state when the timeline leaves stereo; pan-and-scan tracks keep the chosen eye's
    /// pan and scan.
    void ResetStereo(bool keepRight);

    /// Adds the offsets to every shot's asset offset and right-eye offset.
    void ShiftAssetOffsets(std::int32_t offset, std::int32_t rightOffset);

    /// Walks the shots of a shot track for source-overlap tests: `Reset`, then `Next` until null. Other kinds
    /// give null at once.
    void Reset() { m_iterationIndex = 0; }
    [[nodiscard]] CKvShotClip* Next();

    [[nodiscard]] std::uint64_t GetSizeInBytes() const;

private:
    [[nodiscard]] std::int32_t FirstIndexAtOrAfter(std::int32_t frame) const;
    /// Pushes neighbours of the clip at `start` aside, outwards from it until the first gap on each side.
    void ResolveOverlaps(std::int32_t start);
    /// The first and end frames, and the edit numbers from `firstChanged` on; then the timeline's ranges.
    void UpdateExtentAfter(std::size_t firstChanged);

    IKvTrackTimeline* m_timeline = nullptr;  // borrowed
    EKvClipKind m_kind;
    std::vector<std::unique_ptr<CKvClip>> m_clips;  // sorted by position
    std::int32_t m_defaultOperator = 0;
    std::int32_t m_defaultEnvelope = 1;
    std::int32_t m_firstFrame = 0;
    std::int32_t m_endFrame = 0;
    bool m_locked = false;
    bool m_collapsed = false;
    bool m_visible = true;
    bool m_audible = true;
    std::int32_t m_stereoEye = 2;
    bool m_hasStereoData = false;
    std::int32_t m_iterationIndex = 0;
};
