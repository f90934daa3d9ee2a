#include "panels/grading/ColourWheel.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "colour/ColourMaths.h"
#include "imaging/ImageWarper.h"
#include "imaging/Transform2D.h"
#include "panels/grading/ColourSelector.h"
#include "raster/RasterImage.h"
#include "raster/UIPreferences.h"
#include "ui/core/EventQueue.h"
#include "ui/core/UIHost.h"
#include "ui/core/WindowContainer.h"
#include "ui/paint/PaintScope.h"
#include "ui/widgets/WidgetCommon.h"

namespace {

constexpr double kEpsilon = 1e-9;
constexpr double kPi = std::numbers::pi;
constexpr CKvPoint kDiscCentre{62, 60};
constexpr CKvPoint kRingCentre{62, 65};
constexpr double kHandleRadius = CKvColourWheel::kRingRadius + 1;

double Radians(double degrees) {
    return degrees * kPi / 180.0;
}

bool RedPointsUp() {
    return CKvUIPreferences::Instance().GetColorWheelRedPointsUp();
}

/// The handle's angle on the ring for a lightness: 1 at the lower right, 0.5 at the top, 0 at the lower left.
double HandleAngle(double lightness) {
    return Radians(310.0 * (1.0 - std::clamp(lightness, 0.0, 1.0)) - 65.0);
}

/// A copy of `image` whose colour channels are scaled by the tint; alpha stays.
void Tint(const CKvRasterImage& image, const double tint[3], std::unique_ptr<CKvRasterImage>& out) {
    if (!out || out->GetWidth() != image.GetWidth() || out->GetHeight() != image.GetHeight())
        out = CKvRasterImage::Create(image.GetWidth(), image.GetHeight(), 4, true);
    if (!out || image.GetBytesPerPixel() != 4) return;
    std::uint32_t factor[3];
    for (int c = 0; c < 3; ++c) factor[c] = static_cast<std::uint32_t>(255.0 * std::clamp(tint[c], 0.0, 1.0)) + 1;
    for (std::uint32_t y = 0; y < image.GetHeight(); ++y) {
        const std::uint8_t* from = image.GetRows()[y];
        std::uint8_t* to = out->GetWritableRows()[y];
        for (std::uint32_t x = 0; x < image.GetWidth(); ++x) {
            for (int c = 0; c < 3; ++c) to[4 * x + c] = static_cast<std::uint8_t>((from[4 * x + c] * factor[c]) >> 8);
            to[4 * x + 3] = from[4 * x + 3];
        }
    }
}

}  // namespace

bool CKvColourWheelEvent::Mentions(const CKvEventTarget* object) const {
    return source == object;
}

CKvColourWheel::CKvColourWheel(CKvWindowContainer* parent, const CKvPoint& position, bool visible, double red,
                               double green, double blue, const CKvString& name, CKvEventTarget* listener)
    : CKvWindow(parent, {position.x, position.y, position.x + kWidth, position.y + kHeight},
                {.visible = visible, .noSurface = false}, name),
      m_listener(listener ? listener : GetParentWindow()),
      m_colour{red, green, blue},
      m_wheelActive(WidgetImage("ColorWheelActive")),
      m_wheelInactive(WidgetImage("ColorWheelInactive")),
      m_wheelTrackball(WidgetImage("ColorWheelVT")),
      m_arrow(WidgetImage("ArrowLeft")),
      m_leftButton(WidgetImage("ColorWheelLeftButton")),
      m_rightButton(WidgetImage("ColorWheelRightButton")) {
    AddTypeId<CKvColourWheel>();
    RgbToHls(red, green, blue, m_hue, m_lightness, m_saturation);
    InheritBackground();
    Invalidate();
}

CKvColourWheel::~CKvColourWheel() {
    // A wheel that goes in the middle of a trackball still shows the pointer again.
    if (m_trackball) GetUIHost().ShowPointer(true);
}

void CKvColourWheel::Post(EColourEditKind kind) {
    if (m_listener) GetQueue()->PostEvent(std::make_unique<CKvColourWheelEvent>(m_listener, this, kind, m_colour));
}

