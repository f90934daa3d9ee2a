#pragma once

#include "panels/timeline/TrackView.h"

/// Shots: a strip of the current shot's keyframes, for the attribute that the grading panel edits, shown while it
/// has keyframes. Only shot tracks give source frames and cache estimates.
class CKvShotTrackView final : public CKvTrackView {
public:
    CKvShotTrackView(CKvTimelineView& view, CKvTrack& track);
    [[nodiscard]] EKvTrackSection GetSection() const override { return EKvTrackSection::Picture; }
    [[nodiscard]] EKvTrackViewKind GetViewKind() const override { return EKvTrackViewKind::Shots; }
    void Layout() override;
    [[nodiscard]] CKvFrameCacheEntry* GetSourceFrame(CKvClipView& clipView) override;
};

/// Dissolves, with the track's own toggle before its first dissolve.
class CKvDissolveTrackView final : public CKvTrackView {
public:
    CKvDissolveTrackView(CKvTimelineView& view, CKvTrack& track);
    ~CKvDissolveTrackView() override;
    [[nodiscard]] EKvTrackSection GetSection() const override { return EKvTrackSection::Picture; }
    [[nodiscard]] EKvTrackViewKind GetViewKind() const override { return EKvTrackViewKind::Dissolves; }
    void UpdateStates() override;
    [[nodiscard]] CKvDissolveToggle& GetToggle() const { return *m_dissolveToggle; }
};

/// Gradings and masks: the current clip's strip, shown whenever the clip is current.
class CKvGradingTrackView final : public CKvTrackView {
public:
    CKvGradingTrackView(CKvTimelineView& view, CKvTrack& track);
    [[nodiscard]] EKvTrackSection GetSection() const override { return EKvTrackSection::Picture; }
    [[nodiscard]] EKvTrackViewKind GetViewKind() const override { return EKvTrackViewKind::Gradings; }
    void Layout() override;
};

class CKvMaskTrackView final : public CKvTrackView {
public:
    CKvMaskTrackView(CKvTimelineView& view, CKvTrack& track);
    [[nodiscard]] EKvTrackSection GetSection() const override { return EKvTrackSection::Picture; }
    [[nodiscard]] EKvTrackViewKind GetViewKind() const override { return EKvTrackViewKind::Masks; }
    void Layout() override;
};

/// The 4-pixel marker of a group's begin or end: no header controls, no label; the whole row drags the track.
class CKvGroupMarkerTrackView final : public CKvTrackView {
public:
    CKvGroupMarkerTrackView(CKvTimelineView& view, CKvTrack& track);
    [[nodiscard]] EKvTrackSection GetSection() const override { return EKvTrackSection::Picture; }
    [[nodiscard]] EKvTrackViewKind GetViewKind() const override { return EKvTrackViewKind::GroupMarker; }
    bool OnEvent(CKvEvent& event) override;
    void ReleaseCapture() override;

private:
    bool m_pressed = false;
};

/// Pan and scan: its one clip is never drawn; the strip across the row shows and edits its keyframes while the
/// clip is current.
class CKvPanScanTrackView final : public CKvTrackView {
public:
    CKvPanScanTrackView(CKvTimelineView& view, CKvTrack& track);
    [[nodiscard]] EKvTrackSection GetSection() const override { return EKvTrackSection::PanScan; }
    [[nodiscard]] EKvTrackViewKind GetViewKind() const override { return EKvTrackViewKind::PanScan; }
    bool OnEvent(CKvEvent& event) override;
    void Layout() override;
    void Relayout() override;
    void UpdateKeyframeStrip() override;
};

/// Sound.
class CKvAudioTrackView final : public CKvTrackView {
public:
    CKvAudioTrackView(CKvTimelineView& view, CKvTrack& track);
    [[nodiscard]] EKvTrackSection GetSection() const override { return EKvTrackSection::Audio; }
    [[nodiscard]] EKvTrackViewKind GetViewKind() const override { return EKvTrackViewKind::Audio; }
};
