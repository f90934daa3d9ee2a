#include <algorithm>
#include <cmath>

#include "colour/ColourMaths.h"
#include "panels/grading/HlsRangeControl.h"
#include "raster/RasterImage.h"
#include "raster/UIPreferences.h"
#include "ui/core/EventQueue.h"
#include "ui/core/RectMath.h"
#include "ui/core/UIHost.h"
#include "ui/paint/PaintScope.h"
#include "ui/widgets/WidgetCommon.h"

namespace {

constexpr double kEpsilon = 1e-9;
const CKvRect kDisabledCell{0, 0, 19, 20};
const CKvRect kGripCell{0, 20, 11, 29};
const CKvRect kTopMarkerCell{19, 0, 40, 14};
const CKvRect kBottomMarkerCell{19, 14, 40, 28};

}  // namespace

CKvHlsRangeSlider::CKvHlsRangeSlider(CKvHlsRangeControl* owner, CKvWindowContainer* parent, const CKvRect& rect,
                                     EHlsComponent component)
    : CKvWindow(parent, rect, {.visible = true, .noSurface = false}, CKvString()),
      m_owner(owner),
      m_component(component),
      m_skin(WidgetImage("HLSRangeSlider")) {
    AddTypeId<CKvHlsRangeSlider>();
    InheritBackground();
    SetBorder({1, 1, 1, 1});
    LoadRangePresets(HlsRangePresets());
}

CKvHlsRangeSlider::~CKvHlsRangeSlider() {
    if (m_relativeDrag != EDrag::None) GetUIHost().ShowPointer(true);
}

void CKvHlsRangeSlider::OnVisibilityChanged(bool visible, bool firstTime) {
    CKvWindow::OnVisibilityChanged(visible, firstTime);
    if (visible) return;
    m_controlPending = m_rightPending = false;
    CancelDrag();
}

void CKvHlsRangeSlider::CancelDrag() {
    if (m_relativeDrag != EDrag::None) {
        EndRelativeDrag();
    } else if (m_drag != EDrag::None) {
        m_drag = EDrag::None;
        CKvWindow::ReleaseCapture();
        Post(EColourEditKind::End);
    }
}

void CKvHlsRangeSlider::Post(EColourEditKind kind) {
    m_owner->Post(kind);
}

void CKvHlsRangeSlider::SetEnabled(bool enabled) {
    if (enabled == IsEnabled()) return;
    CKvWindow::SetEnabled(enabled);
    Invalidate();
}

double CKvHlsRangeSlider::DistanceTo(double position) const {
    double d = std::fabs(position - centre);
    // Hue goes round the circle: the far way round is the near one from the other side.
    if (m_component == EHlsComponent::Hue && d > 0.5) d = std::fabs(d - 1);
    return d;
}

double CKvHlsRangeSlider::LevelAt(double distance) const {
    if (range + tolerance <= kEpsilon) return 0;
    const double g = range + tolerance - distance;
    if (g > kEpsilon && tolerance <= kEpsilon) return 1;
    if (tolerance <= kEpsilon) return 0;
    return std::clamp(g / tolerance, 0.0, 1.0);
}

void CKvHlsRangeSlider::UpdateMarkers() {
    const std::int32_t s = Width() - 21;
    m_markersRight = centre < 0.5;
    const double sign = m_markersRight ? 1.0 : -1.0;
    const double top = std::clamp(centre + sign * range, 0.0, 1.0);
    const double bottom = std::clamp(centre + sign * (range + tolerance), 0.0, 1.0);
    const auto x1 = static_cast<std::int32_t>(std::floor(top * s + 0.5));
    const auto x2 = static_cast<std::int32_t>(std::floor(bottom * s + 0.5));
    m_topMarker = {x1, 0, x1 + 17, 9};
    m_bottomMarker = {x2, 24, x2 + 17, 33};
}

