#include "grading/TransformGizmo.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <mutex>
#include <numbers>

#include "core/Environment.h"
#include "core/String.h"
#include "core/settings/ObservableSettings.h"
#include "core/settings/SettingsInterface.h"

namespace {

using Vec = CKvTransformGizmo::Vec;
using Triangle = std::array<Vec, 3>;

struct WidgetSettings {
    bool enabled = true;
    double scale = 25.0;
    double inverseScale = 1 / 25.0;
    float opacity = 1.5f;
    double sensitivity = 100.0;
    void (*redraw)() = nullptr;
};
WidgetSettings& Settings() {
    static WidgetSettings settings;
    return settings;
}
void Redraw() {
    if (Settings().redraw) Settings().redraw();
}

/// r·(cos a, sin a), a in degrees, to 13 significant digits as the handle tables keep them.
Vec Arc(double r, double degrees) {
    const auto round13 = [](double v) {
        if (v == 0) return 0.0;
        const double digits = 12 - std::floor(std::log10(std::fabs(v)));
        const double scale = std::pow(10.0, digits);
        return std::round(v * scale) / scale;
    };
    const double a = degrees * std::numbers::pi / 180;
    return {round13(r * std::cos(a)), round13(r * std::sin(a))};
}

/// A fan from the first vertex over arc points from one angle to another in 9-degree steps.
void Fan(std::vector<Triangle>& out, Vec hub, double r, double from, double to) {
    const double step = from < to ? 9 : -9;
    for (double a = from; step > 0 ? a < to - 1e-9 : a > to + 1e-9; a += step)
        out.push_back({hub, Arc(r, a), Arc(r, a + step)});
}

struct Shapes {
    std::vector<Triangle> disc, arrow, corner, ring, wedge, grow;
};

const Shapes& HandleShapes() {
    static const Shapes shapes = [] {
        Shapes s;
        const Vec kShoulder{-0.5, 0.8628118661668};
        Fan(s.disc, {0, 0}, 0.5, 225, 45);
        s.arrow.push_back({Vec{-0.65, 1.5}, Vec{-0.25, 2}, Vec{0.15, 1.5}});
        s.arrow.push_back({Vec{-0.5, 1.5}, Vec{0, 1.5}, Vec{0, 0.5}});
        Fan(s.arrow, {-0.5, 1.5}, 0.5, 90, 180);
        s.corner.push_back({Vec{0, 1.25}, Vec{0.35, 0.35}, Arc(0.5, 54)});
        Fan(s.corner, {0, 1.25}, 0.5, 54, 90);
        s.corner.push_back({Vec{0, 1.25}, Vec{1.25, 1.25}, Vec{0.35, 0.35}});
        for (double a = 225; a > 180 + 1e-9; a -= 9) {
            s.ring.push_back({Arc(0.5, a), Arc(1, a), Arc(1, a - 9)});
            s.ring.push_back({Arc(0.5, a), Arc(1, a - 9), Arc(0.5, a - 9)});
        }
        Fan(s.ring, {-0.5, 0}, 1, 180, 126);
        s.ring.push_back({Vec{-0.5, 0}, Arc(1, 126), kShoulder});
        Fan(s.wedge, {-1, 1.3660254038}, 1, 180, 126);
        s.wedge.push_back({Vec{-1, 1.3660254038}, Arc(1, 126), kShoulder});
        s.grow = {{Vec{0, 1.25}, Vec{0, 1.5}, Vec{0.15, 1.5}},
                  {Vec{0, 1.25}, Vec{0.15, 1.5}, Vec{1.25, 1.25}},
                  {Vec{1.25, 1.25}, Vec{0.15, 1.5}, Vec{1.75, 1.75}},
                  {Vec{1.75, 1.75}, Vec{0.15, 1.5}, Vec{-0.05, 1.75}}};
        return s;
    }();
    return shapes;
}

/// The outline's segments in gizmo units as listed; the first two belong to the shear handles and the third to
/// the grow handle.
const std::vector<std::array<Vec, 2>>& OutlineSegments() {
    static const std::vector<std::array<Vec, 2>> segments = [] {
        const Vec kShoulder{-0.5, 0.8628118661668}, kWedgeTip{-1, 1.3660254038};
        std::vector<std::array<Vec, 2>> s{
            {Vec{-1, 0}, kWedgeTip}, {kWedgeTip, kShoulder}, {Vec{1.75, 1.75}, Vec{-0.05, 1.75}}};
        for (double a = 45; a < 225 - 1e-9; a += 9) s.push_back({Arc(0.5, a), Arc(0.5, a + 9)});
        s.push_back({kShoulder, Arc(1, 126)});
        for (double a = 126; a < 225 - 1e-9; a += 9) s.push_back({Arc(1, a), Arc(1, std::min(a + 9, 225.0))});
        const Vec arrow[] = {{-0.5, 0}, {-0.5, 1.5}, {-0.65, 1.5}, {-0.25, 2}, {0.15, 1.5}, {0, 1.5}, {0, 0.5}};
        for (std::size_t i = 0; i + 1 < std::size(arrow); ++i) s.push_back({arrow[i], arrow[i + 1]});
        s.push_back({Vec{1.25, 1.25}, Vec{0, 1.25}});
        s.push_back({Vec{0, 0.15}, Vec{0, -0.15}});
        return s;
    }();
    return segments;
}

/// A horizontal ray from the point crosses exactly one edge.
bool InTriangle(const Triangle& t, Vec p) {
    int crossings = 0;
    for (int i = 0; i < 3; ++i) {
        const Vec a = t[static_cast<std::size_t>(i)], b = t[static_cast<std::size_t>((i + 1) % 3)];
        if ((p.y > a.y) != (p.y > b.y) && p.x <= a.x + (b.x - a.x) * (p.y - a.y) / (b.y - a.y)) ++crossings;
    }
    return crossings == 1;
}

bool InShape(const std::vector<Triangle>& shape, Vec p) {
    return std::any_of(shape.begin(), shape.end(), [&](const Triangle& t) { return InTriangle(t, p); });
}

}  // namespace