void CKvColourWheel::OnEditBegin() {
    Post(EColourEditKind::Begin);
}
void CKvColourWheel::OnValuesChanged() {
    Post(EColourEditKind::Change);
}
void CKvColourWheel::OnEditEnd() {
    Post(EColourEditKind::End);
}

void CKvColourWheel::NormaliseInto(const double external[3], double normalised[3]) const {
    for (int c = 0; c < 3; ++c) {
        // A range whose ends meet has one value: it sits at normalised 0 instead of dividing by zero.
        normalised[c] = std::fabs(m_scale[c]) <= kEpsilon ? 0.0 : (external[c] - m_offset[c]) / m_scale[c];
    }
}

void CKvColourWheel::SetRgb(double red, double green, double blue, bool notify) {
    const double external[3] = {red, green, blue};
    double normalised[3];
    NormaliseInto(external, normalised);
    bool same = true;
    for (int c = 0; c < 3; ++c) same = same && std::fabs(normalised[c] - m_colour[c]) <= kEpsilon;
    if (same) return;
    std::copy(normalised, normalised + 3, m_colour);
    RgbToHls(m_colour[0], m_colour[1], m_colour[2], m_hue, m_lightness, m_saturation);
    Invalidate();
    if (notify) {
        OnEditBegin();
        OnValuesChanged();
        OnEditEnd();
    }
}

void CKvColourWheel::GetRgb(double& red, double& green, double& blue) const {
    red = m_scale[0] * m_colour[0] + m_offset[0];
    green = m_scale[1] * m_colour[1] + m_offset[1];
    blue = m_scale[2] * m_colour[2] + m_offset[2];
}

void CKvColourWheel::SetHls(double hue, double lightness, double saturation, bool notify) {
    if (std::fabs(hue - m_hue) <= kEpsilon && std::fabs(lightness - m_lightness) <= kEpsilon &&
        std::fabs(saturation - m_saturation) <= kEpsilon) {
        return;
    }
    m_hue = hue;
    m_lightness = lightness;
    m_saturation = saturation;
    HlsToRgb(hue, lightness, saturation, m_colour[0], m_colour[1], m_colour[2]);
    Invalidate();
    if (notify) {
        OnEditBegin();
        OnValuesChanged();
        OnEditEnd();
    }
}

void CKvColourWheel::SetRange(const double low[3], const double high[3]) {
    double external[3];
    GetRgb(external[0], external[1], external[2]);
    for (int c = 0; c < 3; ++c) {
        m_offset[c] = low[c];
        m_scale[c] = high[c] - low[c];
    }
    SetRgb(external[0], external[1], external[2], false);
}

void CKvColourWheel::SetNegative(bool negative) {
    if (negative == m_negative) return;
    m_negative = negative;
    Invalidate();
}

void CKvColourWheel::ReferenceColour(double rgb[3]) const {
    const auto* selector = dynamic_cast<const CKvColourSelector*>(GetParentWindow());
    double defaults[3] = {0, 0, 0};
    if (selector) selector->GetDefaults(defaults[0], defaults[1], defaults[2]);
    NormaliseInto(defaults, rgb);
}

void CKvColourWheel::GetReferenceHls(double& hue, double& lightness, double& saturation) const {
    double rgb[3];
    ReferenceColour(rgb);
    RgbToHls(rgb[0], rgb[1], rgb[2], hue, lightness, saturation);
}

void CKvColourWheel::ResetLightness() {
    double hue, lightness, saturation;
    GetReferenceHls(hue, lightness, saturation);
    SetHls(m_hue, lightness, m_saturation, true);
}

void CKvColourWheel::ResetHueSaturation() {
    double hue, lightness, saturation;
    GetReferenceHls(hue, lightness, saturation);
    SetHls(hue, m_lightness, saturation, true);
}

void CKvColourWheel::BeginTrackball() {
    m_trackball = true;
    GetUIHost().ShowPointer(false);
    OnEditBegin();
    Invalidate();
}

void CKvColourWheel::CancelTrackball() {
    if (!m_trackball) return;
    CKvWindow::ReleaseCapture();
    m_trackball = false;
    GetUIHost().ShowPointer(true);
    OnEditEnd();
    Invalidate();
}

