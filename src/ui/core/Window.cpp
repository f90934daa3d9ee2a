#include "ui/core/Window.h"

#include <algorithm>

#include "core/Environment.h"
#include "core/settings/ObservableSettings.h"
#include "raster/RasterImage.h"
#include "raster/UIPreferences.h"
#include "ui/core/Event.h"
#include "ui/core/EventQueue.h"
#include "ui/core/TitleButton.h"
#include "ui/core/UIHost.h"
#include "ui/core/WindowContainer.h"
#include "ui/core/WindowScrollBar.h"
#include "ui/core/WindowTimers.h"
#include "ui/paint/PaintScope.h"

namespace {

/// The theme colour that panels are painted with.
constexpr int kPanelBackgroundTheme = 1;

std::uint32_t PanelBackground() {
    return CKvUIPreferences::Instance().GetThemeColour(kPanelBackgroundTheme);
}

std::uint8_t Byte(std::uint32_t colour, int index) {
    return static_cast<std::uint8_t>(colour >> (8 * index));
}

/// Lays `over` on `under`: colour bytes move towards the laid colour by (alpha + 1) / 256, alpha accumulates.
std::uint32_t LayColour(std::uint32_t under, std::uint32_t over) {
    const int f = Byte(over, 3) + 1;
    std::uint32_t result = 0;
    for (int i = 0; i < 3; ++i) {
        const int c = Byte(under, i);
        const int laid = Byte(over, i);
        result |= static_cast<std::uint32_t>((c + (((laid - c) * f) >> 8)) & 0xFF) << (8 * i);
    }
    const int a = Byte(under, 3);
    const int laidAlpha = Byte(over, 3);
    result |= static_cast<std::uint32_t>((laidAlpha + (((256 - laidAlpha) * a) >> 8)) & 0xFF) << 24;
    return result;
}

CKvEventQueue* QueueOf(CKvWindowContainer* parent) {
    if (parent) return parent->GetQueue();
    return HasUIHost() ? &GetUIHost().GetEventQueue() : nullptr;
}

}  // namespace

CKvWindow::CKvWindow(CKvWindowContainer* parent, const CKvRect& rect, CKvWindowFlags flags, const CKvString& name)
    : CKvEventTarget(QueueOf(parent), false),
      m_name(name),
      m_rect(rect),
      m_noSurface(flags.noSurface),
      m_parent(parent) {
    AddTypeId<CKvWindow>();
    m_background = ComputeBackground();
    if (!m_noSurface) {
        m_surface = GetUIHost().CreatePainterSurface(rect, false);
        m_surfaceSize = {rect.Width(), rect.Height()};
        m_surfaceRect = rect;
    }
    m_children = std::make_unique<CKvWindowContainer>(GetQueue());
    m_children->SetOwner(this);
    if (m_parent) m_parent->AddChild(this);
    // A notice from here could not reach a subclass, which is not built yet: it must not use up the first one.
    m_constructing = true;
    SetVisible(flags.visible);
    m_constructing = false;
    UpdateAbsolutePosition();
    Invalidate();
}

CKvWindow::~CKvWindow() {
    StopAnimation();
    if (HasUIHost()) GetWindowTimers().KillWindowTimers(this);
    if (!m_positionKey.IsEmpty()) SavePosition(CKvEnvironment::Instance().GetUserSettings(), m_positionKey);
    if (m_visible) RequestRecompose();
    if (m_parent && m_parent->GetActiveChild() == this) m_parent->SetActiveChild(nullptr);
    Undock();
    if (m_parent) {
        m_parent->RemoveDocked(this);
        m_parent->RemoveChild(this);
    }
    m_lockButton.reset();
    m_closeButton.reset();
    m_surface.reset();
    m_children.reset();
    m_horizontalBar.reset();
    m_verticalBar.reset();
    m_shadowPieces.clear();
    // The event target's destructor releases focus, capture and the modal state.
}

bool CKvWindow::AreWindowsLocked() {
    return CKvUIPreferences::Instance().IsWindowLayoutLocked();
}

