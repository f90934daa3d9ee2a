#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/Point.h"
#include "core/Rect.h"
#include "core/String.h"
#include "ui/core/BorderBars.h"
#include "ui/core/EventTarget.h"
#include "ui/core/RepaintRequest.h"
#include "ui/paint/PainterSurface.h"

class CKvDragPayload;
class CKvMouseEvent;
class CKvPaintScope;
class CKvWindowContainer;
class CKvWindowScrollBar;
class CKvTitleButton;
class IKvSettings;

/// Edge bits of resizing and docking.
namespace EWindowEdge {
inline constexpr std::uint32_t Left = 1;
inline constexpr std::uint32_t Top = 2;
inline constexpr std::uint32_t Right = 4;
inline constexpr std::uint32_t Bottom = 8;
inline constexpr std::uint32_t All = 15;
}  // namespace EWindowEdge

/// Where a window sits in its parent's layout. `reservedEdge` uses Left, Right, Top, Bottom and Floating (none).
enum class EDockSide : std::int32_t { Left = 0, Right = 1, Fill = 2, Top = 3, Bottom = 4, Floating = 5 };

/// Pointer shapes over a window; the application maps them to the host's cursors.
enum class ECursorShape : std::int32_t {
    Inherit = 0,
    Arrow = 1,
    ResizeLeft = 2,
    ResizeRight = 3,
    ResizeTop = 4,
    ResizeBottom = 5,
    ResizeTopLeft = 6,
    ResizeTopRight = 7,
    ResizeBottomLeft = 8,
    ResizeBottomRight = 9,
    Cross = 10,
    TextBeam = 11,
};

/// How an animation changes the surface's opacity besides the geometry.
enum class EOpacityMode : std::int32_t { GeometryOnly = 1, FadeIn = 2, FadeOut = 3 };

/// Kinds of drop shadow the display draws around a window.
enum class EShadowMode : std::uint32_t { None = 0, Drop = 1, Surround = 2 };

/// Four margins in pixels.
struct CKvMargins {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    friend bool operator==(const CKvMargins&, const CKvMargins&) = default;
};

/// One piece of a drop shadow: where it goes (window coordinates) and, when textured, the part of the ramp.
struct CKvShadowPiece {
    CKvRect destination;
    CKvRect texture;
    bool textured = false;

    /// Cuts the piece to `bounds` (in the coordinates of its destination); the texture coordinates move with the
    /// cut edges. False when nothing remains.
    [[nodiscard]] bool ClipTo(const CKvRect& bounds);
};

/// The flags of a new window.
struct CKvWindowFlags {
    bool visible = true;
    /// The window has no surface: the display fills its rect with its background, or it draws into an ancestor.
    bool noSurface = false;
};

