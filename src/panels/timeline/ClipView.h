#pragma once

#include <climits>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "panels/browsers/presets/PresetSourcePayload.h"
#include "panels/timeline/TrackView.h"
#include "ui/core/Event.h"
#include "ui/core/Window.h"

class CKvClip;
class CKvEditBox;
class CKvRasterImage;
class IKvKeyframed;

/// The view of one clip on its track view, drawn by kind with its zones (drag at the left, source scroll at the
/// right), its name, badges and source frame numbers. The track view owns it; the track owns the clip, except
/// that a view made for a copy of a clip holds the copy until a track takes it. A click selects the clip.
/// Main thread only.
class CKvClipView : public CKvWindow {
public:
    /// The rectangle that contains no point.
    static constexpr CKvRect kNoZone{INT_MAX, INT_MAX, INT_MIN, INT_MIN};

    /// What a drag of the clip carries: the clip view, by its run-time type, and its picture. Dropped on a looks
    /// or masks browser, a clip with a grading or a mask saves it there as a preset.
    class CPayload final : public CKvPresetSourcePayload {
    public:
        explicit CPayload(CKvClipView& view) : m_view(view) {
            AddTypeId<CPayload>();
            AddTypeId<CKvTimelineDragMark>();
        }
        void OnDropFinished(CKvWindow* target, std::int32_t dropKind, std::uint32_t modifiers) override;
        [[nodiscard]] const CKvRasterImage* GetDragImage() override;
        [[nodiscard]] bool OffersGrading() const override;
        [[nodiscard]] bool OffersMask() const override;
        [[nodiscard]] CKvClipView& GetView() const { return m_view; }

    private:
        CKvClipView& m_view;
    };

    /// The view of the kind of `clip` for a track view.
    [[nodiscard]] static std::unique_ptr<CKvClipView> Create(CKvTrackView& trackView, CKvClip& clip);

    explicit CKvClipView(CKvTrackView& trackView);
    ~CKvClipView() override;

    // The window.
    /// The mouse: the drag zone arms a drag and drop; the edges trim, the middle slides, the scroll zone scrolls
    /// the source. A gesture is one undo step, closed on release and on every other way out.
    bool OnEvent(CKvEvent& event) override;
    /// The capture taken away (or the view hidden) ends a running gesture as a release would.
    void ReleaseCapture() override;
    /// What a press under the point would do (`point` in event coordinates); the text follows the pointer.
    [[nodiscard]] CKvString GetToolTip(const CKvPoint& point) const override;
    [[nodiscard]] bool ToolTipDependsOnPoint() const override { return true; }
    void Paint(CKvPaintScope& scope, const CKvRect& paintRect) override;

    [[nodiscard]] virtual EKvTrackSection GetSection() const = 0;
    [[nodiscard]] virtual EKvTrackViewKind GetViewKind() const = 0;
    /// Moves the clip to a timeline frame as one undo step (pan and scan clips stay).
    virtual void SetStartTime(std::int32_t frame);
    [[nodiscard]] virtual bool IsPinned() const;
    virtual void SetPinned(bool pinned);
    [[nodiscard]] virtual CKvClip* GetClip() const = 0;
    /// The clip starts at `frame`, its end staying; one undo step.
    void SetInPoint(std::int32_t frame);
    /// The clip ends at `frame` (exclusive), its start staying; one undo step.
    void SetOutPoint(std::int32_t frame);
    /// Splits the clip in two at `frame`, one undo step; nothing unless the frame lies after the first frame and
    /// before the last. Returns whether it split.
    bool SplitAt(std::int32_t frame);
    /// A trim, slide or scroll is under way (or a drag is armed).
    [[nodiscard]] bool IsGestureRunning() const { return m_gesture != EGesture::None; }
    /// The keyframed attribute a pan and scan track's strip shows; null for the others.
    [[nodiscard]] virtual IKvKeyframed* GetKeyframed() const { return nullptr; }
    /// Dissolves place their toggle in the space after them.
    virtual void PlaceToggle(const CKvRect& rect) { (void)rect; }
    /// Pan and scan views are never shown.
    [[nodiscard]] virtual bool IsShownInTrack() const { return true; }
    /// A view standing for an empty track, which holds no real clip.
    [[nodiscard]] virtual bool IsEmptyMarker() const { return false; }

    /// A view of a copy of the clip for another track view of the same section; null for another section. The
    /// view holds the copy until `InsertClipView` hands it to the track.
    /// With `share` the copy shares the clip's data and edit id (a split makes two parts of one clip); without,
    /// it has copies and an id of its own (a drop).
    [[nodiscard]] std::unique_ptr<CKvClipView> CloneForTrack(CKvTrackView& trackView, bool share = true) const;
    /// The view of a new clip for a track view; the view holds the clip until `InsertClipView` hands it over.
    [[nodiscard]] static std::unique_ptr<CKvClipView> CreateOwning(CKvTrackView& trackView,
                                                                   std::unique_ptr<CKvClip> clip);
    /// The clip this view holds for a track that has not taken it yet; null when the track has it.
    [[nodiscard]] std::unique_ptr<CKvClip> ReleaseClip() { return std::move(m_ownedClip); }