CKvWindow* CKvWindow::GetParentWindow() const {
    return m_parent ? m_parent->GetOwner() : nullptr;
}

bool CKvWindow::IsShown() const {
    for (const CKvWindow* window = this; window; window = window->GetParentWindow()) {
        if (!window->m_visible) return false;
    }
    return true;
}

// ---- Events ----------------------------------------------------------------------------------------------------

bool CKvWindow::HandleEvent(CKvEvent& event) {
    if (PreFilterEvent(event)) return true;
    if (m_children->HandleEvent(event)) return true;
    if (event.GetType() != EEventType::Mouse) return CKvEventTarget::HandleEvent(event);
    if (m_mouseTransparent) return false;
    return HandleMouse(static_cast<CKvMouseEvent&>(event));
}

bool CKvWindow::HandleMouse(CKvMouseEvent& mouse) {
    CKvEventQueue* queue = GetQueue();
    if (mouse.target && mouse.target != this) {
        const bool locked = queue && queue->GetCapture() && queue->IsCaptureLocked();
        // Enter and leave events concern their target alone.
        if (locked || mouse.IsEnterOrLeave() || !IsDescendantOf(mouse.target)) return false;
    }
    if (mouse.Is(EMouseKind::LeftPress) && queue) queue->SetFocus(this);
    if (mouse.Is(EMouseKind::Enter) || mouse.Is(EMouseKind::EnterAncestor)) {
        OnEnter();
    } else if (mouse.Is(EMouseKind::Leave) || mouse.Is(EMouseKind::LeaveAncestor)) {
        OnLeave();
    }
    if (m_movable || m_resizable) {
        bool handled = false;
        if (HandleMoveAndResize(mouse, handled)) return handled;
    }
    if (mouse.IsButtonPress()) RaiseWithAncestors();
    if (mouse.Is(EMouseKind::Wheel) && !mouse.control) {
        const bool horizontal = mouse.shift && m_horizontalBarShown;
        if (horizontal || m_verticalBarShown) {
            ScrollByWheel(mouse);
            return true;
        }
    }
    return CKvEventTarget::HandleEvent(mouse);
}

void CKvWindow::OnEnter() {
    const bool locked = AreWindowsLocked();
    if (m_closeButton && !locked) m_closeButton->SetVisible(true);
    if (m_lockButton && (m_movable || m_resizable) && !locked) m_lockButton->SetVisible(true);
    m_hovered = true;
    if (m_resizable) RequestRecompose();
}

void CKvWindow::OnLeave() {
    if (m_closeButton) m_closeButton->SetVisible(false);
    if (m_lockButton) m_lockButton->SetVisible(false);
    m_hovered = false;
    if (m_resizable) RequestRecompose();
}

void CKvWindow::RaiseWithAncestors() {
    for (CKvWindow* window = this; window; window = window->GetParentWindow()) {
        if (window->m_noRaise || (window->m_parent && window->m_parent->GetNoRaise())) break;
        window->BringToFront();
    }
}

void CKvWindow::ScrollByWheel(const CKvMouseEvent& mouse) {
    const bool horizontal = mouse.shift && m_horizontalBarShown;
    CKvWindowScrollBar* bar = horizontal ? m_horizontalBar.get() : m_verticalBar.get();
    const std::int64_t position = static_cast<std::int64_t>(bar->GetPosition()) + mouse.wheelDelta;
    bar->SetPosition(static_cast<std::uint64_t>(std::max<std::int64_t>(0, position)), false);
    SyncScrollOffset();
}

void CKvWindow::ReleaseFocus() {
    m_children->ReleaseFocus();
    CKvEventTarget::ReleaseFocus();
}

void CKvWindow::ReleaseCapture() {
    m_children->ReleaseCapture();
    CKvEventTarget::ReleaseCapture();
}

void CKvWindow::EndModal() {
    if (m_parent && m_parent->GetActiveChild() == this) m_parent->SetActiveChild(nullptr);
}

bool CKvWindow::IsDescendantOf(const CKvEventTarget* other) const {
    if (!other || !m_parent) return false;
    if (other == m_parent) return true;
    return m_parent->IsDescendantOf(other);
}

