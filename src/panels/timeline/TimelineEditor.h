#pragma once

#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/Point.h"
#include "core/SharedObject.h"
#include "core/String.h"
#include "panels/timeline/ThumbnailStrip.h"
#include "panels/timeline/TimelineElement.h"
#include "playback/PlaybackEngine.h"
#include "ui/core/Window.h"

class CKvButton;
class CKvClip;
class CKvClipView;
class CKvComposition;
class CKvDisplayBlitter;
class CKvDropDown;
class CKvGrading;
class CKvGradingPrecache;
class CKvInOutHandle;
class CKvMask;
class CKvPlayhead;
class CKvTimeRuler;
class CKvTimeline;
class CKvTrack;
class CKvTimelineView;
class CKvTrackView;
class IKvKeyframed;
class IKvSettings;
class IKvTimelineEditorHost;

/// What the timeline editor is built on. The settings are required; the rest may be null and is borrowed: the
/// display blitter re-centres the followed playhead after each drawn frame, `report` shows errors of loading.
/// What happened to a clip, as the usage report numbers it.
enum class EKvClipEdit : std::int32_t { Added = 0, Moved = 1, Removed = 2 };

struct SKvTimelineEditorServices {
    IKvSettings* settings = nullptr;
    CKvDisplayBlitter* display = nullptr;
    IKvTimelineEditorHost* host = nullptr;
    std::function<void(const CKvString& message)> report;
    /// Posts a named action to run on a later tick ("Playback.Pause"); null posts nothing.
    std::function<void(const CKvString& qualifiedName)> post;
    /// Opens the save dialog for timeline `index` of the composition (-1: the session); null saves nothing.
    std::function<void(std::int32_t index)> saveTimeline;
    /// Tells the usage report that a clip was added to, moved on or removed from a track, after the change and
    /// while the clip still lives; null tells nothing.
    std::function<void(const CKvClip& clip, const CKvTrack& track, const CKvTimeline& timeline, EKvClipEdit edit)>
        reportClipEdit;
};

/// The items of the view list, before one item per playhead.
enum class EKvTimelineViewMode : std::int32_t { All = 0, InOut = 1, Selected = 2, Master = 3 };

/// The timeline window and the controller behind every interactive timeline edit. It shows one timeline view for
/// each timeline of the player's composition, stacked under a toolbar and the time ruler (the composition's first
/// timeline lowest), holds the one selection of the window (current view, current track, selected clip) and the
/// time axis that every view draws through. Views are rebuilt from the composition whenever the player installs
/// a new one (undo does), keeping the selection, the scroll position and the zoom. Main thread only.
class CKvTimelineEditor final : public CKvWindow, private IKvPlaybackListener {
    friend class CKvTimelineView;

public:
    /// The strip above the views: the toolbar and the ruler.
    static constexpr std::int32_t kFixedLayoutSize = 62;
    /// The time axis starts right of the track headers; the headers and the right margin carry no time.
    static constexpr std::int32_t kAxisLeft = 90;
    static constexpr std::int32_t kAxisMargins = 106;

    CKvTimelineEditor(CKvWindowContainer* parent, const SKvTimelineEditorServices& services);
    ~CKvTimelineEditor() override;

    // The window.
    bool OnEvent(CKvEvent& event) override;
    /// Also when the capture is taken away (a modal window opens): the middle-button drag ends with it.
    void ReleaseCapture() override;
    void OnParentResized(const CKvRect& parentRect, CKvWindow* movedSibling) override;
    void OnGeometryChanged(const CKvRect& oldRect, const CKvRect& newRect) override;
    void Paint(CKvPaintScope& scope, const CKvRect& paintRect) override;
    /// Drops between or beside the timeline views make a new timeline there (a timeline view moved within the
    /// editor changes places); the views handle drops onto their tracks.
    [[nodiscard]] std::int32_t QueryDrop(CKvDragPayload* payload, const CKvPoint& point, const CKvPoint& dragOffset,
                                         std::uint32_t modifiers) override;
    bool Drop(CKvDragPayload* payload, const CKvPoint& point, const CKvPoint& dragOffset,
              std::uint32_t modifiers) override;

