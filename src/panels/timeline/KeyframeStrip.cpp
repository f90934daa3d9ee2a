#include "panels/timeline/KeyframeStrip.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>

#include "core/Dictionary.h"
#include "raster/RasterImage.h"
#include "ui/core/Event.h"
#include "ui/paint/PaintScope.h"
#include "ui/widgets/WidgetCommon.h"

namespace {

// Straight colours: the painter premultiplies them.
constexpr std::uint32_t kClipExtent = 0x20ffffffu;
constexpr std::uint32_t kBand = 0x8064c8ffu;
constexpr std::uint32_t kArrow = 0xffffffffu;
constexpr std::int32_t kHitDistance = 8;
// An object that reports ever later keyframes without end is cut off here.
constexpr std::size_t kMaxMarkers = 1'000'000;

std::int32_t ImageWidth(const CKvRasterImage* image) {
    return image ? static_cast<std::int32_t>(image->GetWidth()) : 0;
}

std::int32_t ImageHeight(const CKvRasterImage* image) {
    return image ? static_cast<std::int32_t>(image->GetHeight()) : 0;
}

}  // namespace

CKvKeyframeStrip::CKvKeyframeStrip(CKvWindowContainer* parent, IKvKeyframeStripOwner& owner, const CKvRect& rect)
    : CKvWindow(parent, rect, {.visible = true, .noSurface = false}, CKvString()),
      m_owner(owner),
      m_icon(WidgetImage("KeyframeIcon")),
      m_iconAltColour(WidgetImage("KeyframeIconAltColor")),
      m_iconSelected(WidgetImage("KeyframeIconSelected")) {
    InheritBackground();
    CKvUndoManager::Instance().AddRestoreListener(this);
}

CKvKeyframeStrip::~CKvKeyframeStrip() {
    // The object may outlive the strip: it must not keep calling a listener that is gone.
    if (m_keyframed && m_keyframed->GetListener() == this) m_keyframed->SetListener(nullptr);
    CKvUndoManager::Instance().RemoveRestoreListener(this);
}

void CKvKeyframeStrip::SetKeyframed(IKvKeyframed* keyframed) {
    if (m_keyframed && m_keyframed != keyframed && m_keyframed->GetListener() == this)
        m_keyframed->SetListener(nullptr);
    if (keyframed != m_keyframed) EndPress();
    m_keyframed = keyframed;
    m_kept = CKvRef<CKvSharedResource>::Retain(dynamic_cast<CKvSharedResource*>(keyframed));
    if (m_keyframed) m_keyframed->SetListener(this);
    Refresh();
}

void CKvKeyframeStrip::SetRange(double viewStart, double viewLength, double clipStart, double clipLength) {
    m_viewStart = viewStart;
    m_viewLength = viewLength;
    m_clipStart = clipStart;
    m_clipEnd = clipStart + clipLength;
    Invalidate();
}

void CKvKeyframeStrip::Refresh() {
    m_markers.clear();
    m_hitMarker = -1;
    if (m_keyframed) {
        int kind = Plain;
        double t = m_keyframed->FirstKeyframeTime(&kind);
        if (t != DBL_MAX) {
            m_markers.push_back({t, false, kind});
            kind = Plain;
            double next = m_keyframed->NextKeyframeTime(t, &kind);
            while (next > t && m_markers.size() < kMaxMarkers) {
                m_markers.push_back({next, false, kind});
                kind = Plain;
                t = next;
                next = m_keyframed->NextKeyframeTime(t, &kind);
            }
        }
    }
    Invalidate();
    const bool worthShowing =
        m_markers.size() > 1 || (m_markers.size() == 1 && std::fabs(m_markers.front().time) > 1e-9);
    if (worthShowing && !IsVisible()) m_owner.OnKeyframesAppeared();
}

bool CKvKeyframeStrip::HasSelection() {
    return std::any_of(m_markers.begin(), m_markers.end(), [](const Marker& marker) { return marker.selected; });
}

void CKvKeyframeStrip::DeleteSelected() {
    if (!m_keyframed) return;
    std::vector<double> times;
    for (const Marker& marker : m_markers)
        if (marker.selected) times.push_back(marker.time);
    m_markers.erase(std::remove_if(m_markers.begin(), m_markers.end(), [](const Marker& m) { return m.selected; }),
                    m_markers.end());
    for (const double time : times) m_keyframed->DeleteKeyframe(time);
    Refresh();
}