void CKvColourWheel::OnNotify(std::int32_t code) {
    if (code == 258) {
        Invalidate();
    } else if (code == 257) {
        CancelTrackball();
    } else {
        CKvWindow::OnNotify(code);
    }
}

void CKvColourWheel::OnVisibilityChanged(bool visible, bool firstTime) {
    CKvWindow::OnVisibilityChanged(visible, firstTime);
    if (!visible) CancelDrag();
}

void CKvColourWheel::CancelDrag() {
    // A right press waiting for its release in the disc is cut too: a release after it starts no trackball.
    m_rightPressPending = false;
    if (m_trackball) {
        m_ringDrag = false;
        CancelTrackball();
    } else if (m_ringDrag) {
        m_ringDrag = false;
        CKvWindow::ReleaseCapture();
        OnEditEnd();
    }
}

CKvString CKvColourWheel::GetToolTip(const CKvPoint& point) const {
    return m_trackball ? CKvString() : CKvWindow::GetToolTip(point);
}

CKvPoint CKvColourWheel::GetColourPoint() const {
    const double theta = Radians(m_hue + (RedPointsUp() ? 90.0 : 0.0));
    const double r = (kDiscRadius - 1) * std::clamp(m_saturation, 0.0, 1.0);
    return {static_cast<std::int32_t>(kDiscCentre.x + r * std::cos(theta) + 0.5),
            static_cast<std::int32_t>(kDiscCentre.y - r * std::sin(theta) + 0.5)};
}

bool CKvColourWheel::HitButton(const CKvRasterImage* image, const CKvRect& rect, const CKvPoint& local) const {
    if (!image || local.x < rect.left || local.y < rect.top || local.x >= rect.right || local.y >= rect.bottom)
        return false;
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
    const auto x = static_cast<std::uint32_t>(local.x - rect.left);
    const auto y = static_cast<std::uint32_t>(local.y - rect.top);
    if (x >= image->GetWidth() || y >= image->GetHeight()) return false;
    image->GetPixelRgba8(x, y, r, g, b, a);
    return a > 200;
}

bool CKvColourWheel::OnEvent(CKvEvent& event) {
    if (event.GetType() != EEventType::Mouse) return false;
    auto& mouse = static_cast<CKvMouseEvent&>(event);
    CKvPoint local{mouse.x, mouse.y};
    MapPointToLocal(local);
    const double distance = std::hypot(local.x - kDiscCentre.x, local.y - kDiscCentre.y);
    const bool inDisc = distance <= kDiscRadius - 1;
    const bool onRing = distance >= kDiscRadius && distance <= kRingRadius + 5;
    switch (mouse.kind) {
        case EMouseKind::Enter:
        case EMouseKind::EnterAncestor:
            m_hover = true;
            Invalidate();
            break;
        case EMouseKind::Leave:
        case EMouseKind::LeaveAncestor:
            m_hover = false;
            m_penInside = false;
            m_hint = 2;
            Invalidate();
            break;
        case EMouseKind::ProximityLeave:
            m_penInside = false;
            m_hint = 2;
            Invalidate();
            break;
        case EMouseKind::LeftPress:
            if (m_trackball) {
                if (!mouse.control) {
                    m_pointer = {mouse.x, mouse.y};
                    m_ringDrag = true;
                }
            } else if (inDisc) {
                m_pointer = {mouse.x, mouse.y};
                SetCapture(true);
                m_rightPressPending = false;  // the held right button's release now ends this drag, not starts one
                BeginTrackball();
            } else if (onRing) {
                m_rightPressPending = false;
                m_ringDrag = true;
                m_pointer = {mouse.x, mouse.y};
                SetCapture(true);
                OnEditBegin();
            } else if (HitButton(m_leftButton, m_leftRect, local)) {
                ResetLightness();
            } else if (HitButton(m_rightButton, m_rightRect, local)) {
                ResetHueSaturation();
            }
            break;
        case EMouseKind::LeftRelease:
            if (m_trackball) {
                m_ringDrag = false;
                CancelTrackball();
            } else if (m_ringDrag) {
                CKvWindow::ReleaseCapture();
                OnEditEnd();
                m_ringDrag = false;
            }
            break;
        case EMouseKind::RightPress:
            // During a ring drag too: a trackball begun inside that edit would open a second one, and the
            // drag's release would end only the trackball.
            if (!m_trackball && !m_ringDrag && inDisc) {
                SetCapture(true);
                m_rightPressPending = true;
            }
            break;
        case EMouseKind::RightRelease:
            if (m_rightPressPending && distance < kDiscRadius) {
                m_rightPressPending = false;
                m_pointer = {mouse.x, mouse.y};
                BeginTrackball();
            } else {
                // A right press in the disc released outside it was no click: its capture goes with it, or every
                // later click would reach the wheel.
                if (m_rightPressPending) {
                    m_rightPressPending = false;
                    CKvWindow::ReleaseCapture();
                }
                CancelTrackball();
            }
            break;
        case EMouseKind::Wheel:
            if (m_trackball) {
                const double step = mouse.wheelDelta * (mouse.shift ? 0.0001 : 0.00001);
                SetHls(m_hue, std::clamp(m_lightness + step, 0.0, 1.0), m_saturation, false);
                OnValuesChanged();
            }
            break;
        case EMouseKind::Move:
            if (m_trackball) {
                MoveTrackball(mouse, local);
            } else if (m_ringDrag) {
                MoveRing(mouse);
            }
            if (m_trackball && !mouse.fromTablet) {
                // The pointer stays where it was: the next move is relative again.
                GetUIHost().SetPointerPosition(m_pointer);
            } else {
                m_pointer = {mouse.x, mouse.y};
            }
            UpdateHover(mouse, local, distance);
            break;
        default:
            break;
    }
    return true;
}