    // Attaching and the setup of timelines.
    /// Attaches to a player and its composition (null detaches) and rebuilds every view.
    void SetPlaybackEngine(CKvPlaybackEngine* engine);
    [[nodiscard]] CKvPlaybackEngine* GetPlaybackEngine() const { return m_engine; }
    [[nodiscard]] CKvComposition* GetComposition() const;
    void NewEmptyTimeline();
    void EmptySetup();
    void CloseTimelineView(CKvTimelineView* view);
    /// Closes the view of the timeline of that name.
    void RemoveFromSetup(const CKvString& name);
    void DeleteMasterTimeline();
    /// Opens a composition, playlist or edit list file beside the timelines shown (in place of the one empty
    /// timeline of a fresh setup); its problems go to the report. False when nothing was read. An edit list with a
    /// `look` gives every event a grading clip of a copy of it, named `lookName` when that is not empty;
    /// `gradingsOnly` builds those alone.
    bool OpenTimelineView(const CKvString& path, const CKvGrading* look = nullptr, bool gradingsOnly = false,
                          const CKvString& lookName = CKvString());
    /// A timeline like the current one, at an output fit of `width` x `height` when they
    /// are not 0, named `name`.
    void AddTimeline(std::int32_t width, std::int32_t height, bool withAudio, const CKvString& name);
    /// `ZoomToFit` (true), then the view lays out again: after its timeline changed length.
    void RefitView(CKvTimelineView& view);
    void LockAllTimelines() { SetAllTimelinesLocked(true); }
    void UnlockAllTimelines() { SetAllTimelinesLocked(false); }
    /// One undo step, when a timeline's lock changes.
    void SetAllTimelinesLocked(bool on);

    // The views.
    [[nodiscard]] const std::vector<std::unique_ptr<CKvTimelineView>>& GetTimelineViews() const { return m_views; }
    /// Case-insensitive; null when no view shows a timeline of that title.
    [[nodiscard]] CKvTimelineView* FindViewByName(const CKvString& name) const;
    /// The view that shows the timeline of the composition's current playhead; null when none does.
    [[nodiscard]] CKvTimelineView* GetCurrentTimelineView() const;
    /// The timeline of the selected clip's view, else of the current view, else the composition's first.
    [[nodiscard]] CKvTimeline* GetCurrentTimeline() const;
    [[nodiscard]] CKvString GetCurrentTimelineName() const;
    void ShowTimelineByName(const CKvString& name);
    void SetPlayheadPosition(const CKvString& name, std::int32_t frame);
    void SetPlayheadPlaying(const CKvString& name, bool playing);
    /// Repaints the selected clip view and lays its track out again; other panels call it after changing the clip.
    void RefreshSelectedClip();
    [[nodiscard]] CKvTimelineElement& GetRootElement() { return m_root; }
    [[nodiscard]] CKvTimeRuler* GetRuler() const { return m_ruler; }
    [[nodiscard]] CKvInOutHandle* GetInBar() const { return m_inBar; }
    [[nodiscard]] CKvInOutHandle* GetOutBar() const { return m_outBar; }
    [[nodiscard]] IKvTimelineEditorHost* GetHost() const { return m_host; }
    void SetHost(IKvTimelineEditorHost* host) { m_host = host; }
    [[nodiscard]] IKvSettings& GetSettings() const { return m_settings; }
    /// Prepares the display's engine for the gradings that attaching to a player or opening a file brings.
    [[nodiscard]] CKvGradingPrecache& GetGradingPrecache() const { return *m_precache; }
    /// Posts a named action to run on a later tick.
    void PostCommand(const char* qualifiedName) const;
    /// Shows a problem to the colourist (the error dialog); nothing without a reporter.
    void Report(const CKvString& message) const {
        if (m_report) m_report(message);
    }
    /// Asks where to save timeline `index` of the composition (-1: the session), as Save Timeline As does.
    void SaveTimelineAs(std::int32_t index) const {
        if (m_saveTimeline) m_saveTimeline(index);
    }
    /// Tells the usage report of a clip's edit on one of the views' tracks; nothing without a report.
    void ReportClipEdit(const CKvClip& clip, const CKvTrack& track, const CKvTimeline& timeline,
                        EKvClipEdit edit) const {
        if (m_reportClipEdit) m_reportClipEdit(clip, track, timeline, edit);
    }

