#pragma once

#include <memory>

#include "core/undo/UndoManager.h"
#include "panels/timeline/ClipView.h"

class CKvDissolveToggle;
class CKvGradingClip;
class CKvMaskClip;
class CKvOperatorClip;
class CKvPanScanClip;
class CKvShotClip;
class CKvSoundClip;

/// A clip view whose clip holds data that undo restores (a grading, a mask). When a restore touches that data the
/// selected clip's panels are refreshed (another clip is only repainted), the track hears of the change and the
/// viewer shows the frame again.
class CKvRestoredClipView : public CKvClipView, private CKvUndoRestoreListener {
protected:
    explicit CKvRestoredClipView(CKvTrackView& trackView);

    /// Whether the restored object is data of this view's clip.
    [[nodiscard]] virtual bool HoldsRestored(const IKvSharedDataHolder* object) const = 0;

private:
    void OnStateRestored(IKvSharedDataHolder* object) final;
};

/// A shot: its reel's name, grading, mask and note badges, head and tail room and source frame numbers. Hears
/// undo restores of its grading and mask, and keeps the movie files it shows in use.
class CKvShotClipView final : public CKvRestoredClipView {
public:
    CKvShotClipView(CKvTrackView& trackView, CKvShotClip& clip);
    ~CKvShotClipView() override;

    [[nodiscard]] EKvTrackSection GetSection() const override { return EKvTrackSection::Picture; }
    [[nodiscard]] EKvTrackViewKind GetViewKind() const override { return EKvTrackViewKind::Shots; }
    [[nodiscard]] CKvClip* GetClip() const override;
    [[nodiscard]] CKvShotClip& GetShot() const { return m_clip; }

private:
    [[nodiscard]] SColours GetColours() const override;
    [[nodiscard]] EZones GetZoneStyle() const override { return EZones::DragAndScroll; }
    [[nodiscard]] CKvString HeadRoomText() const override;
    [[nodiscard]] CKvString TailRoomText() const override;
    [[nodiscard]] bool HasScrollZone() const override;
    void PaintContent(CKvPaintScope& scope, const CKvRect& r, const CKvRect& inner, const CKvRect& unclipped) override;
    [[nodiscard]] bool HoldsRestored(const IKvSharedDataHolder* object) const override;
    [[nodiscard]] bool IsLoaded() const;
    /// Counts the movie files the shot shows now as in use, and lets go of those it no longer shows.
    void FollowMovies();

    CKvShotClip& m_clip;
    CKvString m_leftMovie;  // movie files counted as in use while shown
    CKvString m_rightMovie;
};

/// A dissolve between two shots: its operator and envelope icons and its length, with the toggle of the blend
/// after it.
class CKvDissolveClipView final : public CKvClipView {
public:
    CKvDissolveClipView(CKvTrackView& trackView, CKvOperatorClip& clip);
    ~CKvDissolveClipView() override;

    [[nodiscard]] EKvTrackSection GetSection() const override { return EKvTrackSection::Picture; }
    [[nodiscard]] EKvTrackViewKind GetViewKind() const override { return EKvTrackViewKind::Dissolves; }
    [[nodiscard]] CKvClip* GetClip() const override;
    void PlaceToggle(const CKvRect& rect) override;
    /// A left press on the operator icon toggles the operator, on the envelope icon (the icons' last 16 pixels)
    /// cycles the envelope; the clip is selected first and no gesture starts.
    bool OnEvent(CKvEvent& event) override;
    /// Over the icons, what a click there changes; elsewhere as the other clips.
    [[nodiscard]] CKvString GetToolTip(const CKvPoint& point) const override;
    [[nodiscard]] CKvDissolveToggle& GetToggle() const { return *m_toggle; }
    /// Fade and over change places: one undo step.
    void ToggleOperator();
    /// The next envelope: one undo step.
    void CycleEnvelope();
    [[nodiscard]] const CKvRect& GetDurationBox() const { return m_durationBox; }

private:
    [[nodiscard]] SColours GetColours() const override;
    void PaintContent(CKvPaintScope& scope, const CKvRect& r, const CKvRect& inner, const CKvRect& unclipped) override;
    /// One undo step of that name around a change of the clip, then a repaint.
    void ChangeClip(const char* undoName, void (CKvOperatorClip::*change)());