void CKvColourWheel::MoveTrackball(const CKvMouseEvent& mouse, const CKvPoint& local) {
    double dx = 0, dy = 0;
    if (mouse.fromTablet) {
        const CKvPoint point = GetColourPoint();
        const double pull = std::pow(std::min(mouse.pressure, 0.5), 4);
        dx = (local.x - point.x) * pull;
        dy = (point.y - local.y) * pull;
    } else {
        dx = mouse.x - m_pointer.x;
        dy = m_pointer.y - mouse.y;
        if (dx * dx + dy * dy < kEpsilon) return;
        const CKvUIPreferences& preferences = CKvUIPreferences::Instance();
        const double ratio =
            mouse.shift ? preferences.GetTrackballSpeedRatioShift() : preferences.GetTrackballSpeedRatio();
        dx *= ratio;
        dy *= ratio;
    }
    const double turn = RedPointsUp() ? 90.0 : 0.0;
    const double theta = Radians(m_hue + turn);
    const double s = std::clamp(m_saturation, 0.0, 1.0);
    const double x = s * std::cos(theta) + dx / kDiscRadius;
    const double y = s * std::sin(theta) + dy / kDiscRadius;
    double hue = std::atan2(y, x) * 180.0 / kPi - turn;
    while (hue < 0) hue += 360.0;
    SetHls(hue, m_lightness, std::clamp(std::hypot(x, y), 0.0, 1.0), false);
    OnValuesChanged();
}

void CKvColourWheel::MoveRing(const CKvMouseEvent& mouse) {
    double delta = 0;
    if (mouse.fromTablet) {
        const double force = std::pow(2 * mouse.pressure, 4);
        delta = m_hint == 0 ? force : m_hint == 1 ? -force : 0;
    } else {
        delta = m_pointer.x - mouse.x;
        if (std::fabs(delta) < kEpsilon) return;
        if (!mouse.shift) delta *= 0.25;
    }
    double lightness = m_lightness - delta * kLightnessStep;
    if (m_forceRange) lightness = std::clamp(lightness, 0.0, 1.0);
    SetHls(m_hue, lightness, m_saturation, false);
    OnValuesChanged();
}

