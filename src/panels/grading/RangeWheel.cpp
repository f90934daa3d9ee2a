#include "panels/grading/RangeWheel.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "colour/ColourMaths.h"
#include "raster/RasterImage.h"
#include "raster/UIPreferences.h"
#include "ui/core/EventQueue.h"
#include "ui/core/UIHost.h"
#include "ui/core/WindowContainer.h"
#include "ui/paint/PaintScope.h"
#include "ui/widgets/Button.h"

namespace {

constexpr double kEpsilon = 1e-9;
constexpr double kPi = std::numbers::pi;

/// The ring's arcs, in degrees counter-clockwise from the right.
constexpr double kResetFrom = 275, kResetTo = 300;
constexpr double kSubtractFrom = 302.5, kSubtractTo = 327.5;
constexpr double kAddFrom = 330, kAddTo = 355;

std::uint32_t Grey(double level, double alpha) {
    const auto g = static_cast<std::uint32_t>(std::clamp(level, 0.0, 255.0));
    const auto a = static_cast<std::uint32_t>(std::clamp(alpha, 0.0, 255.0));
    return (a << 24) | (g << 16) | (g << 8) | g;
}

}  // namespace

CKvRangePresetBrowser::CKvRangePresetBrowser(CKvRangeWheel* wheel, CKvWindowContainer* parent, const CKvRect& rect)
    : CKvRangePresetPopup(parent, rect, RangeWheelPresets(), wheel, "$$$/PresetBrowser/Buttons/Set=Set",
                          "$$$/PresetBrowser/Buttons/Add=Add"),
      m_wheel(wheel) {
    AddTypeId<CKvRangePresetBrowser>();
}

CKvRangePresetBrowser::~CKvRangePresetBrowser() {
    m_wheel->ForgetPopup(this);
}

void CKvRangePresetBrowser::BeginApply() {
    m_wheel->OnEditBegin();
}
void CKvRangePresetBrowser::ResetRange() {
    m_wheel->Reset();
}
void CKvRangePresetBrowser::Include(double hue, double lightness, double saturation) {
    m_wheel->ExtendToHls(hue, lightness, saturation);
}
void CKvRangePresetBrowser::EndApply() {
    m_wheel->OnEditEnd();
}

CKvRangeWheel::CKvRangeWheel(CKvWindowContainer* parent, const CKvRect& rect, bool visible, const CKvString& name,
                             const CKvString& rangeName, const CKvString& toleranceName, void* ownerData,
                             CKvEventTarget* listener)
    : CKvWindow(parent, rect, {.visible = visible, .noSurface = false}, name),
      m_listener(listener ? listener : GetParentWindow()),
      m_rangeName(rangeName),
      m_toleranceName(toleranceName),
      m_ownerData(ownerData),
      m_sampler([this](const std::array<float, 4>& rgba) {
          if (m_addMode) {
              ExtendToRgb(rgba[0], rgba[1], rgba[2]);
          } else {
              ExcludeRgb(rgba[0], rgba[1], rgba[2]);
          }
          Render(true);
      }) {
    AddTypeId<CKvRangeWheel>();
    LoadRangePresets(RangeWheelPresets());
    const std::int32_t h = rect.Height();
    m_presetsButton = new CKvButton(&GetChildren(), {0, h - 11, 11, h}, {.commandTarget = this});
    Reset();
    InheritBackground();
    SetBorder({1, 1, 1, 1});
    SetGeometry(rect, true);
    SetGeometry(GetRect(), true);
    if (HasDisplayBlitter()) m_displayHook = std::make_unique<CKvSamplerDisplayHook>(GetDisplayBlitter(), m_sampler);
    Invalidate();
}

CKvRangeWheel::~CKvRangeWheel() {
    delete std::exchange(m_popup, nullptr);
    if (m_relativePointer) (void)GetUIHost().SetRelativePointerMode(false);
}