void CKvKeyframeStrip::OnStateRestored(IKvSharedDataHolder* object) {
    if (!m_keyframed || object != static_cast<IKvSharedDataHolder*>(m_keyframed)) return;
    m_keyframed->SetListener(this);
    Refresh();
}

CKvString CKvKeyframeStrip::GetToolTip(const CKvPoint& point) const {
    (void)point;
    if (m_owner.IsTimelineLocked()) return Tr("$$$/Timeline/Tooltips/TimelineLocked=Timeline is locked");
    if (m_owner.IsTrackLocked()) return Tr("$$$/Timeline/Tooltips/TrackLocked=Track is locked");
    return Tr(
        "$$$/Timeline/Tooltips/Keyframes=Click on keyframes or click between them and drag to select\n"
        "Shift adds to selection, Ctrl deselects, Shift+Ctrl toggles\nDrag selected keyframes to move them");
}

std::int32_t CKvKeyframeStrip::TimeToX(double time, std::int32_t width) const {
    if (!(m_viewLength > 0)) return 0;
    const double x = std::floor((time - m_viewStart) / m_viewLength * width + 0.5);
    return static_cast<std::int32_t>(std::clamp(x, -1e9, 1e9));
}

void CKvKeyframeStrip::Paint(CKvPaintScope& scope, const CKvRect& paintRect) {
    scope.Clear(0);
    const CKvRect& r = paintRect;
    const std::int32_t w = r.Width();
    scope.BlendFillRect({r.left + TimeToX(m_clipStart, w), r.top, r.left + TimeToX(m_clipEnd, w), r.top + 15},
                        kClipExtent, true);
    if (m_rubberBand && m_pressed)
        scope.BlendFillRect(
            {r.left + m_bandRect.left, r.top + m_bandRect.top, r.left + m_bandRect.right, r.top + m_bandRect.bottom},
            kBand, true);
    const std::int32_t iconWidth = ImageWidth(m_icon);
    const std::int32_t y = r.top;
    const std::int32_t centre = r.top + ImageHeight(m_icon) / 2;
    std::int32_t previousRight = r.left;
    for (const Marker& marker : m_markers) {
        const double t = marker.time + (marker.selected && m_pressed ? m_dragOffset : 0.0);
        const std::int32_t x = r.left + TimeToX(t, w) - iconWidth / 2;
        const std::int32_t n = x - previousRight;
        if (marker.kind == Interpolated && n > 0) {
            // The arrow runs from the marker before; only its part in view is drawn.
            const std::int32_t from = std::max(previousRight, r.left - 8);
            const std::int32_t to = std::min(x, r.right + 8);
            const std::int32_t shaft = to - from;
            if (shaft > 0) scope.DrawHLine({from, centre}, shaft, kArrow, false);
            if (shaft - 1 > 0) {
                scope.DrawHLine({from, centre - 1}, shaft - 1, kArrow, false);
                scope.DrawHLine({from, centre + 1}, shaft - 1, kArrow, false);
            }
            if (n - 2 > 0 && to == x) {
                const bool head = n - 2 > 2;
                const std::int32_t start = head ? x - 4 : previousRight;
                const std::int32_t m = head ? 2 : n - 2;
                scope.DrawHLine({start, centre - 2}, m, kArrow, false);
                scope.DrawHLine({start, centre + 2}, m, kArrow, false);
                if (m - 1 > 0) {
                    scope.DrawHLine({start, centre - 3}, m - 1, kArrow, false);
                    scope.DrawHLine({start, centre + 3}, m - 1, kArrow, false);
                }
            }
        }
        std::uint16_t alpha = (t >= m_clipStart && t < m_clipEnd) ? 256 : 128;
        if (IsLockedKind(marker.kind)) alpha = static_cast<std::uint16_t>(alpha / 3);
        const CKvRasterImage* image = marker.selected                                                ? m_iconSelected
                                      : (marker.kind == AltColour || marker.kind == AltColourLocked) ? m_iconAltColour
                                                                                                     : m_icon;
        if (image && x + iconWidth >= r.left && x <= r.right) scope.DrawImageAt(*image, {x, y}, alpha, true);
        previousRight = x + iconWidth;
    }
}

