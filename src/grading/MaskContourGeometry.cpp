// The geometry of a mask contour's outline: its feather edge, nearest places, area and inside points, and the
// transformation gizmo's steps.
#include <algorithm>
#include <cmath>

#include "grading/MaskContour.h"

std::vector<SKvMaskVertex> CKvMaskContour::FeatherShapeAt(double time) const {
    return PushedOut(ShapeAt(time));
}

std::vector<SKvMaskVertex> CKvMaskContour::PushedOut(const std::vector<SKvMaskVertex>& shape) {
    const std::size_t n = shape.size();
    if (n < 2) return shape;
    double twiceArea = 0;
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) twiceArea += shape[j].x * shape[i].y - shape[i].x * shape[j].y;
    // The sign of the area tells the winding, and so which side of each edge is outside.
    const double outward = twiceArea >= 0 ? 1 : -1;
    std::vector<SKvMaskVertex> feather = shape;
    for (std::size_t i = 0; i < n; ++i) {
        const SKvMaskVertex& prev = shape[(i + n - 1) % n];
        const SKvMaskVertex& next = shape[(i + 1) % n];
        const auto normal = [&](const SKvMaskVertex& a, const SKvMaskVertex& b, double& nx, double& ny) {
            const double ex = b.x - a.x, ey = b.y - a.y;
            const double length = std::hypot(ex, ey);
            nx = length > 0 ? outward * ey / length : 0;
            ny = length > 0 ? -outward * ex / length : 0;
        };
        double n1x = 0, n1y = 0, n2x = 0, n2y = 0;
        normal(prev, shape[i], n1x, n1y);
        normal(shape[i], next, n2x, n2y);
        double bx = n1x + n2x, by = n1y + n2y;
        const double length = std::hypot(bx, by);
        if (length > 0) {
            bx /= length;
            by /= length;
        }
        feather[i].x += bx * shape[i].feather;
        feather[i].y += by * shape[i].feather;
    }
    return feather;
}

bool CKvMaskContour::NearestOutlinePoint(double x, double y, double radius, int filter, double& outX,
                                         double& outY) const {
    const std::vector<SKvMaskVertex> inner = PolygonAt(m_currentTime);
    double best = radius * radius;
    bool found = false;
    for (const bool outer : {false, true}) {
        if ((outer && filter == 0) || (!outer && filter == 1)) continue;
        const std::vector<SKvMaskVertex> outline = outer ? PushedOut(inner) : inner;
        const std::size_t n = outline.size();
        for (std::size_t i = 0; n >= 2 && i < n; ++i) {
            const SKvMaskVertex& a = outline[i];
            const SKvMaskVertex& b = outline[(i + 1) % n];
            const double ex = b.x - a.x, ey = b.y - a.y, length2 = ex * ex + ey * ey;
            const double t = length2 > 0 ? std::clamp(((x - a.x) * ex + (y - a.y) * ey) / length2, 0.0, 1.0) : 0;
            const double px = a.x + t * ex, py = a.y + t * ey;
            const double d2 = (px - x) * (px - x) + (py - y) * (py - y);
            if (d2 <= best) {
                best = d2;
                outX = px;
                outY = py;
                found = true;
            }
        }
    }
    return found;
}

double CKvMaskContour::GetArea() const {
    const std::size_t n = m_current.size();
    if (n < 3) return 0;
    double twice = 0;
    for (std::size_t i = 0, j = n - 1; i < n; j = i++)
        twice += m_current[j].x * m_current[i].y - m_current[i].x * m_current[j].y;
    return std::fabs(twice) / 2;
}

bool CKvMaskContour::RandomInsidePoint(double& x, double& y, double (*random)()) const {
    const std::size_t n = m_current.size();
    if (n < 3) return false;
    double minX = m_current[0].x, maxX = minX, minY = m_current[0].y, maxY = minY;
    for (const SKvMaskVertex& v : m_current) {
        minX = std::min(minX, v.x);
        maxX = std::max(maxX, v.x);
        minY = std::min(minY, v.y);
        maxY = std::max(maxY, v.y);
    }
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const double px = minX + random() * (maxX - minX);
        const double py = minY + random() * (maxY - minY);
        bool inside = false;
        for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
            const SKvMaskVertex& a = m_current[j];
            const SKvMaskVertex& b = m_current[i];
            if ((b.y > py) != (a.y > py) && px < (a.x - b.x) * (py - b.y) / (a.y - b.y) + b.x) inside = !inside;
        }
        if (inside) {
            x = px;
            y = py;
            return true;
        }
    }
    return false;
}

// ---- The gizmo's steps

void CKvMaskContour::MapConsidered(bool selectionOnly, bool autoKey,
                                   const std::function<CKvTransformGizmo::Vec(CKvTransformGizmo::Vec)>& position,
                                   const std::function<CKvTransformGizmo::Vec(CKvTransformGizmo::Vec)>& tangent) {
    const CKvTransformGizmo::Vec centre = m_gizmo.GetCentre();
    std::vector<Point>& points = Points();
    for (const std::size_t i : ConsideredPoints(selectionOnly)) {
        Point& point = points[i];
        if (!autoKey && !point.KeyedAt(m_currentTime)) continue;
        SKvMaskVertex v = point.At(m_currentTime, DefaultPointExponent());
        const CKvTransformGizmo::Vec moved = position({v.x - centre.x, v.y - centre.y});
        v.x = centre.x + moved.x;
        v.y = centre.y + moved.y;
        if (tangent && point.spline) {
            const CKvTransformGizmo::Vec prev = tangent({v.prevX, v.prevY}), next = tangent({v.nextX, v.nextY});
            v.prevX = prev.x;
            v.prevY = prev.y;
            v.nextX = next.x;
            v.nextY = next.y;
        }
        point.Key(v, m_currentTime);
    }
    RebuildCurrentShape();
}

void CKvMaskContour::GrowConsidered(bool selectionOnly, bool autoKey, double amount) {
    // The bisectors of the outline as it stands: a unit feather on every point gives them.
    std::vector<SKvMaskVertex> unit = m_current;
    for (SKvMaskVertex& v : unit) v.feather = 1;
    const std::vector<SKvMaskVertex> out = PushedOut(unit);
    std::vector<Point>& points = Points();
    for (const std::size_t i : ConsideredPoints(selectionOnly)) {
        Point& point = points[i];
        if (!autoKey && !point.KeyedAt(m_currentTime)) continue;
        SKvMaskVertex v = point.At(m_currentTime, DefaultPointExponent());
        v.x += (out[i].x - unit[i].x) * amount;
        v.y += (out[i].y - unit[i].y) * amount;
        point.Key(v, m_currentTime);
    }
    RebuildCurrentShape();
}