    // Selection and navigation.
    /// Makes a clip view (and its timeline view) current, or only a timeline view, or nothing.
    void SelectClip(CKvTimelineView* view, CKvClipView* clipView);
    /// The selected clip view went with its track view's rebuild: `replacement` is the new view of its clip, which
    /// stays selected without another notice to the panels, or null when the clip went too. Never reads the old view.
    void ReplaceSelectedClipView(CKvClipView* replacement);
    void SetCurrentTrackView(CKvTrackView* trackView);
    void EnsureCurrentTrackView();
    void SyncToPlayhead(bool force);
    [[nodiscard]] CKvClipView* GetSelectedClipView() const { return m_selectedClip; }
    [[nodiscard]] CKvTrackView* GetCurrentTrackView() const { return m_currentTrack; }
    [[nodiscard]] CKvTimelineView* GetSelectedTimelineView() const { return m_currentView; }
    /// True also when no clip is selected.
    [[nodiscard]] bool IsCurrentClipLocked() const;
    [[nodiscard]] IKvKeyframed* GetKeyframedObject() const;
    bool GotoPreviousKeyframe(bool stopOnKeyframe);
    bool GotoNextKeyframe();
    bool GotoLastKeyframe();
    void PreviousKeyframeOrClip();
    void NextKeyframeOrClip();
    void NavigateUp();
    void NavigateDown();
    void PreviousClipSetInOut();
    void NextClipSetInOut();
    void ShowTransitionToCurrentClip();
    void GotoClipFrame();
    // The in and out points belong to the composition: each change of them is one undo step. `gesture` names
    // the drag of a handle that the change comes from (0: none); the changes of one drag join its first step.
    static constexpr const char* kInPointStep = "$$$/Timeline/UndoEntries/InPoint=Set in point";
    static constexpr const char* kOutPointStep = "$$$/Timeline/UndoEntries/OutPoint=Set out point";
    static constexpr const char* kInOutStep = "$$$/Timeline/UndoEntries/InOutPoints=Set in and out points";
    static constexpr const char* kResetInOutStep = "$$$/Timeline/UndoEntries/ResetInOutPoints=Reset in and out points";
    void ToggleInPoint(std::int32_t frame, std::int32_t gesture = 0);
    /// The out point is exclusive: it becomes `frame` + 1, the frame after the last one played.
    void ToggleOutPoint(std::int32_t frame, std::int32_t gesture = 0);
    void ClearInOut();
    void InOutToClip();
    void InOutToCacheArea();

    // Edits of the selected clip, each one undo step; nothing without a selected clip on an unlocked track.
    /// Splits the selected clip at the playhead.
    void SplitCurrentClip();
    /// Splits it and the clips stacked over it in its group, as one step.
    void SplitCurrentClipAndAbove();
    /// Trims the selected clip's start, respectively its end, to the playhead.
    void SetClipInPointAtPlayhead();
    void SetClipOutPointAtPlayhead();
    /// Moves the selected clip by `frames`, within the free room on its track.
    void OffsetCurrentClip(std::int32_t frames);
    /// Shots only: plays the source backwards (the in and out points exchanged).
    void ReverseCurrentClip();
    /// Shots only, locked or not: flips the picture vertically or horizontally.
    void MirrorCurrentClip(bool vertical);
    /// Shots only: `sourceFrames` of the source play over `durationFrames` on the timeline. Counts below 1 are
    /// refused: a clip without frames or a warp without source has nothing to show.
    void EditTimeWarp(std::int32_t sourceFrames, std::int32_t durationFrames);
    /// A selected dissolve on an unlocked track: fade and over change places, respectively the next envelope; one
    /// undo step each.
    void ToggleDissolveOperator();
    void ToggleDissolveDirection();
    /// Shots of the sequences (each named by one of its files, or a movie or a still), in their order: after the
    /// selected shot, else at the end of the current shot track, else of the first shot track of the timeline of
    /// the current playhead, which gets one in front when it has none. One undo step; false when nothing went in
    /// (a locked track, files that cannot be read, no timeline shown: each said through the reporter).
    bool InsertSequencesAfterSelected(const std::vector<CKvString>& sequences);
    /// A new timeline after the last one, with one shot track of the sequences; the one empty timeline of a fresh
    /// setup gives its place. One undo step; false when no sequence could be read.
    bool NewTimelineFromFolder(const std::vector<CKvString>& sequences);
    /// The bytes the cache area may still fill: the limit less the pool's cached blocks and the frames held; below
    /// 0 when they are over the limit.
    [[nodiscard]] static std::int64_t CacheBudget(std::uint64_t limit, std::uint64_t cached, std::uint64_t inUse);
    void OnEditorChanged();
    /// The start and length of the last selected clip that is not a pan and scan clip; length 0 when none.
    [[nodiscard]] std::int32_t GetSelectedRangeStart() const { return m_selectedStart; }
    [[nodiscard]] std::int32_t GetSelectedRangeLength() const { return m_selectedLength; }

