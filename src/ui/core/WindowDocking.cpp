// Moving and resizing windows by the mouse, snapping, edge docking and the title buttons.

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "core/Dictionary.h"
#include "raster/UIPreferences.h"
#include "ui/core/Event.h"
#include "ui/core/RectMath.h"
#include "ui/core/TitleButton.h"
#include "ui/core/Window.h"
#include "ui/core/WindowContainer.h"
#include "ui/core/WindowScrollBar.h"

namespace {

/// Snapping reaches this far, and this far for an edge that would dock.
constexpr std::int32_t kSnapDistance = 5;
constexpr std::int32_t kDockSnapDistance = 9;
/// Corner zones of the resize border reach at most this far along an edge.
constexpr std::int32_t kCornerZone = 20;

bool Overlap(std::int32_t lowA, std::int32_t highA, std::int32_t lowB, std::int32_t highB) {
    return lowA < highB && lowB < highA;
}

}  // namespace

bool CKvWindow::CanMove() const {
    return m_movable && !AreWindowsLocked();
}

bool CKvWindow::CanResize() const {
    return m_resizable && !AreWindowsLocked();
}

// ---- Mouse -----------------------------------------------------------------------------------------------------

std::uint32_t CKvWindow::EdgesAt(const CKvPoint& local) const {
    const std::int32_t zoneX = std::min(kCornerZone, (Width() + 1) / 2);
    const std::int32_t zoneY = std::min(kCornerZone, (Height() + 1) / 2);
    std::uint32_t edges = 0;
    if (local.x < zoneX) edges |= EWindowEdge::Left;
    if (local.x >= Width() - zoneX) edges |= EWindowEdge::Right;
    if (local.y < zoneY) edges |= EWindowEdge::Top;
    if (local.y >= Height() - zoneY) edges |= EWindowEdge::Bottom;
    return edges;
}

namespace {

bool OnBorder(const CKvPoint& point, const CKvPoint& at, std::int32_t width, std::int32_t height, std::int32_t border) {
    const bool inside = point.x >= at.x && point.y >= at.y && point.x < at.x + width && point.y < at.y + height;
    const bool inner = point.x >= at.x + border && point.y >= at.y + border && point.x < at.x + width - border &&
                       point.y < at.y + height - border;
    return inside && !inner;
}

}  // namespace

void CKvWindow::ComputeResizeCursor(const CKvMouseEvent& mouse) {
    const CKvPoint point{mouse.x, mouse.y};
    const CKvPoint at = m_absolutePosition;
    const bool inner = point.x >= at.x + m_borderWidth && point.y >= at.y + m_borderWidth &&
                       point.x < at.x + Width() - m_borderWidth && point.y < at.y + Height() - m_borderWidth;
    if (inner) {
        m_resizeCursor = ECursorShape::Inherit;
        return;
    }
    CKvPoint local = point;
    MapPointToLocal(local);
    const std::uint32_t edges = EdgesAt(local) & m_allowedResizeEdges;
    std::int32_t shape = 0;
    if (edges & EWindowEdge::Left) {
        shape = 2;
    } else if (edges & EWindowEdge::Right) {
        shape = 3;
    }
    if (edges & EWindowEdge::Top) {
        shape = shape == 2 ? 6 : shape == 3 ? 7 : 4;
    } else if (edges & EWindowEdge::Bottom) {
        shape = shape == 2 ? 8 : shape == 3 ? 9 : 5;
    }
    m_resizeCursor = static_cast<ECursorShape>(shape);
}

