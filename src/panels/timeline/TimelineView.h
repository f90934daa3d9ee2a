#pragma once

#include <climits>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/Point.h"
#include "core/String.h"
#include "panels/timeline/TimelineElement.h"
#include "ui/core/DragPayload.h"
#include "ui/core/Window.h"

class CKvButton;
class CKvClipView;
class CKvEditBox;
class CKvFrameCacheEntry;
class CKvPlaybackEditLock;
class CKvGrading;
class CKvPlayhead;
class CKvPlayheadHead;
class CKvPopupMenu;
class CKvScrollBar;
class CKvThumbnailStrip;
class CKvTimelineReel;
class IKvSoundFile;
class CKvTimeline;
class CKvTimelineEditor;
class CKvTrack;
class CKvTrackGroupBrackets;
class CKvTrackView;

/// The view of one timeline in the timeline editor: a 22-pixel header with the drag handle, padlock, name and
/// delete button, the timeline's tracks as track views (the first lowest) in a body that scrolls vertically, the
/// thumbnail strip along the bottom, and the playhead heads. The timeline belongs to the composition; the view
/// owns its windows. Main thread only.
class CKvTimelineView final : public CKvWindow {
    friend class CKvTimelineDragHandle;

public:
    /// The drag payload of the whole timeline, handed over by the drag handle.
    class CPayload final : public CKvDragPayload {
    public:
        explicit CPayload(CKvTimelineView& view);
        void OnDropFinished(CKvWindow* target, std::int32_t dropKind, std::uint32_t modifiers) override;
        [[nodiscard]] CKvTimelineView& GetView() const { return m_view; }

    private:
        CKvTimelineView& m_view;
    };

    CKvTimelineView(CKvTimelineEditor& editor, CKvTimeline& timeline);
    ~CKvTimelineView() override;

    // The window.
    bool OnEvent(CKvEvent& event) override;
    void Paint(CKvPaintScope& scope, const CKvRect& paintRect) override;
    void OnScrollBarChanged(CKvWindow* scrollBar) override;
    /// Drops between or around the tracks make a new track there: a track moved or copied, a clip pulled out of
    /// its track, material from the desktop, a set-up icon; a playhead head moves its playhead or adds one.
    [[nodiscard]] std::int32_t QueryDrop(CKvDragPayload* payload, const CKvPoint& point, const CKvPoint& dragOffset,
                                         std::uint32_t modifiers) override;
    bool Drop(CKvDragPayload* payload, const CKvPoint& point, const CKvPoint& dragOffset,
              std::uint32_t modifiers) override;
    /// A drop that took a copy of this view as a move: the drag's end closes this one.
    void MarkForRemoval() { m_removeAfterMove = true; }

    /// Builds the track views, clip views and heads for a timeline again.
    void SetTimeline(CKvTimeline& timeline);
    /// The height and the vertical layout, from the tracks.
    void Relayout();
    /// The editor's width, zoom or scroll changed.
    void UpdateGeometry();
    void LayoutTracks();
    /// The x (view coordinates) where the track area ends: the group brackets, else the scroll bar, else the width.
    [[nodiscard]] std::int32_t GetTrackAreaRight() const;
    /// Stops the thumbnail worker and forgets every thumbnail.
    void ClearThumbnails();
    /// An edit ended: the thumbnails of frames that now show another picture are asked for again.
    void RefreshThumbnails();
    [[nodiscard]] CKvThumbnailStrip& GetThumbnails() const { return *m_thumbnails; }
    void UpdateHeads(bool force);
    /// The playhead position redraws; with `redraw` the heads repaint even when unchanged.
    void UpdatePlayheadPosition(bool redraw);

    [[nodiscard]] CKvTimelineEditor& GetEditor() const { return m_editor; }
    [[nodiscard]] CKvTimeline& GetTimeline() const { return *m_timeline; }
    [[nodiscard]] CKvTimelineElement& GetElement() { return m_element; }
    /// The track views, in track order: the first is the lowest on screen.
    [[nodiscard]] const std::vector<std::unique_ptr<CKvTrackView>>& GetTrackViews() const { return m_tracks; }
    [[nodiscard]] std::int32_t IndexOfTrackView(const CKvTrackView* trackView) const;
    [[nodiscard]] const std::vector<std::unique_ptr<CKvPlayheadHead>>& GetHeads() const { return m_heads; }
    [[nodiscard]] CPayload& GetPayload() { return m_payload; }
    [[nodiscard]] bool ShowsThumbnails() const;
    /// Whether any clip view of the view is one of a real clip (an empty view holds none).
    [[nodiscard]] bool HasClips() const;

