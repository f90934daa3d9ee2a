#pragma once

#include <cstdint>

#include "ui/core/Event.h"
#include "ui/core/Window.h"

class CKvEventQueue;
class CKvWindowContainer;

/// Follows the window under the pointer after each mouse event: the window that the pointer leaves hears
/// Leave, the one it enters Enter, and the windows between each of them and their nearest common ancestor hear
/// LeaveAncestor or EnterAncestor. It also chooses the cursor shape: the first shape set on the hover window or
/// an ancestor, the arrow while a target holds the mouse capture. Main thread only.
class CKvHoverTracker {
public:
    CKvHoverTracker(CKvWindowContainer& root, CKvEventQueue& queue) : m_root(root), m_queue(queue) {}

    /// After a mouse event was dispatched; `capture` is the target holding the capture, or null.
    void AfterMouseEvent(const CKvMouseEvent& event, const CKvEventTarget* capture);
    /// The cursor shape for the pointer now.
    [[nodiscard]] ECursorShape GetCursorShape(const CKvEventTarget* capture) const;
    /// A window that goes is no longer the hover window.
    void Forget(const CKvEventTarget* target) {
        if (target == m_hover) m_hover = nullptr;
    }
    [[nodiscard]] CKvWindow* GetHoverWindow() const { return m_hover; }

private:
    void Post(CKvWindow* target, EMouseKind kind, const CKvMouseEvent& like);
    /// Lets go of a hover window that is no longer in the window tree. A window that goes forgets itself through
    /// its event queue; this holds also for one that did not (made before the queue was the host's), so that the
    /// pointer is never followed into a window that is gone.
    void DropHoverNotInTree();

    CKvWindowContainer& m_root;
    CKvEventQueue& m_queue;
    CKvWindow* m_hover = nullptr;  // borrowed; forgotten when it goes
    /// The hover window as last found in the tree, and the removals of windows counted then.
    const CKvWindow* m_foundHover = nullptr;
    std::uint64_t m_foundAtRemovals = 0;
};