bool CKvWindow::DispatchOverlayEvent(CKvEvent& event) {
    return m_children->DispatchEvent(event, true);
}

// ---- Tab order -------------------------------------------------------------------------------------------------

namespace {

bool TakesTabFocus(CKvWindow* window) {
    return window->IsVisible() && window->IsEnabled() && window->AcceptsFocus() && window->GetTabIndex() != -1;
}

}  // namespace

CKvEventTarget* CKvWindow::NextInTabOrder() {
    if (GetTabIndex() == -1 || !m_parent) return nullptr;
    CKvWindow* next = nullptr;
    CKvWindow* first = nullptr;
    for (CKvWindow* sibling : m_parent->GetChildren()) {
        if (!TakesTabFocus(sibling)) continue;
        const std::int32_t index = sibling->GetTabIndex();
        if (index > GetTabIndex() && (!next || index < next->GetTabIndex())) next = sibling;
        if (!first || index < first->GetTabIndex()) first = sibling;
    }
    return next ? next : first;
}

CKvEventTarget* CKvWindow::PreviousInTabOrder() {
    if (GetTabIndex() == -1 || !m_parent) return nullptr;
    CKvWindow* previous = nullptr;
    CKvWindow* last = nullptr;
    for (CKvWindow* sibling : m_parent->GetChildren()) {
        if (!TakesTabFocus(sibling)) continue;
        const std::int32_t index = sibling->GetTabIndex();
        if (index < GetTabIndex() && (!previous || index > previous->GetTabIndex())) previous = sibling;
        if (!last || index > last->GetTabIndex()) last = sibling;
    }
    return previous ? previous : last;
}

// ---- Visibility, enabling, parent ---------------------------------------------------------------------------

void CKvWindow::SetVisible(bool visible) {
    StopAnimation();
    if (visible == m_visible) return;
    m_visible = visible;
    if (m_parent) m_parent->OnChildDormancyChanged();
    if (visible) {
        TakeSurfaceBack();
        if (!m_noRaise && !(m_parent && m_parent->GetNoRaise())) BringToFront();
        if (m_parent) m_parent->GetRoot().Invalidate();
    } else {
        ReleaseFocus();
        ReleaseCapture();
    }
    if (m_dockable) {
        if (visible) {
            Dock();
        } else {
            Undock();
        }
    }
    if (m_surface) m_surfaceVisible = visible;
    if (m_horizontalBar) m_horizontalBar->SetVisible(visible && m_horizontalBarShown);
    if (m_verticalBar) m_verticalBar->SetVisible(visible && m_verticalBarShown);
    if (m_dockSide != EDockSide::Floating && m_parent) m_parent->SetNeedsLayout(true);
    RequestRecompose();
    const CKvWindow* parentWindow = GetParentWindow();
    if (!m_constructing && (!parentWindow || parentWindow->IsShown())) NotifyVisibility(visible);
}

void CKvWindow::NotifyVisibility(bool visible) {
    const bool first = m_firstVisibilityNotice;
    m_firstVisibilityNotice = false;
    OnVisibilityChanged(visible, first);
    const std::vector<CKvWindow*> children = m_children->GetChildren();
    for (CKvWindow* child : children) {
        if (child->m_visible) child->NotifyVisibility(visible);
    }
}

void CKvWindow::SetEnabled(bool enabled) {
    if (enabled == m_enabled) return;
    m_enabled = enabled;
    if (!enabled) {
        ReleaseFocus();
        ReleaseCapture();
    }
}

void CKvWindow::SetParent(CKvWindowContainer* parent) {
    if (!parent || parent == m_parent) return;
    if (m_parent) {
        m_parent->RemoveDocked(this);
        m_parent->RemoveChild(this);
    }
    m_parent = parent;
    m_parent->AddChild(this);
    if (m_dockSide != EDockSide::Floating) m_parent->InsertDocked(this, nullptr);
    m_children->SetOwner(this);
    UpdateAbsolutePosition();
}

void CKvWindow::SetModal(bool modal) {
    if (m_parent) m_parent->SetActiveChild(this);
    m_modal = modal;
    if (modal && m_parent) m_parent->SetNeedsLayout(true);
}