    // Drag and drop.
    [[nodiscard]] CPayload& GetPayload() { return m_payload; }
    /// Saves the clip's grading on a looks browser, or its mask on a masks browser, as a preset named after the
    /// clip, as a drop of the clip there does. False when `browser` is neither or the clip offers nothing it keeps.
    bool SaveAsPreset(CKvWindow& browser);
    /// A drop target that took a copy of the dragged view as a move: the drag's end removes this one.
    void MarkForRemoval() { m_removeAfterDrag = true; }
    [[nodiscard]] bool IsMarkedForRemoval() const { return m_removeAfterDrag; }
    /// The end of a drag of this view over `target` (null: none) with the drop kind it answered: a move, or a drop
    /// that nobody took without Ctrl, deletes the clip; the view may be gone afterwards.
    void OnDragFinished(CKvWindow* target, std::int32_t dropKind, std::uint32_t modifiers);
    /// Drops that replace the clip's material (Alt over a loaded shot or sound, or any drop over a missing one),
    /// its grading (a look) or its mask (a mask preset).
    [[nodiscard]] std::int32_t QueryDrop(CKvDragPayload* payload, const CKvPoint& point, const CKvPoint& dragOffset,
                                         std::uint32_t modifiers) override;
    bool Drop(CKvDragPayload* payload, const CKvPoint& point, const CKvPoint& dragOffset,
              std::uint32_t modifiers) override;

    [[nodiscard]] bool IsSelected() const { return m_selected; }
    /// Stores the state and repaints; a change brings the view and then the track's header to the front.
    void SetSelected(bool selected);
    void SetEdgeMarks(bool start, bool end);
    /// Either edge is marked as one that a dragged or trimmed edge meets.
    [[nodiscard]] bool IsEdgeMarked() const { return m_edgeStart || m_edgeEnd; }
    void SetAbutting(bool previous, bool next);
    [[nodiscard]] bool AbutsPrevious() const { return m_abutPrevious; }
    [[nodiscard]] bool AbutsNext() const { return m_abutNext; }
    /// Places the view by the editor's time axis; a view outside the track's width is hidden, so that only
    /// what is in view is drawn.
    void UpdateGeometry();
    /// Where `UpdateGeometry` puts the view's left and right edges at the editor's present zoom and scroll, in
    /// track coordinates, whether or not the view is placed: one that is off screen keeps its last rect.
    [[nodiscard]] std::pair<std::int32_t, std::int32_t> PlacedEdges() const;
    [[nodiscard]] CKvTrackView& GetTrackView() const { return m_trackView; }

    /// The grey of a colour (0xAABBGGRR), alpha kept, unless `keep`: (77 R + 150 G + 29 B) / 256.
    [[nodiscard]] static std::uint32_t GreyColour(std::uint32_t colour, bool keep);

    // The hit zones of the last paint, in view coordinates; empty until painted.
    [[nodiscard]] const CKvRect& GetDragZone() const { return m_dragZone; }
    [[nodiscard]] const CKvRect& GetScrollZone() const { return m_scrollZone; }
    [[nodiscard]] const CKvRect& GetNameZone() const { return m_nameZone; }
    [[nodiscard]] const CKvRect& GetSourceInText() const { return m_sourceInText; }
    [[nodiscard]] const CKvRect& GetSourceOutText() const { return m_sourceOutText; }
    [[nodiscard]] const CKvRect& GetHandleInText() const { return m_handleInText; }
    [[nodiscard]] const CKvRect& GetHandleOutText() const { return m_handleOutText; }

protected:
    /// Fill and zone colours of a kind, each for selected and not, and whether they are drawn grey.
    struct SColours {
        std::uint32_t fill;
        std::uint32_t fillUnselected;
        std::uint32_t zone;
        std::uint32_t zoneUnselected;
        bool grey;
    };
    /// How a kind lays out its zones.
    enum class EZones { None, DragOnly, DragAndScroll };

    [[nodiscard]] virtual SColours GetColours() const = 0;
    [[nodiscard]] virtual EZones GetZoneStyle() const { return EZones::DragOnly; }
    /// The head and tail room texts of the zones (shots and sound).
    [[nodiscard]] virtual CKvString HeadRoomText() const { return CKvString(); }
    [[nodiscard]] virtual CKvString TailRoomText() const { return CKvString(); }
    [[nodiscard]] virtual bool HasScrollZone() const { return true; }
    /// Draws the kind's content into `inner` (surface coordinates, clipped), knowing the view's rectangle `r`.
    virtual void PaintContent(CKvPaintScope& scope, const CKvRect& r, const CKvRect& inner,
                              const CKvRect& unclipped) = 0;