void CKvRangeWheel::UpdateRadii(std::int32_t width) {
    m_ringWidth = width / 25;
    m_outerRadius = width / 2;
    m_discRadius = std::floor((m_outerRadius - m_ringWidth) * 0.7 + 0.5);
}

void CKvRangeWheel::ConstrainGeometry(const CKvRect& oldRect, CKvRect& newRect) {
    if (newRect.Width() == oldRect.Width()) {
        newRect.right = newRect.left + newRect.Height();
    } else {
        newRect.bottom = newRect.top + newRect.Width();
    }
    UpdateRadii(newRect.Width());
    if (m_presetsButton) {
        const std::int32_t h = newRect.Height();
        m_presetsButton->SetGeometry({0, h - 11, 11, h}, true);
    }
}

void CKvRangeWheel::OnNotify(std::int32_t code) {
    if (code == 258) {
        Invalidate();
        return;
    }
    CKvWindow::OnNotify(code);
}

void CKvRangeWheel::Post(EColourEditKind kind) {
    if (m_listener) GetQueue()->PostEvent(std::make_unique<CKvRangeWheelEvent>(m_listener, this, kind));
}

void CKvRangeWheel::OnEditBegin() {
    Post(EColourEditKind::Begin);
}
void CKvRangeWheel::OnValuesChanged() {
    Post(EColourEditKind::Change);
}
void CKvRangeWheel::OnEditEnd() {
    Post(EColourEditKind::End);
}

void CKvRangeWheel::SetTriple(std::array<double, 3>& stored, double hue, double lightness, double saturation,
                              bool notify, bool initialises) {
    if (stored[0] == hue && stored[1] == lightness && stored[2] == saturation) return;
    stored = {hue, lightness, saturation};
    if (initialises) m_initialised = true;
    Invalidate();
    if (notify) {
        OnEditBegin();
        OnValuesChanged();
        OnEditEnd();
    }
}

void CKvRangeWheel::SetCentre(double hue, double lightness, double saturation, bool notify) {
    SetTriple(m_centre, hue, lightness, saturation, notify, true);
}
void CKvRangeWheel::SetRange(double hue, double lightness, double saturation, bool notify) {
    SetTriple(m_range, hue, lightness, saturation, notify, true);
}
void CKvRangeWheel::SetTolerance(double hue, double lightness, double saturation, bool notify) {
    SetTriple(m_tolerance, hue, lightness, saturation, notify, false);
}

void CKvRangeWheel::Reset() {
    m_centre = {0, 0, 0};
    m_range = {0, 0, 0};
    m_tolerance = {15, 1, 1};
    m_initialised = false;
    Invalidate();
}

double CKvRangeWheel::Weight(std::int32_t channel, double value) const {
    const auto i = std::size_t(channel);
    const double r = m_range[i], t = m_tolerance[i];
    double d = std::fabs(value - m_centre[i]);
    if (channel == 0) {
        d = std::fmod(d, 360.0);
        if (d > 180) d = 360 - d;
    }
    if (r <= kEpsilon) return 0;
    const double e = t + r - d;
    if (e <= kEpsilon) return 0;
    if (t <= kEpsilon) return 1;
    return std::min(e / t, 1.0);
}

void CKvRangeWheel::ExtendToHls(double hue, double lightness, double saturation) {
    bool changed = false;
    if (!m_initialised) {
        m_centre = {hue, lightness, saturation};
        m_range = {0.0036, 0.00001, 0.00001};
        changed = true;
    } else {
        const double v[3] = {hue, lightness, saturation};
        for (std::size_t i = 0; i < 3; ++i) {
            const double d = i == 0 ? KvHueDistance(v[0], m_centre[0]) : v[i] - m_centre[i];
            if (std::fabs(d) <= m_range[i]) continue;
            const double m = d > 0 ? (d - m_range[i]) / 2 : (d + m_range[i]) / 2;
            m_centre[i] += m;
            if (i == 0) m_centre[0] = KvWrapHue(m_centre[0]);
            m_range[i] += std::fabs(m);
            changed = true;
        }
    }
    m_initialised = true;
    if (changed) {
        OnValuesChanged();
        Invalidate();
    }
}