void CKvWindow::BringToFront() {
    if (!m_parent) return;
    m_parent->RaiseChild(this);
    if (m_horizontalBar && m_horizontalBarShown) m_parent->RaiseChild(m_horizontalBar.get());
    if (m_verticalBar && m_verticalBarShown) m_parent->RaiseChild(m_verticalBar.get());
}

void CKvWindow::SendToBack() {
    if (!m_parent) return;
    if (m_horizontalBar && m_horizontalBarShown) m_parent->LowerChild(m_horizontalBar.get());
    if (m_verticalBar && m_verticalBarShown) m_parent->LowerChild(m_verticalBar.get());
    m_parent->LowerChild(this);
}

// ---- Coordinates -----------------------------------------------------------------------------------------------

void CKvWindow::MapPointToLocal(CKvPoint& point) const {
    point.x += m_scrollOffset.x - m_absolutePosition.x;
    point.y += m_scrollOffset.y - m_absolutePosition.y;
}

void CKvWindow::MapRectToLocal(CKvRect& rect) const {
    CKvPoint corner{rect.left, rect.top};
    MapPointToLocal(corner);
    rect = {corner.x, corner.y, corner.x + rect.Width(), corner.y + rect.Height()};
}

void CKvWindow::MapRectToWindow(CKvRect& rect) const {
    rect = {rect.left - m_scrollOffset.x, rect.top - m_scrollOffset.y, rect.right - m_scrollOffset.x,
            rect.bottom - m_scrollOffset.y};
}

void CKvWindow::UpdateAbsolutePosition() {
    const CKvWindow* parentWindow = GetParentWindow();
    const CKvPoint base = parentWindow ? parentWindow->m_absolutePosition : CKvPoint{};
    const CKvPoint position{m_rect.left + base.x, m_rect.top + base.y};
    if (position == m_absolutePosition) return;
    m_absolutePosition = position;
    for (CKvWindow* child : m_children->GetChildren()) child->UpdateAbsolutePosition();
    if (m_dockSide != EDockSide::Floating && m_parent) m_parent->SetNeedsLayout(true);
}

CKvRect CKvWindow::GetClientScreenRect() const {
    const CKvRect screen{m_absolutePosition.x, m_absolutePosition.y, m_absolutePosition.x + Width(),
                         m_absolutePosition.y + Height()};
    CKvRect client{screen.left - m_borderMargins.left + m_clientInsets.left,
                   screen.top - m_borderMargins.top + m_clientInsets.top,
                   screen.right + m_borderMargins.right - m_clientInsets.right,
                   screen.bottom + m_borderMargins.bottom - m_clientInsets.bottom};
    if (!client.Intersect(screen)) return {};
    return client;
}

bool CKvWindow::IsSecondaryDisplayActive() const {
    return m_onSecondaryDisplay && HasUIHost() && GetUIHost().IsSecondaryDisplayActive();
}

void CKvWindow::SetCursorShape(ECursorShape shape) {
    if (shape == m_cursorShape) return;
    m_cursorShape = shape;
    if (m_parent) m_parent->GetRoot().SetLayoutChanged(true);
}

CKvString CKvWindow::GetToolTip(const CKvPoint& point) const {
    (void)point;
    return m_toolTip;
}

std::int32_t CKvWindow::QueryDrop(CKvDragPayload* payload, const CKvPoint& point, const CKvPoint& dragOffset,
                                  std::uint32_t modifiers) {
    (void)payload;
    (void)point;
    (void)dragOffset;
    (void)modifiers;
    return 0;
}

bool CKvWindow::Drop(CKvDragPayload* payload, const CKvPoint& point, const CKvPoint& dragOffset,
                     std::uint32_t modifiers) {
    (void)payload;
    (void)point;
    (void)dragOffset;
    (void)modifiers;
    return false;
}

// ---- Repaint, recomposition, notification --------------------------------------------------------------------

