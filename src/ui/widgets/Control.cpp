#include "ui/widgets/Control.h"

#include "ui/core/WindowContainer.h"
#include "ui/paint/Painter.h"

CKvControl::CKvControl(CKvWindowContainer* parent, const CKvRect& rect, bool visible, bool noSurface,
                       const CKvString& name)
    : CKvWindow(parent, rect, {.visible = visible, .noSurface = noSurface}, name) {
    AddTypeId<CKvControl>();
    // Joined on both sides until the first join pass: a free side is then a change that sets the margins.
    SetBorder({.left = 0, .top = 1, .right = 0, .bottom = 1});
    InheritBackground();
    UpdateJoin(true);
}

CKvControl::~CKvControl() = default;

void CKvControl::SetJoined(bool leftFree, bool rightFree) {
    if (leftFree == m_leftFree && rightFree == m_rightFree) return;
    m_leftFree = leftFree;
    m_rightFree = rightFree;
    SetBorder({.left = leftFree ? 1 : 0, .top = 1, .right = rightFree ? 1 : 0, .bottom = 1});
    Invalidate();
}

void CKvControl::UpdateJoin(bool recurse) {
    if (!m_joinEnabled) return;
    bool leftFree = true;
    bool rightFree = true;
    if (CKvWindowContainer* parent = GetParent()) {
        const CKvRect& own = GetRect();
        // A copy: a sibling's join pass may not change the list, but a repaint request must not see it shift.
        const std::vector<CKvWindow*> siblings = parent->GetChildren();
        for (CKvWindow* sibling : siblings) {
            if (sibling == this || !sibling->IsKindOf<CKvControl>()) continue;
            auto* control = static_cast<CKvControl*>(sibling);
            const CKvRect& other = control->GetRect();
            if (!control->m_joinEnabled || !control->IsVisible() || other.top != own.top || other.bottom != own.bottom)
                continue;
            bool matched = false;
            if (other.left == own.right) {
                rightFree = false;
                matched = true;
            } else if (other.right == own.left) {
                leftFree = false;
                matched = true;
            }
            if (matched && recurse) control->UpdateJoin(false);
        }
    }
    if (IsVisible()) SetJoined(leftFree, rightFree);
}

void CKvControl::SetJoinEnabled(bool enabled) {
    if (enabled == m_joinEnabled) return;
    m_joinEnabled = enabled;
    if (enabled) {
        UpdateJoin(true);
        return;
    }
    // Left out of joining, the control is rounded on both sides, and so are its neighbours towards it.
    SetJoined(true, true);
    RefreshNeighbours(GetRect());
}

void CKvControl::RefreshNeighbours(const CKvRect& around) {
    CKvWindowContainer* parent = GetParent();
    if (!parent) return;
    const std::vector<CKvWindow*> siblings = parent->GetChildren();
    for (CKvWindow* sibling : siblings) {
        if (sibling == this || !sibling->IsKindOf<CKvControl>()) continue;
        const CKvRect& other = sibling->GetRect();
        if (other.top == around.top && other.bottom == around.bottom &&
            (other.left == around.right || other.right == around.left))
            static_cast<CKvControl*>(sibling)->UpdateJoin(false);
    }
}

void CKvControl::SetVisible(bool visible) {
    if (visible == IsVisible()) return;
    CKvWindow::SetVisible(visible);
    UpdateJoin(true);
}

void CKvControl::OnGeometryChanged(const CKvRect& oldRect, const CKvRect& newRect) {
    if (oldRect == newRect) return;
    // The neighbours at the old place are rounded again, then those at the new place join.
    RefreshNeighbours(oldRect);
    UpdateJoin(true);
}

void CKvControl::DrawFrame(IKvPainter& painter, const CKvFrameBuffer& image, const CKvRect& cell, const CKvPoint& split,
                           const CKvRect& destination) {
    const std::uint32_t background = GetBackground();
    painter.Clear(background);
    const bool blend = background != 0;
    const std::int32_t w = cell.Width();
    const CKvRect twin{cell.left + w, cell.top, cell.right + w, cell.bottom};
    const CKvPoint twinSplit{split.x + w, split.y};
    if (m_leftFree == m_rightFree) {
        painter.DrawImageFrame(image, m_leftFree ? cell : twin, m_leftFree ? split : twinSplit, destination, {}, blend);
        return;
    }
    const std::int32_t middle = destination.left + (destination.right - destination.left) / 2;
    painter.DrawImageFrame(image, m_leftFree ? cell : twin, m_leftFree ? split : twinSplit,
                           {destination.left, destination.top, middle, destination.bottom},
                           {.left = true, .top = true, .right = false, .bottom = true}, blend);
    painter.DrawImageFrame(image, m_rightFree ? cell : twin, m_rightFree ? split : twinSplit,
                           {middle, destination.top, destination.right, destination.bottom},
                           {.left = false, .top = true, .right = true, .bottom = true}, blend);
}