void CKvRangeWheel::ExtendToRgb(float red, float green, float blue) {
    double h, l, s;
    RgbToHls(red, green, blue, h, l, s);
    ExtendToHls(h, l, s);
}

void CKvRangeWheel::ExcludeRgb(float red, float green, float blue) {
    double h, l, s;
    RgbToHls(red, green, blue, h, l, s);
    bool changed = false;
    if (!m_initialised) {
        m_centre = {h, l, s};
        changed = true;
    } else {
        const double v[3] = {h, l, s};
        double d[3];
        for (std::size_t i = 0; i < 3; ++i) {
            d[i] = i == 0 ? KvHueDistance(v[0], m_centre[0]) : v[i] - m_centre[i];
            if (!(std::fabs(d[i]) < m_range[i] + m_tolerance[i])) return;  // outside: nothing to leave out
        }
        double m[3];
        for (std::size_t i = 0; i < 3; ++i) {
            const double edge = m_range[i] + m_tolerance[i];
            m[i] = (d[i] > 0 ? d[i] - edge : d[i] + edge) / 2;
        }
        const double hueAmount = std::fabs(m[0]) * kPi / 180.0;
        const double lightAmount = std::fabs(m[1]), satAmount = std::fabs(m[2]);
        std::size_t chosen = 2;
        if (hueAmount < lightAmount && hueAmount < satAmount) {
            chosen = 0;
        } else if (lightAmount <= hueAmount && lightAmount < satAmount) {
            chosen = 1;
        }
        m_centre[chosen] += m[chosen];
        if (chosen == 0) m_centre[0] = KvWrapHue(m_centre[0]);
        const double amount = std::fabs(m[chosen]);
        if (m_range[chosen] < amount) {
            m_tolerance[chosen] = std::max(0.0, m_tolerance[chosen] - (amount - m_range[chosen]));
            m_range[chosen] = 0;
        } else {
            m_range[chosen] -= amount;
        }
        changed = true;
    }
    m_initialised = true;
    if (changed) {
        OnValuesChanged();
        Invalidate();
    }
}

void CKvRangeWheel::CutGlyphs(CKvRasterImage& image, std::int32_t w, std::int32_t h) const {
    const double k = (m_outerRadius - m_discRadius - m_ringWidth) / 2;
    const double radius = m_discRadius + m_ringWidth + k;
    const std::int32_t cx = w / 2, cy = h / 2;
    auto centreAt = [&](double degrees) {
        const double a = degrees * kPi / 180.0;
        return CKvPoint{static_cast<std::int32_t>(cx + radius * std::cos(a) + 0.5),
                        static_cast<std::int32_t>(cy - 1 - radius * std::sin(a) + 0.5)};
    };
    auto clear = [&](std::int32_t x, std::int32_t y) {
        if (x >= 0 && y >= 0 && x < w && y < h) image.SetPixel({x, y}, 0);
    };
    auto clearRect = [&](std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
        for (std::int32_t y = y0; y < y1; ++y)
            for (std::int32_t x = x0; x < x1; ++x) clear(x, y);
    };
    const auto n = static_cast<std::int32_t>(0.6 * k);
    const CKvPoint plus = centreAt(342.5);
    clearRect(plus.x - 1, plus.y - n, plus.x + 1, plus.y + n);
    clearRect(plus.x - n, plus.y - 1, plus.x + n, plus.y + 1);
    const CKvPoint minus = centreAt(314.5);
    clearRect(minus.x - n, minus.y - 1, minus.x + n, minus.y + 1);
    const CKvPoint cross = centreAt(287.5);
    const auto q = static_cast<std::int32_t>(0.5 * k);
    for (std::int32_t i = -q; i <= q; ++i) {
        for (std::int32_t side = -1; side <= 1; ++side) {
            clear(cross.x + i + side, cross.y + i);
            clear(cross.x - i + side, cross.y + i);
        }
    }
}