void CKvWindow::Invalidate() {
    if (m_surfaceGivenBack) {
        m_repaintPending = true;  // hidden: nothing to compose until it shows
        return;
    }
    if (!m_surface) {
        RequestRecompose();
        return;
    }
    m_repaintPending = true;
    if (m_parent) m_parent->GetRoot().Invalidate();
    if (m_blitTarget) m_blitTarget->Invalidate();
}

void CKvWindow::RequestRecompose() {
    if (m_blitTarget) {
        m_blitTarget->Invalidate();
    } else if (m_onSecondaryDisplay && HasUIHost()) {
        GetUIHost().RecomposeSecondaryDisplay();
    } else if (m_parent) {
        m_parent->RequestRecompose();
    }
}

void CKvWindow::OnNotify(std::int32_t code) {
    if (code < 256) Invalidate();
    if (code == kNotifyWindowLockChanged) {
        const bool locked = AreWindowsLocked();
        if (m_lockButton) m_lockButton->SetVisible(m_lockButtonWanted && (m_movable || m_resizable) && !locked);
        if (m_closeButton) m_closeButton->SetVisible(m_closeButtonShown && !locked);
    }
    m_children->OnNotify(code);
}

void CKvWindow::Paint(CKvPaintScope& scope, const CKvRect& paintRect) {
    (void)paintRect;
    scope.Clear(m_background);
}

// ---- Rendering -------------------------------------------------------------------------------------------------

void CKvWindow::GiveBackSurface() {
    if (m_visible || !m_surface || !m_children->GetChildren().empty()) return;
    m_surface.reset();
    m_surfaceGivenBack = true;
    if (m_parent) m_parent->OnChildDormancyChanged();
}

bool CKvWindow::IsDormant() const {
    return !m_visible && m_surfaceGivenBack && !m_surface && (!m_children || m_children->GetChildren().empty());
}

void CKvWindow::TakeSurfaceBack() {
    if (!m_surfaceGivenBack) return;
    m_surfaceGivenBack = false;
    if (m_parent) m_parent->OnChildDormancyChanged();
    m_surface = GetUIHost().CreatePainterSurface(m_surfaceRect, false);
    if (!m_surface) return;  // the display could make none: the window goes on without, as at construction
    m_surface->SetBufferSize(m_surfaceSize);
    m_surface->SetRect(m_surfaceRect);
    m_surface->SetScrollPosition(m_scrollOffset);
    m_repaintPending = true;
}

void CKvWindow::SetSurfaceShown(bool shown) {
    if (!m_surface) return;
    m_surfaceVisible = shown;
    m_surface->SetVisible(shown);
}

void CKvWindow::Render(bool force) {
    if (m_surface && m_surface->IsVisible() != m_surfaceVisible) m_surface->SetVisible(m_surfaceVisible);
    if (!m_visible && !force) return;
    if (force) m_repaintPending = true;
    m_repaintedThisFrame = m_repaintPending;
    m_repaintPending = false;
    if (m_surface) {
        if (m_repaintedThisFrame) {
            if (m_surface->GetBufferSize() != m_surfaceSize) m_surface->SetBufferSize(m_surfaceSize);
            if (m_surface->GetRect() != m_surfaceRect) m_surface->SetRect(m_surfaceRect);
            const CKvSize buffer = m_surface->GetBufferSize();
            CKvRect paintRect{0, 0, buffer.width, buffer.height};
            const CKvWindow* parentWindow = GetParentWindow();
            if (m_clipToParent && parentWindow) {
                // Skip what the parent's left and top edges cut off.
                const std::int32_t cutLeft = std::max(0, -(m_rect.left - m_borderMargins.left));
                const std::int32_t cutTop = std::max(0, -(m_rect.top - m_borderMargins.top));
                paintRect = {-cutLeft, -cutTop, std::max(buffer.width, m_rect.Width()) - cutLeft,
                             std::max(buffer.height, m_rect.Height()) - cutTop};
            }
            CKvPaintScope scope(*m_surface);
            Paint(scope, paintRect);
        } else {
            const CKvPoint corner{m_surfaceRect.left, m_surfaceRect.top};
            if (m_surface->GetPosition() != corner) m_surface->SetPosition(corner);
        }
    }
    m_children->RenderChildren(force);
    ComposeIntoBlitTarget();
    m_repaintedThisFrame = false;
}