    CKvOperatorClip& m_clip;
    std::unique_ptr<CKvDissolveToggle> m_toggle;
    CKvRect m_durationBox = kNoZone;
};

/// A grading clip: its name and a mask badge.
class CKvGradingClipView final : public CKvRestoredClipView {
public:
    CKvGradingClipView(CKvTrackView& trackView, CKvGradingClip& clip);

    [[nodiscard]] EKvTrackSection GetSection() const override { return EKvTrackSection::Picture; }
    [[nodiscard]] EKvTrackViewKind GetViewKind() const override { return EKvTrackViewKind::Gradings; }
    [[nodiscard]] CKvClip* GetClip() const override;
    [[nodiscard]] CKvGradingClip& GetGradingClip() const { return m_clip; }

private:
    [[nodiscard]] SColours GetColours() const override;
    void PaintContent(CKvPaintScope& scope, const CKvRect& r, const CKvRect& inner, const CKvRect& unclipped) override;
    [[nodiscard]] bool HoldsRestored(const IKvSharedDataHolder* object) const override;

    CKvGradingClip& m_clip;
};

/// A mask clip: its name.
class CKvMaskClipView final : public CKvRestoredClipView {
public:
    CKvMaskClipView(CKvTrackView& trackView, CKvMaskClip& clip);

    [[nodiscard]] EKvTrackSection GetSection() const override { return EKvTrackSection::Picture; }
    [[nodiscard]] EKvTrackViewKind GetViewKind() const override { return EKvTrackViewKind::Masks; }
    [[nodiscard]] CKvClip* GetClip() const override;
    [[nodiscard]] CKvMaskClip& GetMaskClip() const { return m_clip; }

private:
    [[nodiscard]] SColours GetColours() const override;
    void PaintContent(CKvPaintScope& scope, const CKvRect& r, const CKvRect& inner, const CKvRect& unclipped) override;
    [[nodiscard]] bool HoldsRestored(const IKvSharedDataHolder* object) const override;

    CKvMaskClip& m_clip;
};

/// The pan and scan of a track: never shown, its keyframes are edited on the track's strip. It takes part in
/// splits; moves leave it where it is.
class CKvPanScanClipView final : public CKvClipView {
public:
    CKvPanScanClipView(CKvTrackView& trackView, CKvPanScanClip& clip);

    [[nodiscard]] EKvTrackSection GetSection() const override { return EKvTrackSection::PanScan; }
    [[nodiscard]] EKvTrackViewKind GetViewKind() const override { return EKvTrackViewKind::PanScan; }
    [[nodiscard]] CKvClip* GetClip() const override;
    [[nodiscard]] IKvKeyframed* GetKeyframed() const override;
    [[nodiscard]] bool IsShownInTrack() const override { return false; }

private:
    [[nodiscard]] SColours GetColours() const override { return {0, 0, 0, 0, false}; }
    [[nodiscard]] EZones GetZoneStyle() const override { return EZones::None; }
    void PaintContent(CKvPaintScope& scope, const CKvRect& r, const CKvRect& inner, const CKvRect& unclipped) override;

    CKvPanScanClip& m_clip;
};

/// A sound clip: its file's name, head and tail room and source numbers.
class CKvAudioClipView final : public CKvClipView {
public:
    CKvAudioClipView(CKvTrackView& trackView, CKvSoundClip& clip);

    [[nodiscard]] EKvTrackSection GetSection() const override { return EKvTrackSection::Audio; }
    [[nodiscard]] EKvTrackViewKind GetViewKind() const override { return EKvTrackViewKind::Audio; }
    [[nodiscard]] CKvClip* GetClip() const override;

private:
    [[nodiscard]] SColours GetColours() const override;
    [[nodiscard]] EZones GetZoneStyle() const override { return EZones::DragAndScroll; }
    [[nodiscard]] CKvString HeadRoomText() const override;
    [[nodiscard]] CKvString TailRoomText() const override;
    void PaintContent(CKvPaintScope& scope, const CKvRect& r, const CKvRect& inner, const CKvRect& unclipped) override;

    CKvSoundClip& m_clip;
};