void CKvRangeWheel::Paint(CKvPaintScope& scope, const CKvRect& paintRect) {
    const std::int32_t w = paintRect.Width(), h = paintRect.Height();
    if (w <= 0 || h <= 0) return;
    if (!m_picture || m_picture->GetWidth() != std::uint32_t(w) || m_picture->GetHeight() != std::uint32_t(h))
        m_picture = CKvRasterImage::Create(std::uint32_t(w), std::uint32_t(h), 4, true);
    if (!m_picture) return;
    const bool redUp = CKvUIPreferences::Instance().GetColorWheelRedPointsUp();
    const std::int32_t cx = w / 2, cy = h / 2;
    const double ringInner = m_discRadius + m_ringWidth;
    for (std::int32_t y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(m_picture->GetWritableRows()[y]);
        const double dy = cy - y - 1;
        for (std::int32_t x = 0; x < w; ++x) {
            const double dx = x - cx;
            const double f = std::sqrt(dx * dx + dy * dy);
            double e = std::atan2(dy, dx) * 180.0 / kPi;
            if (e < 0) e += 360;
            std::uint32_t pixel = 0;
            if (f < m_discRadius) {
                const double hue = redUp ? KvWrapHue(e - 90) : e;
                const double saturation = f / m_discRadius;
                double c[3];
                HlsToRgb(hue, 0.5, saturation, c[0], c[1], c[2]);
                const double m = Weight(0, hue) * Weight(2, saturation);
                const double edge = m_discRadius - f;
                if (m < 1e-9 && edge >= 1) {
                    pixel = 0xFF7F7F7Fu;
                } else {
                    const double a = edge < 1 ? edge : 1.0;
                    std::uint32_t channels[3];
                    for (int i = 0; i < 3; ++i) {
                        const double level = m >= 0.999999999 ? c[i] : 0.5 + (c[i] - 0.5) * m;
                        channels[i] = static_cast<std::uint32_t>(std::clamp(level * a * 255, 0.0, 255.0));
                    }
                    pixel = (static_cast<std::uint32_t>(a * 255) << 24) | (channels[2] << 16) | (channels[1] << 8) |
                            channels[0];
                }
            } else if (f >= ringInner && f < m_outerRadius) {
                double a = 1;
                if (m_outerRadius - f < 1) a = m_outerRadius - f;
                if (f - ringInner < 1) a = f - ringInner;
                const double alpha = 255 * a;
                if (e <= 270) {
                    const double v = 1 - e / 270;
                    pixel = Grey((0.5 + (v - 0.5) * Weight(1, v)) * alpha, alpha);
                } else if (e >= kResetFrom && e <= kResetTo) {
                    pixel = Grey(alpha / 2, alpha);
                } else if (e >= kSubtractFrom && e <= kSubtractTo) {
                    pixel = Grey(m_subtractMode ? alpha : alpha / 2, alpha);
                } else if (e >= kAddFrom && e <= kAddTo) {
                    pixel = Grey(m_addMode ? alpha : alpha / 2, alpha);
                }
            }
            row[x] = pixel;
        }
    }
    CutGlyphs(*m_picture, w, h);
    scope.Clear(0);
    scope.DrawImageAt(*m_picture, {0, 0}, 256, false);
}

void CKvRangeWheel::OpenPresets() {
    const std::int32_t height = CKvRangePresetPopup::HeightFor(RangeWheelPresets());
    const CKvRect& own = GetRect();
    CKvRect rect{0, own.bottom - height, CKvRangePresetPopup::kWidth, own.bottom};
    const CKvRect view = GetUIHost().GetViewRect(false);
    const CKvPoint surface = GetAbsolutePosition();
    const std::int32_t above = surface.y, below = view.bottom - (surface.y + own.Height());
    if (rect.top < 0 && below > above) {
        rect.top = own.top;
        rect.bottom = own.top + height;
    }
    rect.left = surface.x >= 204 ? own.left - 4 - CKvRangePresetPopup::kWidth : own.right + 4;
    rect.right = rect.left + CKvRangePresetPopup::kWidth;
    m_popup = new CKvRangePresetBrowser(this, GetParent(), rect);
    m_popup->SetCapture(false);
    m_popup->BringToFront();
}