void CKvWindow::ComposeIntoBlitTarget() {
    if (!m_blitTarget || !m_visible) {
        RequestRecompose();
        return;
    }
    if (!(m_repaintedThisFrame || m_blitTarget->m_repaintedThisFrame) || !m_blitTarget->m_surface || !m_surface ||
        !m_surface->GetPixels()) {
        RequestRecompose();
        return;
    }
    const CKvWindow& target = *m_blitTarget;
    const CKvPoint at{m_absolutePosition.x - target.m_absolutePosition.x + target.m_borderMargins.left +
                          target.m_scrollOffset.x - m_borderMargins.left,
                      m_absolutePosition.y - target.m_absolutePosition.y + target.m_borderMargins.top +
                          target.m_scrollOffset.y - m_borderMargins.top};
    CKvPaintScope scope(*target.m_surface);
    scope.DrawImageAt(*m_surface->GetPixels(), at, 256, true);
}

// ---- Background ------------------------------------------------------------------------------------------------

std::uint32_t CKvWindow::ComputeBackground() const {
    if (HasUIHost() && GetUIHost().ComposesAllSurfaces()) return PanelBackground();
    std::vector<std::uint32_t> translucent;  // nearest first
    std::uint32_t start = 0;
    for (const CKvWindow* window = GetParentWindow(); window; window = window->GetParentWindow()) {
        const std::uint32_t colour = window->m_background;
        const std::uint8_t alpha = Byte(colour, 3);
        if (alpha == 255) {
            start = colour;
            break;
        }
        if (alpha != 0) translucent.push_back(colour);
    }
    std::uint32_t result = start;
    for (auto it = translucent.rbegin(); it != translucent.rend(); ++it) result = LayColour(result, *it);
    return LayColour(result, PanelBackground());
}

void CKvWindow::InheritBackground() {
    if (HasUIHost() && GetUIHost().ComposesAllSurfaces()) {
        m_background = 0;
        return;
    }
    for (CKvWindow* window = GetParentWindow(); window; window = window->GetParentWindow()) {
        if (window->m_surface) {
            m_blitTarget = window;
            m_background = 0;
            return;
        }
        if (Byte(window->m_background, 3) != 0) {
            m_background = window->m_background;
            return;
        }
    }
}

// ---- Drop shadow -----------------------------------------------------------------------------------------------

void CKvWindow::SetBorderBars(const CKvBorderBars& bars) {
    if (bars == m_borderBars) return;
    m_borderBars = bars;
    RequestRecompose();
}

void CKvWindow::SetShadow(EShadowMode mode, float opacity, std::int32_t size, const CKvRect& offsets) {
    m_shadowMode = mode;
    m_shadowOpacity = opacity;
    m_shadowSize = size;
    m_shadowOffsets = offsets;
    ResetShadow();
}

void CKvWindow::ResetShadow() {
    m_shadowPiecesBuilt = m_shadowMode == EShadowMode::None;
    m_shadowPieces.clear();
}