bool CKvWindow::HandleMoveAndResize(CKvMouseEvent& mouse, bool& handled) {
    if (!CanMove() && !CanResize()) return false;
    const CKvPoint point{mouse.x, mouse.y};
    const bool dragging = m_moving || m_resizeEdges != 0;
    if (mouse.Is(EMouseKind::LeftPress)) {
        RaiseWithAncestors();
        const CKvPoint at = m_absolutePosition;
        const bool inside = point.x >= at.x && point.y >= at.y && point.x < at.x + Width() && point.y < at.y + Height();
        if (inside && CanResize() && OnBorder(point, at, Width(), Height(), m_borderWidth)) {
            m_dragOrigin = point;
            m_dragStartRect = m_rect;
            SetCapture(true);
            CKvPoint local = point;
            MapPointToLocal(local);
            m_resizeEdges = EdgesAt(local) & m_allowedResizeEdges;
            if (m_resizeEdges == 0) ReleaseCapture();
            handled = true;
            return true;
        }
        if (inside && CanMove()) {
            if (CKvEventTarget::HandleEvent(mouse)) {
                handled = true;
                return true;
            }
            handled = true;
            if (m_locked) return true;  // the padlock keeps it in place
            SetCapture(true);
            m_moving = true;
            m_dragOrigin = point;
            m_dragStartRect = m_rect;
            return true;
        }
    } else if (mouse.Is(EMouseKind::Move) && dragging) {
        if (m_moving) {
            DragMove(mouse);
        } else {
            DragResize(mouse);
        }
        handled = true;
        return true;
    } else if (mouse.Is(EMouseKind::LeftRelease) && dragging) {
        m_moving = false;
        m_resizeEdges = 0;
        Dock();
        ReleaseCapture();
        if (!CanResize()) return false;
        ComputeResizeCursor(mouse);
        handled = true;
        return true;
    }
    if (CanResize()) ComputeResizeCursor(mouse);
    return false;
}

std::int32_t CKvWindow::SnapSearch(std::uint32_t edge, std::int32_t coordinate, std::int32_t low, std::int32_t high,
                                   bool& dockCandidate) const {
    std::int64_t best = INT32_MAX;
    std::int32_t result = 0;
    dockCandidate = false;
    if (!m_parent) return result;
    const bool horizontalEdge = edge == EWindowEdge::Top || edge == EWindowEdge::Bottom;
    for (const CKvWindow* sibling : m_parent->GetChildren()) {
        if (sibling == this || !sibling->m_visible || !sibling->m_snapTarget) continue;
        const CKvRect& r = sibling->m_rect;
        const std::int32_t lines[2] = {horizontalEdge ? r.top : r.left, horizontalEdge ? r.bottom : r.right};
        for (int i = 0; i < 2; ++i) {
            const std::int64_t distance = std::llabs(std::int64_t{lines[i]} - coordinate);
            if (distance >= best) continue;
            best = distance;
            result = lines[i];
            // Edge to edge: our bottom on its top, our top on its bottom, and so on, overlapping along the edge.
            const bool facing = (edge == EWindowEdge::Bottom && i == 0) || (edge == EWindowEdge::Top && i == 1) ||
                                (edge == EWindowEdge::Right && i == 0) || (edge == EWindowEdge::Left && i == 1);
            const bool overlaps =
                horizontalEdge ? Overlap(r.left, r.right, low, high) : Overlap(r.top, r.bottom, low, high);
            dockCandidate = facing && overlaps;
        }
    }
    const CKvRect& free = m_parent->GetFreeRect();
    const std::int32_t parentLine = edge == EWindowEdge::Right    ? free.Width()
                                    : edge == EWindowEdge::Bottom ? free.Height()
                                                                  : 0;
    if (std::llabs(std::int64_t{parentLine} - coordinate) < best) {
        result = parentLine;
        dockCandidate = true;
    }
    return result;
}

void CKvWindow::DragMove(const CKvMouseEvent& mouse) {
    const std::int32_t dx = mouse.x - m_dragOrigin.x;
    const std::int32_t dy = mouse.y - m_dragOrigin.y;
    CKvRect candidate = ShiftedRect(m_dragStartRect, dx, dy);
    const auto snap = [&](std::uint32_t lowEdge, std::uint32_t highEdge, std::int32_t lowCoordinate,
                          std::int32_t highCoordinate, std::int32_t extentLow, std::int32_t extentHigh) {
        bool lowDock = false;
        bool highDock = false;
        const std::int32_t lowLine = SnapSearch(lowEdge, lowCoordinate, extentLow, extentHigh, lowDock);
        const std::int32_t highLine = SnapSearch(highEdge, highCoordinate, extentLow, extentHigh, highDock);
        const std::int32_t lowT = lowLine - lowCoordinate;
        const std::int32_t highT = highLine - highCoordinate;
        const bool useLow = std::abs(lowT) <= std::abs(highT);
        const std::int32_t t = useLow ? lowT : highT;
        const bool dock = useLow ? lowDock : highDock;
        const std::int32_t threshold = m_dockable && dock ? kDockSnapDistance : kSnapDistance;
        return std::abs(t) <= threshold ? t : 0;
    };
    const std::int32_t tx =
        snap(EWindowEdge::Left, EWindowEdge::Right, candidate.left, candidate.right, candidate.top, candidate.bottom);
    candidate = ShiftedRect(candidate, tx, 0);
    const std::int32_t ty =
        snap(EWindowEdge::Top, EWindowEdge::Bottom, candidate.top, candidate.bottom, candidate.left, candidate.right);
    candidate = ShiftedRect(candidate, 0, ty);
    if (candidate.left == m_rect.left && candidate.top == m_rect.top) return;
    Move({candidate.left, candidate.top});
    if (m_dockable && m_dockedEdges != 0) {
        Undock();
        Invalidate();
    }
}