    // Previews of a look or a mask on the selected clip (or the clip of the current track at the playhead).
    /// The clip's timeline shows a copy of `look` and of the clip's mask with `mask`'s first contour in place of
    /// the clip's own; shots and grading clips only. The running preview is cancelled first.
    void StartGradingPreview(const CKvGrading& look, const CKvMask* mask);
    /// The clip shows a copy of its mask with `mask`'s first contour; shots, grading and mask clips.
    void StartMaskPreview(const CKvMask& mask);
    /// The preview becomes the clip's grading and mask: one undo step. Nothing without a preview.
    void CommitPreview();
    /// Drops the preview; `how` 0 when it ends, 1 or 2 when a grading or mask preview takes its place.
    void CancelPreview(std::int32_t how = 0);
    [[nodiscard]] bool IsPreviewing() const { return m_preview.mask.Get() != nullptr; }
    /// Whether the running preview shows on `timeline`.
    [[nodiscard]] bool IsPreviewOn(const CKvTimeline& timeline) const;
    /// Previews the grading `count` keyframes away (forward or back), crossing to the neighbouring clips, each
    /// crossing counting one.
    void CopyGradeFromNeighbour(bool forward, std::int32_t count);
    /// Copies the grading and the mask of the clip view `under` (the window under the pointer) onto the selected
    /// clip, each as an undo step of its own; keyframes shift by the difference of the two shots' first source
    /// frame numbers when both number their frames alike. The selected clip's lock is not consulted.
    void CopyFromClipUnderMouse(CKvWindow* under);