    /// The alpha of images: 64 on a locked track, else 128.
    [[nodiscard]] std::uint16_t ImageAlpha() const;
    [[nodiscard]] bool IsLockedHere() const;
    /// A rectangle of surface coordinates as view coordinates.
    [[nodiscard]] static CKvRect ToView(const CKvRect& rect, const CKvRect& r);
    /// Shot and sound content: the name (placeholder text when not loaded), the clip number, the source numbers.
    /// `badgeSpace` is what the name zone holds beyond the name: the badges and their gaps, 0 for a sound.
    void PaintMediaContent(CKvPaintScope& scope, const CKvRect& r, const CKvRect& inner, const CKvRect& unclipped,
                           const CKvString& name, bool loaded, const CKvString& path, std::int32_t badgeSpace,
                           bool timeCodes);

    CKvTrackView& m_trackView;
    std::unique_ptr<CKvClip> m_ownedClip;  // a copy, until its track takes it
    bool m_selected = false;
    bool m_edgeStart = false;
    bool m_edgeEnd = false;
    bool m_abutPrevious = false;
    bool m_abutNext = false;
    CKvRect m_scrollZone = kNoZone;
    CKvRect m_dragZone = kNoZone;
    CKvRect m_sourceInText = kNoZone;
    CKvRect m_sourceOutText = kNoZone;
    CKvRect m_handleInText = kNoZone;
    CKvRect m_handleOutText = kNoZone;
    CKvRect m_nameZone = kNoZone;
    const CKvRasterImage* m_slideImage;  // the UI resources'
    const CKvRasterImage* m_dragImage;
    const CKvRasterImage* m_handleLeft;
    const CKvRasterImage* m_handleRight;

private:
    enum class EGesture { None, DragArmed, TrimStart, TrimEnd, Slide, Scroll };

    void PressGesture(const CKvMouseEvent& mouse);
    void MoveGesture(const CKvMouseEvent& mouse);
    void TrimStartBy(std::int32_t delta, const CKvMouseEvent& mouse, const CKvPoint& editorPoint);
    void TrimEndBy(std::int32_t delta, const CKvMouseEvent& mouse, const CKvPoint& editorPoint);
    void SlideBy(std::int32_t delta, const CKvMouseEvent& mouse, const CKvPoint& editorPoint);
    /// The clips that a group slide takes along: on every track of the view those that start at or after this
    /// clip, with `alt` only on this track and the ones stacked over it.
    void GatherSlideGroup(bool alt);
    void ScrollBy(std::int32_t delta, const CKvMouseEvent& mouse);
    /// A double-click on a number of the source opens a box to type it; elsewhere it sets the in and out points.
    void OpenValueEntry(const CKvMouseEvent& mouse);
    void ApplyValueEntry(const CKvString& field, std::int32_t value);
    /// A grading or mask clip takes a typed name, made a valid file name, as one undo step.
    void Rename(CKvString name);
    /// Ends the gesture: the marks cleared, the capture given back and the undo step closed.
    void EndGesture(bool destroying = false);
    /// An edit of the clip as one undo step named by the localised `name`.
    template <typename Change>
    void EditClip(const char* name, Change&& change);
    /// After an edit: the grading panel's tabs take the clip's objects again, which the edit may have replaced.
    void FollowReplacedClipData();

    /// The drag zone armed and the pointer moved: the clip goes to the drag and drop machinery.
    void StartDrag(const CKvMouseEvent& mouse);
    /// Whether a drop of the payload would replace this clip's material.
    [[nodiscard]] bool AcceptsReplacement(const CKvDragPayload* payload, bool alt) const;
    /// An edit list dropped on a shot alone in its view: the shot is a programme conformed in one file.
    [[nodiscard]] bool IsEdlOnLoneShot(const CKvDragPayload* payload) const;
    /// Cuts the shot at the list's cuts as one undo step; false when the list cannot be read or holds too many
    /// tracks (a list that does not parse says why in a message box).
    bool SplitByEdl(const CKvString& path);
    /// A look or a mask of the preset browsers takes the place of the clip's grading at its current keyframe, or
    /// of its mask, as one undo step; the clip stays selected when it was.
    bool ReplaceGradeFrom(const CKvDragPayload* payload);

    CPayload m_payload{*this};
    bool m_removeAfterDrag = false;
    EGesture m_gesture = EGesture::None;
    CKvPoint m_anchor{};  // event coordinates, following the edge the pointer holds
    bool m_ctrlAtPress = false;
    bool m_altAtPress = false;
    // The clips a group slide moves, chosen at the press and again when Ctrl or Alt changes: a clip the slide
    // passes does not join it. Only compared, never followed.
    std::vector<const CKvClip*> m_slideGroup;
    bool m_gestureEditOpen = false;           // this view opened the editor's gesture edit
    std::unique_ptr<CKvEditBox> m_valueEdit;  // the box of a number being typed

    void PaintZones(CKvPaintScope& scope, const CKvRect& r, CKvRect& inner, std::uint32_t zoneColour);
    void PaintFrame(CKvPaintScope& scope, const CKvRect& r, bool handles);
};