void CKvWindow::ResizeEdge(CKvRect& rect, std::uint32_t edge, std::int32_t position) {
    if (m_dockedEdges & edge) {
        // A docked edge drags its group along.
        if (edge == EWindowEdge::Left) rect.left = position;
        if (edge == EWindowEdge::Right) rect.right = position;
        if (edge == EWindowEdge::Top) rect.top = position;
        if (edge == EWindowEdge::Bottom) rect.bottom = position;
        SetGeometry(rect, true);
        FollowDockedGroup(edge);
        rect = m_rect;
        return;
    }
    const bool horizontal = edge == EWindowEdge::Left || edge == EWindowEdge::Right;
    bool dock = false;
    const std::int32_t line = horizontal ? SnapSearch(edge, position, rect.top, rect.bottom, dock)
                                         : SnapSearch(edge, position, rect.left, rect.right, dock);
    const std::int32_t threshold = m_dockable && dock ? kDockSnapDistance : kSnapDistance;
    const std::int32_t minimum = horizontal ? m_contentSize.width : m_contentSize.height;
    const auto sizeWith = [&](std::int32_t p) {
        switch (edge) {
            case EWindowEdge::Left:
                return rect.right - p;
            case EWindowEdge::Right:
                return p - rect.left;
            case EWindowEdge::Top:
                return rect.bottom - p;
            default:
                return p - rect.top;
        }
    };
    std::int32_t p = position;
    if (std::abs(position - line) <= threshold && sizeWith(line) >= minimum) p = line;
    if (sizeWith(p) < minimum) {
        // Never narrower than the content.
        switch (edge) {
            case EWindowEdge::Left:
                p = rect.right - minimum;
                break;
            case EWindowEdge::Right:
                p = rect.left + minimum;
                break;
            case EWindowEdge::Top:
                p = rect.bottom - minimum;
                break;
            default:
                p = rect.top + minimum;
                break;
        }
    }
    if (edge == EWindowEdge::Left) rect.left = p;
    if (edge == EWindowEdge::Right) rect.right = p;
    if (edge == EWindowEdge::Top) rect.top = p;
    if (edge == EWindowEdge::Bottom) rect.bottom = p;
    SetGeometry(rect, true);
    rect = m_rect;
}

void CKvWindow::DragResize(const CKvMouseEvent& mouse) {
    const std::int32_t dx = mouse.x - m_dragOrigin.x;
    const std::int32_t dy = mouse.y - m_dragOrigin.y;
    CKvRect rect = m_dragStartRect;
    if (m_resizeEdges & EWindowEdge::Left) {
        ResizeEdge(rect, EWindowEdge::Left, m_dragStartRect.left + dx);
    } else if (m_resizeEdges & EWindowEdge::Right) {
        ResizeEdge(rect, EWindowEdge::Right, m_dragStartRect.right + dx);
    }
    if (m_resizeEdges & EWindowEdge::Top) {
        ResizeEdge(rect, EWindowEdge::Top, m_dragStartRect.top + dy);
    } else if (m_resizeEdges & EWindowEdge::Bottom) {
        ResizeEdge(rect, EWindowEdge::Bottom, m_dragStartRect.bottom + dy);
    }
}

// ---- Docking ---------------------------------------------------------------------------------------------------

void CKvWindow::FollowDockedGroup(std::uint32_t edge) {
    FollowAtEdge(edge);
}

void CKvWindow::FollowAtEdge(std::uint32_t edge) {
    const std::vector<DockLink> links = m_dockLinks;
    for (const DockLink& link : links) {
        if (!(link.edges & edge)) continue;
        if (!link.window) {
            for (DockLink& own : m_dockLinks) {
                if (!own.window) own.edges &= ~edge;
            }
            m_dockedEdges &= ~edge;
        } else {
            link.window->OnParentResized(link.window->m_lastParentRect, this);
        }
    }
}

void CKvWindow::RecomputeDockedEdges() {
    std::uint32_t edges = 0;
    for (const DockLink& link : m_dockLinks) edges |= link.edges;
    m_dockedEdges = edges;
}