namespace {

/// Adds `piece` cut into the parts that lie outside `hole` (up to four).
void AddAround(std::vector<CKvShadowPiece>& pieces, const CKvShadowPiece& piece, const CKvRect& hole) {
    CKvRect overlap = piece.destination;
    if (!overlap.Intersect(hole)) {
        pieces.push_back(piece);
        return;
    }
    const CKvRect& d = piece.destination;
    const CKvRect parts[] = {{d.left, d.top, d.right, overlap.top},
                             {d.left, overlap.bottom, d.right, d.bottom},
                             {d.left, overlap.top, overlap.left, overlap.bottom},
                             {overlap.right, overlap.top, d.right, overlap.bottom}};
    for (const CKvRect& part : parts) {
        CKvShadowPiece cut = piece;
        if (!part.IsEmpty() && cut.ClipTo(part)) pieces.push_back(cut);
    }
}

/// The eight textured pieces of the band between `inner` and `outer` (`size` wide). A texture runs from 0 at the
/// band's inner edge to size − 1 at its outer edge; a corner's texture runs outward along both axes.
std::vector<CKvShadowPiece> BandPieces(const CKvRect& inner, const CKvRect& outer, std::int32_t size) {
    const std::int32_t last = size - 1;
    const CKvRect out{0, 0, last, last};
    std::vector<CKvShadowPiece> band;
    const auto add = [&](CKvRect destination, CKvRect texture) {
        if (!destination.IsEmpty()) band.push_back({destination, texture, true});
    };
    // Edges: the ramp grows away from the inner rect.
    add({inner.left, outer.top, inner.right, inner.top}, {0, last, 0, 0});
    add({inner.left, inner.bottom, inner.right, outer.bottom}, {0, 0, 0, last});
    add({outer.left, inner.top, inner.left, inner.bottom}, {last, 0, 0, 0});
    add({inner.right, inner.top, outer.right, inner.bottom}, {0, 0, last, 0});
    // Corners.
    add({outer.left, outer.top, inner.left, inner.top}, {last, last, 0, 0});
    add({inner.right, outer.top, outer.right, inner.top}, {0, last, last, 0});
    add({outer.left, inner.bottom, inner.left, outer.bottom}, {last, 0, 0, last});
    add({inner.right, inner.bottom, outer.right, outer.bottom}, out);
    return band;
}

}  // namespace

bool CKvShadowPiece::ClipTo(const CKvRect& bounds) {
    const CKvRect d = destination;
    CKvRect cut = d;
    if (!cut.Intersect(bounds)) return false;
    if (textured) {
        const auto mapX = [&](std::int32_t x) {
            return texture.left + (x - d.left) * texture.Width() / std::max(1, d.Width());
        };
        const auto mapY = [&](std::int32_t y) {
            return texture.top + (y - d.top) * texture.Height() / std::max(1, d.Height());
        };
        texture = {mapX(cut.left), mapY(cut.top), mapX(cut.right), mapY(cut.bottom)};
    }
    destination = cut;
    return true;
}

const std::vector<CKvShadowPiece>& CKvWindow::BuildShadowPieces() {
    if (m_shadowPiecesBuilt) return m_shadowPieces;
    m_shadowPiecesBuilt = true;
    m_shadowPieces.clear();
    const CKvRect shadow{m_shadowOffsets.left, m_shadowOffsets.top, Width() + m_shadowOffsets.right,
                         Height() + m_shadowOffsets.bottom};
    if (shadow.IsEmpty()) return m_shadowPieces;
    const std::int32_t size = m_shadowSize;
    const CKvRect window{0, 0, Width(), Height()};
    if (m_shadowMode == EShadowMode::Drop) {
        const CKvRect inner{shadow.left + size, shadow.top + size, shadow.right - size, shadow.bottom - size};
        std::vector<CKvShadowPiece> all;
        if (!inner.IsEmpty()) all.push_back({inner, {}, false});
        for (const CKvShadowPiece& piece : BandPieces(inner, shadow, size)) all.push_back(piece);
        for (const CKvShadowPiece& piece : all) AddAround(m_shadowPieces, piece, window);
    } else if (m_shadowMode == EShadowMode::Surround) {
        const CKvRect grown{shadow.left - size, shadow.top - size, shadow.right + size, shadow.bottom + size};
        std::vector<CKvShadowPiece> all;
        // The parts of the window outside the grown rect.
        all.push_back({{window.left, window.top, window.right, grown.top}, {}, false});
        all.push_back({{window.left, grown.bottom, window.right, window.bottom}, {}, false});
        all.push_back({{window.left, grown.top, grown.left, grown.bottom}, {}, false});
        all.push_back({{grown.right, grown.top, window.right, grown.bottom}, {}, false});
        for (const CKvShadowPiece& piece : BandPieces(shadow, grown, size)) all.push_back(piece);
        for (CKvShadowPiece piece : all) {
            if (!piece.destination.IsEmpty() && piece.ClipTo(window)) m_shadowPieces.push_back(piece);
        }
    }
    return m_shadowPieces;
}