    // The time axis.
    [[nodiscard]] double GetFrameRate() const;
    [[nodiscard]] bool IsDropFrame() const;
    [[nodiscard]] std::int32_t FrameToX(std::int32_t frame) const;
    [[nodiscard]] std::int32_t XToFrame(std::int32_t x) const;
    /// With `exact` and a playhead followed, the exact left edge stands in for the drawn one.
    [[nodiscard]] std::int32_t FrameToX(std::int32_t frame, bool exact) const;
    [[nodiscard]] std::int32_t XToFrame(std::int32_t x, bool exact) const;
    [[nodiscard]] std::int32_t FramesToPixels(std::int32_t frames) const;
    [[nodiscard]] std::int32_t PixelsToFrames(std::int32_t pixels) const;
    [[nodiscard]] std::int32_t FirstVisibleFrame() const;
    [[nodiscard]] double GetFirstVisibleFrame() const { return m_drawnLeftEdge; }
    [[nodiscard]] double GetLeftEdge() const { return m_leftEdge; }
    [[nodiscard]] double GetZoom() const { return m_zoom; }
    [[nodiscard]] double GetSpan() const { return m_span; }
    [[nodiscard]] double MinimumSpan() const;
    [[nodiscard]] double MaximumSpan() const;
    [[nodiscard]] double ClampSpan(double span) const;
    /// The length of clips that a drop creates: 100 pixels' worth, at least two seconds.
    [[nodiscard]] std::int32_t GetDefaultClipLength() const;
    void SetVisibleRange(double leftEdge, double span);
    void UpdateTimeAxis();
    void CentreOnPlayhead(bool redraw);
    void SetFollowedPlayhead(std::int32_t index);
    [[nodiscard]] std::int32_t GetFollowedPlayhead() const { return m_followed; }
    void ApplyViewList();
    /// Chooses a view list item, as the drop-down does, and applies it.
    void SetViewMode(std::int32_t index);
    [[nodiscard]] std::int32_t GetViewMode() const;
    void ZoomToFit(bool refit);
    void FitAll();
    void FitInOut();
    void FitSelected();
    void ShowSixSeconds();
    void ZoomInStep();
    void ZoomOutStep();
    /// `pointer` in main-window coordinates; zooming in only while it is over this window.
    void ZoomAtPointer(bool in, CKvPoint pointer);
    void ScrollByPixels(std::int32_t dx);
    void ScrollToPlayhead();
    void PlayheadToViewCentre();
    [[nodiscard]] bool IsZoomAllowed() const { return m_zoomAllowed; }
    [[nodiscard]] bool IsScrollAllowed() const { return m_scrollAllowed; }
    [[nodiscard]] std::int32_t GetTimelinesStart() const { return m_timelinesStart; }
    [[nodiscard]] std::int32_t GetTimelinesLength() const { return m_timelinesLength; }

    // Snapping and marks, for the gestures of clips, tracks, handles and playheads.
    /// The frame that `start` (of a range of `length`) snaps to near `point` (editor coordinates): the ruler's
    /// ticks over the ruler, else the clip edges of the tracks under the point within 10 pixels.
    [[nodiscard]] std::int32_t SnapFrame(std::int32_t start, std::int32_t length, const CKvPoint& point,
                                         bool neighbouringTracks, const CKvClipView* excluded, bool noSnap,
                                         bool& endSnapped) const;
    /// Marks the clip edges at `frameA` and `frameB` on every view and the ruler; (-1, -1) with INT_MAX clears.
    void ShowEdgeMarks(const CKvPoint& point, std::int32_t frameA, std::int32_t frameB, const CKvClipView* excluded);
    void ClearEdgeMarks() { ShowEdgeMarks(CKvPoint{-1, -1}, INT_MAX, INT_MAX, nullptr); }
    /// Takes away the editor's own drop marker.
    void HideDropIndicator();

    // Settings that the options change.
    void SetShowTimeInFrames(bool frames);
    [[nodiscard]] bool IsShowTimeInFrames() const { return m_showFrames; }
    [[nodiscard]] bool IsMasterAutoselect() const { return m_masterAutoselect; }
    void SetMasterAutoselect(bool on) { m_masterAutoselect = on; }
    [[nodiscard]] bool FollowsDissolves() const { return m_followDissolves; }
    void SetFollowDissolves(bool on) { m_followDissolves = on; }

    /// The player's edit of a gesture (a drag, a long press) that lasts over many events: one undo step named
    /// `name`. The editor closes it on every way out it knows of: the composition replaced (undo, a remote
    /// command), the player detached, the editor destroyed. Gestures close it on release, cancel and capture loss.
    void BeginGestureEdit(const CKvString& name, bool hold);
    void EndGestureEdit();
    [[nodiscard]] bool IsGestureEditOpen() const { return m_gestureEdit; }

    /// The view that "Copy for Reconform" chose; null when none (or it went).
    [[nodiscard]] CKvTimelineView* GetReconformSource() const { return m_reconformSource; }
    void SetReconformSource(CKvTimelineView* view) { m_reconformSource = view; }
    /// Every view reads its timeline's reels and files again, as one undo step, after the project's folder moved.
    void ProjectPathChanged();

    /// Moves a view's playheads by `frames` (the master's move the player).
    void ShiftPlayheads(CKvTimelineView& view, std::int32_t frames);

private:
    class CRootElement final : public CKvTimelineElement {
    public:
        explicit CRootElement(CKvTimelineEditor& editor) : CKvTimelineElement(nullptr), m_editor(editor) {}
        void Layout() override;
        void Update() override;

