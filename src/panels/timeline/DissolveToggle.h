#pragma once

#include "ui/core/Window.h"

class CKvOperatorClip;
class CKvRasterImage;
class CKvTrack;
class CKvTrackView;

/// A dissolve operator's localised title, as its tooltips name it: "Blend Foreground" for operator 1, else "Fade".
CKvString KvDissolveOperatorTitle(std::int32_t op);

/// The two-part button of a dissolve: its left part flips the operator between fade and blend foreground, its
/// right 16 pixels the envelope between constant up and constant down. On a dissolve clip it edits the blend
/// after the clip; on a dissolve track the track's default before its first dissolve. Each click is one undo step.
/// A locked track or timeline makes it inert. Main thread only.
class CKvDissolveToggle final : public CKvWindow {
public:
    /// The blend after a dissolve clip.
    CKvDissolveToggle(CKvTrackView& trackView, CKvOperatorClip& clip);
    /// The default blend of a dissolve track.
    CKvDissolveToggle(CKvTrackView& trackView, CKvTrack& track);
    ~CKvDissolveToggle() override;

    bool OnEvent(CKvEvent& event) override;
    void Paint(CKvPaintScope& scope, const CKvRect& paintRect) override;
    [[nodiscard]] CKvString GetToolTip(const CKvPoint& point) const override;
    /// Sized to its icons and centred in the proposal; hidden while the proposal is too narrow, shown again once
    /// it is wide enough.
    void ConstrainGeometry(const CKvRect& oldRect, CKvRect& newRect) override;

    [[nodiscard]] std::int32_t GetOperator() const;
    [[nodiscard]] std::int32_t GetEnvelope() const;

private:
    void Toggle(bool envelope);
    [[nodiscard]] const CKvRasterImage* OperatorIcon() const;
    [[nodiscard]] const CKvRasterImage* EnvelopeIcon() const;

    CKvTrackView& m_trackView;
    CKvOperatorClip* m_clip;  // borrowed; exactly one of the two is set
    CKvTrack* m_track;
    bool m_hiddenForRoom = false;
};