void CKvHlsRangeSlider::PaintProfile(CKvPaintScope& scope) {
    const std::int32_t n = Width() - 20;
    for (std::int32_t x = 10; x <= n + 9; ++x) {
        const double a = 15 * LevelAt(DistanceTo(double(x - 10) / n));
        const double b = 15 * LevelAt(DistanceTo(double(x - 9) / n));
        const double lo = std::min(a, b), hi = std::max(a, b);
        if (hi - lo <= 1 && lo >= 14.999999999) {
            scope.DrawVLine({x, 26}, -15, 0xFF808080u, false);
        } else if (hi - lo <= 1) {
            const double m = (lo + hi) / 2;
            const auto whole = static_cast<std::int32_t>(std::floor(m));
            if (m > 1) scope.DrawVLine({x, 26}, -whole, 0xFF646464u, false);
            const auto alpha = static_cast<std::uint32_t>((m - whole) * 255);
            if (alpha > 0) scope.BlendPixel({x, 26 - whole}, (alpha << 24) | 0x646464u);
        } else {
            const auto whole = static_cast<std::int32_t>(std::floor(lo));
            if (lo > 1) scope.DrawVLine({x, 26}, -whole, 0xFF646464u, false);
            const double span = hi - lo + 1;
            double alpha = (1 - 1 / span) * 255;
            for (double height = whole; height < hi && alpha > 0; height += 1, alpha -= 255 / span) {
                const auto y = static_cast<std::int32_t>(26 - height);
                scope.BlendPixel({x, y}, (static_cast<std::uint32_t>(alpha) << 24) | 0x646464u);
            }
        }
    }
}

void CKvHlsRangeSlider::PaintBand(CKvPaintScope& scope) {
    const std::int32_t n = Width() - 20;
    if (!m_band || m_band->GetWidth() != std::uint32_t(n))
        m_band = CKvRasterImage::Create(std::uint32_t(n), 2, 4, true);
    if (!m_band) return;
    double hue = 0, lightness = 0, saturation = 0;
    m_owner->GetCentres(hue, lightness, saturation);
    for (std::int32_t i = 0; i < n; ++i) {
        const float t = n > 1 ? float(i) / float(n - 1) : 0.0f;
        CKvColorF colour{0, 0, 0, 1};
        switch (m_component) {
            case EHlsComponent::Hue:
                HlsToRgbF(360.0f * t, 0.5f, 1.0f, colour);
                break;
            case EHlsComponent::Lightness:
                HlsToRgbF(float(hue), t, 1.0f, colour);
                break;
            case EHlsComponent::Saturation:
                HlsToRgbF(float(hue), 0.5f, t, colour);
                break;
        }
        const std::uint32_t packed = PackColour(colour.red, colour.green, colour.blue, 1.0f);
        m_band->SetPixel({i, 0}, packed);
        m_band->SetPixel({i, 1}, packed);
    }
    scope.DrawImageAt(*m_band, {10, 30}, 256, false);
}

void CKvHlsRangeSlider::Paint(CKvPaintScope& scope, const CKvRect& paintRect) {
    (void)paintRect;
    scope.Clear(GetBackground());
    const std::int32_t w = Width();
    if (w < 22) return;
    if (!IsEnabled()) {
        if (m_skin) scope.DrawImageFrame(*m_skin, kDisabledCell, {10, 11}, {2, 6, w - 2, 31}, {}, true);
        return;
    }
    PaintProfile(scope);
    const std::int32_t s = w - 21;
    const auto centreX = static_cast<std::int32_t>(std::floor(s * centre + 0.5));
    scope.DrawVLine({centreX + 10, 11}, 15, 0xFFFFFFFFu, false);
    if (m_skin && m_relativeDrag == EDrag::Centre) scope.DrawImage(*m_skin, kGripCell, {centreX + 5, 14}, 256, true);
    PaintBand(scope);
    UpdateMarkers();
    if (m_skin) {
        scope.DrawImage(*m_skin, kTopMarkerCell, {m_topMarker.left, 0}, 256, true);
        scope.DrawImage(*m_skin, kBottomMarkerCell, {m_bottomMarker.left, 23}, 256, true);
        if (m_relativeDrag == EDrag::Range) scope.DrawImage(*m_skin, kGripCell, {m_topMarker.left + 5, 0}, 256, true);
        if (m_relativeDrag == EDrag::Tolerance)
            scope.DrawImage(*m_skin, kGripCell, {m_bottomMarker.left + 5, 28}, 256, true);
    }
}

void CKvHlsRangeSlider::BeginRelativeDrag(EDrag mode) {
    m_relativeDrag = mode;
    GetUIHost().ShowPointer(false);
    Post(EColourEditKind::Begin);
    Invalidate();
}

void CKvHlsRangeSlider::EndRelativeDrag() {
    if (m_relativeDrag == EDrag::None) return;
    CKvWindow::ReleaseCapture();
    m_relativeDrag = EDrag::None;
    // A press that ended the relative drag may have hit a marker: no plain drag follows it either.
    m_drag = EDrag::None;
    GetUIHost().ShowPointer(true);
    Post(EColourEditKind::End);
    Invalidate();
}

