#include "ui/core/WindowContainer.h"

#include <algorithm>

#include "ui/core/Event.h"
#include "ui/core/EventQueue.h"
#include "ui/core/RectMath.h"
#include "ui/core/Window.h"

namespace {

/// The window's rect at its absolute position.
CKvRect ScreenRect(const CKvWindow& window) {
    const CKvPoint at = window.GetAbsolutePosition();
    return {at.x, at.y, at.x + window.Width(), at.y + window.Height()};
}

bool IsLeave(const CKvEvent& event) {
    if (event.GetType() != EEventType::Mouse) return false;
    const auto kind = static_cast<const CKvMouseEvent&>(event).kind;
    return kind == EMouseKind::Leave || kind == EMouseKind::LeaveAncestor;
}

}  // namespace

namespace {

std::uint64_t s_removalsEverywhere = 0;  // main thread only, as the windows are

}  // namespace

std::uint64_t CKvWindowContainer::GetRemovalsEverywhere() {
    return s_removalsEverywhere;
}

CKvWindowContainer::CKvWindowContainer(CKvEventQueue* queue) : CKvEventTarget(queue, true), m_root(this) {
    AddTypeId<CKvWindowContainer>();
}

CKvWindowContainer::~CKvWindowContainer() {
    DeleteWindows();
    if (!m_childIndex.empty()) ++s_removalsEverywhere;  // the windows its owner holds leave the tree with it
    m_children.clear();
    m_childIndex.clear();
    m_awake.clear();
}

void CKvWindowContainer::DeleteWindows() {
    // Windows that nobody deleted belong to the tree; each takes itself out, and the windows it owns with it
    // (its scroll bars are siblings here).
    for (;;) {
        const auto it = std::find_if(m_children.rbegin(), m_children.rend(),
                                     [](const CKvWindow* child) { return !child->m_heldByOwner; });
        if (it == m_children.rend()) break;
        delete *it;
    }
}

void CKvWindowContainer::SetOwner(CKvWindow* owner) {
    m_owner = owner;
    m_root = owner && owner->GetParent() ? &owner->GetParent()->GetRoot() : this;
    for (CKvWindow* child : m_children) child->GetChildren().SetOwner(child);
}

bool CKvWindowContainer::OnEvent(CKvEvent& event) {
    if (DispatchEvent(event, true)) return true;
    return DispatchEvent(event, false);
}

void CKvWindowContainer::ReleaseFocus() {
    const std::vector<CKvWindow*> children = m_children;
    for (CKvWindow* child : children) child->ReleaseFocus();
    CKvEventTarget::ReleaseFocus();
}

void CKvWindowContainer::ReleaseCapture() {
    const std::vector<CKvWindow*> children = m_children;
    for (CKvWindow* child : children) child->ReleaseCapture();
    CKvEventTarget::ReleaseCapture();
}

bool CKvWindowContainer::IsDescendantOf(const CKvEventTarget* other) const {
    if (!m_owner || !other) return false;
    if (other == m_owner) return true;
    return m_owner->IsDescendantOf(other);
}

void CKvWindowContainer::RequestRecompose() {
    if (IsRoot()) {
        m_recomposePending = true;
    } else {
        m_root->RequestRecompose();
    }
}

void CKvWindowContainer::OnNotify(std::int32_t code) {
    const std::vector<CKvWindow*> children = m_children;
    for (CKvWindow* child : children) child->OnNotify(code);
}

void CKvWindowContainer::AddChild(CKvWindow* window) {
    if (window && m_childIndex.insert(window).second) {
        m_children.push_back(window);
        m_awakeStale = true;
        NoteChildrenChanged();
    }
}

void CKvWindowContainer::NoteChildrenChanged() {
    // Whether the owner sleeps depends on whether it has children.
    if (m_owner && m_owner->GetParent()) m_owner->GetParent()->OnChildDormancyChanged();
}

