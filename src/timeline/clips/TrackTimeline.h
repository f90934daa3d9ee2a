#pragma once

class CKvGrading;
class CKvMask;
class CKvMetadata;
class CKvReelTable;
class CKvString;

/// What a track and its clips need of the timeline that owns them. The timeline implements it; the clip model
/// reaches no further up, so that it builds and tests without one.
class IKvTrackTimeline {
public:
    virtual ~IKvTrackTimeline() = default;

    /// A clip or a track changed what a frame shows: the playheads show the frame again.
    virtual void RefreshPlayheads() = 0;
    /// A track's first frame, end frame or stereo state changed: the timeline's overall ranges follow.
    virtual void UpdateRanges() = 0;
    /// The reel table the timeline's shots register their reels and frame uses with. Borrowed.
    [[nodiscard]] virtual CKvReelTable* GetReelTable() = 0;
    /// The timeline's title, published with each shot's frame properties.
    [[nodiscard]] virtual CKvString GetTitle() const = 0;
    /// The timeline's own properties, which every shot's frame properties take in; null for none.
    [[nodiscard]] virtual const CKvMetadata* GetMetadata() const = 0;
    /// While the grading editor previews a replacement for exactly this grading, the replacement; else null.
    [[nodiscard]] virtual CKvGrading* GetGradingReplacement(const CKvGrading* grading) const = 0;
    /// The same for a mask.
    [[nodiscard]] virtual CKvMask* GetMaskReplacement(const CKvMask* mask) const = 0;
};