void CKvHlsRangeSlider::StartRelativeDrag(const CKvPoint& local) {
    // Whichever click started it, the other button's pending click is spent: its release ends this drag.
    m_controlPending = m_rightPending = false;
    if (RectContains(m_topMarker, local)) {
        BeginRelativeDrag(EDrag::Range);
    } else if (RectContains(m_bottomMarker, local)) {
        BeginRelativeDrag(EDrag::Tolerance);
    } else {
        BeginRelativeDrag(EDrag::Centre);
    }
}

void CKvHlsRangeSlider::Drag(const CKvMouseEvent& mouse, const CKvPoint& local) {
    (void)local;
    const std::int32_t n = Width() - 20;
    double m = double(mouse.x - m_lastPoint.x) / (n - 1);
    const bool relative = m_relativeDrag != EDrag::None;
    if (relative) {
        const CKvUIPreferences& preferences = CKvUIPreferences::Instance();
        m *= mouse.shift ? preferences.GetTrackballSpeedRatioShift() : preferences.GetTrackballSpeedRatio();
    } else if (mouse.shift) {
        m *= 0.1;
    }
    const EDrag mode = relative ? m_relativeDrag : m_drag;
    const double sign = m_markersRight ? 1.0 : -1.0;
    switch (mode) {
        case EDrag::Range:
            range = std::clamp(range + sign * m, 0.0, 1.0);
            break;
        case EDrag::Tolerance:
            tolerance = std::clamp(tolerance + sign * m, 0.0, 1.0);
            break;
        case EDrag::Centre:
            centre += m;
            if (m_component == EHlsComponent::Hue) {
                if (centre < 0) centre += 1;
                if (centre > 1) centre -= 1;
                m_owner->RepaintLsSliders();
            } else {
                centre = std::clamp(centre, 0.0, 1.0);
            }
            break;
        case EDrag::None:
            return;
    }
    Post(EColourEditKind::Change);
    Invalidate();
    const CKvPoint point{mouse.x, mouse.y};
    if (point != m_lastPoint) {
        if (relative) {
            GetUIHost().SetPointerPosition(m_lastPoint);
        } else {
            m_lastPoint = point;
        }
    }
}

bool CKvHlsRangeSlider::OnEvent(CKvEvent& event) {
    if (event.GetType() != EEventType::Mouse) return false;
    const auto& mouse = static_cast<const CKvMouseEvent&>(event);
    CKvPoint local{mouse.x, mouse.y};
    MapPointToLocal(local);
    const bool relative = m_relativeDrag != EDrag::None;
    switch (mouse.kind) {
        case EMouseKind::Move:
            if (relative || m_drag != EDrag::None) Drag(mouse, local);
            break;
        case EMouseKind::LeftPress:
            if (relative) break;  // the click that ends the relative drag on its release
            // The held right button's click is spent on this press: its release ends what the press begins.
            m_rightPending = false;
            if (mouse.control) {
                SetCapture(true);
                m_controlPending = true;
                break;
            }
            UpdateMarkers();
            if (RectContains(m_topMarker, local)) {
                m_drag = EDrag::Range;
            } else if (RectContains(m_bottomMarker, local)) {
                m_drag = EDrag::Tolerance;
            } else if (local.x >= 0 && local.x < Width() && local.y >= 7 && local.y < 20) {
                m_drag = EDrag::Centre;
            } else {
                break;
            }
            m_lastPoint = {mouse.x, mouse.y};
            SetCapture(true);
            Post(EColourEditKind::Begin);
            break;
        case EMouseKind::LeftRelease:
            if (relative) {
                EndRelativeDrag();
            } else if (m_drag != EDrag::None) {
                m_drag = EDrag::None;
                CKvWindow::ReleaseCapture();
                Post(EColourEditKind::End);
            } else if (m_controlPending) {
                m_controlPending = false;
                m_lastPoint = {mouse.x, mouse.y};
                UpdateMarkers();
                StartRelativeDrag(local);
            }
            break;
        case EMouseKind::RightPress:
            // Nor during a marker's drag: a relative drag begun inside that edit would open a second one.
            if (!relative && m_drag == EDrag::None) {
                SetCapture(true);
                m_rightPending = true;
            }
            break;
        case EMouseKind::RightRelease:
            if (m_rightPending) {
                m_rightPending = false;
                m_lastPoint = {mouse.x, mouse.y};
                UpdateMarkers();
                StartRelativeDrag(local);
            } else {
                EndRelativeDrag();
            }
            break;
        default:
            break;
    }
    return true;
}
