// Editing a mask contour at its current time: selecting points, moving and deleting them, their node types,
// inserting points on the outline, and dragging tangent handles.
#include <algorithm>
#include <cmath>

#include "grading/MaskContour.h"

bool CKvMaskContour::HasSelection() const {
    for (std::size_t i = 0; i < Points().size(); ++i)
        if (m_selection.GetBit(i)) return true;
    return false;
}

void CKvMaskContour::SelectAll(bool selected) {
    m_selection = CKvHugeInteger();
    if (selected)
        for (std::size_t i = 0; i < Points().size(); ++i) m_selection.SetBit(i);
}

namespace {

/// The squared distance of the nearest filtered point from (x, y) and its index; -1 for none.
std::ptrdiff_t NearestPoint(const std::vector<SKvMaskVertex>& inner, const std::vector<SKvMaskVertex>& outer, double x,
                            double y, int filter, double& best) {
    std::ptrdiff_t found = -1;
    for (std::size_t i = 0; i < inner.size(); ++i)
        for (int kind = 0; kind < 2; ++kind) {
            if ((kind == 0 && filter == 1) || (kind == 1 && filter == 0)) continue;
            const SKvMaskVertex& v = kind == 0 ? inner[i] : outer[i];
            const double d = (v.x - x) * (v.x - x) + (v.y - y) * (v.y - y);
            if (d < best) {
                best = d;
                found = static_cast<std::ptrdiff_t>(i);
            }
        }
    return found;
}

bool Apply(CKvHugeInteger& selection, std::size_t index, int mode) {
    const bool before = selection.GetBit(index);
    const bool after = mode == 2 ? false : mode == 3 ? !before : true;
    selection.SetBit(index, after);
    return before != after;
}

}  // namespace

bool CKvMaskContour::SelectNear(double x, double y, double radius, int mode, int filter) {
    bool changed = false;
    if (mode == 0) {
        changed = HasSelection();
        SelectAll(false);
    }
    double best = radius * radius;
    const std::ptrdiff_t found = NearestPoint(m_current, FeatherShapeAt(m_currentTime), x, y, filter, best);
    if (found >= 0) changed |= Apply(m_selection, static_cast<std::size_t>(found), mode);
    return changed;
}

void CKvMaskContour::SelectInRect(double x1, double y1, double x2, double y2, int mode, int filter) {
    const double left = std::min(x1, x2), right = std::max(x1, x2);
    const double top = std::min(y1, y2), bottom = std::max(y1, y2);
    const std::vector<SKvMaskVertex> outer = FeatherShapeAt(m_currentTime);
    const auto inside = [&](const SKvMaskVertex& v) {
        return v.x >= left && v.x <= right && v.y >= top && v.y <= bottom;
    };
    for (std::size_t i = 0; i < m_current.size(); ++i) {
        const bool hit = (filter != 1 && inside(m_current[i])) || (filter != 0 && inside(outer[i]));
        if (hit)
            (void)Apply(m_selection, i, mode);
        else if (mode == 0)
            m_selection.SetBit(i, false);
    }
}

bool CKvMaskContour::HitTestPoint(double x, double y, double radius, int filter, bool selectedOnly) const {
    if (selectedOnly && !HasSelection()) return false;
    const std::vector<SKvMaskVertex> outer = FeatherShapeAt(m_currentTime);
    for (std::size_t i = 0; i < m_current.size(); ++i) {
        if (selectedOnly && !m_selection.GetBit(i)) continue;
        std::vector<SKvMaskVertex> one{m_current[i]}, oneOuter{outer[i]};
        double best = radius * radius;
        if (NearestPoint(one, oneOuter, x, y, filter, best) >= 0) return true;
    }
    return false;
}

void CKvMaskContour::MoveSelectedPoints(double dx, double dy, bool autoKey) {
    for (std::size_t i = 0; i < Points().size(); ++i) {
        if (!m_selection.GetBit(i) || (!autoKey && !Points()[i].KeyedAt(m_currentTime))) continue;
        SKvMaskVertex v = Points()[i].At(m_currentTime, DefaultPointExponent());
        v.x += dx;
        v.y += dy;
        Points()[i].Key(v, m_currentTime);
    }
    RebuildCurrentShape();
}

void CKvMaskContour::DeleteSelected() {
    std::vector<Point> kept;
    for (std::size_t i = 0; i < Points().size(); ++i)
        if (!m_selection.GetBit(i)) kept.push_back(std::move(Points()[i]));
    Points() = std::move(kept);
    m_selection = CKvHugeInteger();
    m_handle = {};
    RebuildCurrentShape();
}