void CKvColourWheel::UpdateHover(const CKvMouseEvent& mouse, const CKvPoint& local, double distance) {
    if (distance <= kDiscRadius - 1) {
        m_penInside = mouse.fromTablet;
        m_hint = 2;
    } else if (distance >= kDiscRadius && distance <= kRingRadius + 5 && !m_trackball) {
        m_penInside = false;
        m_hint = 2;
        if (mouse.fromTablet) {
            double pen = std::atan2(Height() / 2 - local.y - 1, local.x - Width() / 2);
            double handle = HandleAngle(m_lightness);
            if (pen <= -kPi / 2) pen += 2 * kPi;
            if (handle <= -kPi / 2) handle += 2 * kPi;
            if (std::fabs(pen - handle) >= 0.1) m_hint = pen > handle ? 0 : 1;
        }
    } else {
        m_penInside = false;
        m_hint = 2;
    }
    Invalidate();
}

void CKvColourWheel::RebuildArrow(std::unique_ptr<CKvRasterImage>& target, double angle, double x, double y,
                                  double scale, double turn) {
    if (!m_arrow) return;
    const std::uint32_t size = std::max(m_arrow->GetWidth(), m_arrow->GetHeight()) + 8;
    target = CKvRasterImage::Create(size, size, 4, true);
    if (!target) return;
    target->Fill(0);
    // The arrow turns about its middle to point at the ring's centre; the fraction of the handle's position
    // keeps its motion smooth.
    CKvTransform2D transform;
    transform.Translate(-0.5 * m_arrow->GetWidth(), -0.5 * m_arrow->GetHeight());
    transform.Scale(scale, scale);
    transform.Rotate(-(angle + turn));
    transform.Translate(0.5 * size + (x - std::floor(x)), 0.5 * size + (y - std::floor(y)));
    (void)CKvImageWarper::Warp(transform, const_cast<CKvRasterImage&>(*m_arrow), 0, 0, *target);
}

void CKvColourWheel::PaintCross(CKvPaintScope& scope, const CKvPoint& point) {
    const auto across = static_cast<std::int32_t>(
        std::sqrt(std::max(0.0, kDiscRadius * kDiscRadius - double(point.y - 60) * (point.y - 60))));
    scope.BlendLine(point, {62 + across, point.y}, 0x19FFFFFFu);
    scope.BlendLine(point, {62 - across, point.y}, 0x19FFFFFFu);
    scope.BlendHLine({62 + across - 7, point.y}, 10, 0x80FFFFFFu, true);
    scope.BlendHLine({62 - across - 2, point.y}, 10, 0x80FFFFFFu, true);
    const auto down = static_cast<std::int32_t>(
        std::sqrt(std::max(0.0, kDiscRadius * kDiscRadius - double(point.x - 62) * (point.x - 62))));
    scope.BlendLine(point, {point.x, 60 + down}, 0x19FFFFFFu);
    scope.BlendLine(point, {point.x, 60 - down}, 0x19FFFFFFu);
    scope.BlendVLine({point.x, 60 + down - 7}, 10, 0x80FFFFFFu, true);
    scope.BlendVLine({point.x, 60 - down - 2}, 10, 0x80FFFFFFu, true);
}