void CKvWindowContainer::RemoveChild(CKvWindow* window) {
    if (GetQueue()) GetQueue()->ForgetTarget(window);
    if (m_activeChild == window) SetActiveChild(nullptr);
    if (m_childIndex.erase(window) != 0) {
        ++m_removals;
        ++s_removalsEverywhere;
        // From the top: the windows made last usually go first.
        const auto it = std::find(m_children.rbegin(), m_children.rend(), window);
        m_children.erase(std::next(it).base());
        m_awakeStale = true;
        NoteChildrenChanged();
    }
    std::erase(m_dockedChildren, window);
}

void CKvWindowContainer::RaiseChild(CKvWindow* window) {
    const auto it = std::find(m_children.begin(), m_children.end(), window);
    if (it == m_children.end() || it + 1 == m_children.end()) return;
    std::rotate(it, it + 1, m_children.end());
    m_awakeStale = true;
    RequestRecompose();
}

void CKvWindowContainer::LowerChild(CKvWindow* window) {
    const auto it = std::find(m_children.begin(), m_children.end(), window);
    if (it == m_children.end() || it == m_children.begin()) return;
    std::rotate(m_children.begin(), it, it + 1);
    m_awakeStale = true;
    RequestRecompose();
}

void CKvWindowContainer::SetActiveChild(CKvWindow* window) {
    m_activeChild = window;
    if (window) {
        BeginModal();
        // Input goes to the modal window alone now: a gesture that a window outside it holds would never hear its
        // release, and an edit it keeps open would stay open. It loses the capture, which ends the gesture; a
        // drag of its own (a slider's, a colour wheel's) ends first, as its release would, and shows the pointer.
        CKvEventQueue* queue = GetQueue();
        CKvEventTarget* capture = queue != nullptr ? queue->GetCapture() : nullptr;
        if (capture != nullptr && capture != window && !capture->IsDescendantOf(window) &&
            capture->IsKindOf<CKvWindow>()) {
            capture->CancelDrag();
            static_cast<CKvWindow*>(capture)->ReleaseCapture();
        }
    } else {
        EndModal();
    }
}

void CKvWindowContainer::InsertDocked(CKvWindow* window, CKvWindow* before) {
    std::erase(m_dockedChildren, window);
    auto at = std::find(m_dockedChildren.begin(), m_dockedChildren.end(), before);
    if (!before || at == m_dockedChildren.end()) {
        // Before the run of fill windows at the end, which all take the same free rect.
        at = m_dockedChildren.end();
        while (at != m_dockedChildren.begin() && (*(at - 1))->GetDockSide() == EDockSide::Fill) --at;
    }
    m_dockedChildren.insert(at, window);
}

void CKvWindowContainer::RemoveDocked(CKvWindow* window) {
    std::erase(m_dockedChildren, window);
}

// ---- Routing ---------------------------------------------------------------------------------------------------

bool CKvWindowContainer::DispatchEvent(CKvEvent& event, bool overlayPass) {
    const CKvRect clip = m_owner ? m_owner->GetClientScreenRect() : CKvRect{};
    const bool input = (event.GetType() & kInputEventMask) != 0;
    const bool leave = IsLeave(event);
    auto* mouse = event.GetType() == EEventType::Mouse ? static_cast<CKvMouseEvent*>(&event) : nullptr;
    // Handlers may change the list. Input goes to visible children alone, so the dormant ones are not visited.
    const std::vector<CKvWindow*> children = input && !leave ? AwakeChildren() : m_children;
    // Only after a handler took a child away is each one looked up before it hears the event (a track of many
    // clips hears every move of the pointer).
    const std::uint64_t removals = m_removals;
    bool hitAbove = false;
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        CKvWindow* child = *it;
        if (m_removals != removals && !HoldsChild(child)) continue;  // removed
        if (input && !leave) {
            if (!child->IsVisible() || !child->IsEnabled()) continue;
            if (m_activeChild && child != m_activeChild) continue;
        }
        if (child->IsOverlay() != overlayPass) {
            if (overlayPass && child->DispatchOverlayEvent(event)) return true;
            continue;
        }
        if (!mouse) {
            if (child->HandleEvent(event)) return true;
            continue;
        }
        if (event.target && !child->IsDescendantOf(event.target)) {
            // The capture target and its ancestors get captured events wherever the pointer is.
            if (child->HandleEvent(event)) return true;
            continue;
        }
        if (hitAbove || child->IsSecondaryDisplayActive() != mouse->onSecondaryDisplay) continue;
        const CKvRect full = ScreenRect(*child);
        CKvRect hit = full;
        if (!clip.IsEmpty() && !child->GetBlitTarget() && (m_owner->IsOverlay() || !child->IsOverlay())) {
            if (!hit.Intersect(clip)) continue;
        }
        const CKvPoint point{mouse->x, mouse->y};
        if (!RectContains(hit, point)) continue;
        if (child->HandleEvent(event)) return true;
        if (RectContains(full, point) && !child->IsMouseTransparent()) hitAbove = true;
    }
    return false;
}