bool CKvMaskContour::ApplySelectionEdit(bool spline, bool smooth, bool autoKey) {
    const std::size_t n = Points().size();
    bool changed = false;
    const std::vector<SKvMaskVertex> shape = ShapeAt(m_currentTime);
    for (std::size_t i = 0; i < n; ++i) {
        if (!m_selection.GetBit(i) || (!autoKey && !Points()[i].KeyedAt(m_currentTime))) continue;
        SKvMaskVertex v = shape[i];
        if (!spline) {
            v.prevX = v.prevY = v.nextX = v.nextY = 0;
        } else {
            const auto toward = [&](std::size_t neighbour, double& tx, double& ty) {
                const double dx = shape[neighbour].x - v.x, dy = shape[neighbour].y - v.y;
                const double length = std::hypot(dx, dy);
                const double scale = length > 40 ? 20 / length : 0.5;
                tx = dx * scale;
                ty = dy * scale;
            };
            if (n > 1) {
                toward((i + n - 1) % n, v.prevX, v.prevY);
                toward((i + 1) % n, v.nextX, v.nextY);
            }
            if (smooth) {
                const double lp = std::hypot(v.prevX, v.prevY), ln = std::hypot(v.nextX, v.nextY);
                const double ax = v.prevX - v.nextX, ay = v.prevY - v.nextY;
                const double la = std::hypot(ax, ay);
                if (la > 0) {
                    v.prevX = ax / la * lp;
                    v.prevY = ay / la * lp;
                    v.nextX = -ax / la * ln;
                    v.nextY = -ay / la * ln;
                }
            }
        }
        Points()[i].Key(v, m_currentTime);
        changed = true;
    }
    RebuildCurrentShape();
    return changed;
}

namespace {

struct SSplit {
    SKvMaskVertex a, point, b;  // the edge's ends with their new tangents, and the new point between
};

/// The edge from a to b cut at t; a straight edge stays straight.
SSplit SplitEdge(const SKvMaskVertex& a, const SKvMaskVertex& b, double t) {
    SSplit split{a, {}, b};
    const auto lerp = [t](double p, double q) { return p + (q - p) * t; };
    split.point.feather = lerp(a.feather, b.feather);
    split.point.exponent = lerp(a.exponent, b.exponent);
    split.point.weight = lerp(a.weight, b.weight);
    if (a.nextX == 0 && a.nextY == 0 && b.prevX == 0 && b.prevY == 0) {
        split.point.x = lerp(a.x, b.x);
        split.point.y = lerp(a.y, b.y);
        return split;
    }
    // De Casteljau on P0 = A, P1 = A + 2 A's next tangent, P2 = B + 2 B's previous tangent, P3 = B.
    const double x1 = a.x + 2 * a.nextX, y1 = a.y + 2 * a.nextY, x2 = b.x + 2 * b.prevX, y2 = b.y + 2 * b.prevY;
    const double x01 = lerp(a.x, x1), y01 = lerp(a.y, y1), x12 = lerp(x1, x2), y12 = lerp(y1, y2);
    const double x23 = lerp(x2, b.x), y23 = lerp(y2, b.y);
    const double x012 = x01 + (x12 - x01) * t, y012 = y01 + (y12 - y01) * t;
    const double x123 = x12 + (x23 - x12) * t, y123 = y12 + (y23 - y12) * t;
    split.point.x = x012 + (x123 - x012) * t;
    split.point.y = y012 + (y123 - y012) * t;
    split.a.nextX = (x01 - a.x) / 2;
    split.a.nextY = (y01 - a.y) / 2;
    split.point.prevX = (x012 - split.point.x) / 2;
    split.point.prevY = (y012 - split.point.y) / 2;
    split.point.nextX = (x123 - split.point.x) / 2;
    split.point.nextY = (y123 - split.point.y) / 2;
    split.b.prevX = (x23 - b.x) / 2;
    split.b.prevY = (y23 - b.y) / 2;
    return split;
}

}  // namespace