void CKvColourWheel::PaintRing(CKvPaintScope& scope) {
    const double a = HandleAngle(m_lightness);
    const double hx = kRingCentre.x + kHandleRadius * std::cos(a);
    const double hy = kRingCentre.y - kHandleRadius * std::sin(a);
    if (!m_handleBuilt || a != m_handleAngle) {
        m_handleAngle = a;
        m_handleBuilt = true;
        RebuildArrow(m_handle, a, hx, hy, 1.0, 0.0);
    }
    if (m_handle) {
        const std::int32_t half = static_cast<std::int32_t>(m_handle->GetWidth() / 2);
        scope.DrawImageAt(
            *m_handle,
            {static_cast<std::int32_t>(std::floor(hx)) - half, static_cast<std::int32_t>(std::floor(hy)) - half}, 256,
            true);
    }
    if (m_hint != 2) {
        const double side = m_hint == 0 ? 0.15 : -0.15;
        const double b = a + side;
        const double px = kRingCentre.x + 63 * std::cos(b);
        const double py = kRingCentre.y - 63 * std::sin(b);
        RebuildArrow(m_hintImage, a, px, py, 0.6, m_hint == 0 ? -kPi / 2 : kPi / 2);
        if (m_hintImage) {
            const std::int32_t half = static_cast<std::int32_t>(m_hintImage->GetWidth() / 2);
            scope.DrawImageAt(
                *m_hintImage,
                {static_cast<std::int32_t>(std::floor(px)) - half, static_cast<std::int32_t>(std::floor(py)) - half},
                256, true);
        }
    }
    // Out of range: two grey marks grow from the arc's ends and meet at its top as the excess grows.
    double excess = 0;
    if (m_lightness > 1) excess = m_lightness - 1;
    if (m_lightness < 0) excess = -m_lightness;
    if (excess > 0) {
        for (const double w : {std::clamp(excess, 0.0, 0.5), std::clamp(1 - excess, 0.5, 1.0)}) {
            const double b = Radians(310.0 * w - 65.0);
            const double from[2] = {std::trunc(62 + 59 * std::cos(b)), std::trunc(64 - 59 * std::sin(b))};
            const double to[2] = {std::trunc(62 + 65 * std::cos(b)), std::trunc(64 - 65 * std::sin(b))};
            scope.DrawLineSubpixel(from, to, 0xFF636363u, 1.0);
        }
    }
}

void CKvColourWheel::Paint(CKvPaintScope& scope, const CKvRect& paintRect) {
    scope.Clear(GetBackground());
    double current[3];
    HlsToRgb(m_hue, m_lightness, m_saturation, current[0], current[1], current[2]);
    for (double& c : current) c = std::clamp(c, 0.0, 1.0);
    double reference[3];
    ReferenceColour(reference);
    double refHue, refLightness, refSaturation;
    RgbToHls(reference[0], reference[1], reference[2], refHue, refLightness, refSaturation);

    const CKvRasterImage* wheel = m_trackball ? m_wheelTrackball : m_hover ? m_wheelActive : m_wheelInactive;
    if (wheel) {
        const bool atReference = current[0] == reference[0] && current[1] == reference[1] && current[2] == reference[2];
        const std::uint16_t alpha = wheel == m_wheelInactive && atReference ? 64 : 256;
        scope.DrawImage(*wheel, {0, 0, 123, 116}, {2, 5}, alpha, true);
    }

    const std::int32_t w = paintRect.right, h = paintRect.bottom;
    if (m_leftButton)
        m_leftRect = {0, h - std::int32_t(m_leftButton->GetHeight()), std::int32_t(m_leftButton->GetWidth()), h};
    if (m_rightButton)
        m_rightRect = {w - std::int32_t(m_rightButton->GetWidth()), h - std::int32_t(m_rightButton->GetHeight()), w, h};
    const bool hueSaturationChanged = refHue != m_hue || refSaturation != m_saturation;
    if (hueSaturationChanged && m_rightButton) {
        double tint[3];
        HlsToRgb(m_hue, 0.5, m_saturation, tint[0], tint[1], tint[2]);
        Tint(*m_rightButton, tint, m_rightTinted);
        if (m_rightTinted) scope.DrawImageAt(*m_rightTinted, {m_rightRect.left, m_rightRect.top}, 256, true);
    }
    if (refLightness != m_lightness && m_leftButton) {
        const double tint[3] = {m_lightness, m_lightness, m_lightness};
        Tint(*m_leftButton, tint, m_leftTinted);
        if (m_leftTinted) scope.DrawImageAt(*m_leftTinted, {m_leftRect.left, m_leftRect.top}, 256, true);
    }

    const CKvPoint point = GetColourPoint();
    if (hueSaturationChanged) PaintCross(scope, point);
    if (m_hover || hueSaturationChanged) {
        scope.DrawHLine({point.x - 2, point.y}, 5, 0xFFFFFFFFu, false);
        scope.DrawVLine({point.x, point.y - 2}, 5, 0xFFFFFFFFu, false);
    }
    if (m_penInside) {
        CKvPoint pen = m_pointer;
        MapPointToLocal(pen);
        scope.DrawLine(point, pen, 0xFFFFFFFFu);
    }
    if (refLightness != m_lightness || m_hover) PaintRing(scope);
}