bool CKvKeyframeStrip::OnEvent(CKvEvent& event) {
    if (event.GetType() != EEventType::Mouse || IsMouseTransparent()) return false;
    if (m_owner.IsTimelineLocked() || m_owner.IsTrackLocked()) {
        EndPress();
        return true;
    }
    return OnMouse(static_cast<const CKvMouseEvent&>(event));
}

bool CKvKeyframeStrip::OnMouse(const CKvMouseEvent& mouse) {
    CKvPoint local{mouse.x, mouse.y};
    MapPointToLocal(local);
    if (mouse.kind == EMouseKind::LeftPress) {
        Press(local, mouse.shift, mouse.control);
        return true;
    }
    if (!m_pressed) return false;
    if (mouse.kind == EMouseKind::Move) {
        if (m_rubberBand) {
            m_bandRect.left = std::min(m_pressPoint.x, local.x);
            m_bandRect.right = std::max(m_pressPoint.x, local.x) + 1;
        } else if (Width() > 0) {
            m_dragOffset = std::floor(static_cast<double>(local.x - m_pressPoint.x) / Width() * m_viewLength + 0.5);
        }
        Invalidate();
        return true;
    }
    if (mouse.kind == EMouseKind::LeftRelease) Release(mouse.shift, mouse.control);
    return true;
}

void CKvKeyframeStrip::Press(const CKvPoint& local, bool shift, bool control) {
    m_rubberBand = true;
    m_hitMarker = -1;
    const std::int32_t w = Width();
    for (std::size_t i = 0; i < m_markers.size(); ++i) {
        Marker& marker = m_markers[i];
        if (IsLockedKind(marker.kind) || std::abs(TimeToX(marker.time, w) - local.x) >= kHitDistance) continue;
        m_hitMarker = static_cast<std::int32_t>(i);
        if (shift) {
            marker.selected = !control || !marker.selected;
        } else if (control) {
            marker.selected = false;
        } else {
            if (!marker.selected) {
                for (Marker& other : m_markers) other.selected = false;
                marker.selected = true;
            }
            m_rubberBand = false;  // a plain click on a keyframe drags the selection
        }
        break;
    }
    m_pressPoint = local;
    m_pressed = true;
    m_dragOffset = 0;
    m_bandRect.left = m_bandRect.right = local.x;
    SetCapture(true);
    Invalidate();
}

void CKvKeyframeStrip::Release(bool shift, bool control) {
    if (m_rubberBand) {
        const std::int32_t w = Width();
        for (std::size_t i = 0; i < m_markers.size(); ++i) {
            Marker& marker = m_markers[i];
            if (static_cast<std::int32_t>(i) == m_hitMarker || IsLockedKind(marker.kind)) continue;
            const std::int32_t x = TimeToX(marker.time, w);
            if (x >= m_bandRect.left && x < m_bandRect.right)
                marker.selected = !control || (shift && !marker.selected);
            else if (!shift && !control)
                marker.selected = false;
        }
    } else if (m_dragOffset > 1e-9 || m_dragOffset < -1e-9) {
        MoveSelection();
    }
    EndPress();
}

void CKvKeyframeStrip::MoveSelection() {
    if (!m_keyframed) return;
    IKvSharedDataHolder* objects[] = {m_keyframed};
    CKvUndoManager::Instance().RecordStep(objects, Tr("$$$/Timeline/UndoEntries/KeyframeEditing=Keyframe editing"));
    // Walk against the move so that no keyframe lands on one that has not moved yet.
    const double offset = m_dragOffset;
    const auto move = [&](const Marker& marker) {
        if (marker.selected && !IsLockedKind(marker.kind)) m_keyframed->MoveKeyframe(marker.time, marker.time + offset);
    };
    const std::vector<Marker> markers = m_markers;  // the object refreshes the strip as it goes
    if (offset > 0)
        std::for_each(markers.rbegin(), markers.rend(), move);
    else
        std::for_each(markers.begin(), markers.end(), move);
    m_dragOffset = 0;
    m_owner.OnKeyframesMoved();
    Refresh();
}

void CKvKeyframeStrip::EndPress() {
    const bool was = m_pressed;
    m_pressed = false;
    m_rubberBand = false;
    m_dragOffset = 0;
    if (was) {
        CKvWindow::ReleaseCapture();
        Invalidate();
    }
}

void CKvKeyframeStrip::ReleaseCapture() {
    EndPress();
    CKvWindow::ReleaseCapture();
}
