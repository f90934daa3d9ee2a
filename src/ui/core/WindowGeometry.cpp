// Geometry, scrolling, layout and saved positions of windows.

#include <algorithm>

#include "core/Environment.h"
#include "core/settings/ObservableSettings.h"
#include "ui/core/RectMath.h"
#include "ui/core/TitleButton.h"
#include "ui/core/UIHost.h"
#include "ui/core/Window.h"
#include "ui/core/WindowContainer.h"
#include "ui/core/WindowScrollBar.h"

namespace {

constexpr std::int32_t kBar = CKvScrollBar::kThickness;

CKvRect Grown(const CKvRect& rect, const CKvMargins& margins) {
    return {rect.left - margins.left, rect.top - margins.top, rect.right + margins.right, rect.bottom + margins.bottom};
}

CKvSize SizeOf(const CKvRect& rect) {
    return {rect.Width(), rect.Height()};
}

}  // namespace

void CKvWindow::SetGeometry(const CKvRect& requested, bool stopAnimation) {
    if (stopAnimation) StopAnimation();
    CKvRect rect = requested;
    if (m_fixedSize.width > 0) rect.right = rect.left + m_fixedSize.width;
    if (m_fixedSize.height > 0) rect.bottom = rect.top + m_fixedSize.height;
    if (rect.Width() < m_minimumSize.width) rect.right = rect.left + m_minimumSize.width;
    if (rect.Height() < m_minimumSize.height) rect.bottom = rect.top + m_minimumSize.height;
    ConstrainGeometry(m_rect, rect);
    if (rect.right <= rect.left) rect.right = rect.left + 1;
    if (rect.bottom <= rect.top) rect.bottom = rect.top + 1;
    const CKvSize content = GetContentSize(rect);
    const CKvRect old = m_rect;
    if (rect != old) ResetShadow();
    if (rect == old && content == m_contentSize && !m_settingContentSize && !m_borderChanged && !m_clipToParent) {
        OnGeometryChanged(old, rect);
        return;
    }
    if (m_resizable) {
        ApplyPlainGeometry(old, rect);
    } else {
        ApplyScrollingGeometry(old, rect, content);
    }
    PlaceTitleButtons();
    if (m_placesOwnChildren) return;
    const std::vector<CKvWindow*> children = m_children->GetChildren();
    for (CKvWindow* child : children) {
        if (child->m_clipToParent) child->SetGeometry(child->m_rect, true);
    }
}

void CKvWindow::ApplyPlainGeometry(const CKvRect& old, const CKvRect& rect) {
    m_rect = rect;
    if (m_surface || m_surfaceGivenBack) {
        m_surfaceSize = SizeOf(rect);
        m_surfaceRect = rect;
        Invalidate();
    } else if (m_visible) {
        RequestRecompose();
    }
    m_children->SetNeedsLayout(true);
    FinishGeometryChange(old);
}

void CKvWindow::FinishGeometryChange(const CKvRect& old) {
    UpdateAbsolutePosition();
    OnGeometryChanged(old, m_rect);
    if (SizeOf(old) != SizeOf(m_rect)) {
        OnSizeChanged(Height());
        if (!m_placesOwnChildren) m_children->LayoutChildren({0, 0, Width(), Height()});
    }
}

