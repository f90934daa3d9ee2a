#pragma once

#include <chrono>
#include <climits>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "core/Point.h"
#include "core/String.h"
#include "panels/browsers/desktop/TimelineDragMark.h"
#include "panels/timeline/KeyframeStrip.h"
#include "panels/timeline/TimelineElement.h"
#include "ui/core/DragPayload.h"
#include "ui/core/Window.h"

class CKvButton;
class CKvClip;
class CKvClipView;
class CKvDissolveToggle;
class CKvDropIndicator;
class CKvFrameCacheEntry;
class CKvLabel;
class CKvPopupMenu;
class CKvTimelineEditor;
class CKvTimelineView;
class CKvTrack;
class CKvTrackDragButton;

/// The view kinds of tracks and clips; the numbers are the ones the editor's stacking and drops compare.
enum class EKvTrackViewKind : std::int32_t {
    Shots = 0,
    Dissolves = 1,
    Gradings = 2,
    Masks = 3,
    GroupMarker = 4,
    PanScan = 5,
    Audio = 6,
};

/// The stacking band of a track: sound lowest, pan and scan highest.
enum class EKvTrackSection : std::int32_t { Audio = 0, Picture = 1, PanScan = 2 };

/// The dark panel at the left of a track row, under its controls.
class CKvTrackHeaderPanel final : public CKvWindow {
public:
    static constexpr std::int32_t kWidth = 90;
    CKvTrackHeaderPanel(CKvWindowContainer* parent, bool visible);
    void Paint(CKvPaintScope& scope, const CKvRect& paintRect) override;
};

/// One row of a timeline view: the view of one track of the model, with its 90-pixel header (drag grip, lock,
/// show, sound and stereo eye), one clip view for each clip in start order, and, by kind, a keyframe strip above
/// the row or the track's own dissolve toggle. It owns its windows; the timeline owns the track. The clip views
/// are rebuilt from the track (`RebuildClipViews`), so no view outlives the clip it shows. Main thread only.
class CKvTrackView : public CKvWindow, public CKvTimelineElement, public IKvKeyframeStripOwner {
public:
    static constexpr std::int32_t kRowHeight = 18;
    static constexpr std::int32_t kRowWithStripHeight = 33;
    static constexpr std::int32_t kMarkerHeight = 4;
    /// The longest `GetSourceFrame` waits on the main thread for the cache.
    static constexpr std::chrono::milliseconds kSourceFrameWait{1000};

    /// What a drag of the whole track carries: the track view, by its run-time type.
    class CPayload final : public CKvDragPayload {
    public:
        explicit CPayload(CKvTrackView& view) : m_view(view) {
            AddTypeId<CPayload>();
            AddTypeId<CKvTimelineDragMark>();
        }
        void OnDropFinished(CKvWindow* target, std::int32_t dropKind, std::uint32_t modifiers) override;
        [[nodiscard]] CKvTrackView& GetView() const { return m_view; }

    private:
        CKvTrackView& m_view;
    };

    /// The view of the kind of `track`; its clip views are built by `RebuildClipViews`.
    [[nodiscard]] static std::unique_ptr<CKvTrackView> Create(CKvTimelineView& view, CKvTrack& track);

    CKvTrackView(CKvTimelineView& view, CKvTrack& track);
    ~CKvTrackView() override;

    // The window.
    bool OnEvent(CKvEvent& event) override;
    /// Clips dragged along or onto the track, material from the desktop and the set-up icons of the track's kind:
    /// 2 moves or creates, 3 copies, 1 where it would not fit, 0 refuses (the timeline view is asked next).
    [[nodiscard]] std::int32_t QueryDrop(CKvDragPayload* payload, const CKvPoint& point, const CKvPoint& dragOffset,
                                         std::uint32_t modifiers) override;
    /// Builds or moves the clip where `QueryDrop` showed it, as one undo step.
    bool Drop(CKvDragPayload* payload, const CKvPoint& point, const CKvPoint& dragOffset,
              std::uint32_t modifiers) override;

    [[nodiscard]] virtual EKvTrackSection GetSection() const = 0;
    [[nodiscard]] virtual EKvTrackViewKind GetViewKind() const = 0;
    /// Follows the editor's width, zoom and scroll: the row's width, every clip view's place, the toggles and the
    /// keyframe strip.
    virtual void Relayout();
    /// Tells a shown keyframe strip the visible range of the current clip and places it.
    virtual void UpdateKeyframeStrip();
    /// The header's enabled states and tooltips from the lock of the track and the timeline.
    virtual void UpdateStates();
    /// A locked frame-cache entry with the source picture under `clipView`, waiting at most `kSourceFrameWait`;
    /// null in every kind but shots, and when none is ready in time. The caller unlocks it.
    [[nodiscard]] virtual CKvFrameCacheEntry* GetSourceFrame(CKvClipView& clipView) {
        (void)clipView;
        return nullptr;
    }
    /// The row's height (18, or 33 with a keyframe strip), its controls, clip views and label.
    void Layout() override;