std::size_t CKvMaskContour::InsertPointNear(double x, double y, double radius, int /*filter*/) {
    std::vector<Point>& points = Points();
    const std::vector<SKvMaskVertex>& shape = m_current;
    const std::size_t n = shape.size();
    // The nearest place on the outline: the edge from point `edge` to the next, at parameter `at`.
    std::ptrdiff_t edge = -1;
    double at = 0, best = radius * radius;
    for (std::size_t i = 0; n >= 2 && i < n; ++i) {
        const SKvMaskVertex& a = shape[i];
        const SKvMaskVertex& b = shape[(i + 1) % n];
        const int steps = (a.nextX != 0 || a.nextY != 0 || b.prevX != 0 || b.prevY != 0) ? kCurveSteps : 1;
        SKvMaskVertex from = a;
        for (int step = 1; step <= steps; ++step) {
            const double t1 = static_cast<double>(step) / steps;
            const SKvMaskVertex to = step == steps ? b : SplitEdge(a, b, t1).point;
            const double ex = to.x - from.x, ey = to.y - from.y, length2 = ex * ex + ey * ey;
            const double u = length2 > 0 ? std::clamp(((x - from.x) * ex + (y - from.y) * ey) / length2, 0.0, 1.0) : 0;
            const double dx = from.x + u * ex - x, dy = from.y + u * ey - y, d2 = dx * dx + dy * dy;
            if (d2 < best) {
                best = d2;
                edge = static_cast<std::ptrdiff_t>(i);
                at = (step - 1 + u) / steps;
            }
            from = to;
        }
    }
    std::size_t index = points.size();
    if (edge < 0 || at <= 1e-9 || at >= 1 - 1e-9) {
        if (edge >= 0) {
            // On a point itself: that point is the one to drag.
            index = (static_cast<std::size_t>(edge) + (at >= 1 - 1e-9 ? 1 : 0)) % n;
        } else {
            Point& point = points.emplace_back();
            point.Key({x, y, n ? shape.back().feather : 0.0}, m_currentTime);
        }
    } else {
        const std::size_t a = static_cast<std::size_t>(edge), b = (a + 1) % n;
        // The new point rides the edge at every key time of the shape, and at the current time.
        std::vector<double> times{m_currentTime};
        AddKeyTimes(points, times);
        Point inserted;
        std::vector<std::pair<double, SSplit>> splits;
        for (const double time : times) {
            const SKvMaskVertex va = points[a].At(time, DefaultPointExponent());
            const SKvMaskVertex vb = points[b].At(time, DefaultPointExponent());
            splits.emplace_back(time, SplitEdge(va, vb, at));
        }
        const bool curved = points[a].spline || points[b].spline;
        for (const auto& [time, split] : splits) {
            inserted.Key(split.point, time);
            if (points[a].falloff || points[b].falloff)
                inserted.KeyFalloff(split.point.exponent, split.point.weight, time);
            if (curved) {
                points[a].Key(split.a, time);
                points[b].Key(split.b, time);
            }
        }
        index = a + 1;
        points.insert(points.begin() + static_cast<std::ptrdiff_t>(index), std::move(inserted));
    }
    m_selection = CKvHugeInteger();
    m_selection.SetBit(index);
    m_handle = {};
    RebuildCurrentShape();
    return index;
}

bool CKvMaskContour::HitTestOutline(double x, double y, double radius, int filter) {
    m_handle = {};
    if (filter == 1) return false;  // feather points have no handles of their own
    double best = radius * radius;
    for (std::size_t i = 0; i < m_current.size(); ++i) {
        const SKvMaskVertex& v = m_current[i];
        if (!Points()[i].spline) continue;
        for (const bool next : {false, true}) {
            const double hx = v.x + 2 * (next ? v.nextX : v.prevX), hy = v.y + 2 * (next ? v.nextY : v.prevY);
            const double d2 = (hx - x) * (hx - x) + (hy - y) * (hy - y);
            if (d2 < best) {
                best = d2;
                m_handle = {static_cast<std::ptrdiff_t>(i), next};
            }
        }
    }
    return m_handle.point >= 0;
}

void CKvMaskContour::MoveSelection(double dx, double dy, bool autoKey) {
    std::vector<Point>& points = Points();
    if (m_handle.point < 0 || static_cast<std::size_t>(m_handle.point) >= points.size()) return;
    Point& point = points[static_cast<std::size_t>(m_handle.point)];
    if (!autoKey && !point.KeyedAt(m_currentTime)) return;
    SKvMaskVertex v = point.At(m_currentTime, DefaultPointExponent());
    // The handle is the point plus twice the tangent.
    (m_handle.next ? v.nextX : v.prevX) += dx / 2;
    (m_handle.next ? v.nextY : v.prevY) += dy / 2;
    point.Key(v, m_currentTime);
    RebuildCurrentShape();
}
