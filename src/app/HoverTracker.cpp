#include "app/HoverTracker.h"

#include <vector>

#include "ui/core/EventQueue.h"
#include "ui/core/WindowContainer.h"

namespace {

// The window and its ancestors, innermost first.
std::vector<CKvWindow*> Chain(CKvWindow* window) {
    std::vector<CKvWindow*> chain;
    for (; window != nullptr; window = window->GetParentWindow()) chain.push_back(window);
    return chain;
}

bool Contains(const std::vector<CKvWindow*>& chain, const CKvWindow* window) {
    for (const CKvWindow* member : chain)
        if (member == window) return true;
    return false;
}

// Whether `window` is one of the windows below `container`, comparing addresses only.
bool Holds(const CKvWindowContainer& container, const CKvWindow* window) {
    for (const CKvWindow* child : container.GetChildren())
        if (child == window || Holds(child->GetChildren(), window)) return true;
    return false;
}

}  // namespace

void CKvHoverTracker::Post(CKvWindow* target, EMouseKind kind, const CKvMouseEvent& like) {
    auto event = std::make_unique<CKvMouseEvent>(target, kind, like.x, like.y);
    event->shift = like.shift;
    event->control = like.control;
    event->alt = like.alt;
    event->onSecondaryDisplay = like.onSecondaryDisplay;
    m_queue.PostEvent(std::move(event));
}

void CKvHoverTracker::DropHoverNotInTree() {
    if (m_hover == nullptr) return;
    // Only a window taken out of a container can leave the tree: the walk over every window (thousands on a long
    // timeline) is made again only after one was.
    const std::uint64_t removals = CKvWindowContainer::GetRemovalsEverywhere();
    if (m_hover == m_foundHover && removals == m_foundAtRemovals) return;
    if (!Holds(m_root, m_hover)) {
        m_hover = nullptr;
        return;
    }
    m_foundHover = m_hover;
    m_foundAtRemovals = removals;
}

void CKvHoverTracker::AfterMouseEvent(const CKvMouseEvent& event, const CKvEventTarget* capture) {
    DropHoverNotInTree();
    if (!event.Is(EMouseKind::Move) && !event.Is(EMouseKind::Reevaluate)) return;
    CKvWindow* under = m_root.ChildAt(CKvPoint{event.x, event.y}, event.onSecondaryDisplay);
    if (under == m_hover) return;
    const std::vector<CKvWindow*> oldChain = Chain(m_hover);
    const std::vector<CKvWindow*> newChain = Chain(under);
    if (m_hover != nullptr) {
        Post(m_hover, EMouseKind::Leave, event);
        for (CKvWindow* window : oldChain) {
            if (Contains(newChain, window)) break;  // the common ancestor
            Post(window, EMouseKind::LeaveAncestor, event);
        }
    }
    m_hover = under;
    m_foundHover = under;  // found in the tree just now
    m_foundAtRemovals = CKvWindowContainer::GetRemovalsEverywhere();
    // While a window holds the capture, only it and what lies inside it hear the pointer come in.
    const bool heard = capture == nullptr || under == capture || (under != nullptr && under->IsDescendantOf(capture)) ||
                       m_queue.GetDragPayload() != nullptr;
    if (under == nullptr || !heard) return;
    Post(under, EMouseKind::Enter, event);
    for (CKvWindow* window : newChain) {
        if (Contains(oldChain, window)) break;
        Post(window, EMouseKind::EnterAncestor, event);
    }
}

ECursorShape CKvHoverTracker::GetCursorShape(const CKvEventTarget* capture) const {
    // The window that holds the capture shows its own shape wherever the pointer is (an eyedropper's cross over
    // the picture); a capture of another kind shows the arrow.
    if (capture != nullptr) {
        const auto* holder = dynamic_cast<const CKvWindow*>(capture);
        if (holder != nullptr && holder->GetCursorShape() != ECursorShape::Inherit) return holder->GetCursorShape();
        return ECursorShape::Arrow;
    }
    for (const CKvWindow* window = m_hover; window != nullptr; window = window->GetParentWindow()) {
        if (window->GetCursorShape() != ECursorShape::Inherit) return window->GetCursorShape();
    }
    return ECursorShape::Arrow;
}
