#pragma once

#include <cstdint>

#include "core/Point.h"
#include "ui/core/DragPayload.h"

class CKvCaptionWindow;
class CKvDragImageWindow;
class CKvEventQueue;
class CKvKeyEvent;
class CKvMouseEvent;
class CKvRasterImage;
class CKvWindow;
class CKvWindowContainer;

/// What the application does with every mouse event for drags and tooltips. While a payload is dragged, the
/// window under the pointer and then its ancestors are asked whether they take it; the first that does is the drop
/// target, the drag picture shows the answer, and a left release drops the payload there. Otherwise the tooltip
/// follows the window under the pointer. Main thread only.
class CKvPointerOverlays {
public:
    /// The windows and the default picture (for payloads without one) outlive this object.
    CKvPointerOverlays(CKvEventQueue& queue, CKvCaptionWindow& caption, CKvDragImageWindow& dragImage,
                       const CKvRasterImage* defaultDragImage);

    /// After a mouse event was dispatched; `under` is the innermost window under the pointer, or null.
    void OnMouseEvent(const CKvMouseEvent& mouse, CKvWindow* under);
    /// Ends a running drag without a drop; the windows under the pointer are asked about an empty payload, so that
    /// they clear their hover marks.
    void CancelDrag(const CKvMouseEvent& like, CKvWindow* under);
    /// After a key event was dispatched. A press other than a modifier's hides the tooltip: what the key does may
    /// put another window under a pointer that stays put (a panel shown or hidden), and the tip of the window that
    /// was there would show over it. The next move shows the tip of the window then under the pointer.
    void OnKeyEvent(const CKvKeyEvent& key);
    /// A window that goes is no longer the drop target or the window under the pointer.
    void Forget(const void* window);
    /// After the windows were laid out: a tooltip whose window is no longer the one under the pointer (a panel
    /// that grew or was shown under a pointer that stays put) goes; the next move shows the tip of the one there.
    void FollowLayout(const CKvWindowContainer& root);
    /// After each pass of the display: the tip of a window whose tip depends on the point, asked while it was still
    /// to paint, is asked again once it has painted (a pass may draw the picture alone). Such a window places the parts
    /// that its tips name when it paints, so that a zoom or a scroll that moved it under a resting pointer would have
    /// it answer for where they were before.
    void AfterPaint();

    [[nodiscard]] CKvWindow* GetDropTarget() const { return m_dropTarget; }
    [[nodiscard]] std::int32_t GetLastAnswer() const { return m_lastAnswer; }

private:
    [[nodiscard]] std::uint32_t Modifiers(const CKvMouseEvent& mouse) const;
    void FollowDrag(const CKvMouseEvent& mouse, CKvWindow* under, CKvDragPayload& payload);
    void FinishDrag(const CKvMouseEvent& mouse, CKvDragPayload& payload);
    void FollowTooltip(const CKvMouseEvent& mouse, CKvWindow* under);

    CKvEventQueue& m_queue;
    CKvCaptionWindow& m_caption;
    CKvDragImageWindow& m_dragImage;
    const CKvRasterImage* m_defaultDragImage;  // the UI resources'
    CKvWindow* m_dropTarget = nullptr;         // borrowed; forgotten when it goes
    std::int32_t m_lastAnswer = EDropKind::None;
    CKvWindow* m_lastUnder = nullptr;      // borrowed; only compared
    CKvPoint m_lastPoint;                  // where the pointer was at the last mouse event
    bool m_lastOnSecondary = false;        // and on which display
    CKvWindow* m_under = nullptr;          // borrowed, during `OnMouseEvent`; forgotten when it goes
    CKvWindow* m_tipAfterPaint = nullptr;  // borrowed; its tip is asked after the next paint; forgotten when it goes
    CKvDragPayload m_placeholder;          // asked about when a drag is cancelled
};