bool IsTransformWidgetEnabled() {
    return Settings().enabled;
}
void SetTransformWidgetEnabled(bool enabled) {
    if (Settings().enabled == enabled) return;
    Settings().enabled = enabled;
    Redraw();
}
double GetTransformWidgetScale() {
    return Settings().scale;
}
void SetTransformWidgetScale(double scale) {
    if (!(std::fabs(scale - Settings().scale) > 1e-9) || !(scale > 0)) return;
    Settings().scale = scale;
    Settings().inverseScale = 1 / scale;
    Redraw();
}
double GetTransformWidgetOpacity() {
    return Settings().opacity;
}
void SetTransformWidgetOpacity(double opacity) {
    if (!(std::fabs(opacity - Settings().opacity) > 1e-9)) return;
    Settings().opacity = static_cast<float>(opacity);
    Redraw();
}
double GetTransformWidgetSensitivity() {
    return Settings().sensitivity;
}
void SetTransformWidgetSensitivity(double factor) {
    Settings().sensitivity = factor;
}
double TransformWidgetSensitivityFactor(double setting) {
    const double s = setting > 0 ? std::min(setting, 1.0) : 0.0;
    return std::pow(10.0, 3 - 2 * s);
}
void LoadTransformWidgetSettings(const IKvSettings& settings) {
    SetTransformWidgetScale(settings.GetDouble(CKvString("Application.TransformationWidget.Scale"), 25.0));
    SetTransformWidgetOpacity(settings.GetDouble(CKvString("Application.TransformationWidget.Opacity"), 1.5));
    SetTransformWidgetSensitivity(TransformWidgetSensitivityFactor(
        settings.GetDouble(CKvString("Application.TransformationWidget.Sensitivity"), 0.5)));
}
void SetTransformWidgetRedraw(void (*redraw)()) {
    Settings().redraw = redraw;
}

