#pragma once

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "core/Point.h"
#include "core/Rect.h"
#include "ui/core/EventTarget.h"
#include "ui/core/RepaintRequest.h"

class CKvWindow;
struct SKvFileDialogRequest;

/// The children of one window (or, with no owner, the desktop of the interface: the root container). It keeps
/// them in z-order, first the bottom, routes events to them from the top down, finds the window under a point,
/// renders them and lays them out. The root container's two request flags tell the application that something
/// is to be repainted or composed again. Main thread only.
class CKvWindowContainer : public CKvEventTarget,
                           public IKvRepaintRequest,
                           public IKvRecomposeRequest,
                           public IKvNotificationSink {
public:
    explicit CKvWindowContainer(CKvEventQueue* queue);
    /// Deletes the windows that are still in it.
    ~CKvWindowContainer() override;
    /// Deletes the windows in it now: an owner whose children use its members calls this before they go.
    void DeleteWindows();

    /// The overlay pass, then the normal pass of `DispatchEvent`.
    bool OnEvent(CKvEvent& event) override;
    void ReleaseFocus() override;
    void ReleaseCapture() override;
    [[nodiscard]] bool IsDescendantOf(const CKvEventTarget* other) const override;

    void Invalidate() override { m_repaintPending = true; }
    void ClearInvalid() override { m_repaintPending = false; }
    [[nodiscard]] bool IsInvalid() const override { return m_repaintPending; }
    /// Travels to the root container, which keeps the flag.
    void RequestRecompose() override;
    void ClearRecomposeRequest() override { m_recomposePending = false; }
    [[nodiscard]] bool IsRecomposeRequested() const override { return m_recomposePending; }
    /// Forwards the code to every child, bottom first.
    void OnNotify(std::int32_t code) override;

    /// Takes the root from the owner's parent container (itself without an owner).
    void SetOwner(CKvWindow* owner);
    [[nodiscard]] CKvWindow* GetOwner() const { return m_owner; }
    [[nodiscard]] CKvWindowContainer& GetRoot() const { return *m_root; }

    /// Opens a message box (`EDialogButton` bits) in the root container and returns at once; the box answers
    /// `owner` with a `CKvDialogResultEvent` and goes. Defined with the boxes, in dialogs/.
    void ShowMessageDialog(CKvEventTarget* owner, const CKvString& title, const CKvString& text, std::int32_t buttons,
                           std::int32_t minimumWidth);
    /// Opens an input box in the root container; it answers with the button's code and the text typed.
    void ShowInputDialog(CKvEventTarget* owner, const CKvString& prompt, const CKvString& initialText,
                         std::int32_t confirmButton, std::int32_t minimumWidth);
    /// Opens the open or save dialog in the root container and returns at once (see `SKvFileDialogRequest`).
    void ShowFileDialog(const SKvFileDialogRequest& request);
    [[nodiscard]] bool IsRoot() const { return m_root == this; }

    /// Appends on top; nothing when it is a child already.
    void AddChild(CKvWindow* window);
    /// Makes the queue forget the window, clears the active child when it is that window, and drops it.
    void RemoveChild(CKvWindow* window);
    /// To the top (bottom) of the z-order; nothing when it is there already, else a recomposition.
    void RaiseChild(CKvWindow* window);
    void LowerChild(CKvWindow* window);
    /// The exclusive child (a modal dialog): a non-null one makes this container the queue's modal target.
    void SetActiveChild(CKvWindow* window);
    [[nodiscard]] CKvWindow* GetActiveChild() const { return m_activeChild; }
    [[nodiscard]] const std::vector<CKvWindow*>& GetChildren() const { return m_children; }
    [[nodiscard]] const std::vector<CKvWindow*>& GetDockedChildren() const { return m_dockedChildren; }
    /// In constant time: a row of a tree may hold thousands of children, and every pass over them asks this of
    /// each, since handlers may remove windows while the pass runs.
    [[nodiscard]] bool HoldsChild(const CKvWindow* window) const { return m_childIndex.contains(window); }
    /// Children taken out of any container so far (main thread only): while it stays the same, a window that was
    /// found in a tree is still in it.
    [[nodiscard]] static std::uint64_t GetRemovalsEverywhere();
    /// A child went to sleep or woke (see `CKvWindow::IsDormant`): the next pass picks its children again.
    void OnChildDormancyChanged() { m_awakeStale = true; }

    /// Routes an event to the children from the top down, in the overlay or the normal pass.
    bool DispatchEvent(CKvEvent& event, bool overlayPass);
    /// The deepest window under the point (root coordinates) on that display, or null.
    [[nodiscard]] CKvWindow* ChildAt(const CKvPoint& point, bool secondaryDisplay) const;
    /// Renders the children, bottom first.
    void RenderChildren(bool force);
    /// Invalidates every descendant.
    void InvalidateAll();
    /// Bytes of the surfaces of the direct children.
    [[nodiscard]] std::uint64_t GetSurfaceMemory() const;
    /// Lays the children out in `rect`: reserved edges, side-docked windows in order, then the floating ones.
    /// Returns the free rect left.
    CKvRect LayoutChildren(const CKvRect& rect);
    [[nodiscard]] const CKvRect& GetFreeRect() const { return m_freeRect; }

    [[nodiscard]] bool IsLayoutChanged() const { return m_layoutChanged; }
    void SetLayoutChanged(bool changed) { m_layoutChanged = changed; }
    [[nodiscard]] bool NeedsLayout() const { return m_needsLayout; }
    void SetNeedsLayout(bool needs) { m_needsLayout = needs; }
    [[nodiscard]] bool GetNoRaise() const { return m_noRaise; }
    void SetNoRaise(bool noRaise) { m_noRaise = noRaise; }

private:
    friend class CKvWindow;

    [[nodiscard]] CKvWindow* SearchInside(const CKvWindow& window, const CKvPoint& point, bool secondary) const;
    [[nodiscard]] CKvWindow* OverlaySearch(const CKvPoint& point, bool secondary) const;
    [[nodiscard]] CKvWindow* NormalSearch(const CKvPoint& point, bool secondary) const;
    /// The children that are not dormant, in z-order, picked again when the list or a child's state changed.
    [[nodiscard]] const std::vector<CKvWindow*>& AwakeChildren() const;
    /// Inserts a side-docked window into the docking order.
    void InsertDocked(CKvWindow* window, CKvWindow* before);
    void RemoveDocked(CKvWindow* window);
    /// Tells the owner's own container that the owner may have gone to sleep or woken.
    void NoteChildrenChanged();

    bool m_repaintPending = false;
    bool m_recomposePending = false;
    CKvWindowContainer* m_root;
    CKvWindow* m_owner = nullptr;
    std::vector<CKvWindow*> m_children;                 // z-order, bottom first; not owned
    std::unordered_set<const CKvWindow*> m_childIndex;  // the same windows
    std::uint64_t m_removals = 0;                       // children taken out so far
    std::vector<CKvWindow*> m_dockedChildren;           // side-docked, in docking order
    // The children a render, a hit test or an input event visits, in z-order: all but the dormant ones, which are
    // hidden, so that a track of thousands of clips, few of them in view, costs what those few cost.
    mutable std::vector<CKvWindow*> m_awake;
    mutable bool m_awakeStale = true;
    bool m_layoutChanged = false;
    CKvRect m_freeRect;
    bool m_needsLayout = false;
    bool m_noRaise = false;
    CKvWindow* m_activeChild = nullptr;
};