    private:
        CKvTimelineEditor& m_editor;
    };

    // IKvPlaybackListener
    void FrameRateChanged() override;
    int CompositionReplaced(CKvPlaybackEngine& engine) override;
    void PlayheadsChanged() override;
    void PositionChanged(int soundAttached) override;
    void CompositionReplacing() override;
    void EditEnded(CKvPlaybackEngine& engine) override;

    /// Where the selection was, by index, while the views are rebuilt.
    struct SSelectionPlace {
        std::int32_t view = -1;
        std::int32_t trackView = -1;
        std::int32_t track = -1;
        std::int32_t clipView = -1;
        std::int32_t clipTrack = -1;
        std::int32_t clip = -1;
    };

    void StackViews();
    /// The views a new timeline goes between for a drop at `y` (editor coordinates), by index; -1 for none.
    struct SDropPlace {
        std::int32_t below = -1;
        std::int32_t above = -1;
    };
    [[nodiscard]] SDropPlace FindDropPlace(std::int32_t y, const CKvTimelineView* skipped) const;
    /// A new timeline at the frame rate, with the origin of the neighbour that holds clips, inserted at the place;
    /// its view is made and listed.
    CKvTimelineView& NewTimelineForDrop(const SDropPlace& place);
    /// A view just made shows: the one empty timeline it takes the place of goes, else the axis fits and centres.
    void ShowNewView(CKvTimelineView& made, CKvTimelineView* empty);
    void PlaceViewMarker();
    /// The fixed items and one per playhead; `apply` applies the stored item (fitting the axis to it).
    void FillViewList(bool apply);
    [[nodiscard]] SSelectionPlace RememberSelection() const;
    /// Drops every view, remembering the selection, before the composition they show goes.
    void ForgetViews();
    /// Views for the composition's timelines again, with the remembered selection and the axis kept.
    void RebuildViews();
    void ZoomBySteps(std::int32_t k, bool shift);
    /// Whether the views show the composition's timelines, in its order (pointers compared only).
    [[nodiscard]] bool ViewsMatchComposition() const;
    /// Marks an operation of the editor's own that adds or removes timelines: the edits it ends leave the views
    /// to it.
    class COwnListEdit {
    public:
        explicit COwnListEdit(CKvTimelineEditor& editor) : m_editor(editor) { ++m_editor.m_ownListEdits; }
        ~COwnListEdit() { --m_editor.m_ownListEdits; }
        COwnListEdit(const COwnListEdit&) = delete;
        COwnListEdit& operator=(const COwnListEdit&) = delete;

    private:
        CKvTimelineEditor& m_editor;
    };
    /// What a running preview replaces and shows; every pointer borrows the composition's objects, and the
    /// preview is cancelled before any of them can go.
    struct SPreview {
        CKvRef<CKvGrading> grading;  // null for a mask preview alone
        CKvRef<CKvMask> mask;        // null when no preview runs
        const CKvGrading* look = nullptr;
        const CKvMask* shape = nullptr;
        CKvTimeline* timeline = nullptr;
        CKvClip* clip = nullptr;
        CKvGrading* replacedGrading = nullptr;
        CKvMask* replacedMask = nullptr;
    };
    /// The selected clip, or the current track's clip at the playhead, which becomes selected; null when none.
    [[nodiscard]] CKvClipView* PickPreviewTarget();
    /// The viewer's outline of `from`, when it shows one, becomes that of `to` (none for null): a preview's mask
    /// is outlined in place of the clip's own while it shows.
    void OutlinePreviewMask(const CKvMask* from, const CKvMask* to);
    /// Repaints the row of `clip` of `timeline`, when a view shows it.
    void InvalidatePreviewRow(const CKvTimeline* timeline, const CKvClip* clip);
    /// The keyframe strips that show the preview's mask (the mask in force while it runs) let go of it: called
    /// while the preview still holds it, before it goes.
    void ReleasePreviewStrips(const SPreview& preview);
    /// The preview's timeline shows the clip's own grade and mask again, and nothing draws the preview's mask:
    /// what a preview that goes must do first, while its timeline is still there.
    void LetGoOfPreview(const SPreview& preview);
    void NavigateVertically(bool up);
    void ClipSetInOut(bool next);
    void RedrawInOut();
    void ForEachView(const std::function<void(CKvTimelineView&)>& body) const;
    void RedrawAxisWindows();
    [[nodiscard]] std::unique_ptr<CKvTimelineView> MakeView(CKvTimeline& timeline);
    void AddFreshTimeline();
    /// Collects the look holders that `load` brings and precaches their gradings afterwards, also when it throws.
    template <class Load>
    auto WithPrecache(Load load);
    void AttachEngine(CKvPlaybackEngine* engine);
    bool OpenFileView(const CKvString& path, const CKvGrading* look, bool gradingsOnly, const CKvString& lookName);