CKvTransformGizmo::CKvTransformGizmo(bool axesMayTurnAlone, bool shearHandles, bool growHandle)
    : m_axesMayTurnAlone(axesMayTurnAlone),
      m_shearHandles(shearHandles),
      m_growHandle(growHandle),
      m_centre{DBL_MAX, DBL_MAX},
      m_angle(DBL_MAX) {
    // The user's stored choices hold from the first gizmo on; later changes come through the setters.
    static std::once_flag loaded;
    std::call_once(loaded, [] { LoadTransformWidgetSettings(CKvEnvironment::Instance().GetUserSettings()); });
    SetCentre({0, 0}, 0);
}

void CKvTransformGizmo::CopyFrom(const CKvTransformGizmo& other) {
    // Every member is a plain value: the base's own assignment takes them all, and leaves a subclass's data alone.
    CKvTransformGizmo::operator=(other);
    m_dragged = None;
}

void CKvTransformGizmo::SetAngle(double angle) {
    m_angle = angle;
    m_cos = std::cos(angle);
    m_sin = std::sin(angle);
}

void CKvTransformGizmo::SetCentre(Vec centre, double angle) {
    if (std::fabs(angle - m_angle) > 1e-9) {
        m_inverseScale = {1, 1};
        m_shear = {};
        m_grow = 0;
    }
    if (std::fabs(centre.x - m_centre.x) > 1e-9 || std::fabs(centre.y - m_centre.y) > 1e-9) m_home = centre;
    m_centre = centre;
    SetAngle(angle);
}

Vec CKvTransformGizmo::ToLocal(Vec point, Vec viewScale) const {
    const double s = Settings().scale;
    const double u = (point.x - m_centre.x) * viewScale.x / s;
    const double v = -(point.y - m_centre.y) * viewScale.y / s;
    return {u * m_cos + v * m_sin, v * m_cos - u * m_sin};
}

std::int32_t CKvTransformGizmo::HitTestLocal(Vec p) const {
    const Shapes& s = HandleShapes();
    const Vec mirrored{p.y, p.x};
    if (InShape(s.disc, p) || InShape(s.disc, mirrored)) return Move;
    if (InShape(s.arrow, p)) return ScaleY;
    if (InShape(s.arrow, mirrored)) return ScaleX;
    if (InShape(s.corner, p) || InShape(s.corner, mirrored)) return ScaleUniform;
    if (InShape(s.ring, p) || InShape(s.ring, mirrored)) return Rotate;
    if (m_growHandle && (InShape(s.grow, p) || InShape(s.grow, mirrored))) return Grow;
    if (m_shearHandles) {
        if (InShape(s.wedge, p)) return ShearY;
        if (InShape(s.wedge, mirrored)) return ShearX;
    }
    return None;
}

std::int32_t CKvTransformGizmo::HitTest(Vec point, Vec viewScale) const {
    return HitTestLocal(ToLocal(point, viewScale));
}

void CKvTransformGizmo::BeginDrag(Vec point, Vec viewScale) {
    m_dragged = HitTest(point, viewScale);
    m_last = point;
}