void CKvWindow::ApplyScrollingGeometry(const CKvRect& old, const CKvRect& rect, const CKvSize& askedContent) {
    CKvRect visible = Grown(rect, m_borderMargins);
    m_borderChanged = false;
    m_contentSize = askedContent;

    const auto verticalTest = [&]() {
        if (visible.Height() < m_contentSize.height && visible.Width() > kBar) {
            visible.right -= kBar;
            m_contentSize = GetContentSize(visible);
            PlaceScrollBar(true, {visible.right, visible.top, visible.right + kBar, visible.bottom});
        } else {
            HideScrollBar(true);
        }
    };
    verticalTest();
    if (visible.Width() < m_contentSize.width && visible.Height() > kBar) {
        visible.bottom -= kBar;
        m_contentSize = GetContentSize(visible);
        PlaceScrollBar(false, {visible.left, visible.bottom, visible.right, visible.bottom + kBar});
        if (visible.Height() < m_contentSize.height && !m_verticalBarShown) verticalTest();
    } else {
        HideScrollBar(false);
    }

    CKvSize surfaceSize{std::max(visible.Width(), m_contentSize.width),
                        std::max(visible.Height(), m_contentSize.height)};
    bool cutChanged = false;
    const CKvWindow* parentWindow = GetParentWindow();
    if (m_clipToParent && parentWindow) {
        CKvRect cut = visible;
        if (cut.Intersect({0, 0, parentWindow->Width(), parentWindow->Height()})) {
            m_surfaceVisible = m_visible;
            surfaceSize = SizeOf(cut);
        } else {
            m_surfaceVisible = false;
            cut = {0, 0, 1, 1};
            surfaceSize = {1, 1};
        }
        cutChanged = cut != visible;
        visible = cut;
    }

    const CKvSize extent = surfaceSize;  // what the scroll bars and the offset range over
    if (m_surfaceFollowsView) surfaceSize = SizeOf(visible);
    bool repaint = false;
    CKvPoint offset = m_scrollOffset;
    if (m_surface || m_surfaceGivenBack) {
        // A window cut by its parent repaints when another part of it comes into view, as when the parent
        // scrolls it: the cut may stay where it was in the parent while the window moves under it.
        const bool shownPartMoved = visible.left - rect.left != m_surfaceRect.left - old.left ||
                                    visible.top - rect.top != m_surfaceRect.top - old.top;
        repaint = surfaceSize != m_surfaceSize || shownPartMoved || (cutChanged && visible != m_surfaceRect);
        m_surfaceSize = surfaceSize;
        m_surfaceRect = visible;
    }
    if (m_surface) {
        m_surface->SetBufferSize(surfaceSize);
        m_surface->SetRect(visible);
        if (!m_surfaceFollowsView) offset = m_surface->GetScrollPosition();
    }
    offset.x = std::min(offset.x, extent.width - visible.Width());
    offset.y = std::min(offset.y, extent.height - visible.Height());
    if (offset != m_scrollOffset) {
        MoveChildrenBy({m_scrollOffset.x - offset.x, m_scrollOffset.y - offset.y});
        m_scrollOffset = offset;
    }
    if (m_horizontalBarShown) {
        m_horizontalBar->SetRange(static_cast<std::uint64_t>(extent.width),
                                  static_cast<std::uint64_t>(visible.Width()));
        m_horizontalBar->SetPosition(static_cast<std::uint64_t>(std::max(0, offset.x)), false);
    }
    if (m_verticalBarShown) {
        m_verticalBar->SetRange(static_cast<std::uint64_t>(extent.height),
                                static_cast<std::uint64_t>(visible.Height()));
        m_verticalBar->SetPosition(static_cast<std::uint64_t>(std::max(0, offset.y)), false);
    }
    m_rect = rect;
    FinishGeometryChange(old);
    if (repaint) {
        Invalidate();
    } else if (m_visible) {
        RequestRecompose();
    }
}

void CKvWindow::PlaceScrollBar(bool vertical, const CKvRect& barRect) {
    auto& bar = vertical ? m_verticalBar : m_horizontalBar;
    if (!bar) {
        if (!m_parent) return;
        bar = std::make_unique<CKvWindowScrollBar>(*this, barRect, vertical);
        bar->SetSteps(static_cast<std::uint64_t>(std::max(0, vertical ? m_scrollStep.height : m_scrollStep.width)), 0);
    } else {
        bar->SetGeometry(barRect, true);
    }
    (vertical ? m_verticalBarShown : m_horizontalBarShown) = true;
    if (m_visible) bar->SetVisible(true);
}

void CKvWindow::HideScrollBar(bool vertical) {
    bool& shown = vertical ? m_verticalBarShown : m_horizontalBarShown;
    if (!shown) return;
    (vertical ? m_verticalBar : m_horizontalBar)->SetVisible(false);
    shown = false;
}

void CKvWindow::MoveChildrenBy(const CKvPoint& delta) {
    const std::vector<CKvWindow*> children = m_children->GetChildren();
    for (CKvWindow* child : children) {
        if (child->m_scrollExempt) continue;
        child->Move({child->m_rect.left + delta.x, child->m_rect.top + delta.y});
    }
}

void CKvWindow::PlaceTitleButtons() {
    if (m_closeButton) m_closeButton->Move({Width() - 20, 5});
    if (m_lockButton) m_lockButton->Move({Width() - (m_closeButton ? 37 : 20), 5});
}