void CKvWindow::Dock() {
    if (!m_dockable) return;
    const std::uint32_t old = m_dockedEdges;
    Undock();
    const auto link = [](CKvWindow& window, CKvWindow* other, std::uint32_t edge) {
        for (DockLink& existing : window.m_dockLinks) {
            if (existing.window == other) {
                existing.edges |= edge;
                window.m_dockedEdges |= edge;
                return;
            }
        }
        window.m_dockLinks.push_back({other, edge});
        window.m_dockedEdges |= edge;
    };
    if (m_visible && m_parent) {
        for (CKvWindow* sibling : m_parent->GetChildren()) {
            if (sibling == this || !sibling->m_visible || !sibling->m_dockable) continue;
            const CKvRect& r = sibling->m_rect;
            const std::uint32_t before = sibling->m_dockedEdges;
            const bool vertical = Overlap(m_rect.top, m_rect.bottom, r.top, r.bottom);
            const bool horizontal = Overlap(m_rect.left, m_rect.right, r.left, r.right);
            if (vertical && m_rect.left == r.right) {
                link(*this, sibling, EWindowEdge::Left);
                link(*sibling, this, EWindowEdge::Right);
            }
            if (vertical && m_rect.right == r.left) {
                link(*this, sibling, EWindowEdge::Right);
                link(*sibling, this, EWindowEdge::Left);
            }
            if (horizontal && m_rect.top == r.bottom) {
                link(*this, sibling, EWindowEdge::Top);
                link(*sibling, this, EWindowEdge::Bottom);
            }
            if (horizontal && m_rect.bottom == r.top) {
                link(*this, sibling, EWindowEdge::Bottom);
                link(*sibling, this, EWindowEdge::Top);
            }
            if (sibling->m_dockedEdges != before) sibling->Invalidate();
        }
    }
    if (!m_lastParentRect.IsEmpty()) {
        std::uint32_t edges = 0;
        if (m_rect.left == m_lastParentRect.left) edges |= EWindowEdge::Left;
        if (m_rect.top == m_lastParentRect.top) edges |= EWindowEdge::Top;
        if (m_rect.right == m_lastParentRect.right) edges |= EWindowEdge::Right;
        if (m_rect.bottom == m_lastParentRect.bottom) edges |= EWindowEdge::Bottom;
        if (edges) link(*this, nullptr, edges);
    }
    if (m_dockedEdges != old) Invalidate();
}

void CKvWindow::Undock() {
    if (m_dockedEdges == 0 && m_dockLinks.empty()) return;
    m_dockedEdges = 0;
    for (const DockLink& link : m_dockLinks) {
        if (!link.window) continue;
        CKvWindow& sibling = *link.window;
        const std::uint32_t before = sibling.m_dockedEdges;
        std::erase_if(sibling.m_dockLinks, [this](const DockLink& back) { return back.window == this; });
        sibling.RecomputeDockedEdges();
        if (sibling.m_dockedEdges != before) sibling.Invalidate();
    }
    m_dockLinks.clear();
    Invalidate();
}

void CKvWindow::FollowLinks(const CKvRect& parentRect, CKvWindow* movedSibling) {
    m_lastParentRect = parentRect;
    const std::vector<DockLink> links = m_dockLinks;
    for (const DockLink& link : links) {
        if (link.window != movedSibling) continue;
        for (std::uint32_t edge : {EWindowEdge::Left, EWindowEdge::Right, EWindowEdge::Top, EWindowEdge::Bottom}) {
            if (!(link.edges & edge)) continue;
            std::int32_t line = 0;
            const CKvRect& r = link.window ? link.window->m_rect : parentRect;
            switch (edge) {
                case EWindowEdge::Left:
                    line = link.window ? r.right : r.left;
                    break;
                case EWindowEdge::Right:
                    line = link.window ? r.left : r.right;
                    break;
                case EWindowEdge::Top:
                    line = link.window ? r.bottom : r.top;
                    break;
                default:
                    line = link.window ? r.top : r.bottom;
                    break;
            }
            FollowLink(edge, line);
        }
    }
    m_children->LayoutChildren({0, 0, Width(), Height()});
    if (!movedSibling) Dock();
}