void CKvTransformGizmo::HandleDrag(Vec p, bool silent, bool b, bool c) {
    if (!CanTransform() && !silent && !c) return;
    const double sensitivity = Settings().sensitivity;
    const Vec d{p.x - m_centre.x, p.y - m_centre.y};
    const Vec l{m_last.x - m_centre.x, m_last.y - m_centre.y};
    const auto px = [&](Vec v) { return m_cos * v.x - m_sin * v.y; };
    const auto py = [&](Vec v) { return -m_sin * v.x - m_cos * v.y; };
    const double diagonal = m_angle + std::numbers::pi / 4;
    const auto pq = [&](Vec v) { return std::cos(diagonal) * v.x - std::sin(diagonal) * v.y; };
    switch (m_dragged) {
        case Move: {
            Vec delta{p.x - m_last.x, p.y - m_last.y};
            if (!silent) OnMove(delta, b, c);
            m_centre = {m_centre.x + delta.x, m_centre.y + delta.y};
            break;
        }
        case ScaleX:
        case ScaleY:
        case ScaleUniform: {
            if (silent) break;
            double f = 0;
            if (m_dragged == ScaleX)
                f = (px(d) + sensitivity) / (px(l) + sensitivity);
            else if (m_dragged == ScaleY)
                f = (py(d) + sensitivity) / (py(l) + sensitivity);
            else
                f = (pq(d) + sensitivity) / (pq(l) + sensitivity);
            if (!(f > 1e-5)) break;
            Vec factors{m_dragged == ScaleY ? 1 : f, m_dragged == ScaleX ? 1 : f};
            OnScale(factors, b, c);
            if (m_dragged == ScaleX) {
                m_grow = 0;
                m_shear.x *= f;
                m_inverseScale.x /= f;
            } else if (m_dragged == ScaleY) {
                m_grow = 0;
                m_shear.y *= f;
                m_inverseScale.y /= f;
            } else {
                m_inverseScale = {m_inverseScale.x / f, m_inverseScale.y / f};
                m_shear = {m_shear.x * f, m_shear.y * f};
                m_grow *= f;
            }
            break;
        }
        case Rotate: {
            if (silent && !m_axesMayTurnAlone) break;
            double r = std::atan2(d.x, d.y) - std::atan2(l.x, l.y);
            if (r > std::numbers::pi)
                r -= 2 * std::numbers::pi;
            else if (r < -std::numbers::pi)
                r += 2 * std::numbers::pi;
            if (silent) {
                m_inverseScale = {1, 1};
                m_shear = {};
            } else {
                OnRotate(r, b, c);
            }
            SetAngle(m_angle + r);
            break;
        }
        case Grow: {
            if (!m_growHandle || silent) break;
            const double g = (pq(d) - pq(l)) * 10 / (sensitivity + 1);
            OnGrow(g, b, c);
            m_grow += g;
            m_shear = {};
            break;
        }
        case ShearX:
        case ShearY: {
            if (!m_shearHandles || silent) break;
            const bool alongX = m_dragged == ShearX;
            const double g = ((alongX ? px(d) - px(l) : py(d) - py(l))) / (sensitivity + 1);
            OnShear(alongX ? Vec{g, 0} : Vec{0, g}, b, c);
            if (alongX) {
                m_shear.x -= g;
                m_shear.y = 0;
            } else {
                m_shear.y -= g;
                m_shear.x = 0;
            }
            m_grow = 0;
            break;
        }
        default:
            break;
    }
    m_last = p;
}

