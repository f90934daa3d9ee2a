#include "ui/widgets/PointerOverlays.h"

#include <utility>

#include "ui/core/EventQueue.h"
#include "ui/core/Window.h"
#include "ui/core/WindowContainer.h"
#include "ui/widgets/CaptionWindow.h"
#include "ui/widgets/DragImageWindow.h"

CKvPointerOverlays::CKvPointerOverlays(CKvEventQueue& queue, CKvCaptionWindow& caption, CKvDragImageWindow& dragImage,
                                       const CKvRasterImage* defaultDragImage)
    : m_queue(queue), m_caption(caption), m_dragImage(dragImage), m_defaultDragImage(defaultDragImage) {}

std::uint32_t CKvPointerOverlays::Modifiers(const CKvMouseEvent& mouse) const {
    std::uint32_t modifiers = 0;
    if (mouse.control || m_queue.GetDragFlag()) modifiers |= EDropModifier::Control;
    if (mouse.shift) modifiers |= EDropModifier::Shift;
    if (mouse.alt) modifiers |= EDropModifier::Alt;
    return modifiers;
}

void CKvPointerOverlays::Forget(const void* window) {
    if (window == m_dropTarget) m_dropTarget = nullptr;
    if (window == m_lastUnder) m_lastUnder = nullptr;
    if (window == m_under) m_under = nullptr;
    if (window == m_tipAfterPaint) m_tipAfterPaint = nullptr;
}

void CKvPointerOverlays::OnMouseEvent(const CKvMouseEvent& mouse, CKvWindow* under) {
    // Kept where `Forget` reaches it: a drop may take the window under the pointer with it.
    m_under = under;
    if (CKvDragPayload* payload = m_queue.GetDragPayload()) {
        if (mouse.Is(EMouseKind::LeftRelease)) {
            FinishDrag(mouse, *payload);
        } else {
            FollowDrag(mouse, m_under, *payload);
        }
    }
    if (!m_queue.GetDragPayload()) m_dragImage.SetImage(nullptr, EDropKind::None);
    FollowTooltip(mouse, std::exchange(m_under, nullptr));
}

void CKvPointerOverlays::OnKeyEvent(const CKvKeyEvent& key) {
    // Qt's codes of Shift, Control, Meta and Alt: a modifier held for a drag keeps the tip that names it.
    constexpr std::uint32_t kFirstModifier = 0x01000020, kLastModifier = 0x01000023;
    if (!key.pressed || (key.keyCode >= kFirstModifier && key.keyCode <= kLastModifier)) return;
    m_caption.SetText({}, CKvString());
    m_lastUnder = m_tipAfterPaint = nullptr;
}

void CKvPointerOverlays::FollowLayout(const CKvWindowContainer& root) {
    if (m_caption.GetText().IsEmpty() || m_queue.GetDragPayload()) return;
    if (root.ChildAt(m_lastPoint, m_lastOnSecondary) == m_lastUnder) return;
    m_caption.SetText({}, CKvString());
    m_lastUnder = m_tipAfterPaint = nullptr;
}

void CKvPointerOverlays::AfterPaint() {
    CKvWindow* window = std::exchange(m_tipAfterPaint, nullptr);
    if (window == nullptr || window != m_lastUnder || m_queue.GetDragPayload()) return;
    if (window->IsInvalid()) {
        // The pass drew the picture alone (fast playback) or kept the windows' pixels for a while: it paints later.
        m_tipAfterPaint = window;
        return;
    }
    m_caption.SetText(m_lastPoint, window->GetToolTip(m_lastPoint));
    window->ClearToolTipChanged();
}