void CKvWindow::Move(const CKvPoint& point, std::int32_t horizontalMode, std::int32_t verticalMode) {
    StopAnimation();
    CKvRect rect = m_rect;
    rect.Align(point.x, point.y, horizontalMode, verticalMode);
    if (rect == m_rect) return;
    if (m_clipToParent) {
        SetGeometry(rect, true);
        return;
    }
    const CKvRect old = m_rect;
    ConstrainGeometry(old, rect);
    const std::int32_t dx = rect.left - old.left;
    const std::int32_t dy = rect.top - old.top;
    m_rect = ShiftedRect(old, dx, dy);
    if (m_surface || m_surfaceGivenBack) {
        const CKvPoint at{m_rect.left - m_borderMargins.left, m_rect.top - m_borderMargins.top};
        if (at.x != m_surfaceRect.left || at.y != m_surfaceRect.top) {
            m_surfaceRect = ShiftedRect(m_surfaceRect, at.x - m_surfaceRect.left, at.y - m_surfaceRect.top);
            if (m_parent) m_parent->GetRoot().Invalidate();
        }
    }
    for (CKvWindowScrollBar* bar :
         {m_horizontalBarShown ? m_horizontalBar.get() : nullptr, m_verticalBarShown ? m_verticalBar.get() : nullptr}) {
        if (bar) bar->Move({bar->m_rect.left + dx, bar->m_rect.top + dy});
    }
    RequestRecompose();
    UpdateAbsolutePosition();
    OnGeometryChanged(old, m_rect);
    if (SizeOf(rect) != SizeOf(old)) {
        OnSizeChanged(Height());
        if (!m_placesOwnChildren) m_children->LayoutChildren({0, 0, Width(), Height()});
    }
}

void CKvWindow::SetFixedSize(const CKvSize& size) {
    if (size == m_fixedSize) return;
    m_fixedSize = size;
    SetGeometry(m_rect, true);
}

void CKvWindow::SetMinimumSize(const CKvSize& size) {
    if (size == m_minimumSize) return;
    m_minimumSize = size;
    SetGeometry(m_rect, true);
}

void CKvWindow::SetContentSize(const CKvSize& size) {
    if (size == m_contentSize) return;
    m_contentSize = size;
    m_settingContentSize = true;
    SetGeometry(m_rect, true);
    m_settingContentSize = false;
}

void CKvWindow::SetScrollStep(const CKvSize& step) {
    m_scrollStep = step;
    if (m_horizontalBar) m_horizontalBar->SetSteps(static_cast<std::uint64_t>(std::max(0, step.width)), 0);
    if (m_verticalBar) m_verticalBar->SetSteps(static_cast<std::uint64_t>(std::max(0, step.height)), 0);
}

void CKvWindow::SetBorder(const CKvMargins& margins) {
    m_borderMargins = margins;
    m_borderChanged = true;
    SetGeometry(m_rect, true);
}

void CKvWindow::SetResizableEdges(bool left, bool top, bool right, bool bottom) {
    if (m_dockSide != EDockSide::Floating) return;
    m_allowedResizeEdges = (left ? EWindowEdge::Left : 0) | (top ? EWindowEdge::Top : 0) |
                           (right ? EWindowEdge::Right : 0) | (bottom ? EWindowEdge::Bottom : 0);
}

void CKvWindow::SetDockSide(EDockSide side, CKvWindow* before) {
    if (side == m_dockSide) return;
    if (side == EDockSide::Floating) {
        m_dockSide = EDockSide::Floating;
        SetResizableEdges(true, true, true, true);
        if (m_parent) m_parent->RemoveDocked(this);
    } else {
        // The edges are set while the window still floats: only floating windows take them.
        m_dockSide = EDockSide::Floating;
        SetResizableEdges(side == EDockSide::Right, side == EDockSide::Bottom, side == EDockSide::Left,
                          side == EDockSide::Top);
        m_dockSide = side;
        if (m_parent) m_parent->InsertDocked(this, before);
    }
    m_dockSide = side;
    if (m_parent) m_parent->GetRoot().SetNeedsLayout(true);
}

// ---- Scrolling -------------------------------------------------------------------------------------------------

void CKvWindow::SyncScrollOffset() {
    const CKvPoint offset{m_horizontalBarShown ? static_cast<std::int32_t>(m_horizontalBar->GetPosition()) : 0,
                          m_verticalBarShown ? static_cast<std::int32_t>(m_verticalBar->GetPosition()) : 0};
    if (offset == m_scrollOffset) return;
    const CKvPoint old = m_scrollOffset;
    m_scrollOffset = offset;
    if (m_surface && !m_surfaceFollowsView) m_surface->SetScrollPosition(offset);
    if (m_surfaceFollowsView) Invalidate();
    MoveChildrenBy({old.x - offset.x, old.y - offset.y});
    RequestRecompose();
    OnScrolled();
}