void CKvTransformGizmo::ApplyCommand(std::int32_t kind, double a, double bValue, bool silent, bool b, bool c) {
    if (!CanTransform() && !silent && !c) return;
    const double sensitivity = Settings().sensitivity;
    const bool xGiven = std::fabs(a) > 1e-9, yGiven = std::fabs(bValue) > 1e-9;
    switch (kind) {
        case CmdMove: {
            Vec delta{a, bValue};
            if (!silent) OnMove(delta, b, c);
            m_centre = {m_centre.x + delta.x, m_centre.y + delta.y};
            break;
        }
        case CmdScale: {
            if (silent) break;
            Vec f{std::pow(2.0, a / (sensitivity + 1)), std::pow(2.0, bValue / (sensitivity + 1))};
            if (!(f.x > 1e-5 && f.y > 1e-5)) break;
            OnScale(f, b, c);
            m_inverseScale = {m_inverseScale.x / f.x, m_inverseScale.y / f.y};
            m_shear = {m_shear.x * f.x, m_shear.y * f.y};
            m_grow = std::fabs(f.x - f.y) < 1e-9 ? m_grow * f.x : 0;
            break;
        }
        case CmdShear: {
            if (!m_shearHandles || silent) break;
            Vec amount{a / (sensitivity + 1), bValue / (sensitivity + 1)};
            if (std::fabs(amount.x) >= std::fabs(amount.y)) {
                amount.y = 0;
                m_shear.y = 0;
                m_shear.x -= amount.x;
            } else {
                amount.x = 0;
                m_shear.x = 0;
                m_shear.y -= amount.y;
            }
            OnShear(amount, b, c);
            m_grow = 0;
            break;
        }
        case CmdRotate: {
            if (silent && !m_axesMayTurnAlone) break;
            double r = a * std::numbers::pi / 180;
            if (silent) {
                m_inverseScale = {1, 1};
                m_shear = {};
            } else {
                OnRotate(r, b, c);
            }
            SetAngle(m_angle + r);
            break;
        }
        case CmdGrow: {
            if (!m_growHandle || silent) break;
            const double g = a * 10 / (sensitivity + 1);
            OnGrow(g, b, c);
            m_grow += g;
            m_shear = {};
            break;
        }
        case CmdResetPosition: {
            if (!xGiven && !yGiven) break;
            if (!silent) {
                if (OnReset(kind, xGiven, yGiven, b, c)) break;
                Vec delta{xGiven ? m_home.x - m_centre.x : 0, yGiven ? m_home.y - m_centre.y : 0};
                OnMove(delta, b, c);
            }
            if (xGiven) m_centre.x = m_home.x;
            if (yGiven) m_centre.y = m_home.y;
            break;
        }
        case CmdResetScale: {
            if ((!xGiven && !yGiven) || silent || OnReset(kind, xGiven, yGiven, b, c)) break;
            if (xGiven && yGiven) {
                Vec f = m_inverseScale;
                OnScale(f, b, c);
                m_shear = {m_shear.x * m_inverseScale.x, m_shear.y * m_inverseScale.y};
                m_grow = std::fabs(m_inverseScale.x - m_inverseScale.y) < 1e-9 ? m_grow * m_inverseScale.x : 0;
                m_inverseScale = {1, 1};
            } else {
                Vec f{xGiven ? m_inverseScale.x : 1, yGiven ? m_inverseScale.y : 1};
                OnScale(f, b, c);
                if (xGiven) {
                    m_shear.x *= m_inverseScale.x;
                    m_inverseScale.x = 1;
                } else {
                    m_shear.y *= m_inverseScale.y;
                    m_inverseScale.y = 1;
                }
                m_grow = 0;
            }
            break;
        }
        case CmdResetShear: {
            if (!m_shearHandles || silent || (!xGiven && !yGiven) || OnReset(kind, xGiven, yGiven, b, c)) break;
            OnShear({xGiven ? m_shear.x : 0, yGiven ? m_shear.y : 0}, b, c);
            if (xGiven) m_shear.x = 0;
            if (yGiven) m_shear.y = 0;
            break;
        }
        case CmdResetRotation: {
            if (silent && !m_axesMayTurnAlone) break;
            if (silent) {
                m_inverseScale = {1, 1};
                m_shear = {};
            } else {
                if (OnReset(kind, true, true, b, c)) break;
                double r = -m_angle;
                OnRotate(r, b, c);
            }
            SetAngle(0);
            break;
        }
        case CmdResetGrow: {
            if (!m_growHandle || silent || OnReset(kind, true, true, b, c)) break;
            OnGrow(-m_grow, b, c);
            m_grow = 0;
            break;
        }
        default:
            break;
    }
}

CKvTransformGizmo::Vec CKvTransformGizmo::Rotated(Vec d, double radians) {
    const double c = std::cos(radians), s = std::sin(radians);
    return {d.x * c + d.y * s, d.y * c - d.x * s};
}