void CKvPointerOverlays::FollowDrag(const CKvMouseEvent& mouse, CKvWindow* under, CKvDragPayload& payload) {
    const CKvPoint point{mouse.x, mouse.y};
    const CKvPoint offset = m_queue.GetDragOffset();
    const std::uint32_t modifiers = Modifiers(mouse);
    m_dropTarget = nullptr;
    m_lastAnswer = EDropKind::None;
    for (CKvWindow* window = under; window; window = window->GetParentWindow()) {
        m_lastAnswer = window->QueryDrop(&payload, point, offset, modifiers);
        if (m_lastAnswer >= EDropKind::Accept) {
            m_dropTarget = window;
            break;
        }
    }
    const CKvRasterImage* image = payload.GetDragImage();
    m_dragImage.SetImage(image ? image : m_defaultDragImage, m_lastAnswer);
    m_dragImage.Move({point.x + offset.x, point.y + offset.y});
}

namespace {

/// Whether input may reach the window: no modal window is up in its tree, or the window lies inside it.
bool ReachableBesideModal(const CKvWindow& window) {
    const CKvWindowContainer* parent = window.GetParent();
    const CKvWindow* modal = parent ? parent->GetRoot().GetActiveChild() : nullptr;
    return modal == nullptr || modal == &window || window.IsDescendantOf(modal);
}

}  // namespace

void CKvPointerOverlays::FinishDrag(const CKvMouseEvent& mouse, CKvDragPayload& payload) {
    const CKvPoint point{mouse.x, mouse.y};
    const std::uint32_t modifiers = Modifiers(mouse);
    // The target was found at the last move: a box that turned modal since then keeps the drop from it.
    CKvWindow* target = m_dropTarget && ReachableBesideModal(*m_dropTarget) ? m_dropTarget : nullptr;
    std::int32_t kind = EDropKind::None;
    if (target && target->Drop(&payload, point, m_queue.GetDragOffset(), modifiers)) kind = m_lastAnswer;
    // A drop may take the payload's owner with it (a panel rebuilt over what was dropped), which withdraws the
    // payload from the queue as it goes: then there is nobody left to tell.
    const bool withdrawn = m_queue.GetDragPayload() != &payload;
    m_queue.SetDragPayload(nullptr, {});
    m_dropTarget = nullptr;
    m_lastAnswer = EDropKind::None;
    if (!withdrawn) payload.OnDropFinished(target, kind, modifiers);
}

void CKvPointerOverlays::CancelDrag(const CKvMouseEvent& like, CKvWindow* under) {
    // Not the queue's CancelDrag: the application's form of it comes here.
    m_queue.SetDragPayload(nullptr, {});
    m_dropTarget = nullptr;
    m_lastAnswer = EDropKind::None;
    m_dragImage.SetImage(nullptr, EDropKind::None);
    const CKvPoint point{like.x, like.y};
    for (CKvWindow* window = under; window; window = window->GetParentWindow()) {
        (void)window->QueryDrop(&m_placeholder, point, {}, Modifiers(like));
    }
}

void CKvPointerOverlays::FollowTooltip(const CKvMouseEvent& mouse, CKvWindow* under) {
    const CKvPoint point{mouse.x, mouse.y};
    const bool changed = under != m_lastUnder;
    m_lastUnder = under;
    m_lastPoint = point;
    m_lastOnSecondary = mouse.onSecondaryDisplay;
    m_tipAfterPaint = nullptr;
    if (m_queue.GetDragPayload() || !under || !under->IsEnabled()) {
        m_caption.SetText(point, CKvString());
        return;
    }
    m_caption.SetOnSecondaryDisplay(under->IsOnSecondaryDisplay());
    if (under->ToolTipDependsOnPoint() && under->IsInvalid()) {
        // Until it paints, the tip shown stays where it is: asked now, it could flicker for one frame.
        m_tipAfterPaint = under;
        return;
    }
    if (under->IsToolTipChanged() || under->ToolTipDependsOnPoint() || changed) {
        m_caption.SetText(point, under->GetToolTip(point));
        under->ClearToolTipChanged();
    } else if (mouse.Is(EMouseKind::Move)) {
        m_caption.ShowAt(point);
    }
}