    /// Deletes the clip views and makes one for each clip of the track (pan and scan: its first clip only).
    void RebuildClipViews();
    [[nodiscard]] bool IsLocked() const;
    [[nodiscard]] CKvTrack& GetTrack() const { return *m_track; }
    [[nodiscard]] CKvTimelineView& GetTimelineView() const { return m_view; }
    [[nodiscard]] CKvTimelineEditor& GetEditor() const;
    [[nodiscard]] const std::vector<std::unique_ptr<CKvClipView>>& GetClipViews() const { return m_clipViews; }
    [[nodiscard]] CPayload& GetPayload() { return m_payload; }

    // Where clips lie.
    [[nodiscard]] CKvClipView* GetClipViewAt(std::int32_t frame) const;
    /// As `GetClipViewAt`; a pan and scan track answers its first clip view.
    [[nodiscard]] CKvClipView* GetClipViewForFrame(std::int32_t frame) const;
    /// The clip that overlaps the range most (the earlier one of equals); the one under the current playhead of
    /// this view when there is one.
    [[nodiscard]] CKvClipView* GetClipViewForRange(std::int32_t start, std::int32_t length) const;
    [[nodiscard]] CKvClipView* GetClipViewBefore(std::int32_t frame) const;
    [[nodiscard]] CKvClipView* GetNeighbourClipView(const CKvClipView* clipView, bool forward,
                                                    std::int32_t count = 1) const;
    [[nodiscard]] bool GetClipRangeAtX(std::int32_t x, std::int32_t& start, std::int32_t& length) const;

    // Selection and navigation.
    bool SelectPreviousClip(const CKvClipView* clipView);
    bool SelectNextClip(const CKvClipView* clipView);
    CKvClipView* SelectClipAt(std::int32_t frame);

    // Group moves: pinned clips stay, the rest move.
    void PinBefore(std::int32_t frame);
    void PinOutsideRun(const CKvClipView& clipView);
    void UnpinAll();
    /// How far the unpinned clips may move by `delta` before one meets a pinned clip: INT_MAX (INT_MIN + 1) when
    /// nothing stops them.
    [[nodiscard]] std::int32_t AllowedShift(std::int32_t delta) const;
    void MoveUnpinned(std::int32_t delta, bool force);

    // Snapping and marks.
    /// The clip edge nearest to `start` (or to its end, `start` + `length`) less than `tolerance` frames away;
    /// `start` when none, or when `excluded` is one of this track's clips (a clip dragged along its own track).
    [[nodiscard]] std::int32_t SnapToClipEdges(std::int32_t start, std::int32_t length, std::int32_t tolerance,
                                               const CKvClipView* excluded, bool& endSnapped) const;
    /// Red marks on the clip edges at either frame; `pointerOver` tells whether the drag is over this track.
    void MarkEdges(std::int32_t frameA, std::int32_t frameB, bool pointerOver, const CKvClipView* excluded);
    [[nodiscard]] bool IsPointerOver() const { return m_pointerOver; }
    void HideDropIndicator();
    /// Where a clip of `clipView` (of no view yet when null) would go at `frame`: over the first or the last part
    /// of a clip it moves to that clip's start or end, and it fits when the room between its neighbours, with what
    /// the unpinned clips around may give, holds it. `next` is the clip view it would go before.
    [[nodiscard]] bool FitClipView(const CKvClipView* clipView, std::int32_t& frame, CKvClipView*& next,
                                   bool copy) const;
    /// Cuts the range to the free room at its start; false (the range unchanged) when none is left.
    [[nodiscard]] bool ClampToFreeRange(std::int32_t& start, std::int32_t& length) const;
    /// The end of a drag of the whole track: a move, or a drop that nobody took without Ctrl, deletes it.
    void OnDragFinished(CKvWindow* target, std::int32_t dropKind, std::uint32_t modifiers);
    /// Which neighbours touch: each clip view learns whether the shown clip before (after) it abuts it.
    void UpdateAbutting();

    // The clip list, kept with the model track's clips; each change is an edit without an undo name of its own.
    /// Inserts the view's clip at `frame` (before `next`'s clip when given) unless the track holds it already.
    void InsertClipView(std::int32_t frame, std::unique_ptr<CKvClipView> clipView, CKvClipView* next);
    void MoveClipView(std::int32_t frame, CKvClipView& clipView);
    /// Takes the clip off the track; the view goes with it.
    void RemoveClipView(CKvClipView& clipView);
    /// Shots of the sequences (each named by one of its files, or a movie or a still), in their order: after
    /// `after`, before the clip that followed it, which moves on with the unpinned clips after it; without `after`
    /// at the end of the track. A sequence that gives no reel is left out and said. The last shot becomes the
    /// current clip. One edit; the number of shots inserted. Shot tracks only.
    std::int32_t InsertSequences(const std::vector<CKvString>& sequences, CKvClipView* after);