CKvTransformGizmo::Vec CKvTransformGizmo::Scaled(Vec d, Vec factors) const {
    const double c = std::cos(m_angle), s = std::sin(m_angle);
    const double u = (d.x * c - d.y * s) * factors.x;
    const double v = (d.y * c + d.x * s) * factors.y;
    return {u * c + v * s, v * c - u * s};
}

CKvTransformGizmo::Vec CKvTransformGizmo::Sheared(Vec d, Vec amounts) const {
    const double c = std::cos(m_angle), s = std::sin(m_angle);
    const double u0 = d.x * c - d.y * s;
    const double v0 = d.y * c + d.x * s;
    const double u = u0 + v0 * amounts.x;
    const double v = v0 + u0 * amounts.y;
    return {u * c + v * s, v * c - u * s};
}

CKvOverlayDrawing CKvTransformGizmo::BuildDrawing(Vec viewScale, Vec viewOffset, bool active) const {
    const double size = Settings().scale;
    const float opacity = Settings().opacity;
    const Vec centre{m_centre.x * viewScale.x + viewOffset.x, m_centre.y * viewScale.y + viewOffset.y};
    // Gizmo units (y up, turned by the angle) to the screen; each shape also mirrored across the diagonal.
    const auto place = [&](Vec p, bool mirrored) {
        if (mirrored) std::swap(p.x, p.y);
        return Vec{centre.x + size * (m_cos * p.x - m_sin * p.y), centre.y + size * (-m_sin * p.x - m_cos * p.y)};
    };
    const float red = active ? 0.5f : 1.0f, green = active ? 1.0f : 0.5f;
    const auto colour = [&](float alpha) { return CKvOverlayDrawing::Colour{red, green, 0.5f, alpha}; };
    CKvOverlayDrawing drawing;
    const auto addShape = [&](const std::vector<Triangle>& shape, float alpha) {
        for (const bool mirrored : {false, true})
            for (const Triangle& t : shape) {
                const Vec a = place(t[0], mirrored), b = place(t[1], mirrored), c = place(t[2], mirrored);
                drawing.AddTriangle({a.x, a.y, colour(alpha)}, {b.x, b.y, colour(alpha)}, {c.x, c.y, colour(alpha)});
            }
    };
    const Shapes& shapes = HandleShapes();
    addShape(shapes.disc, opacity * 0.2f);
    addShape(shapes.corner, opacity * 0.2f);
    if (m_shearHandles) addShape(shapes.wedge, opacity * 0.2f);
    addShape(shapes.arrow, opacity * 0.3f);
    addShape(shapes.ring, opacity * 0.3f);
    if (m_growHandle) {
        // Two quadrilaterals whose alpha falls off with the listed y.
        const std::array<Vec, 4> quads[] = {{Vec{0, 1.25}, Vec{0, 1.5}, Vec{1.5, 1.5}, Vec{1.25, 1.25}},
                                            {Vec{0.15, 1.5}, Vec{-0.05, 1.75}, Vec{1.75, 1.75}, Vec{1.5, 1.5}}};
        for (const bool mirrored : {false, true})
            for (const auto& quad : quads) {
                std::array<CKvOverlayDrawing::Vertex, 4> v;
                for (std::size_t k = 0; k < 4; ++k) {
                    const Vec p = place(quad[k], mirrored);
                    v[k] = {p.x, p.y, colour(float(((1.75 - quad[k].y) * 0.5 + 0.05) * opacity))};
                }
                drawing.AddTriangle(v[0], v[1], v[2]);
                drawing.AddTriangle(v[0], v[2], v[3]);
            }
    }
    const CKvOverlayDrawing::Colour black{0, 0, 0, opacity * 0.4f};
    const auto& segments = OutlineSegments();
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (i < 2 && !m_shearHandles) continue;
        if (i == 2 && !m_growHandle) continue;
        for (const bool mirrored : {false, true}) {
            const Vec a = place(segments[i][0], mirrored), b = place(segments[i][1], mirrored);
            drawing.AddLine({a.x, a.y, black}, {b.x, b.y, black});
        }
    }
    return drawing;
}