    IKvSettings& m_settings;
    CKvDisplayBlitter* m_display;
    IKvTimelineEditorHost* m_host;
    std::function<void(const CKvString&)> m_report;
    std::function<void(const CKvString&)> m_post;
    std::function<void(std::int32_t)> m_saveTimeline;
    std::function<void(const CKvClip&, const CKvTrack&, const CKvTimeline&, EKvClipEdit)> m_reportClipEdit;
    std::unique_ptr<CKvDisplayListener> m_displayListener;
    std::unique_ptr<CKvGradingPrecache> m_precache;
    CKvPlaybackEngine* m_engine = nullptr;
    CRootElement m_root{*this};

    // Children, owned.
    CKvDropDown* m_viewList = nullptr;
    CKvButton* m_sixSeconds = nullptr;
    CKvButton* m_inOutButton = nullptr;
    CKvButton* m_allButton = nullptr;
    CKvTimeRuler* m_ruler = nullptr;
    CKvInOutHandle* m_inBar = nullptr;
    CKvInOutHandle* m_outBar = nullptr;
    CKvWindow* m_viewMarker = nullptr;
    CKvWindow* m_dropMarker = nullptr;
    std::vector<std::unique_ptr<CKvTimelineView>> m_views;  // composition order; the first is drawn lowest

    // The selection; every pointer points into m_views.
    CKvTimelineView* m_currentView = nullptr;
    CKvTrackView* m_currentTrack = nullptr;
    CKvClipView* m_selectedClip = nullptr;
    CKvTimelineView* m_reconformSource = nullptr;  // one of m_views
    std::int32_t m_selectedStart = 0;
    std::int32_t m_selectedLength = 0;

    // The time axis.
    std::int32_t m_timelinesStart = 0;
    std::int32_t m_timelinesLength = 0;
    double m_zoom = 1.0;         // pixels per frame
    double m_span = 10.0;        // seconds across the views
    double m_leftEdge = 0;       // exact frame at the axis' left end
    double m_drawnLeftEdge = 0;  // the left edge on a whole pixel step
    std::int32_t m_followed = -1;
    bool m_zoomAllowed = true;
    bool m_scrollAllowed = true;
    bool m_pointerZoom = false;
    double m_savedSpan = 0;
    double m_savedLeftEdge = 0;

    // The middle-button drag.
    CKvPoint m_dragAnchor{};
    bool m_dragging = false;
    bool m_dragMoved = false;

    SSelectionPlace m_place;
    /// The thumbnail slots of the views that went, by place, for the views made anew in their places.
    std::vector<std::vector<CKvThumbnailStrip::SKeptSlot>> m_keptThumbnails;
    SPreview m_preview;
    /// The name of the undo step of an in or out point change, empty when the drag `gesture` recorded it already.
    [[nodiscard]] CKvString PointStep(const char* name, std::int32_t gesture);

    bool m_gestureEdit = false;
    std::int32_t m_pointGesture = 0;  // the handle drag whose in or out point change recorded the last step
    bool m_replacing = false;         // between the player's two replacement notifications
    std::int32_t m_ownListEdits = 0;  // the editor itself changes the list of timelines and builds their views
    bool m_showFrames = false;
    bool m_masterAutoselect = true;
    bool m_followDissolves = true;
};