void CKvRangeWheel::Disarm() {
    CKvWindow::ReleaseCapture();
    m_sampler.Stop();
    m_addMode = m_subtractMode = false;
    Invalidate();
    if (m_relativePointer) {
        (void)GetUIHost().SetRelativePointerMode(false);
        m_relativePointer = false;
    } else if (GetCursorShape() != ECursorShape::Inherit) {
        SetCursorShape(ECursorShape::Inherit);
    }
}

void CKvRangeWheel::OnVisibilityChanged(bool visible, bool firstTime) {
    CKvWindow::OnVisibilityChanged(visible, firstTime);
    if (!visible) CancelDrag();
}

void CKvRangeWheel::CancelDrag() {
    if (!(m_addMode || m_subtractMode)) return;
    if (m_sampler.IsSampling()) OnEditEnd();
    Disarm();
}

bool CKvRangeWheel::OnEvent(CKvEvent& event) {
    if (event.GetType() == EEventType::Button) {
        const auto& button = static_cast<const CKvButtonEvent&>(event);
        if (button.source != m_presetsButton) return false;
        if (button.kind == EButtonEventKind::Click && !m_popup) OpenPresets();
        return true;
    }
    if (event.GetType() == EEventType::Message) {
        const auto& message = static_cast<const CKvMessageEvent&>(event);
        if (m_popup && message.GetData() == m_popup) delete std::exchange(m_popup, nullptr);
        return true;
    }
    if (event.GetType() != EEventType::Mouse) return false;
    const auto& mouse = static_cast<const CKvMouseEvent&>(event);
    const CKvPoint point{mouse.x, mouse.y};
    const bool armed = m_addMode || m_subtractMode;
    switch (mouse.kind) {
        case EMouseKind::Move:
            if (!m_sampler.IsSampling() && !m_relativePointer) return false;
            m_sampler.MoveTo(point);
            GetUIHost().RequestPictureRender();
            return true;
        case EMouseKind::LeftPress: {
            if (armed) {
                OnEditBegin();
                m_sampler.Start(point);
                GetUIHost().RequestPictureRender();
                return true;
            }
            CKvPoint local = point;
            MapPointToLocal(local);
            const double dx = local.x - Width() / 2, dy = Height() / 2 - local.y - 1;
            const double f = std::sqrt(dx * dx + dy * dy);
            if (f < m_discRadius + m_ringWidth + 1 || f > m_outerRadius - 1) return false;
            double e = std::atan2(dy, dx) * 180.0 / kPi;
            if (e < 0) e += 360;
            if (e >= kResetFrom && e <= kResetTo) {
                OnEditBegin();
                Reset();
                OnValuesChanged();
                OnEditEnd();
                Invalidate();
                return true;
            }
            if (e >= kSubtractFrom && e <= kSubtractTo) {
                m_subtractMode = true;
            } else if (e >= kAddFrom && e <= kAddTo) {
                m_addMode = true;
            } else {
                return false;
            }
            SetCapture(true);
            Invalidate();
            return true;
        }
        case EMouseKind::LeftRelease:
            if (m_sampler.IsSampling()) {
                OnEditEnd();
                Disarm();
                return true;
            }
            if (!armed) return false;
            if (GetUIHost().CanUseRelativePointer() && GetUIHost().SetRelativePointerMode(true)) {
                m_relativePointer = true;
            } else if (GetCursorShape() != ECursorShape::Cross) {
                SetCursorShape(ECursorShape::Cross);
            }
            return true;
        default:
            return false;
    }
}