void CKvWindow::FollowLink(std::uint32_t edge, std::int32_t line) {
    const CKvRect rect = m_rect;
    const auto opposite = [](std::uint32_t e) -> std::uint32_t {
        switch (e) {
            case EWindowEdge::Left:
                return EWindowEdge::Right;
            case EWindowEdge::Right:
                return EWindowEdge::Left;
            case EWindowEdge::Top:
                return EWindowEdge::Bottom;
            default:
                return EWindowEdge::Top;
        }
    };
    const std::uint32_t far = opposite(edge);
    // Where the window goes when it moves as a whole.
    CKvPoint moved{rect.left, rect.top};
    if (edge == EWindowEdge::Left) moved.x = line;
    if (edge == EWindowEdge::Right) moved.x = line - rect.Width();
    if (edge == EWindowEdge::Top) moved.y = line;
    if (edge == EWindowEdge::Bottom) moved.y = line - rect.Height();
    if (!(m_dockedEdges & far)) {
        Move(moved);
        return;
    }
    if (m_resizable) {
        CKvRect resized = rect;
        if (edge == EWindowEdge::Left) resized.left = std::min(line, rect.right - m_contentSize.width);
        if (edge == EWindowEdge::Right) resized.right = std::max(line, rect.left + m_contentSize.width);
        if (edge == EWindowEdge::Top) resized.top = std::min(line, rect.bottom - m_contentSize.height);
        if (edge == EWindowEdge::Bottom) resized.bottom = std::max(line, rect.top + m_contentSize.height);
        SetGeometry(resized, true);
        return;
    }
    Move(moved);
    FollowAtEdge(far);
}

// ---- Title buttons ---------------------------------------------------------------------------------------------

void CKvWindow::EnsureLockButton() {
    const CKvPoint at{Width() - (m_closeButton ? 37 : 20), 5};
    if (m_lockButton) {
        m_lockButton->Move(at);
        return;
    }
    const CKvString tip = CKvDictionary::Instance().Translate("$$$/Windows/Buttons/Lock/Tooltip=Lock size/position");
    m_lockButton = std::make_unique<CKvTitleButton>(m_children.get(), at, "Padlock", true, tip,
                                                    [this](bool checked) { m_locked = checked; });
    m_lockButton->SetOnSecondaryDisplay(m_onSecondaryDisplay);
    m_lockButton->SetChecked(m_locked);
}

void CKvWindow::SetMovable(bool movable) {
    if (movable == m_movable) return;
    m_movable = movable;
    if (m_lockButtonWanted && (m_movable || m_resizable)) EnsureLockButton();
    if (m_lockButton) m_lockButton->SetVisible(CanMove() || CanResize());
}

void CKvWindow::SetResizable(bool resizable) {
    if (resizable == m_resizable) return;
    m_resizable = resizable;
    if (m_lockButtonWanted && (m_movable || m_resizable)) EnsureLockButton();
    if (m_lockButton) m_lockButton->SetVisible(CanMove() || CanResize());
    // Resizable windows take the plain geometry, without scroll bars.
    if (m_horizontalBarShown || m_verticalBarShown) {
        HideScrollBar(true);
        HideScrollBar(false);
        SetGeometry(m_rect, true);
    }
}

void CKvWindow::SetCloseButtonVisible(bool showClose, bool lockWanted) {
    m_closeButtonShown = showClose;
    if (showClose) {
        const CKvPoint at{Width() - 20, 5};
        if (m_closeButton) {
            m_closeButton->Move(at);
        } else {
            const CKvString tip = CKvDictionary::Instance().Translate("$$$/Window/Buttons/Close/Tooltip=Close");
            m_closeButton = std::make_unique<CKvTitleButton>(m_children.get(), at, "HideWindow", false, tip,
                                                             [this](bool) { SetVisible(false); });
            m_closeButton->SetOnSecondaryDisplay(m_onSecondaryDisplay);
        }
        m_closeButton->SetVisible(!AreWindowsLocked() && m_hovered);
    } else {
        m_closeButton.reset();
    }
    m_lockButtonWanted = lockWanted;
    if (lockWanted && (m_movable || m_resizable)) {
        EnsureLockButton();
        m_lockButton->SetVisible((CanMove() || CanResize()) && m_hovered);
    } else {
        m_lockButton.reset();
    }
}

void CKvWindow::SetLocked(bool locked) {
    if (locked == m_locked) return;
    m_locked = locked;
    if (m_lockButton) m_lockButton->SetChecked(locked);
}

void CKvWindow::SetDockable(bool dockable) {
    if (dockable == m_dockable) return;
    m_dockable = dockable;
    if (dockable) {
        Dock();
    } else {
        Undock();
    }
}