/// The base of every panel, widget, menu and dialog: an event target with a rect in its parent's content
/// coordinates, a background colour, usually a painter surface of its own, and a child container of its own
/// windows. Windows paint only in `Render`; the display composes their surfaces over the picture. A window is
/// made with `new` in a parent container; whoever made it deletes it, and a window still in its container when
/// the container goes is deleted with it. Main thread only.
class CKvWindow : public CKvEventTarget,
                  public IKvRepaintRequest,
                  public IKvRecomposeRequest,
                  public IKvNotificationSink {
public:
    CKvWindow(CKvWindowContainer* parent, const CKvRect& rect, CKvWindowFlags flags, const CKvString& name);
    ~CKvWindow() override;

    // The event target's operations, as a window does them.
    bool HandleEvent(CKvEvent& event) override;
    /// From every descendant, then from the window.
    void ReleaseFocus() override;
    void ReleaseCapture() override;
    /// Clears the parent's active child when it is this window.
    void EndModal() override;
    /// True when `other` is the parent container or lies above it.
    [[nodiscard]] bool IsDescendantOf(const CKvEventTarget* other) const override;
    [[nodiscard]] CKvEventTarget* NextInTabOrder() override;
    [[nodiscard]] CKvEventTarget* PreviousInTabOrder() override;

    virtual void SetName(const CKvString& name) { m_name = name; }
    /// Ends a running animation at once at its end rect, without its end message.
    virtual void StopAnimation();
    /// Shows or hides the window; see the visibility notes in the source.
    virtual void SetVisible(bool visible);
    /// Disabled windows get no input; disabling releases focus and capture.
    virtual void SetEnabled(bool enabled);
    /// Moves the window on top of another container.
    virtual void SetParent(CKvWindowContainer* parent);
    /// From surface coordinates to content coordinates.
    virtual void MapRectToLocal(CKvRect& rect) const;
    virtual void MapPointToLocal(CKvPoint& point) const;
    /// From content coordinates to window coordinates.
    virtual void MapRectToWindow(CKvRect& rect) const;
    /// The overlay pass of the children; false without children.
    virtual bool DispatchOverlayEvent(CKvEvent& event);
    /// Makes the window its parent's active (exclusive) child and, when set, has it centred by the layout.
    virtual void SetModal(bool modal);
    /// Places a side-docked window in `parentRect`, centres a modal one, and lets a dockable one follow its links
    /// (after `movedSibling` moved, or after the parent's layout when null).
    virtual void OnParentResized(const CKvRect& parentRect, CKvWindow* movedSibling);
    [[nodiscard]] virtual CKvString GetToolTip(const CKvPoint& point) const;
    /// True makes the application ask for the tooltip on every pointer move.
    [[nodiscard]] virtual bool ToolTipDependsOnPoint() const { return false; }
    /// Moves the window inside the view rect of its display, without resizing it.
    virtual void FitToScreen();
    /// Called after a size change, before the children are laid out again.
    virtual void OnSizeChanged(std::int32_t newHeight) { (void)newHeight; }
    /// The animation step for `CKvWindowTimers::kAnimationTimerId`; other ids are for subclasses.
    virtual void OnTimer(std::int32_t id);
    /// Drag and drop: a drop kind above 1 accepts.
    [[nodiscard]] virtual std::int32_t QueryDrop(CKvDragPayload* payload, const CKvPoint& point,
                                                 const CKvPoint& dragOffset, std::uint32_t modifiers);
    virtual bool Drop(CKvDragPayload* payload, const CKvPoint& point, const CKvPoint& dragOffset,
                      std::uint32_t modifiers);
    /// An attached scroll bar that lists the window as its listener moved.
    virtual void OnScrollBarChanged(CKvWindow* scrollBar) { (void)scrollBar; }
    /// Paints the surface; the base clears it with the background.
    virtual void Paint(CKvPaintScope& scope, const CKvRect& paintRect);
    /// Lets a subclass adjust a requested rect.
    virtual void ConstrainGeometry(const CKvRect& oldRect, CKvRect& newRect) {
        (void)oldRect;
        (void)newRect;
    }
    virtual void OnGeometryChanged(const CKvRect& oldRect, const CKvRect& newRect) {
        (void)oldRect;
        (void)newRect;
    }
    /// Called after the scroll offset changed.
    virtual void OnScrolled() {}
    /// The size of the scrollable content for a window of `rect`; `contentSize` in the base.
    [[nodiscard]] virtual CKvSize GetContentSize(const CKvRect& rect) {
        (void)rect;
        return m_contentSize;
    }
    /// True swallows the event before anything else sees it.
    virtual bool PreFilterEvent(CKvEvent& event) {
        (void)event;
        return false;
    }
    virtual void OnVisibilityChanged(bool visible, bool firstTime) {
        (void)visible;
        (void)firstTime;
    }

    // Requests and notifications.
    /// With a surface: marks it for repaint (and the blit target too); without: a recomposition request.
    void Invalidate() override;
    void ClearInvalid() override { m_repaintPending = false; }
    [[nodiscard]] bool IsInvalid() const override { return m_repaintPending; }
    void RequestRecompose() override;
    void ClearRecomposeRequest() override { m_recomposePending = false; }
    [[nodiscard]] bool IsRecomposeRequested() const override { return m_recomposePending; }
    /// Codes below 256 invalidate; 3 (window lock changed) shows or hides the title buttons; every code goes on
    /// to the children.
    void OnNotify(std::int32_t code) override;

    /// Paints the window when needed (or forced) and renders its children.
    void Render(bool force);
    void BringToFront();
    void SendToBack();
    /// Takes the background from the ancestors that share a surface; controls call it after construction.
    void InheritBackground();
    [[nodiscard]] bool IsSecondaryDisplayActive() const;
    /// The area of the children in surface coordinates.
    [[nodiscard]] CKvRect GetClientScreenRect() const;
    /// Visible, and every ancestor window too.
    [[nodiscard]] bool IsShown() const;

    // Geometry, scrolling and layout.
    /// Applies a new rect: fixed and minimum sizes, the subclass constraint, the content size with scroll bars
    /// that come and go by themselves, the cut to the parent. `stopAnimation` stops a running animation first.
    void SetGeometry(const CKvRect& rect, bool stopAnimation);
    /// Moves without resizing so that the rect is aligned to the point (`CKvRect::Align`; 0 and 3: top-left).
    void Move(const CKvPoint& point, std::int32_t horizontalMode = 0, std::int32_t verticalMode = 3);
    void SetFixedSize(const CKvSize& size);
    void SetMinimumSize(const CKvSize& size);
    void SetContentSize(const CKvSize& size);
    void SetScrollStep(const CKvSize& step);
    void SetBorder(const CKvMargins& margins);
    void SetClientInsets(const CKvMargins& insets) { m_clientInsets = insets; }
    void SetClipToParent(bool clip) { m_clipToParent = clip; }
    /// For floating windows only: which edges the mouse may drag.
    void SetResizableEdges(bool left, bool top, bool right, bool bottom);
    /// Docks the window at a side of its parent's layout (inserted before `before` when that is docked), or makes
    /// it float again.
    void SetDockSide(EDockSide side, CKvWindow* before = nullptr);
    void SetReservedEdge(EDockSide edge) { m_reservedEdge = edge; }
    void ScrollTo(const CKvPoint& point);
    void ScrollBy(const CKvPoint& offset);
    /// Takes the scroll offset from the attached bars; they call it when they move.
    void SyncScrollOffset();
    /// Stores the key; a non-empty one restores the saved position at once.
    void SetPositionSettingsKey(const CKvString& key);
    void SavePosition(IKvSettings& settings, const CKvString& key) const;
    void RestorePosition(IKvSettings& settings, const CKvString& key);

    // Moving, resizing and docking by the mouse.
    void SetMovable(bool movable);
    void SetResizable(bool resizable);
    void SetCloseButtonVisible(bool showClose, bool lockWanted);
    void SetLocked(bool locked);
    void SetDockable(bool dockable);
    void SetSnapTarget(bool snapTarget) { m_snapTarget = snapTarget; }
    /// Links the edges that touch dockable siblings or the parent's layout rect.
    void Dock();
    void Undock();
    /// Whether the mouse can move (resize) the window now: the flag is set and windows are not locked.
    [[nodiscard]] bool CanMove() const;
    [[nodiscard]] bool CanResize() const;
    /// The preference that locks every window: none can then be moved or resized by the mouse.
    [[nodiscard]] static bool AreWindowsLocked();

    // Animation and flip.
    /// Glides to `target` in `duration` seconds, accelerating for `acceleration` and slowing for the last
    /// `deceleration` seconds, fading by `opacityMode`; posts the named message `endMessage` to itself at the end.
    void AnimateGeometry(const CKvRect& target, double duration, double acceleration, double deceleration,
                         const CKvString& endMessage, EOpacityMode opacityMode, double lowOpacity, double highOpacity);
    [[nodiscard]] bool IsAnimating() const;
    void SetFlip(std::int32_t axis, double angle);
    [[nodiscard]] CKvRect GetFlipRect() const;
    [[nodiscard]] CKvRect GetFlipScreenRect() const;
    /// The children's area (`GetClientScreenRect`) as the flip shows it.
    [[nodiscard]] CKvRect GetFlipClientRect() const;
    [[nodiscard]] std::uint32_t GetFlipBackgroundColour() const;

    /// The bars along the window's edges; a change asks for the windows to be composed again.
    void SetBorderBars(const CKvBorderBars& bars);
    [[nodiscard]] const CKvBorderBars& GetBorderBars() const { return m_borderBars; }

    // Drop shadow.
    void SetShadow(EShadowMode mode, float opacity, std::int32_t size, const CKvRect& offsets);
    /// Builds the pieces once until the next geometry change.
    const std::vector<CKvShadowPiece>& BuildShadowPieces();
    [[nodiscard]] EShadowMode GetShadowMode() const { return m_shadowMode; }
    [[nodiscard]] float GetShadowOpacity() const { return m_shadowOpacity; }
    [[nodiscard]] std::int32_t GetShadowSize() const { return m_shadowSize; }

    // Plain accessors.
    [[nodiscard]] const CKvString& GetName() const { return m_name; }
    [[nodiscard]] const CKvRect& GetRect() const { return m_rect; }
    [[nodiscard]] std::int32_t Width() const { return m_rect.Width(); }
    [[nodiscard]] std::int32_t Height() const { return m_rect.Height(); }
    [[nodiscard]] bool IsVisible() const { return m_visible; }
    [[nodiscard]] bool IsEnabled() const { return m_enabled; }
    [[nodiscard]] bool IsMouseTransparent() const { return m_mouseTransparent; }
    void SetMouseTransparent(bool transparent) { m_mouseTransparent = transparent; }
    [[nodiscard]] bool GetNoRaise() const { return m_noRaise; }
    /// A window that places every child itself (a tree row, none of whose children is docked or cut to it) skips
    /// the passes over its children after its geometry changes, which would otherwise visit every child each time.
    void SetPlacesOwnChildren(bool places) { m_placesOwnChildren = places; }
    void SetNoRaise(bool noRaise) { m_noRaise = noRaise; }
    [[nodiscard]] bool HasSurface() const { return m_surface != nullptr; }
    [[nodiscard]] bool IsOverlay() const { return m_overlay; }
    void SetOverlay(bool overlay) { m_overlay = overlay; }
    [[nodiscard]] CKvWindow* GetBlitTarget() const { return m_blitTarget; }
    [[nodiscard]] bool WasRepaintedThisFrame() const { return m_repaintedThisFrame; }
    [[nodiscard]] bool IsMovable() const { return m_movable; }
    [[nodiscard]] bool IsMoving() const { return m_moving; }
    [[nodiscard]] bool IsResizable() const { return m_resizable; }
    [[nodiscard]] std::uint32_t GetResizeEdges() const { return m_resizeEdges; }
    [[nodiscard]] std::uint32_t GetAllowedResizeEdges() const { return m_allowedResizeEdges; }
    [[nodiscard]] std::int32_t GetBorderWidth() const { return m_borderWidth; }
    /// How far in from each edge a press resizes the window (5 pixels unless a window asks for more).
    void SetBorderWidth(std::int32_t width) { m_borderWidth = width; }
    [[nodiscard]] bool DrawsFrame() const { return m_drawsFrame; }
    void SetDrawsFrame(bool draws) { m_drawsFrame = draws; }
    [[nodiscard]] bool IsDockable() const { return m_dockable; }
    [[nodiscard]] std::uint32_t GetDockedEdges() const { return m_dockedEdges; }
    [[nodiscard]] bool IsSnapTarget() const { return m_snapTarget; }
    [[nodiscard]] bool ClipsToParent() const { return m_clipToParent; }
    [[nodiscard]] EDockSide GetReservedEdge() const { return m_reservedEdge; }
    [[nodiscard]] EDockSide GetDockSide() const { return m_dockSide; }
    [[nodiscard]] bool IsModal() const { return m_modal; }
    [[nodiscard]] std::uint32_t GetBackground() const { return m_background; }
    void SetBackground(std::uint32_t colour) { m_background = colour; }
    [[nodiscard]] CKvPoint GetScrollOffset() const { return m_scrollOffset; }
    [[nodiscard]] CKvPainterSurface* GetSurface() const { return m_surface.get(); }
    [[nodiscard]] CKvSize GetSurfaceSize() const { return m_surfaceSize; }
    [[nodiscard]] const CKvRect& GetSurfaceRect() const { return m_surfaceRect; }
    [[nodiscard]] bool IsSurfaceVisible() const { return m_surfaceVisible; }
    [[nodiscard]] CKvWindowContainer* GetParent() const { return m_parent; }
    /// The window whose container holds this one; null for a child of the root.
    [[nodiscard]] CKvWindow* GetParentWindow() const;
    [[nodiscard]] CKvWindowContainer& GetChildren() const { return *m_children; }
    [[nodiscard]] ECursorShape GetCursorShape() const { return m_cursorShape; }
    /// Stores the shape and has the application re-evaluate the pointer.
    void SetCursorShape(ECursorShape shape);
    [[nodiscard]] ECursorShape GetResizeCursor() const { return m_resizeCursor; }
    [[nodiscard]] bool IsHovered() const { return m_hovered; }
    /// For a window that places its own surface: whether the surface shows, and where (display coordinates).
    void SetSurfaceShown(bool shown);
    /// A hidden window without children gives its surface back (a tree row out of view does): it keeps its
    /// geometry and makes a new surface, to be painted whole, when it is shown again. Nothing otherwise.
    void GiveBackSurface();
    /// Hidden, its surface given back and without children: a render, even a forced one, has nothing to do
    /// with it, and its container passes it by until it shows again.
    [[nodiscard]] bool IsDormant() const;
    /// A scrolling window whose content is far larger than its view (a list of many rows) can keep a surface
    /// of the view's size: scrolling then repaints it, and `Paint` draws the content moved by the scroll offset.
    void SetSurfaceFollowsView(bool follows) { m_surfaceFollowsView = follows; }
    void SetSurfaceRect(const CKvRect& rect) { m_surfaceRect = rect; }
    [[nodiscard]] bool IsOnSecondaryDisplay() const { return m_onSecondaryDisplay; }
    void SetOnSecondaryDisplay(bool secondary) { m_onSecondaryDisplay = secondary; }
    void SetToolTip(const CKvString& text) {
        m_toolTip = text;
        m_toolTipChanged = true;
    }
    [[nodiscard]] bool IsToolTipChanged() const { return m_toolTipChanged; }
    void ClearToolTipChanged() { m_toolTipChanged = false; }
    [[nodiscard]] std::int32_t GetFlipAxis() const { return m_flipAxis; }
    [[nodiscard]] double GetFlipAngle() const { return m_flipAngle; }
    [[nodiscard]] bool IsLocked() const { return m_locked; }
    [[nodiscard]] CKvSize GetContentSizeField() const { return m_contentSize; }
    [[nodiscard]] CKvSize GetScrollStep() const { return m_scrollStep; }
    [[nodiscard]] CKvSize GetFixedSize() const { return m_fixedSize; }
    [[nodiscard]] CKvSize GetMinimumSize() const { return m_minimumSize; }
    [[nodiscard]] bool IsScrollExempt() const { return m_scrollExempt; }
    void SetScrollExempt(bool exempt) { m_scrollExempt = exempt; }
    [[nodiscard]] CKvWindowScrollBar* GetHorizontalScrollBar() const { return m_horizontalBar.get(); }
    [[nodiscard]] CKvWindowScrollBar* GetVerticalScrollBar() const { return m_verticalBar.get(); }
    [[nodiscard]] bool IsHorizontalScrollBarShown() const { return m_horizontalBarShown; }
    [[nodiscard]] bool IsVerticalScrollBarShown() const { return m_verticalBarShown; }
    [[nodiscard]] const CKvMargins& GetBorderMargins() const { return m_borderMargins; }
    [[nodiscard]] const CKvMargins& GetClientInsets() const { return m_clientInsets; }
    [[nodiscard]] CKvPoint GetAbsolutePosition() const { return m_absolutePosition; }
    [[nodiscard]] const CKvString& GetPositionKey() const { return m_positionKey; }
    [[nodiscard]] bool ComposesAfterChildren() const { return m_composeAfterChildren; }
    void SetComposeAfterChildren(bool compose) { m_composeAfterChildren = compose; }
    [[nodiscard]] double GetOpacityLow() const { return m_opacityLow; }
    [[nodiscard]] double GetOpacityHigh() const { return m_opacityHigh; }
    [[nodiscard]] const CKvRect& GetLastParentRect() const { return m_lastParentRect; }
    [[nodiscard]] CKvTitleButton* GetCloseButton() const { return m_closeButton.get(); }
    [[nodiscard]] CKvTitleButton* GetLockButton() const { return m_lockButton.get(); }

protected:
    /// Recomputes the absolute position and those of the descendants that changed.
    void UpdateAbsolutePosition();
    /// Marks a window that another window owns (a scroll bar, a title button): its container leaves it to
    /// that owner instead of deleting it.
    void SetHeldByOwner() { m_heldByOwner = true; }

private:
    friend class CKvWindowContainer;
    friend class CKvWindowScrollBar;

    struct DockLink {
        CKvWindow* window;  // a sibling, or null for an edge of the parent's layout rect
        std::uint32_t edges;
    };
    struct Animation {
        std::uint64_t start = 0;  // clock nanoseconds
        double duration = 0;      // seconds
        double acceleration = 0;
        double deceleration = 0;
        CKvRect startRect;
        CKvRect endRect;
        bool done = false;
        CKvString endMessage;
        EOpacityMode opacityMode = EOpacityMode::GeometryOnly;
    };

    // Event handling (Window.cpp, WindowDocking.cpp).
    bool HandleMouse(CKvMouseEvent& mouse);
    bool HandleMoveAndResize(CKvMouseEvent& mouse, bool& handled);
    void ComputeResizeCursor(const CKvMouseEvent& mouse);
    [[nodiscard]] std::uint32_t EdgesAt(const CKvPoint& local) const;
    void OnEnter();
    void OnLeave();
    void RaiseWithAncestors();
    void ScrollByWheel(const CKvMouseEvent& mouse);
    [[nodiscard]] std::uint32_t ComputeBackground() const;
    void NotifyVisibility(bool visible);
    void ComposeIntoBlitTarget();
    void TakeSurfaceBack();

    // Geometry (WindowGeometry.cpp).
    void ApplyPlainGeometry(const CKvRect& oldRect, const CKvRect& rect);
    void ApplyScrollingGeometry(const CKvRect& oldRect, const CKvRect& rect, const CKvSize& askedContent);
    void PlaceScrollBar(bool vertical, const CKvRect& barRect);
    void HideScrollBar(bool vertical);
    void MoveChildrenBy(const CKvPoint& delta);
    void FinishGeometryChange(const CKvRect& oldRect);
    void PlaceTitleButtons();
    void ResetShadow();

    // Docking (WindowDocking.cpp).
    void DragMove(const CKvMouseEvent& mouse);
    void DragResize(const CKvMouseEvent& mouse);
    void ResizeEdge(CKvRect& rect, std::uint32_t edge, std::int32_t position);
    void FollowDockedGroup(std::uint32_t edge);
    void FollowLinks(const CKvRect& parentRect, CKvWindow* movedSibling);
    void FollowLink(std::uint32_t edge, std::int32_t line);
    void FollowAtEdge(std::uint32_t edge);
    void RecomputeDockedEdges();
    void EnsureLockButton();
    [[nodiscard]] std::int32_t SnapSearch(std::uint32_t edge, std::int32_t coordinate, std::int32_t low,
                                          std::int32_t high, bool& dockCandidate) const;

    // Animation (WindowAnimation.cpp).
    void AnimationStep();
    /// One corner at time t; the fade and the end come with it.
    [[nodiscard]] CKvPoint AnimatedCorner(const CKvPoint& start, const CKvPoint& end, double t);
    void ApplyFade(double t);

    bool m_repaintPending = false;
    bool m_recomposePending = false;
    CKvString m_name;
    CKvRect m_rect;
    bool m_visible = false;
    bool m_enabled = true;
    bool m_mouseTransparent = false;
    bool m_noRaise = false;
    bool m_noSurface;
    bool m_surfaceGivenBack = false;  // m_surface is null until the window shows again
    bool m_surfaceFollowsView = false;
    bool m_overlay = false;
    CKvWindow* m_blitTarget = nullptr;  // an ancestor; receives this window's pixels
    bool m_repaintedThisFrame = false;

    // Moving, resizing and docking.
    bool m_movable = false;
    bool m_moving = false;
    bool m_drawsFrame = true;
    bool m_resizable = false;
    std::uint32_t m_resizeEdges = 0;
    std::uint32_t m_allowedResizeEdges = EWindowEdge::All;
    std::int32_t m_borderWidth = 5;
    CKvRect m_dragStartRect;
    CKvPoint m_dragOrigin;
    bool m_dockable = false;
    std::uint32_t m_dockedEdges = 0;
    bool m_snapTarget = false;
    std::vector<DockLink> m_dockLinks;
    CKvRect m_lastParentRect;

    bool m_clipToParent = false;
    bool m_placesOwnChildren = false;
    EDockSide m_reservedEdge = EDockSide::Floating;
    EDockSide m_dockSide = EDockSide::Floating;
    bool m_modal = false;
    std::uint32_t m_background = 0;
    CKvPoint m_scrollOffset;

    std::unique_ptr<CKvPainterSurface> m_surface;
    CKvSize m_surfaceSize;
    CKvRect m_surfaceRect;
    bool m_surfaceVisible = false;
    CKvWindowContainer* m_parent;  // not owned
    std::unique_ptr<CKvWindowContainer> m_children;

    ECursorShape m_cursorShape = ECursorShape::Inherit;
    ECursorShape m_resizeCursor = ECursorShape::Inherit;
    bool m_hovered = false;
    bool m_closeButtonShown = false;
    bool m_lockButtonWanted = false;
    std::unique_ptr<CKvTitleButton> m_closeButton;
    std::unique_ptr<CKvTitleButton> m_lockButton;
    bool m_onSecondaryDisplay = false;
    CKvString m_toolTip;
    bool m_toolTipChanged = false;

    Animation m_animation;
    std::int32_t m_flipAxis = 0;
    double m_flipAngle = 0;
    bool m_locked = false;

    // Scrolling and sizes.
    bool m_settingContentSize = false;
    CKvSize m_contentSize;
    CKvSize m_scrollStep{8, 8};
    CKvSize m_fixedSize;
    CKvSize m_minimumSize;
    bool m_scrollExempt = false;
    std::unique_ptr<CKvWindowScrollBar> m_horizontalBar;
    std::unique_ptr<CKvWindowScrollBar> m_verticalBar;
    bool m_horizontalBarShown = false;
    bool m_verticalBarShown = false;
    CKvMargins m_borderMargins;
    bool m_borderChanged = false;
    CKvMargins m_clientInsets;
    CKvPoint m_absolutePosition;
    CKvString m_positionKey;
    bool m_composeAfterChildren = false;
    bool m_firstVisibilityNotice = true;
    bool m_constructing = false;
    bool m_heldByOwner = false;
    double m_opacityLow = 0;
    double m_opacityHigh = 1.0;

    CKvBorderBars m_borderBars;

    // Drop shadow.
    EShadowMode m_shadowMode = EShadowMode::None;
    float m_shadowOpacity = 0;
    std::int32_t m_shadowSize = 0;
    CKvRect m_shadowOffsets;
    bool m_shadowPiecesBuilt = true;
    std::vector<CKvShadowPiece> m_shadowPieces;
};