    // The header.
    /// The lock button's change, one undo step.
    void SetTrackLocked(bool on);
    void SetTrackVisible(bool on);
    void SetTrackAudible(bool on);
    void UpdateStereoIndicator();
    [[nodiscard]] CKvTrackHeaderPanel& GetHeaderPanel() const { return *m_header; }
    [[nodiscard]] CKvButton& GetLockButton() const { return *m_lockButton; }
    [[nodiscard]] CKvButton& GetVisibleButton() const { return *m_visibleButton; }
    [[nodiscard]] CKvButton& GetSpeakerButton() const { return *m_speakerButton; }
    [[nodiscard]] CKvButton& GetStereoIndicator() const { return *m_stereoIndicator; }
    [[nodiscard]] CKvTrackDragButton& GetDragButton() const { return *m_dragButton; }
    [[nodiscard]] CKvPopupMenu* GetStereoMenu() const { return m_stereoMenu.get(); }
    [[nodiscard]] CKvLabel* GetLabel() const { return m_label.get(); }
    [[nodiscard]] CKvKeyframeStrip* GetKeyframeStrip() const { return m_strip.get(); }
    /// The strip lets go of `keyframed`, which is about to go, when it shows it; the next layout picks the row's
    /// object again.
    void LetGoOfKeyframed(const IKvKeyframed* keyframed);

    /// The bytes the frame at `frame` adds to the cache, each source frame counted once in `counted`.
    [[nodiscard]] std::int64_t EstimateCacheBytesAt(std::int32_t frame, std::set<CKvString>& counted) const;
    /// A copy of this track view, its track and clips, for another timeline view (the track is not yet added to
    /// that timeline: `TakeTrack` hands it over). A copy has a new track's flags; the copy that a move puts in
    /// place of this track keeps them all (shown, heard, eye, lock, collapse, default blend), as a move changes
    /// only where the track lies.
    [[nodiscard]] std::unique_ptr<CKvTrackView> DuplicateInto(CKvTimelineView& view, bool moving = false) const;
    /// The model track of a duplicate, until the timeline takes it.
    [[nodiscard]] std::unique_ptr<CKvTrack> TakeTrack();

    // Group markers, set by the view's group brackets.
    [[nodiscard]] std::int32_t GetGroupDepth() const { return m_groupDepth; }
    void SetGroupDepth(std::int32_t depth) { m_groupDepth = depth; }
    [[nodiscard]] std::uint32_t GetGroupColour() const { return m_groupColour; }
    void SetGroupColour(std::uint32_t colour) { m_groupColour = colour; }
    [[nodiscard]] bool IsMovedAway() const { return m_movedAway; }
    void SetMovedAway(bool moved) { m_movedAway = moved; }

    // IKvKeyframeStripOwner
    [[nodiscard]] bool IsTimelineLocked() const override;
    [[nodiscard]] bool IsTrackLocked() const override;
    void OnKeyframesAppeared() override;
    void OnKeyframesMoved() override;

protected:
    /// Creates the kind's keyframe strip, hidden until a layout shows it.
    void MakeKeyframeStrip();
    /// The strip shown for `keyframed` (null hides it), over the row's top.
    void ShowStrip(IKvKeyframed* keyframed, bool show);
    /// Whether the editor's current clip view is one of this track's.
    [[nodiscard]] CKvClipView* CurrentClipViewHere() const;
    void LayoutBase();
    void PlaceDissolveToggles();
    /// Shows the drop indicator at `rect` and takes every other one away.
    void ShowDropIndicator(const CKvRect& rect);

    std::vector<std::unique_ptr<CKvClipView>> m_clipViews;  // in start order
    std::unique_ptr<CKvKeyframeStrip> m_strip;              // the kinds with keyframes
    std::unique_ptr<CKvDissolveToggle> m_dissolveToggle;    // dissolve tracks

private:
    void MakeHeader();
    void OnHeaderClick(const CKvButton* source);
    void OpenStereoMenu();
    void ChooseEye(std::int32_t index);
    void LayoutLabel();
    [[nodiscard]] std::int32_t IndexOf(const CKvClipView* clipView) const;
    void InsertSorted(std::unique_ptr<CKvClipView> clipView);

    CKvTimelineView& m_view;
    CKvTrack* m_track;
    std::unique_ptr<CKvTrack> m_ownedTrack;  // a duplicate's track until its timeline takes it
    /// Places the clip views on screen and shows them; hides those that left it.
    void PlaceVisibleClipViews();
    // The clip views shown by the last relayout, [begin, end) of a list of `count`.
    std::int32_t m_shownBegin = 0;
    std::int32_t m_shownEnd = 0;
    std::int32_t m_shownCount = -1;
    CPayload m_payload{*this};
    std::unique_ptr<CKvTrackHeaderPanel> m_header;
    std::unique_ptr<CKvTrackDragButton> m_dragButton;
    std::unique_ptr<CKvButton> m_lockButton;
    std::unique_ptr<CKvButton> m_visibleButton;
    std::unique_ptr<CKvButton> m_speakerButton;
    std::unique_ptr<CKvButton> m_stereoIndicator;
    std::unique_ptr<CKvPopupMenu> m_stereoMenu;
    std::unique_ptr<CKvDropIndicator> m_dropIndicator;
    std::unique_ptr<CKvLabel> m_label;
    std::int32_t m_groupDepth = 0;
    std::uint32_t m_groupColour = 0;
    bool m_movedAway = false;
    bool m_pointerOver = false;
};
