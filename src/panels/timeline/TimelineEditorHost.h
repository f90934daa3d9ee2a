#pragma once

#include <cstdint>

class CKvClip;
class CKvGrading;
class CKvMask;
class CKvTimeline;

/// The grading tabs that the editor's keyframe navigation and clip editors depend on, in the panel's order.
enum class EKvGradingTab : std::int32_t {
    Timeline = 0,
    Clip = 1,
    Look = 2,
    Mask = 3,
    Annotations = 4,
    Stereo = 5,
    Audio = 6,
    PanScan = 7,
};

/// The Clip tab's page of the input format options, as `IKvTimelineEditorHost::GetClipPage` gives it.
inline constexpr std::int32_t kClipFormatPage = 1;

/// What the timeline editor asks of the panels above it: the grading panel frame, the clip editors and the
/// browsers. The grading panel frame answers it; an editor without a host asks nothing. Main thread only. Every
/// operation does nothing by default.
class IKvTimelineEditorHost {
public:
    virtual ~IKvTimelineEditorHost() = default;

    /// The selected clip changed to `clip` of `timeline`.
    virtual void SetClip(CKvTimeline& timeline, CKvClip& clip) {
        (void)timeline;
        (void)clip;
    }
    /// No clip is selected; the panels show the timeline.
    virtual void ClearClip(CKvTimeline* timeline) { (void)timeline; }
    /// The composition that holds the clip is about to go (an opened file or an undo replaces it): the editors
    /// end what they were doing on the clip while it still stands, and let go of it. The views rebuilt from the
    /// next composition hand them a clip again; the tab shown stays.
    virtual void ReleaseClip() {}
    /// Shows a tab of the grading panel.
    virtual void ShowEditor(EKvGradingTab tab) { (void)tab; }
    /// The tab shown now; the editor's keyframe navigation depends on it.
    [[nodiscard]] virtual EKvGradingTab GetCurrentTab() const { return EKvGradingTab::Timeline; }
    /// The selected clip's data or its lock changed: the clip editors read it again.
    virtual void RefreshClipEditors() {}
    /// The tabs that the selected clip allows may have changed.
    virtual void UpdateEditorTabs() {}
    /// The stereo mode of the stereo editor (2, 3 and 4 edit a shot's stereo geometry).
    [[nodiscard]] virtual std::int32_t GetStereoEditMode() const { return 0; }
    /// The page the Clip tab shows: 0 the clip's properties, `kClipFormatPage` its format options, 2 its colour
    /// space.
    [[nodiscard]] virtual std::int32_t GetClipPage() const { return 0; }
    /// The look panel shows (true) or no longer shows a preview.
    virtual void SetPreviewShown(bool shown) { (void)shown; }
    /// The mask editor shows (true) or no longer shows a preview.
    virtual void SetMaskPreviewShown(bool shown) { (void)shown; }
    /// The looks or masks browsers should list their presets again.
    virtual void RefreshLooksBrowser() {}
    virtual void RefreshMasksBrowser() {}
    /// The timeline set-up page shows the current timeline's values again.
    virtual void RefreshSetupPage() {}
    /// The Stereo 3D page lists its reel thumbnails again.
    virtual void RefreshStereoPage() {}
};