// ---- Hit testing -----------------------------------------------------------------------------------------------

CKvWindow* CKvWindowContainer::ChildAt(const CKvPoint& point, bool secondaryDisplay) const {
    if (IsRoot()) {
        CKvEventQueue* queue = GetQueue();
        CKvEventTarget* capture = queue ? queue->GetCapture() : nullptr;
        if (capture && capture->IsKindOf<CKvWindow>()) {
            auto* window = static_cast<CKvWindow*>(capture);
            if (queue->IsCaptureLocked()) return window;
            return SearchInside(*window, point, secondaryDisplay);
        }
        if (m_activeChild) return SearchInside(*m_activeChild, point, secondaryDisplay);
    }
    if (CKvWindow* overlay = OverlaySearch(point, secondaryDisplay)) return overlay;
    return NormalSearch(point, secondaryDisplay);
}

CKvWindow* CKvWindowContainer::SearchInside(const CKvWindow& window, const CKvPoint& point, bool secondary) const {
    if (window.IsSecondaryDisplayActive() != secondary) return nullptr;
    const CKvWindowContainer& children = window.GetChildren();
    if (CKvWindow* found = children.OverlaySearch(point, secondary)) return found;
    if (CKvWindow* found = children.NormalSearch(point, secondary)) return found;
    return const_cast<CKvWindow*>(&window);
}

CKvWindow* CKvWindowContainer::OverlaySearch(const CKvPoint& point, bool secondary) const {
    const std::vector<CKvWindow*>& children = AwakeChildren();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        CKvWindow* child = *it;
        if (!child->IsVisible() || child->IsSecondaryDisplayActive() != secondary) continue;
        if (child->IsOverlay()) {
            if (!RectContains(ScreenRect(*child), point)) continue;
            if (CKvWindow* found = child->GetChildren().NormalSearch(point, secondary)) return found;
            if (!child->IsMouseTransparent()) return child;
        } else if (CKvWindow* found = child->GetChildren().OverlaySearch(point, secondary)) {
            return found;
        }
    }
    return nullptr;
}

CKvWindow* CKvWindowContainer::NormalSearch(const CKvPoint& point, bool secondary) const {
    const std::vector<CKvWindow*>& children = AwakeChildren();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        CKvWindow* child = *it;
        if (!child->IsVisible() || child->IsSecondaryDisplayActive() != secondary) continue;
        if (!RectContains(ScreenRect(*child), point)) continue;
        if (CKvWindow* found = child->GetChildren().NormalSearch(point, secondary)) return found;
        if (!child->IsMouseTransparent()) return child;
    }
    return nullptr;
}

// ---- Rendering and layout --------------------------------------------------------------------------------------