    // Playheads.
    void MakeFirstPlayheadCurrent();
    void SetFirstPlayheadFrame(std::int32_t frame);
    void SetFirstPlayheadFollows(bool follows);
    void MoveFirstPlayheadBy(std::int32_t frames);
    /// Checks or unchecks the padlock, which locks or unlocks the timeline.
    void SetLocked(bool locked);
    /// Checks or unchecks the thumbnails button, which shows or hides the clips' thumbnails: one undo step.
    void SetThumbnailsShown(bool on);
    /// The first head (list order) whose playhead frame is at or after `frame` gives that frame; INT_MIN + 1 when
    /// none does.
    [[nodiscard]] std::int32_t FindPlayheadAtOrAfter(std::int32_t frame) const;
    [[nodiscard]] bool HasPlayhead(const CKvPlayhead* playhead) const;
    void AddPlayhead(std::int32_t frame, bool follows);
    void RemovePlayhead(CKvPlayheadHead& head);
    /// The track a master playhead moves to when it follows dissolves: over an operator track to the next track of
    /// the same kind. At most one step per call.
    [[nodiscard]] CKvTrackView* FindFollowTrack(CKvTrackView* trackView, std::int32_t frame) const;

    // Services of the tracks.
    /// On the track view after (`following`) or before `trackView`, the clip whose view covers `point`'s x.
    [[nodiscard]] bool GetNeighbourClipRange(const CKvTrackView& trackView, bool following, const CKvPoint& point,
                                             std::int32_t& start, std::int32_t& length) const;
    /// A locked frame-cache entry with the picture at the master playhead of `clipView` (of `trackView`, of any
    /// video track when null), fitted into `width` x `height` when they are not 0; null when none is ready within
    /// about a second. The caller unlocks it through the player's frame cache.
    [[nodiscard]] CKvFrameCacheEntry* GetThumbnailFrame(CKvTrackView* trackView, CKvClipView* clipView,
                                                        std::int32_t width, std::int32_t height);
    /// Takes away the view's drop marker and those of the track views other than `except`.
    void HideDropIndicators(const CKvTrackView* except);
    /// Pins the clips that start before `frame` on `trackView` and every track view after it, and every clip of the
    /// ones before it; with null, the clips that start before `frame` everywhere.
    void PinBefore(const CKvTrackView* trackView, std::int32_t frame);
    void UnpinAll();
    /// Moves the unpinned clips of every track view by `delta`, first limited to what every track allows unless
    /// `force`.
    void MoveUnpinned(std::int32_t delta, bool force);
    /// Marks the clip edges at `start` and `end`; whether `point` (editor coordinates) lies over a track view.
    bool ShowEdgeMarks(const CKvPoint& point, std::int32_t start, std::int32_t end, const CKvClipView* excluded);
    /// Takes the track view and its track away (within an edit of the engine) and refits the editor's time axis.
    void RemoveTrackView(CKvTrackView& trackView);
    /// Inserts a track view at `index` of the list (its track already in the timeline) and lays out.
    void InsertTrackView(std::unique_ptr<CKvTrackView> trackView, std::int32_t index);
    /// Every clip view refreshes its look marks.
    void RefreshClipViews();
    void SetNeedsRedraw() { Invalidate(); }
    /// A copy of the view and its timeline for the editor, as one edit without undo name.
    [[nodiscard]] std::unique_ptr<CKvTimelineView> Duplicate();
    void UpdateLockState();
    [[nodiscard]] CKvTrackGroupBrackets* GetGroupBrackets() const { return m_brackets; }