void CKvWindow::ScrollBy(const CKvPoint& delta) {
    const auto step = [](CKvWindowScrollBar& bar, std::int32_t d) {
        const std::int64_t position = static_cast<std::int64_t>(bar.GetPosition()) + d;
        bar.SetPosition(static_cast<std::uint64_t>(std::max<std::int64_t>(0, position)), false);
    };
    if (m_horizontalBarShown) step(*m_horizontalBar, delta.x);
    if (m_verticalBarShown) step(*m_verticalBar, delta.y);
    SyncScrollOffset();
}

void CKvWindow::ScrollTo(const CKvPoint& point) {
    if (point == m_scrollOffset) return;
    ScrollBy({point.x - m_scrollOffset.x, point.y - m_scrollOffset.y});
}

// ---- Layout and screen -----------------------------------------------------------------------------------------

void CKvWindow::OnParentResized(const CKvRect& parentRect, CKvWindow* movedSibling) {
    if (m_dockSide != EDockSide::Floating) {
        if (parentRect.Width() < std::max(m_minimumSize.width, 1) ||
            parentRect.Height() < std::max(m_minimumSize.height, 1)) {
            // Hidden at surface level rather than squeezed below its minimum.
            if (m_surface) m_surfaceVisible = false;
            return;
        }
        if (m_surface) m_surfaceVisible = true;
        CKvRect rect = parentRect;
        switch (m_dockSide) {
            case EDockSide::Left:
                rect.right = std::min(parentRect.left + Width(), parentRect.right);
                break;
            case EDockSide::Right:
                rect.left = std::max(parentRect.right - Width(), parentRect.left);
                break;
            case EDockSide::Top:
                rect.bottom = std::min(parentRect.top + Height(), parentRect.bottom);
                break;
            case EDockSide::Bottom:
                rect.top = std::max(parentRect.bottom - Height(), parentRect.top);
                break;
            default:
                break;
        }
        SetGeometry(rect, true);
        return;
    }
    if (m_modal && HasUIHost()) {
        const CKvRect view = GetUIHost().GetViewRect(m_onSecondaryDisplay);
        const CKvPoint centre{view.left + view.Width() / 2, view.top + view.Height() / 2};
        const CKvPoint at =
            CKvEnvironment::Instance().GetUserSettings().GetPoint("Application.ModalDialogPosition", centre);
        CKvRect rect = m_rect;
        rect.Align(at.x, at.y, 2, 2);
        rect.ClampInto(view);
        SetGeometry(rect, true);
    }
    if (m_dockable && !m_lastParentRect.IsEmpty()) FollowLinks(parentRect, movedSibling);
    m_lastParentRect = parentRect;
}

void CKvWindow::FitToScreen() {
    if (!HasUIHost()) return;
    const CKvRect view = GetUIHost().GetViewRect(m_onSecondaryDisplay);
    CKvRect screen{m_absolutePosition.x, m_absolutePosition.y, m_absolutePosition.x + Width(),
                   m_absolutePosition.y + Height()};
    screen.ClampInto(view);
    const std::int32_t dx = screen.left - m_absolutePosition.x;
    const std::int32_t dy = screen.top - m_absolutePosition.y;
    SetGeometry(ShiftedRect(m_rect, dx, dy), true);
}

void CKvWindow::SetPositionSettingsKey(const CKvString& key) {
    m_positionKey = key;
    if (!key.IsEmpty()) RestorePosition(CKvEnvironment::Instance().GetUserSettings(), key);
}

void CKvWindow::SavePosition(IKvSettings& settings, const CKvString& key) const {
    const CKvRect screen{m_absolutePosition.x, m_absolutePosition.y, m_absolutePosition.x + Width(),
                         m_absolutePosition.y + Height()};
    settings.Set(key + CKvString(".Position"), screen);
    settings.Set(key + CKvString(".Locked"), m_locked);
}

void CKvWindow::RestorePosition(IKvSettings& settings, const CKvString& key) {
    CKvRect saved = settings.GetRect(key + CKvString(".Position"), CKvRect{});
    if (!saved.IsEmpty()) {
        // A size stored on a larger screen shrinks to this one, down to the window's minimum.
        if (m_resizable && HasUIHost()) {
            const CKvRect view = GetUIHost().GetViewRect(m_onSecondaryDisplay);
            saved.right = saved.left + std::max(std::min(saved.Width(), view.Width()), m_minimumSize.width);
            saved.bottom = saved.top + std::max(std::min(saved.Height(), view.Height()), m_minimumSize.height);
        }
        if (!m_resizable || AreWindowsLocked()) {
            Move({saved.left, saved.top});
        } else {
            SetGeometry(saved, true);
        }
    }
    SetLocked(settings.GetBool(key + CKvString(".Locked"), false));
    FitToScreen();
}