const std::vector<CKvWindow*>& CKvWindowContainer::AwakeChildren() const {
    if (m_awakeStale) {
        m_awakeStale = false;
        m_awake.clear();
        for (CKvWindow* child : m_children) {
            if (!child->IsDormant()) m_awake.push_back(child);
        }
    }
    return m_awake;
}

void CKvWindowContainer::RenderChildren(bool force) {
    m_repaintPending = false;
    const std::vector<CKvWindow*> children = AwakeChildren();
    // A child's render may take other children away; only then is each one looked up before it renders (a track
    // of many clips renders every frame).
    const std::uint64_t removals = m_removals;
    for (CKvWindow* child : children) {
        if (m_removals == removals || HoldsChild(child)) child->Render(force);
    }
}

void CKvWindowContainer::InvalidateAll() {
    for (CKvWindow* child : m_children) {
        child->Invalidate();
        child->GetChildren().InvalidateAll();
    }
}

std::uint64_t CKvWindowContainer::GetSurfaceMemory() const {
    std::uint64_t bytes = 0;
    for (const CKvWindow* child : m_children) {
        if (const CKvPainterSurface* surface = child->GetSurface()) bytes += surface->GetSurfaceMemory();
    }
    return bytes;
}

CKvRect CKvWindowContainer::LayoutChildren(const CKvRect& rect) {
    CKvRect free = rect;
    m_needsLayout = false;
    const std::vector<CKvWindow*> children = m_children;
    // A reserved top or bottom edge narrows the whole free area; a reserved left or right edge narrows only what
    // lies beside the window that reserves it, so that a column of panels down one side leaves room for a bar
    // above or below it.
    std::vector<const CKvWindow*> sideReservations;
    for (CKvWindow* child : children) {
        if (!child->IsVisible() || child->GetDockSide() != EDockSide::Floating) continue;
        switch (child->GetReservedEdge()) {
            case EDockSide::Left:
            case EDockSide::Right:
                sideReservations.push_back(child);
                break;
            case EDockSide::Top:
                free.top = std::max(free.top, child->GetRect().bottom);
                break;
            case EDockSide::Bottom:
                free.bottom = std::min(free.bottom, child->GetRect().top);
                break;
            default:
                break;
        }
    }
    // The free area less the side reservations that overlap the rows from `top` to `bottom`.
    const auto besideReservations = [&sideReservations](CKvRect area, std::int32_t top, std::int32_t bottom) {
        for (const CKvWindow* window : sideReservations) {
            const CKvRect& reserved = window->GetRect();
            if (reserved.bottom <= top || reserved.top >= bottom) continue;
            if (window->GetReservedEdge() == EDockSide::Left) {
                area.left = std::max(area.left, reserved.right);
            } else {
                area.right = std::min(area.right, reserved.left);
            }
        }
        return area;
    };
    const std::vector<CKvWindow*> docked = m_dockedChildren;
    for (CKvWindow* child : docked) {
        if (!child->IsVisible()) continue;
        std::int32_t top = free.top, bottom = free.bottom;
        if (child->GetDockSide() == EDockSide::Top) bottom = std::min(free.bottom, free.top + child->Height());
        if (child->GetDockSide() == EDockSide::Bottom) top = std::max(free.top, free.bottom - child->Height());
        child->OnParentResized(besideReservations(free, top, bottom), nullptr);
        const CKvRect& placed = child->GetRect();
        switch (child->GetDockSide()) {
            case EDockSide::Left:
                free.left = std::max(free.left, placed.right);
                break;
            case EDockSide::Right:
                free.right = std::min(free.right, placed.left);
                break;
            case EDockSide::Top:
                free.top = std::max(free.top, placed.bottom);
                break;
            case EDockSide::Bottom:
                free.bottom = std::min(free.bottom, placed.top);
                break;
            default:
                break;
        }
    }
    free = besideReservations(free, free.top, free.bottom);
    for (CKvWindow* child : children) {
        if (child->GetDockSide() == EDockSide::Floating) child->OnParentResized(free, nullptr);
    }
    m_freeRect = free;
    return free;
}