    // Operations on the tracks.
    /// A grading track right above `video` (a track view of this view) with one grading clip per clip of it, each
    /// starting from a copy of `grading` and named `name` (a look's name; empty: unnamed): one undo step. Null when
    /// `video` is not here.
    CKvTrackView* CreateGradingTrack(CKvTrackView& video, const CKvGrading& grading, const CKvString& name = {});
    /// Splits the clip at `frame` (strictly inside it, before its last frame) and the clips stacked over it up to
    /// the end of its group: one undo step. False when nothing was split.
    bool SplitStack(CKvClipView& clipView, std::int32_t frame);
    /// Every shot of the timeline on `old` takes `reel`, as one undo step: with `perEye` each eye that shows
    /// `old` takes `reel`; without, a shot that shows `old` in either eye takes `reel` and `right` (may be null)
    /// for its two eyes.
    void ReplaceReel(const CKvTimelineReel& old, CKvTimelineReel& reel, CKvTimelineReel* right, bool perEye);
    /// Every sound clip of the timeline on `old` takes `source`, as one undo step.
    void ReplaceSoundSource(const IKvSoundFile& old, IKvSoundFile& source);
    /// Reads the timeline's reels and files again and rebuilds the clip views.
    void ReloadTimeline();
    /// Repaints the heads, rebuilds the clip views and shows the Setup page again.
    void RefreshAll();
    /// Replaces this view's timeline by the reconform of it against the editor's reconform source (another view),
    /// one undo step; false, with nothing changed, without a source or when the reconform makes no tracks.
    bool PasteForReconform();

private:
    class CElement final : public CKvTimelineElement {
    public:
        CElement(CKvTimelineView& view, CKvTimelineElement* parent) : CKvTimelineElement(parent), m_view(view) {}
        void Layout() override { m_view.Relayout(); }

    private:
        CKvTimelineView& m_view;
    };

    void BuildTracks();
    void RefitAfterRemoval();
    /// Where a new track of `section` goes for a drop at `local` (view coordinates): the rows it goes between.
    struct SInsertion {
        CKvTrackView* below = nullptr;
        CKvTrackView* above = nullptr;
    };
    [[nodiscard]] SInsertion FindInsertion(std::int32_t section, std::int32_t y, const CKvTrackView* skipped) const;
    void ShowDropMarker(const CKvRect& rect);
    /// Puts a new track into the timeline at the insertion and its view into the list; the view's clips come after.
    CKvTrackView& InsertNewTrack(std::unique_ptr<CKvTrack> track, std::unique_ptr<CKvTrackView> view,
                                 const SInsertion& insertion);
    std::int32_t QueryHeadDrop(const CKvDragPayload& payload, const CKvPoint& point, const CKvPoint& dragOffset,
                               std::uint32_t modifiers);
    bool DropHead(CKvPlayheadHead& head, const CKvPoint& point, const CKvPoint& dragOffset, std::uint32_t modifiers);
    void OpenReconformMenu(const CKvPoint& local);
    void ChooseReconformItem(std::int32_t index);
    void PaintBody(CKvPaintScope& scope, const CKvRect& rect);
    void CommitName(bool confirmed);
    void OnLockToggled();
    void OnThumbnailsToggled();
    /// Checks `button` without telling its listener; false when it already was so.
    static bool SetCheckedQuietly(CKvButton& button, bool on);
    /// Opens in `edit` the engine edit that records a switch of this timeline named `name` as one undo step;
    /// none when nothing changes or there is no engine.
    void OpenSwitchStep(std::optional<CKvPlaybackEditLock>& edit, bool changes, const char* name) const;
    void AskDelete();
    /// One undo step; the view is gone afterwards.
    void DeleteTimeline();
    /// The scroll bar and the group brackets along the right edge.
    void PlaceSideWindows();

    CKvTimelineEditor& m_editor;
    CKvTimeline* m_timeline;
    CElement m_element;
    CPayload m_payload{*this};
    std::vector<std::unique_ptr<CKvTrackView>> m_tracks;
    std::vector<std::unique_ptr<CKvPlayheadHead>> m_heads;
    std::unique_ptr<CKvThumbnailStrip> m_thumbnails;

    // Children, owned by the window's container.
    CKvWindow* m_dragHandle = nullptr;
    CKvButton* m_lockButton = nullptr;
    CKvButton* m_deleteButton = nullptr;
    CKvButton* m_thumbnailsButton = nullptr;
    CKvEditBox* m_nameEditor = nullptr;
    CKvScrollBar* m_scrollBar = nullptr;
    CKvTrackGroupBrackets* m_brackets = nullptr;
    std::unique_ptr<CKvPopupMenu> m_reconformMenu;  // in the view's children, while it is open
    CKvWindow* m_dropMarker = nullptr;

    CKvRect m_nameRect{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    bool m_resizing = false;
    CKvPoint m_pressPoint{};
    std::int32_t m_heightAtPress = 0;
    bool m_removeAfterMove = false;
    std::int32_t m_contentHeight = 0;
};
